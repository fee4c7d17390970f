#include "core/RecordLine.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TIRAVEN_SPLIT_SSE2 1
#endif

namespace {
// The number of set bits, without relying on a processor instruction for it.
inline int BitCount(quint64 x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}
}  // namespace

RecordFieldViews SplitRecordLineViews(QByteArrayView line) {
  const char* const p = line.data();
  const qsizetype n = line.size();
#ifdef TIRAVEN_SPLIT_SSE2
  if (n >= 16) {
    // The separators' positions are gathered 64 bytes at a time: four 16-byte comparisons
    // make one mask, whose first 16 set bits are written out without a branch per separator
    // (fewer than 16 are still needed when a mask is taken). A last part shorter than 16 bytes
    // is read as the line's last 16 bytes, its bits moved into place: nothing past the line
    // is read.
    qsizetype ends[kRecordFieldCount + 16];
    int found = 0;
    const __m128i separator = _mm_set1_epi8(kFieldSeparator);
    const auto maskAt = [&](qsizetype at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<quint64>(
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separator))));
    };
    for (qsizetype base = 0; base < n && found < kRecordFieldCount; base += 64) {
      quint64 word = 0;
      for (int part = 0; part < 64; part += 16) {
        const qsizetype at = base + part;
        if (at + 16 <= n) {
          word |= maskAt(at) << part;
        } else {
          if (at < n) word |= (maskAt(n - 16) >> (at + 16 - n)) << part;
          break;
        }
      }
      const int count = BitCount(word);
      qsizetype* const to = ends + found;
      for (int k = 0; k < 16; ++k) {
        to[k] = base + std::countr_zero(word);
        word &= word - 1;
      }
      found += count;
    }
    // Fields past the last separator stay null, as a missing field is.
    const int fields = std::min(found + 1, kRecordFieldCount);
    for (int k = found; k < kRecordFieldCount; ++k) ends[k] = n;
    // Sixteen writes whatever the count, so that the loop unrolls without branches.
    RecordFieldViews out;
    qsizetype fieldStart = 0;
    for (int k = 0; k < kRecordFieldCount; ++k) {
      out[k] = k < fields ? QByteArrayView(p + fieldStart, ends[k] - fieldStart) : QByteArrayView();
      fieldStart = ends[k] + 1;
    }
    return out;
  }
#endif
  RecordFieldViews out{};
  qsizetype fieldStart = 0;
  int field = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (p[i] == kFieldSeparator) {
      out[field] = QByteArrayView(p + fieldStart, i - fieldStart);
      fieldStart = i + 1;
      if (++field == kRecordFieldCount) return out;  // the rest is dropped
    }
  }
  out[field] = QByteArrayView(p + fieldStart, n - fieldStart);
  return out;
}

RecordFields SplitRecordLine(QByteArrayView line) {
  const RecordFieldViews views = SplitRecordLineViews(line);
  RecordFields out;
  for (int k = 0; k < kRecordFieldCount; ++k) out[k] = views[k].toByteArray();
  return out;
}

RecordLine JoinRecordLine(const RecordFields& fields) {
  qsizetype size = kRecordFieldCount - 1;
  for (const QByteArray& f : fields) size += f.size();
  RecordLine line;
  line.reserve(size);
  for (int k = 0; k < kRecordFieldCount; ++k) {
    if (k > 0) line.append(kFieldSeparator);
    line.append(fields[k]);
  }
  return line;
}

QByteArray CommandKey(QByteArrayView docType, QByteArrayView ser, QByteArrayView num) {
  QByteArray key;
  key.reserve(docType.size() + ser.size() + num.size() + 1);
  key.append(docType).append(ser).append('~').append(num);
  return key;
}

QByteArray RefillKey(QByteArrayView docType, QByteArrayView ser, QByteArrayView num,
                     QByteArrayView school) {
  QByteArray key;
  key.reserve(docType.size() + ser.size() + num.size() + school.size() + 3);
  key.append(docType).append(ser).append('~').append(num).append("~~").append(school);
  return key;
}

bool IsPaspUnset(QByteArrayView pasp) { return pasp.isEmpty() || pasp == "-" || pasp == " "; }
