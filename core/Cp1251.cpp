/*
 * Converts between Windows-1251 bytes and UTF-16 by arithmetic for ASCII and the main Cyrillic
 * block, and by one 64-entry table for the bytes between them. Encoding searches the same table
 * backwards, so the two directions cannot disagree. The strict, display and checking functions all
 * rest on ToCp1251Char and differ only in how they treat a character without a byte. Case
 * conversion goes through tables derived from the same mapping.
 */
#include "core/Cp1251.h"

#include <array>

namespace {

// Unicode code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// 0xC0 gives U+0410 and 0xFF gives U+044F; a byte between 0x80 and 0xBF is looked up, so 0xB9
// reads entry 57, U+2116.
constexpr char16_t Decode(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return static_cast<char16_t>(0x0410 + (b - 0xC0));
  return kUpperHalf[b - 0x80];
}

// Lower- and upper-case partners of every byte, built once from the decoding table.
struct CaseTables {
  std::array<char, 256> lower{};
  std::array<char, 256> upper{};
  // Every byte first maps to itself and is replaced only if its partner exists in the code page.
  // 0xA8 (Ё) gets the lower-case 0xB8, while 0xB5 (µ) keeps itself as upper case because U+039C
  // has no byte here.
  CaseTables() {
    for (int b = 0; b < 256; ++b) {
      lower[b] = static_cast<char>(b);
      upper[b] = static_cast<char>(b);
    }
    for (int b = 0; b < 256; ++b) {
      const QChar c(Decode(static_cast<unsigned char>(b)));
      const QChar lc = c.toLower();
      const QChar uc = c.toUpper();
      if (auto l = ToCp1251Char(lc)) lower[b] = *l;
      if (auto u = ToCp1251Char(uc)) upper[b] = *u;
    }
  }
};

// Built at the first case conversion; the language makes this initialization safe when several
// threads arrive at once.
const CaseTables& Tables() {
  static const CaseTables tables;
  return tables;
}

}  // namespace

QString FromCp1251(QByteArrayView bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* dst = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i)
    dst[i] = QChar(Decode(static_cast<unsigned char>(bytes[i])));
  return out;
}

// The inverse of Decode: U+0451 is found at entry 56 and gives 0x80 + 56 = 0xB8. The search is
// linear, but ASCII and the letters А to я never reach it.
std::optional<char> ToCp1251Char(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return static_cast<char>(u);
  if (u >= 0x0410 && u <= 0x044F) return static_cast<char>(0xC0 + (u - 0x0410));
  for (int i = 0; i < 64; ++i)
    if (kUpperHalf[i] == u) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

bool IsCp1251Representable(QChar c) { return ToCp1251Char(c).has_value(); }

qsizetype FirstNonCp1251(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!IsCp1251Representable(text[i])) return i;
  return -1;
}

// One unrepresentable character rejects the whole text; no partial result is returned. An empty
// text gives an empty array, not std::nullopt.
std::optional<QByteArray> ToCp1251(QStringView text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const auto b = ToCp1251Char(text[i]);
    if (!b) return std::nullopt;
    out[i] = *b;
  }
  return out;
}

QByteArray ToCp1251ForDisplay(QStringView text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = ToCp1251Char(text[i]).value_or('?');
  return out;
}

QByteArray Cp1251Text(const char* utf8) { return ToCp1251ForDisplay(QString::fromUtf8(utf8)); }
QByteArray Cp1251Text(QStringView text) { return ToCp1251ForDisplay(text); }

// The cast matters where char is signed: 0xC0 would otherwise be a negative index.
char Cp1251Lower(char c) { return Tables().lower[static_cast<unsigned char>(c)]; }
char Cp1251Upper(char c) { return Tables().upper[static_cast<unsigned char>(c)]; }

QByteArray Cp1251Lower(QByteArrayView text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = Cp1251Lower(text[i]);
  return out;
}

QByteArray Cp1251Upper(QByteArrayView text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = Cp1251Upper(text[i]);
  return out;
}
