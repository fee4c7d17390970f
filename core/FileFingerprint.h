#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include "core/Result.h"

// What a register file held when it was read or written: its size, its modification time
// and a hash of its content. Save compares the file on disk with it to find out whether
// someone else changed the file meanwhile.
struct FileFingerprint {
  bool known = false;  // false: nothing was read (a new register, an imported one)
  qint64 size = 0;
  QDateTime modified;
  QByteArray hash;  // SHA-1 of the content, hex

  bool SameContent(const FileFingerprint& other) const {
    return known && other.known && size == other.size && hash == other.hash;
  }
};

// The hash of content, as FileFingerprint keeps it: the SHA-1 of the SHA-1s of its 4 MiB
// pieces in order, so that a large register is hashed by several threads at once and a
// register written in pieces of any size is hashed as it goes, with one result.
class ContentHash {
 public:
  static constexpr qsizetype kPiece = qsizetype{4} << 20;
  void Add(QByteArrayView bytes);
  QByteArray Hex();
  // The same hash of content in memory, its pieces shared among threads.
  static QByteArray HexOf(QByteArrayView content);

 private:
  QCryptographicHash m_outer{QCryptographicHash::Sha1};
  QCryptographicHash m_piece{QCryptographicHash::Sha1};
  qsizetype m_inPiece = 0;
};

// The fingerprint of the file at `path` whose content is `content` (just read or written).
FileFingerprint FingerprintOf(const QString& path, QByteArrayView content);
FileFingerprint FingerprintWithHash(const QString& path, const QByteArray& contentHashHex);
// Reads the file to fingerprint it; an Io error when it cannot be read.
Result<FileFingerprint> ReadFingerprint(const QString& path);

// How the file at a path stands against what was read from it.
enum class DiskChange { Unchanged, Changed, Missing };
// A different size tells at once; the same size and time count as unchanged; otherwise the
// content's hash decides (a copy that kept the content but not the time is no change).
DiskChange CompareWithDisk(const FileFingerprint& read, const QString& path);
