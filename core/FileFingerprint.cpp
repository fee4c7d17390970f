/*
 * Hashes content and checks whether a file on disk still matches what was recorded of it. Bytes
 * enter ContentHash::Add, which cuts them at 1 MiB offsets; ChunkHasher turns each chunk into 64
 * bits, and Hex runs SHA-1 over those digests, the unfinished chunk's digest and the decimal
 * length. HexOfChunks must feed SHA-1 the same bytes in the same order, or equal content would get
 * two hashes. CompareWithDisk reads the file only when size and time leave the question open.
 */
#include "core/FileFingerprint.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "core/FileErrors.h"
#include "core/Parallel.h"
#include "core/TextFile.h"

namespace {

// Sets `known` even when the file is missing; the size is then 0 and the time invalid.
FileFingerprint Stat(const QString& path) {
  FileFingerprint print;
  const QFileInfo info(path);
  print.known = true;
  print.size = info.size();
  print.modified = info.lastModified();
  return print;
}

constexpr quint64 p1 = 11400714785074694791ULL, p2 = 14029467366897019727ULL,
                  p3 = 1609587929392839161ULL, p4 = 9650029242287828579ULL,
                  p5 = 2870177450012600261ULL;

// `r` must lie in 1..63: with 0 the right shift would be by 64 bits, which is undefined.
inline quint64 Rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
// memcpy because `p` may be unaligned; the byte order conversion gives big-endian machines the
// same hash.
inline quint64 Read64(const char* p) {
  quint64 v;
  std::memcpy(&v, p, sizeof v);
  return qFromLittleEndian(v);
}
inline quint64 Round(quint64 acc, quint64 input) { return Rotl(acc + input * p2, 31) * p1; }

}  // namespace

// A fast 64-bit hash of one chunk (four lanes of multiply and rotate over 32-byte stripes,
// the tail folded in, the bits mixed at the end): many gigabytes a second, and any change of
// the bytes changes it as surely as accidental changes need. The lanes take every whole stripe
// as the bytes come; the bytes of a stripe not yet whole wait.
ChunkHasher::ChunkHasher() : m_v{p1 + p2, p2, 0, 0 - p1} {}

void ChunkHasher::Add(const char* p, qsizetype n) {
  m_size += n;
  // Completes the waiting stripe first. With 20 bytes waiting and 50 new ones, 12 fill the stripe,
  // 32 go straight through the lanes and 6 wait.
  if (m_fill > 0) {
    const int taken = static_cast<int>(std::min<qsizetype>(n, kStripe - m_fill));
    std::memcpy(m_stripe + m_fill, p, static_cast<size_t>(taken));
    m_fill += taken;
    p += taken;
    n -= taken;
    if (m_fill < kStripe) return;
    for (int lane = 0; lane < 4; ++lane) m_v[lane] = Round(m_v[lane], Read64(m_stripe + 8 * lane));
    m_fill = 0;
  }
  if (n >= kStripe) {
    quint64 v0 = m_v[0], v1 = m_v[1], v2 = m_v[2], v3 = m_v[3];
    for (; n >= kStripe; p += kStripe, n -= kStripe) {
      v0 = Round(v0, Read64(p));
      v1 = Round(v1, Read64(p + 8));
      v2 = Round(v2, Read64(p + 16));
      v3 = Round(v3, Read64(p + 24));
    }
    m_v[0] = v0, m_v[1] = v1, m_v[2] = v2, m_v[3] = v3;
  }
  if (n > 0) std::memcpy(m_stripe, p, static_cast<size_t>(n));
  m_fill = static_cast<int>(n);
}

// Changes no state, so more bytes may be added afterwards.
quint64 ChunkHasher::Finish() const {
  quint64 h;
  // Below 32 bytes no lane has taken any input, so the hash starts from a constant.
  if (m_size >= kStripe) {
    h = Rotl(m_v[0], 1) + Rotl(m_v[1], 7) + Rotl(m_v[2], 12) + Rotl(m_v[3], 18);
    for (const quint64 lane : m_v) h = (h ^ Round(0, lane)) * p1 + p4;
  } else {
    h = p5;
  }
  h += static_cast<quint64>(m_size);
  const char* p = m_stripe;
  const char* const end = p + m_fill;
  // The waiting bytes go in as 8-byte words, then singly: 21 bytes make two words and five single
  // bytes.
  for (; end - p >= 8; p += 8) h = Rotl(h ^ Round(0, Read64(p)), 27) * p1 + p4;
  // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, changing the
  // hash.
  for (; p < end; ++p) h = Rotl(h ^ (static_cast<unsigned char>(*p) * p5), 11) * p1;
  h ^= h >> 33;
  h *= p2;
  h ^= h >> 29;
  h *= p3;
  h ^= h >> 32;
  return h;
}

