#pragma once

#include <QString>

class QSettings;

// What the window remembers for its user between runs, kept in the per-user settings file
// (QSettings under the application's organisation and name), never in the Files folder.
namespace UserSettings {

// The file name of the sample register shipped beside the program.
QString SampleRegisterName();
// The sample register in `programFolder`, beside the executable or in the installed data
// folder next to it (../share/tiraven), or an empty text when none ships.
QString SampleRegisterPath(const QString& programFolder);

// The folder the file dialogs start in: that of the last register used, while it exists;
// before the first one, the sample register's folder; else empty (the dialog's own choice).
QString DialogFolder(const QSettings* settings, const QString& programFolder);
// Remembers the folder of a register the user chose.
void RememberRegister(QSettings* settings, const QString& filePath);

}  // namespace UserSettings
