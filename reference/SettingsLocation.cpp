/*
 * Chooses the Files folder a run works with and fills the per-user one. A writable Files folder
 * beside the program ends the search at once; otherwise an installed folder is chosen,
 * SeedUserFolder copies from it into the user's folder, and the folder for new registers is
 * created. Seeding reads a manifest of digests before its walk and rewrites it afterwards, which
 * is how an untouched copy is told from a file the user changed. The per-user paths contain the
 * application name, so SetApplicationNames has to run before the one-argument LocateSettings.
 */
#include "reference/SettingsLocation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "core/Version.h"

#ifndef TIRAVEN_INSTALLED_FILES
// Resolved against the program's folder, so a program in /opt/t/bin looks in
// /opt/t/share/tiraven/Files. A build may define another value.
#define TIRAVEN_INSTALLED_FILES "../share/tiraven/Files"
#endif

namespace {

// Installed files are classifiers, a workbook, a manual and a picture: small.
constexpr qint64 kMaxSeededFileSize = qint64{64} * 1024 * 1024;

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

QByteArray Digest(const QByteArray& content) {
  return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// The manifest: one line per copy, the digest of the installed content copied, a space and
// the path relative to the folder (UTF-8).
QHash<QString, QByteArray> ReadManifest(const QString& path) {
  QHash<QString, QByteArray> copies;
  const Result<QByteArray> content = ReadWholeFile(path, kMaxSeededFileSize);
  // A manifest that cannot be read counts as empty: SeedUserFolder then keeps the files already
  // present, since it has no record of having copied them.
  if (!content) return copies;
  ForEachLine(*content, [&](QByteArrayView line) {
    // The hex digest holds no space, so the first one ends it and a file name may contain spaces
    // of its own. A line with no space, or with nothing before it, is passed over.
    const qsizetype space = line.indexOf(' ');
    if (space > 0)
      copies.insert(QString::fromUtf8(line.sliced(space + 1)), line.first(space).toByteArray());
  });
  return copies;
}

Status WriteManifest(const QString& path, const QHash<QString, QByteArray>& copies) {
  QStringList names = copies.keys();
  // QHash gives its keys in no fixed order; sorting makes the same copies produce the same file.
  names.sort();
  QByteArray content;
  for (const QString& name : names) content += copies[name] + ' ' + name.toUtf8() + "\r\n";
  return WriteFileSafely(path, content);
}

QString CreateFolderFailure(const QString& folder) {
  return QStringLiteral("Не удалось создать папку настроек \"%1\"").arg(Shown(folder));
}

}  // namespace

void SetApplicationNames() {
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QStringLiteral("tiraven"));
  QCoreApplication::setApplicationVersion(ProgramVersion());
}

QString UserDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString UserSettingsFile() { return UserDataFolder() + QStringLiteral("/tiraven.ini"); }

bool FolderIsWritable(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return false;
  // QTemporaryFile replaces the XXXXXX with a unique part and deletes the file when `probe` goes
  // out of scope, so the test leaves nothing behind.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
  return probe.open();
}

Status SeedUserFolder(const QString& installedFolder, const QString& userFolder) {
  if (!QDir().mkpath(userFolder)) return Error{ErrorKind::Io, CreateFolderFailure(userFolder)};
  // Having nothing to copy from is not a failure: the user's folder exists by now and is used with
  // whatever it holds.
  if (installedFolder.isEmpty() || !QFileInfo(installedFolder).isDir()) return Status::Ok();

  const QString manifestPath = QDir(userFolder).filePath(QLatin1String(kSeedManifestName));
  QHash<QString, QByteArray> copies = ReadManifest(manifestPath);
  bool changed = false;
  const QDir installed(installedFolder);
  QDirIterator it(installedFolder, QDir::Files | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString relative = installed.relativeFilePath(source);
    if (relative == QLatin1String(kSeedManifestName)) continue;
    const QString target = QDir(userFolder).filePath(relative);
    Result<QByteArray> content = ReadWholeFile(source, kMaxSeededFileSize);
    if (!content) return content.error();
    const QByteArray digest = Digest(*content);

    // A link the user put there stands for their own file, wherever it points.
    const QFileInfo present(target);
    // Tested before exists(), which follows the link: a link to a missing target would otherwise
    // pass for an absent file and be written over.
    if (present.isSymLink()) continue;
    if (present.exists()) {
      // Kept unless it is the untouched copy of an earlier installed version.
      const auto recorded = copies.constFind(relative);
      // Without a record the file is the user's own; with an equal digest the installed file has
      // not changed since it was copied. With A recorded and B now installed, a user's file that
      // still digests to A is replaced, while one that digests to C is kept.
      if (recorded == copies.cend() || *recorded == digest) continue;
      const Result<QByteArray> current = ReadWholeFile(target, kMaxSeededFileSize);
      if (!current || Digest(*current) != *recorded) continue;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
      return Error{ErrorKind::Io, CreateFolderFailure(QFileInfo(target).absolutePath())};
    if (Status s = WriteFileSafely(target, *content); !s) return s;
    // Records the digest of the installed content, and only after the write succeeded, so that the
    // next update can recognise this copy as untouched.
    copies.insert(relative, digest);
    changed = true;
  }
  if (changed) return WriteManifest(manifestPath, copies);
  return Status::Ok();
}

Result<SettingsLocation> LocateSettings(const QString& programFolder,
                                        const QString& installedFromProgram,
                                        const QString& userFilesFolder,
                                        const QString& userDocumentsFolder) {
  const QString besideProgram = QDir(programFolder).filePath(QStringLiteral("Files"));
  // Being present is not enough: a Files folder that refuses new files falls through and becomes
  // the installed folder below.
  if (FolderIsWritable(besideProgram))
    return SettingsLocation{besideProgram, QString(), programFolder, true};

  SettingsLocation location;
  location.portable = false;
  location.filesFolder = QDir::cleanPath(userFilesFolder);
  // The second path is not checked here; if it does not exist, SeedUserFolder copies nothing and
  // still succeeds.
  location.installedFolder =
      QFileInfo(besideProgram).isDir()
          ? besideProgram
          : QDir::cleanPath(QDir(programFolder).filePath(installedFromProgram));
  location.newFilesFolder = QDir::cleanPath(userDocumentsFolder);
  if (Status s = SeedUserFolder(location.installedFolder, location.filesFolder); !s)
    return s.error();
  if (!QDir().mkpath(location.newFilesFolder))
    return Error{ErrorKind::Io, CreateFolderFailure(location.newFilesFolder)};
  return location;
}

Result<SettingsLocation> LocateSettings(const QString& programFolder) {
  return LocateSettings(programFolder, QStringLiteral(TIRAVEN_INSTALLED_FILES),
                        UserDataFolder() + QStringLiteral("/Files"),
                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString SettingsFolderText(const QString& filesFolder) {
  return QStringLiteral("Папка настроек: ") + Shown(filesFolder);
}
