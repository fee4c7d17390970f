#include "core/FileFingerprint.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

#include "core/FileErrors.h"
#include "core/Parallel.h"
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

void ContentHash::Add(QByteArrayView bytes) {
  while (!bytes.isEmpty()) {
    const qsizetype take = std::min(bytes.size(), kPiece - m_inPiece);
    m_piece.addData(bytes.first(take));
    m_inPiece += take;
    bytes = bytes.sliced(take);
    if (m_inPiece == kPiece) {
      m_outer.addData(m_piece.result());
      m_piece.reset();
      m_inPiece = 0;
    }
  }
}

QByteArray ContentHash::Hex() {
  if (m_inPiece > 0) {
    m_outer.addData(m_piece.result());
    m_piece.reset();
    m_inPiece = 0;
  }
  return m_outer.result().toHex();
}

QByteArray ContentHash::HexOf(QByteArrayView content) {
  const qsizetype pieces = (content.size() + kPiece - 1) / kPiece;
  std::vector<QByteArray> digests(static_cast<size_t>(pieces));
  ParallelFor(pieces, WorkerCount(pieces * 8192), [&](qsizetype from, qsizetype to, int) {
    for (qsizetype i = from; i < to; ++i)
      digests[static_cast<size_t>(i)] = QCryptographicHash::hash(
          content.sliced(i * kPiece, std::min(kPiece, content.size() - i * kPiece)),
          QCryptographicHash::Sha1);
  });
  QCryptographicHash outer(QCryptographicHash::Sha1);
  for (const QByteArray& digest : digests) outer.addData(digest);
  return outer.result().toHex();
}

FileFingerprint FingerprintOf(const QString& path, QByteArrayView content) {
  return FingerprintWithHash(path, ContentHash::HexOf(content));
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