namespace {

quint64 ChunkHash(QByteArrayView bytes) {
  ChunkHasher hasher;
  hasher.Add(bytes.data(), bytes.size());
  return hasher.Finish();
}

// Appends a chunk's hash to `out` as 8 bytes, least significant first.
void PutChunkHash(char* out, quint64 hash) {
  const quint64 little = qToLittleEndian(hash);
  std::memcpy(out, &little, sizeof little);
}

}  // namespace

// Between calls m_chunk holds less than kPiece. Adding 1.5 MiB and then 1 MiB stores one digest in
// each call and leaves 0.5 MiB in m_chunk.
void ContentHash::Add(QByteArrayView bytes) {
  m_total += bytes.size();
  if (m_chunk.size() > 0) {
    // The chunk begun before takes the bytes as they come, without a copy of them.
    const qsizetype taken = std::min(bytes.size(), kPiece - m_chunk.size());
    m_chunk.Add(bytes.data(), taken);
    bytes = bytes.sliced(taken);
    if (m_chunk.size() < kPiece) return;
    m_digests.resize(m_digests.size() + kDigest);
    PutChunkHash(m_digests.data() + m_digests.size() - kDigest, m_chunk.Finish());
    m_chunk = ChunkHasher();
  }
  const qsizetype chunks = bytes.size() / kPiece;
  if (chunks > 0) {
    const qsizetype first = m_digests.size();
    // Resized before the threads start, since growth may move the buffer; each chunk then writes
    // its own 8 bytes.
    m_digests.resize(first + chunks * kDigest);
    char* const out = m_digests.data() + first;
    const int parts = chunks < 16 ? 1 : WorkerPool::Instance().ThreadCount();
    ParallelFor(chunks, parts, [&](qsizetype from, qsizetype to, int) {
      for (qsizetype c = from; c < to; ++c)
        PutChunkHash(out + c * kDigest, ChunkHash(bytes.sliced(c * kPiece, kPiece)));
    });
  }
  const QByteArrayView rest = bytes.sliced(chunks * kPiece);
  m_chunk.Add(rest.data(), rest.size());
}

QByteArray ContentHash::HexOf(QByteArrayView content) {
  ContentHash hash;
  hash.Add(content);
  return hash.Hex();
}

quint64 ContentHash::ChunkHashOf(QByteArrayView chunk) { return ChunkHash(chunk); }

// `rest` goes in even when `total` is a multiple of kPiece; it must then be the hash of an empty
// chunk, as in Hex. For 2.5 MiB, SHA-1 gets two whole digests, `rest` and "2621440".
QByteArray ContentHash::HexOfChunks(const quint64* whole, qint64 total, quint64 rest) {
  QCryptographicHash sha(QCryptographicHash::Sha1);
  char digest[kDigest];
  for (qint64 c = 0; c < total / kPiece; ++c) {
    PutChunkHash(digest, whole[c]);
    sha.addData(QByteArrayView(digest, kDigest));
  }
  PutChunkHash(digest, rest);
  sha.addData(QByteArrayView(digest, kDigest));
  sha.addData(QByteArray::number(total));
  return sha.result().toHex();
}

QByteArray ContentHash::Hex() const {
  QCryptographicHash whole(QCryptographicHash::Sha1);
  whole.addData(m_digests);
  char last[kDigest];
  PutChunkHash(last, m_chunk.Finish());
  whole.addData(QByteArrayView(last, kDigest));
  whole.addData(QByteArray::number(m_total));
  return whole.result().toHex();
}

FileFingerprint FingerprintOf(const QString& path, QByteArrayView content) {
  ContentHash hash;
  hash.Add(content);
  return FingerprintWithHash(path, hash.Hex());
}

// Size and time are taken from the disk now, so after a write this must be called once the file is
// complete.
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
    // Short reads do no harm, as ContentHash finds the chunk borders itself.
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
  // A file that cannot be read counts as changed, so the caller never takes it for the known
  // content.
  if (!now) return DiskChange::Changed;
  return now->hash == read.hash ? DiskChange::Unchanged : DiskChange::Changed;
}
