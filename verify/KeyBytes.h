#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>
#include <cstring>

#include "core/RecordLine.h"

// A key is gathered from a few short pieces per record: their loads and shifts are worth
// making in place, not in calls.
#if defined(__GNUC__)
#define TIRAVEN_KEY_INLINE [[gnu::always_inline]] inline
#else
#define TIRAVEN_KEY_INLINE inline
#endif

// A key's bytes hashed as they are added: fields one after another, as if joined, eight bytes
// at a time. The bytes go through registers, never through memory written just before (which
// would stall every word read back across pieces written apart). Fields of the record's own
// line are read eight bytes at a time where the line goes on that far, the bytes past a
// field masked off.
class KeyBytes {
 public:
  // `lineEnd`: the end of the line whose fields AddField is given.
  explicit KeyBytes(const char* lineEnd) : m_lineEnd(lineEnd) {}

  // A field of the line.
  TIRAVEN_KEY_INLINE KeyBytes& AddField(QByteArrayView field) {
    const qsizetype n = field.size();
    if (n == 0) return *this;
    const char* p = field.data();
    if (n <= 16 && m_lineEnd - p >= 16) {
      if (n <= 8) {
        Push(Word(p) & Mask(n), static_cast<int>(n));
      } else {
        Push(Word(p), 8);
        Push(Word(p + 8) & Mask(n - 8), static_cast<int>(n - 8));
      }
      return *this;
    }
    return Add(field);
  }
  // A run of the line's bytes of any length (fields with the separators between them): whole
  // words, the last one masked where the line goes on that far.
  TIRAVEN_KEY_INLINE KeyBytes& AddRun(QByteArrayView run) {
    const char* p = run.data();
    qsizetype n = run.size();
    for (; n > 8; p += 8, n -= 8) Push(Word(p), 8);
    if (n <= 0) return *this;
    if (m_lineEnd - p >= 8) {
      Push(Word(p) & Mask(n), static_cast<int>(n));
      return *this;
    }
    return Add(QByteArrayView(p, n));
  }
  // A run of the line's bytes that holds only letters from А on (0xC0..0xFF) and separators,
  // in lower case: each such letter's lower-case form is itself with 0x20 set, eight at once.
  TIRAVEN_KEY_INLINE KeyBytes& LoweredLetters(QByteArrayView run) {
    const char* p = run.data();
    qsizetype n = run.size();
    for (; n > 8; p += 8, n -= 8) Push(LowerLetters(Word(p)), 8);
    if (n <= 0) return *this;
    if (m_lineEnd - p >= 8) {
      Push(LowerLetters(Word(p) & Mask(n)), static_cast<int>(n));
      return *this;
    }
    quint64 tail = 0;
    for (qsizetype k = 0; k < n; ++k)
      tail |= static_cast<quint64>(static_cast<unsigned char>(p[k])) << (8 * k);
    Push(LowerLetters(tail), static_cast<int>(n));
    return *this;
  }
  // Any bytes: whole words where eight remain, the last few byte by byte.
  KeyBytes& Add(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) Push(Word(p), 8);
    if (n > 0) {
      quint64 tail = 0;
      for (qsizetype k = 0; k < n; ++k)
        tail |= static_cast<quint64>(static_cast<unsigned char>(p[k])) << (8 * k);
      Push(tail, static_cast<int>(n));
    }
    return *this;
  }
  // One byte.
  TIRAVEN_KEY_INLINE KeyBytes& Add(char c) {
    Push(static_cast<unsigned char>(c), 1);
    return *this;
  }
  // The lower-case form (by `lower`, a table of 256 bytes), so that names differing only in
  // letter case meet.
  KeyBytes& Lowered(QByteArrayView bytes, const unsigned char* lower) {
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    while (n > 0) {
      const int k = n < 8 ? static_cast<int>(n) : 8;
      quint64 word = 0;
      for (int b = 0; b < k; ++b)
        word |= static_cast<quint64>(lower[static_cast<unsigned char>(p[b])]) << (8 * b);
      Push(word, k);
      p += k;
      n -= k;
    }
    return *this;
  }
  // Between fields: the field separator, which no field holds.
  TIRAVEN_KEY_INLINE KeyBytes& Separator() { return Add(kFieldSeparator); }

  qsizetype size() const { return m_size; }

  // HashOf the bytes added so far; more may be added after.
  TIRAVEN_KEY_INLINE quint64 Hash() const {
    return Finish(m_h, m_fill > 0 ? m_pending : 0, m_size);
  }

  // A 64-bit hash of the bytes, eight at a time, its bits mixed so that its top bits choose
  // a bucket evenly.
  static quint64 HashOf(QByteArrayView bytes) {
    KeyBytes key(nullptr);
    key.Add(bytes);
    return key.Hash();
  }

 private:
  // Eight bytes from p, the first in the lowest bits.
  static quint64 Word(const char* p) { return qFromLittleEndian<quint64>(p); }
  // Every byte of 0xC0 and above with 0x20 set (its top two bits tell it), the others as
  // they are.
  static quint64 LowerLetters(quint64 word) {
    return word | ((word & (word << 1) & 0x8080808080808080ull) >> 2);
  }
  // The lowest n bytes (1 <= n <= 8).
  static quint64 Mask(qsizetype n) { return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1; }
  static quint64 Step(quint64 h, quint64 word) {
    h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 31);
  }
  static quint64 Finish(quint64 h, quint64 tail, qsizetype n) {
    h = (h ^ tail) * 0x94d049bb133111ebull;
    h ^= h >> 29;
    h = (h ^ static_cast<quint64>(n)) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
  }

  // The next k (1..8) bytes, in the lowest bits of `bytes` (the bits above them zero): a
  // whole word is hashed as soon as it is filled.
  TIRAVEN_KEY_INLINE void Push(quint64 bytes, int k) {
    m_pending |= bytes << (8 * m_fill);
    const int filled = m_fill + k;
    m_size += k;
    if (filled < 8) {
      m_fill = filled;
      return;
    }
    m_h = Step(m_h, m_pending);
    // What did not fit in the word hashed begins the next one.
    m_pending = m_fill == 0 ? 0 : bytes >> (64 - 8 * m_fill);
    m_fill = filled - 8;
  }

  const char* m_lineEnd;
  quint64 m_h = 0x9e3779b97f4a7c15ull;
  quint64 m_pending = 0;  // the bytes of the word being filled
  int m_fill = 0;         // how many of them
  qsizetype m_size = 0;
};
