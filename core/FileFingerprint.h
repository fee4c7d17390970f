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

// The hash of content, as FileFingerprint keeps it; fed piece by piece where the content is
// written in pieces.
class ContentHash {
 public:
  void Add(QByteArrayView bytes) { m_hash.addData(bytes); }
  QByteArray Hex() const { return m_hash.result().toHex(); }

 private:
  QCryptographicHash m_hash{QCryptographicHash::Sha1};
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
