#pragma once

#include <QString>

#include "core/Result.h"

// Where this run keeps its Files folder.
//
// Portable form: a Files folder beside the executable that the user can write is used as it
// is (an unpacked copy on a desktop or a shared drive). Installed form: the classifiers are
// installed read-only (share/tiraven/Files beside the bin folder, or a read-only Files folder
// beside the executable), and every user gets a Files folder of their own in the per-user
// data folder, seeded from the installed one; everything the program writes goes there.
//
// Seeding copies each installed file the user's folder lacks, and replaces a copy the user
// has left as it was when an update installs a newer one. A file the user has changed or put
// there is never replaced: it overrides the installed file. The copies made are recorded in
// kSeedManifestName inside the user's folder.

// The names under which both programs keep their per-user data (QStandardPaths, QSettings):
// no organisation, application "tiraven", and the program's version. Call once, right after
// the application object is created.
void SetApplicationNames();

// The per-user data folder: QStandardPaths::AppDataLocation, e.g. ~/.local/share/tiraven or
// %APPDATA%\tiraven. Valid after SetApplicationNames(); not created here.
QString UserDataFolder();
// The per-user settings file for QSettings in IniFormat (window layout and the like):
// UserDataFolder() + "/tiraven.ini", the same file on every platform.
QString UserSettingsFile();

struct SettingsLocation {
  QString filesFolder;      // the Files folder read and written by this run
  QString installedFolder;  // what it was seeded from; empty in the portable form
  QString newFilesFolder;   // where the new-file command creates registers
  bool portable = true;
};

// The record of seeded copies inside a user's Files folder.
inline constexpr char kSeedManifestName[] = ".installed-copies";

// The location for a program whose executable is in `programFolder`, with the user's folder
// at UserDataFolder() + "/Files" and new registers in the user's documents folder.
Result<SettingsLocation> LocateSettings(const QString& programFolder);

// The same with the per-user folders given: the installed folder is programFolder/Files when
// that exists, else programFolder + "/" + `installedFromProgram`.
Result<SettingsLocation> LocateSettings(const QString& programFolder,
                                        const QString& installedFromProgram,
                                        const QString& userFilesFolder,
                                        const QString& userDocumentsFolder);

// Creates `userFolder` when missing and brings the installed files into it by the rule above.
Status SeedUserFolder(const QString& installedFolder, const QString& userFolder);

// True when a file can be created in `folder` (tried, not guessed from permission bits).
bool FolderIsWritable(const QString& folder);

// One line for the about box and the tool's help: which Files folder is in use.
QString SettingsFolderText(const QString& filesFolder);
