#pragma once

class QCoreApplication;

// Loads Qt's own Russian translations (qtbase_ru: the file dialogs, the print preview, the
// edit boxes' context menus, the standard buttons) into the application and makes Russian the
// default locale of Qt's windows. Looked for in Qt's
// translations folder, then in "translations" beside the program (a Windows installation).
// False when no translation file was found; the program then goes on with Qt's English.
bool InstallRussianTranslations(QCoreApplication& app);
