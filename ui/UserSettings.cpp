/*
 * Chooses the folder a file dialog starts in and remembers the last one used. DialogFolder prefers
 * the stored folder, then the sample register's folder, and returns an empty string when it finds
 * neither. Settings may be null: reading then goes straight to the sample, and nothing is stored.
 */
#include "ui/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kLastFolderKey = QStringLiteral("Files/LastRegisterFolder");
}

namespace UserSettings {

QString SampleRegisterName() { return QStringLiteral("Образец.diplom"); }

QString SampleRegisterPath(const QString& programFolder) {
  const QDir executable(QCoreApplication::applicationDirPath());
  QStringList candidates = {
      executable.filePath(SampleRegisterName()),
      executable.filePath(QStringLiteral("../share/tiraven/") + SampleRegisterName())};
  // A given program folder is tried before the two places found from the executable; the first
  // existing file wins.
  if (!programFolder.isEmpty())
    candidates.prepend(QDir(programFolder).filePath(SampleRegisterName()));
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    if (info.isFile()) return info.absoluteFilePath();
  }
  return {};
}

QString DialogFolder(const QSettings* settings, const QString& programFolder) {
  if (settings) {
    const QString last = settings->value(kLastFolderKey).toString();
    // A remembered folder that no longer exists is passed over.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  }
  const QString sample = SampleRegisterPath(programFolder);
  return sample.isEmpty() ? QString() : QFileInfo(sample).absolutePath();
}

void RememberRegister(QSettings* settings, const QString& filePath) {
  if (settings && !filePath.isEmpty())
    settings->setValue(kLastFolderKey, QFileInfo(filePath).absolutePath());
}

}  // namespace UserSettings
