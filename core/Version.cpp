/*
 * Supplies version and title texts from compile-time literals.
 */
#include "core/Version.h"

#ifndef TIRAVEN_VERSION
#error "TIRAVEN_VERSION is defined by CMakeLists.txt"
#endif

// The macro must expand to a quoted literal.
QString ProgramVersion() { return QStringLiteral(TIRAVEN_VERSION); }

QString ProgramTitle() { return QStringLiteral("Тиравен"); }
