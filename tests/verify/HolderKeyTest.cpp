#include <gtest/gtest.h>

#include <QByteArray>
#include <initializer_list>
#include <utility>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "tests/support/Fixtures.h"
#include "verify/HolderKey.h"

namespace {

using enum RecordField;
using Changes = std::initializer_list<std::pair<RecordField, QByteArray>>;

QByteArray Holder(Changes changes = {}) {
  RecordFields f;
  for (int k = 0; k < kRecordFieldCount; ++k) f[k] = "-";
  f[Level] = "0";
  f[DocType] = "0";
  f[F] = Cp("Иванов");
  f[I] = Cp("Иван");
  f[O] = Cp("Иванович");
  f[Pasp] = "3010180A001PB1";
  for (const auto& [field, value] : changes) f[field] = value;
  return JoinRecordLine(f);
}

// The holder key's definition, field by field.
bool SameByFields(const RecordFieldViews& a, const RecordFieldViews& b) {
  const auto equalIgnoringCase = [](QByteArrayView x, QByteArrayView y) {
    if (x.size() != y.size()) return false;
    for (qsizetype k = 0; k < x.size(); ++k)
      if (Cp1251Lower(x[k]) != Cp1251Lower(y[k])) return false;
    return true;
  };
  return a[Pasp] == b[Pasp] && a[Level] == b[Level] && a[DocType] == b[DocType] &&
         equalIgnoringCase(a[F], b[F]) && equalIgnoringCase(a[I], b[I]) &&
         equalIgnoringCase(a[O], b[O]);
}

// The copy in one cache line tells a record's holder key from another's as the fields do,
// wherever the bytes of two keys run alike across the separators.
TEST(HolderKey, TheCopiedKeyComparesAsItsFields) {
  const struct {
    const char* name;
    QByteArray a;
    QByteArray b;
    bool same;
  } cases[] = {
      {"the same", Holder(), Holder(), true},
      {"names in capitals", Holder(),
       Holder({{F, Cp("ИВАНОВ")}, {I, Cp("иВАН")}, {O, Cp("ИВАНОВИЧ")}}), true},
      {"Ё and ё", Holder({{F, Cp("Ёлкин")}}), Holder({{F, Cp("ёлкин")}}), true},
      {"Latin letters", Holder({{F, "Smith"}}), Holder({{F, "SMITH"}}), true},
      {"another level", Holder(), Holder({{Level, "1"}}), false},
      {"another type", Holder(), Holder({{DocType, "1"}}), false},
      {"level and type run alike", Holder({{Level, "0"}, {DocType, "01"}}),
       Holder({{Level, "00"}, {DocType, "1"}}), false},
      {"surname and name run alike", Holder(), Holder({{F, Cp("Иван")}, {I, Cp("овИван")}}),
       false},
      {"name and patronymic run alike", Holder(), Holder({{I, Cp("ИванИв")}, {O, Cp("анович")}}),
       false},
      {"a letter more", Holder(), Holder({{O, Cp("Ивановичь")}}), false},
      {"no patronymic", Holder(), Holder({{O, ""}}), false},
      {"no names", Holder({{F, ""}, {I, ""}, {O, ""}}), Holder({{F, ""}, {I, ""}, {O, ""}}),
       true},
      {"another personal number", Holder(), Holder({{Pasp, "3010180A001PB2"}}), false},
      {"a shorter personal number", Holder(), Holder({{Pasp, "3010180A001PB"}}), false},
      {"case in the personal number", Holder(), Holder({{Pasp, "3010180a001pb1"}}), false},
      {"case in the level", Holder({{Level, "a"}}), Holder({{Level, "A"}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordFieldViews a = SplitRecordLineViews(c.a);
    const RecordFieldViews b = SplitRecordLineViews(c.b);
    ASSERT_EQ(SameByFields(a, b), c.same);
    HolderKeySlot slotA;
    HolderKeySlot slotB;
    ASSERT_TRUE(CopyHolderKey(a, slotA));
    ASSERT_TRUE(CopyHolderKey(b, slotB));
    EXPECT_EQ(SameHolderKey(b, slotA), c.same);
    EXPECT_EQ(SameHolderKey(a, slotB), c.same);
    EXPECT_TRUE(SameHolderKey(a, slotA));
  }
}

// A key of up to 61 bytes of level to patronymic and personal number is copied; a longer one
// is not, and nothing compares with it.
TEST(HolderKey, AKeyLongerThanASlotIsNotCopied) {
  // Level "0", type "0", the surname, "Иван", "Иванович" and the four separators between
  // them: 18 bytes and the surname's, then 14 of the personal number.
  constexpr qsizetype kRoom = 61 - 18 - 14;
  for (qsizetype length = kRoom - 2; length <= kRoom + 2; ++length) {
    SCOPED_TRACE(length);
    const QByteArray line = Holder({{F, QByteArray(length, '\xC0')}});
    const RecordFieldViews f = SplitRecordLineViews(line);
    HolderKeySlot slot;
    EXPECT_EQ(CopyHolderKey(f, slot), length <= kRoom);
    if (length <= kRoom) {
      EXPECT_TRUE(SameHolderKey(f, slot));
    }
  }
  // A line short of the personal number has no key to copy.
  const QByteArray shortLine = Holder().left(20);
  HolderKeySlot slot;
  EXPECT_FALSE(CopyHolderKey(SplitRecordLineViews(shortLine), slot));
}

}  // namespace
