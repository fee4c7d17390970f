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
  QByteArray hash;  // ContentHash of the content, hex

  bool SameContent(const FileFingerprint& other) const {
    return known && other.known && size == other.size && hash == other.hash;
  }
};

// The 64-bit hash of one chunk of content, fed in pieces of any size.
class ChunkHasher {
 public:
  ChunkHasher();
  void Add(const char* bytes, qsizetype count);
  quint64 Finish() const;
  qsizetype size() const { return m_size; }

 private:
  static constexpr int kStripe = 32;
  quint64 m_v[4];  // the four lanes
  char m_stripe[kStripe] = {};
  int m_fill = 0;  // bytes waiting in m_stripe
  qsizetype m_size = 0;
};

// The hash of content, as FileFingerprint keeps it; fed piece by piece where the content is
// written in pieces. The content is cut into chunks of 1 MiB at fixed offsets; each chunk
// gets a fast 64-bit hash on the worker threads, and the hash is the SHA-1 of the chunks'
// hashes in order with the length, so it depends on the content only, never on how it was
// fed, and a large file is hashed at memory speed.
class ContentHash {
 public:
  void Add(QByteArrayView bytes);
  QByteArray Hex() const;
  // The same hash of content in memory.
  static QByteArray HexOf(QByteArrayView content);
  // The hash of one chunk (kPiece bytes at offset c * kPiece, or the shorter rest after the
  // last whole one), and the hash of content of `total` bytes from the hashes of its
  // total / kPiece whole chunks, in order, and of the rest: chunks may be hashed apart, as
  // they are read.
  static quint64 ChunkHashOf(QByteArrayView chunk);
  static QByteArray HexOfChunks(const quint64* whole, qint64 total, quint64 rest);

  static constexpr qsizetype kPiece = qsizetype{1} << 20;
  static constexpr qsizetype kDigest = 8;  // bytes of a chunk's hash

 private:
  ChunkHasher m_chunk;   // the chunk not yet complete
  QByteArray m_digests;  // the hash of every complete chunk, one after another
  qint64 m_total = 0;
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
