#include "core/RecordLine.h"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TIRAVEN_SPLIT_SSE2 1
#endif

RecordFieldViews SplitRecordLineViews(QByteArrayView line) {
  // Sixteen bytes at a time: one comparison gives a mask of the separators among them, and
  // only the separators are visited, so a line costs a few instructions per field.
  RecordFieldViews out{};
  const char* const p = line.data();
  const qsizetype n = line.size();
  qsizetype fieldStart = 0;
  int field = 0;
  qsizetype i = 0;
#ifdef TIRAVEN_SPLIT_SSE2
  const __m128i separator = _mm_set1_epi8(kFieldSeparator);
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separator)));
    while (mask != 0) {
      const qsizetype at = i + std::countr_zero(mask);
      mask &= mask - 1;
      out[field] = QByteArrayView(p + fieldStart, at - fieldStart);
      fieldStart = at + 1;
      if (++field == kRecordFieldCount) return out;  // the rest is dropped
    }
  }
#endif
  for (; i < n; ++i) {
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
