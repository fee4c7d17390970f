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

FileFingerprint Stat(const QString& path) {
  FileFingerprint print;
  const QFileInfo info(path);
  print.known = true;
  print.size = info.size();
  print.modified = info.lastModified();
  return print;
}

// A fast 64-bit hash of one chunk (four lanes of multiply and rotate over 32-byte stripes,
// the tail folded in, the bits mixed at the end): many gigabytes a second, and any change of
// the bytes changes it as surely as accidental changes need.
quint64 ChunkHash(QByteArrayView bytes) {
  constexpr quint64 p1 = 11400714785074694791ULL, p2 = 14029467366897019727ULL,
                    p3 = 1609587929392839161ULL, p4 = 9650029242287828579ULL,
                    p5 = 2870177450012600261ULL;
  const auto rotl = [](quint64 x, int r) { return (x << r) | (x >> (64 - r)); };
  const auto read64 = [](const char* p) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    return qFromLittleEndian(v);
  };
  const auto round = [&](quint64 acc, quint64 input) { return rotl(acc + input * p2, 31) * p1; };
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  quint64 h;
  if (bytes.size() >= 32) {
    quint64 v[4] = {p1 + p2, p2, 0, 0 - p1};
    for (; end - p >= 32; p += 32)
      for (int lane = 0; lane < 4; ++lane) v[lane] = round(v[lane], read64(p + 8 * lane));
    h = rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18);
    for (const quint64 lane : v) h = (h ^ round(0, lane)) * p1 + p4;
  } else {
    h = p5;
  }
  h += static_cast<quint64>(bytes.size());
  for (; end - p >= 8; p += 8) h = rotl(h ^ round(0, read64(p)), 27) * p1 + p4;
  for (; p < end; ++p) h = rotl(h ^ (static_cast<unsigned char>(*p) * p5), 11) * p1;
  h ^= h >> 33;
  h *= p2;
  h ^= h >> 29;
  h *= p3;
  h ^= h >> 32;
  return h;
}

// Appends a chunk's hash to `out` as 8 bytes, least significant first.
void PutChunkHash(char* out, quint64 hash) {
  const quint64 little = qToLittleEndian(hash);
  std::memcpy(out, &little, sizeof little);
}

}  // namespace

void ContentHash::Add(QByteArrayView bytes) {
  m_total += bytes.size();
  if (!m_pending.isEmpty()) {
    const qsizetype taken = std::min(bytes.size(), kPiece - m_pending.size());
    m_pending.append(bytes.first(taken));
    bytes = bytes.sliced(taken);
    if (m_pending.size() < kPiece) return;
    m_digests.resize(m_digests.size() + kDigest);
    PutChunkHash(m_digests.data() + m_digests.size() - kDigest, ChunkHash(m_pending));
    m_pending.clear();
  }
  const qsizetype chunks = bytes.size() / kPiece;
  if (chunks > 0) {
    const qsizetype first = m_digests.size();
    m_digests.resize(first + chunks * kDigest);
    char* const out = m_digests.data() + first;
    const int parts = chunks < 16 ? 1 : WorkerPool::Instance().ThreadCount();
    ParallelFor(chunks, parts, [&](qsizetype from, qsizetype to, int) {
      for (qsizetype c = from; c < to; ++c)
        PutChunkHash(out + c * kDigest, ChunkHash(bytes.sliced(c * kPiece, kPiece)));
    });
  }
  m_pending = bytes.sliced(chunks * kPiece).toByteArray();
}

QByteArray ContentHash::HexOf(QByteArrayView content) {
  ContentHash hash;
  hash.Add(content);
  return hash.Hex();
}

QByteArray ContentHash::Hex() const {
  QCryptographicHash whole(QCryptographicHash::Sha1);
  whole.addData(m_digests);
  char last[kDigest];
  PutChunkHash(last, ChunkHash(m_pending));
  whole.addData(QByteArrayView(last, kDigest));
  whole.addData(QByteArray::number(m_total));
  return whole.result().toHex();
}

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
