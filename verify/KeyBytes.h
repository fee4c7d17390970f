#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstring>

#include "core/RecordLine.h"

// A key is gathered from a few short pieces per record: their copies are worth making in
// place, not in calls.
#if defined(__GNUC__)
#define TIRAVEN_KEY_INLINE [[gnu::always_inline]] inline
#else
#define TIRAVEN_KEY_INLINE inline
#endif

// A key's bytes gathered for hashing: fields one after another, a short key on the stack.
// Fields of the record's own line are copied sixteen bytes at a time where the line goes on
// that far (the bytes copied past a field are overwritten by the next or never read), so a
// key costs a few stores, not a copy call per field.
class KeyBytes {
 public:
  // `lineEnd`: the end of the line whose fields AddField is given.
  // The room on the stack is left as it is: only the bytes added are ever read.
  explicit KeyBytes(const char* lineEnd) : m_lineEnd(lineEnd) {}

  // A field of the line.
  TIRAVEN_KEY_INLINE KeyBytes& AddField(QByteArrayView field) {
    const qsizetype n = field.size();
    if (n == 0) return *this;
    if (!m_big && n <= 16 && m_size + 16 <= kRoom && m_lineEnd - field.data() >= 16) {
      std::memcpy(m_small.data() + m_size, field.data(), 16);
      m_size += n;
      return *this;
    }
    return Add(field);
  }
  // Any bytes.
  TIRAVEN_KEY_INLINE KeyBytes& Add(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (n == 0) return *this;
    char* p = Room(n);
    const char* s = bytes.data();
    if (n >= 8 && n <= 16) {  // two copies that overlap in the middle
      std::memcpy(p, s, 8);
      std::memcpy(p + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(p, s, 4);
      std::memcpy(p + n - 4, s + n - 4, 4);
    } else if (n < 4) {
      p[0] = s[0];
      p[n / 2] = s[n / 2];
      p[n - 1] = s[n - 1];
    } else {
      std::memcpy(p, s, static_cast<size_t>(n));
    }
    return *this;
  }
  // One byte.
  TIRAVEN_KEY_INLINE KeyBytes& Add(char c) {
    *Room(1) = c;
    return *this;
  }
  // The lower-case form (by `lower`, a table of 256 bytes), so that names differing only in
  // letter case meet.
  KeyBytes& Lowered(QByteArrayView bytes, const unsigned char* lower) {
    char* p = Room(bytes.size());
    for (const char c : bytes) *p++ = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    return *this;
  }
  // Between fields: the field separator, which no field holds.
  KeyBytes& Separator() { return Add(kFieldSeparator); }

  qsizetype size() const { return m_size; }

  // HashOf the bytes gathered.
  TIRAVEN_KEY_INLINE quint64 Hash() {
    if (m_big) return HashOf(QByteArrayView(m_bigBytes.constData(), m_size));
    // The room has eight bytes beyond every key it holds: zeros there make the last, partial
    // word of the key the word HashOf reads.
    std::memset(m_small.data() + m_size, 0, 8);
    const char* p = m_small.data();
    quint64 h = Start(m_size);
    qsizetype n = m_size;
    for (; n >= 8; p += 8, n -= 8) h = Step(h, Word(p));
    return Finish(h, n > 0 ? Word(p) : 0);
  }

  // A 64-bit hash of the bytes, eight at a time, its bits mixed so that its top bits choose
  // a bucket evenly.
  static quint64 HashOf(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    quint64 h = Start(n);
    for (; n >= 8; p += 8, n -= 8) h = Step(h, Word(p));
    quint64 tail = 0;
    if (n > 0) std::memcpy(&tail, p, static_cast<size_t>(n));  // an empty view may be null
    return Finish(h, tail);
  }

 private:
  static constexpr qsizetype kRoom = 192;  // the longest key kept on the stack

  static quint64 Word(const char* p) {
    quint64 word;
    std::memcpy(&word, p, 8);
    return word;
  }
  static quint64 Start(qsizetype n) { return 0x9e3779b97f4a7c15ull ^ static_cast<quint64>(n); }
  static quint64 Step(quint64 h, quint64 word) {
    h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 31);
  }
  static quint64 Finish(quint64 h, quint64 tail) {
    h = (h ^ tail) * 0x94d049bb133111ebull;
    h ^= h >> 29;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
  }

  TIRAVEN_KEY_INLINE char* Room(qsizetype more) {
    const qsizetype at = m_size;
    m_size += more;
    if (!m_big && m_size <= kRoom) [[likely]]
      return m_small.data() + at;
    return BigRoom(at);
  }
  // Room past the stack: the bytes so far moved to the heap the first time.
  char* BigRoom(qsizetype at) {
    if (!m_big) {
      m_bigBytes = QByteArray(m_small.data(), at);
      m_big = true;
    }
    m_bigBytes.resize(m_size);
    return m_bigBytes.data() + at;
  }

  // kRoom, sixteen bytes of a field's copy beyond it and the eight zeros of Hash.
  std::array<char, kRoom + 24> m_small;
  const char* m_lineEnd;
  qsizetype m_size = 0;
  bool m_big = false;
  QByteArray m_bigBytes;
};
