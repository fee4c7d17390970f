#pragma once

#include <QString>

// The program's version, set in one place: the project's VERSION in CMakeLists.txt.
QString ProgramVersion();

// The program's name as the user sees it (message box titles, the about box).
QString ProgramTitle();
