/*
 * Checks CP1251 conversion against iconv as a reference, then case mapping and Russian collation.
 * ToCp1251 returns an optional that the case and key tests dereference unchecked, so their
 * literals must stay inside the code page. Sort is exercised on both QString words and CP1251 byte
 * keys.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "tests/support/Fixtures.h"

// Every byte decodes as the system's converter decodes it (0x98, unassigned in the code page,
// decodes to U+0098), and encodes back to itself.
TEST(Cp1251, AgreesWithTheSystemConverterForAll256Bytes) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would otherwise land
  // in out[0]. Comparing out[0] directly assumes a little-endian host.
  iconv_t cd = iconv_open("UTF-16LE", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char16_t out[4] = {};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const QString ours = FromCp1251(QByteArrayView(&in, 1));
    ASSERT_EQ(ours.size(), 1);
    if (r == static_cast<size_t>(-1)) {
      EXPECT_EQ(b, 0x98) << "only 0x98 is unassigned";
      EXPECT_EQ(ours[0].unicode(), 0x98);
    } else {
      EXPECT_EQ(ours[0].unicode(), out[0]) << "byte " << b;
    }
    EXPECT_EQ(ToCp1251(ours), QByteArray(1, in)) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp1251, RefusesCharactersOutsideTheCodePage) {
  EXPECT_TRUE(ToCp1251(QStringLiteral("ї€№")).has_value());
  EXPECT_FALSE(ToCp1251(QString(QChar(0x4E2D))).has_value());
  // The index is zero-based: four letters precede U+4E2D, hence 4.
  EXPECT_EQ(FirstNonCp1251(QStringLiteral("Иван\u4E2Dов")), 4);
  EXPECT_EQ(FirstNonCp1251(QStringLiteral("Иванов")), -1);
}

TEST(Cp1251, CaseRules) {
  // Ё and the letters after it lie outside the contiguous А-Я block: А to а is 0x20 apart, but Ё
  // (0xA8) to ё (0xB8) only 0x10, so one fixed offset cannot map them all.
  const QString upper = QStringLiteral("ABCZАБВЯЁЎІЄЇҐ");
  const QString lower = QStringLiteral("abczабвяёўієїґ");
  EXPECT_EQ(FromCp1251(Cp1251Lower(*ToCp1251(upper))), lower);
  EXPECT_EQ(FromCp1251(Cp1251Upper(*ToCp1251(lower))), upper);
  EXPECT_EQ(Cp1251Upper('1'), '1');
}

TEST(Collation, RussianOrderIgnoringCaseWithByteTieBreak) {
  RussianCollation c;
  // "арбуз" is listed before "Арбуз" so that the tie-break has to swap them: А is 0xC0, а is 0xE0.
  QList<QString> words = {QStringLiteral("яблоко"), QStringLiteral("Ёж"), QStringLiteral("арбуз"),
                          QStringLiteral("Арбуз"), QStringLiteral("ель"), QStringLiteral("Борщ")};
  c.Sort(words);
  // Ё collates with Е: "Ёж" comes before "ель".
  EXPECT_EQ(words, (QList<QString>{QStringLiteral("Арбуз"), QStringLiteral("арбуз"),
                                   QStringLiteral("Борщ"), QStringLiteral("Ёж"),
                                   QStringLiteral("ель"), QStringLiteral("яблоко")}));
  EXPECT_EQ(c.CompareIgnoringCase(QStringLiteral("АБ"), QStringLiteral("аб")), 0);
  EXPECT_NE(c.Compare(QStringLiteral("АБ"), QStringLiteral("аб")), 0);
}

// Keys that are exactly equal always end up next to each other, even with keys that differ
// only in case among them.
TEST(Collation, ExactDuplicatesAreAdjacentAfterSort) {
  RussianCollation c;
  // No two equal keys start out adjacent.
  QList<QByteArray> keys = {*ToCp1251(QStringLiteral("1АБ~1")), *ToCp1251(QStringLiteral("1аб~1")),
                            *ToCp1251(QStringLiteral("1АБ~1")), *ToCp1251(QStringLiteral("1аБ~1")),
                            *ToCp1251(QStringLiteral("1аб~1"))};
  c.Sort(keys);
  int equalNeighbours = 0;
  // Two pairs plus the single "1аБ~1" give 2; a pair split by a case variant would lower the
  // count.
  for (qsizetype i = 1; i < keys.size(); ++i) equalNeighbours += keys[i] == keys[i - 1];
  EXPECT_EQ(equalNeighbours, 2);
}
