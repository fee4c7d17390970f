#include "core/FileFingerprint.h"

#include <QFile>
#include <QFileInfo>

#include "core/FileErrors.h"
#include "core/TextFile.h"

namespace {

FileFingerprint Stat(const QString& path) {
  FileFingerprint print;
  const QFileInfo info(path);
  print.known = true;
  print.size = info.size();
  print.modified = info.lastModified();
  return print;
}

}  // namespace

FileFingerprint FingerprintOf(const QString& path, QByteArrayView content) {
  ContentHash hash;
  hash.Add(content);
  return FingerprintWithHash(path, hash.Hex());
}

FileFingerprint FingerprintWithHash(const QString& path, const QByteArray& contentHashHex) {
  FileFingerprint print = Stat(path);
  print.hash = contentHashHex;
  return print;
}

Result<FileFingerprint> ReadFingerprint(const QString& path) {
  QFile file(path);
  if (Status s = OpenForReading(file); !s) return s.error();
  ContentHash hash;
  while (!file.atEnd()) {
    const QByteArray chunk = file.read(qint64{1} << 20);
    if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
      return Error{ErrorKind::Io, ReadErrorText(path, ReadFailureReason(path, file))};
    hash.Add(chunk);
  }
  return FingerprintWithHash(path, hash.Hex());
}

DiskChange CompareWithDisk(const FileFingerprint& read, const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return DiskChange::Missing;
  if (!read.known) return DiskChange::Unchanged;
  if (info.size() != read.size) return DiskChange::Changed;
  if (info.lastModified() == read.modified) return DiskChange::Unchanged;
  const Result<FileFingerprint> now = ReadFingerprint(path);
  if (!now) return DiskChange::Changed;
  return now->hash == read.hash ? DiskChange::Unchanged : DiskChange::Changed;
}
