#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <bit>

#include "core/RecordLine.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TIRAVEN_FIELD_SEPARATORS_SSE2 1
#endif

// Calls onSeparator(k, offset) for the k-th field separator of `line`, for the first
// kRecordFieldCount of them in order, and returns how many there were. The line split and the
// register check's split both find their fields this way, inline in their own loops.
// 64 bytes at a time: four 16-byte comparisons make one mask of the separators, and only the
// separators are visited, so a line costs a few instructions per field and a few mispredicted
// branches. A last part shorter than 16 bytes is read as the line's last 16 bytes, its bits
// moved into place: nothing past the line is read.
template <typename OnSeparator>
Q_ALWAYS_INLINE int ForEachFieldSeparator(QByteArrayView line, OnSeparator&& onSeparator) {
  const char* const p = line.data();
  const qsizetype n = line.size();
  int found = 0;
  qsizetype i = 0;
#ifdef TIRAVEN_FIELD_SEPARATORS_SSE2
  if (n >= 16) {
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
      for (; word != 0 && found < kRecordFieldCount; word &= word - 1)
        onSeparator(found++, base + std::countr_zero(word));
    }
    i = n;
  }
#endif
  for (; i < n && found < kRecordFieldCount; ++i)
    if (p[i] == kFieldSeparator) onSeparator(found++, i);
  return found;
}
