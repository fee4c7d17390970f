#include <gtest/gtest.h>

#include "core/RecordLine.h"

namespace {
QByteArray Sep(int n) { return QByteArray(n, kFieldSeparator); }
}  // namespace

TEST(RecordLine, SplitEmptyGivesSixteenEmptyFields) {
  const RecordFields f = SplitRecordLine("");
  for (const QByteArray& field : f) EXPECT_TRUE(field.isEmpty());
}

TEST(RecordLine, SplitKeepsEmptyFieldsBetweenAdjacentSeparators) {
  const RecordFields f = SplitRecordLine(QByteArray("a") + Sep(2) + "b");
  EXPECT_EQ(f[0], "a");
  EXPECT_EQ(f[1], "");
  EXPECT_EQ(f[2], "b");
  for (int k = 3; k < kRecordFieldCount; ++k) EXPECT_TRUE(f[k].isEmpty()) << k;
}

TEST(RecordLine, JoinOfEmptyFieldsIsFifteenSeparators) {
  EXPECT_EQ(JoinRecordLine(RecordFields{}), Sep(15));
}

TEST(RecordLine, RoundTripIsByteExact) {
  RecordFields f;
  for (int k = 0; k < kRecordFieldCount; ++k) f[k] = QByteArray::number(k * 7) + "\xc0\xff";
  f[RecordField::Pasp] = "";
  const RecordLine line = JoinRecordLine(f);
  EXPECT_EQ(SplitRecordLine(line), f);
  EXPECT_EQ(JoinRecordLine(SplitRecordLine(line)), line);
  EXPECT_TRUE(SplitRecordLine(line)[RecordField::Pasp].isEmpty());
}

// Text after the sixteenth field's end is dropped, so no seventeenth field is ever written.
TEST(RecordLine, TextAfterTheSixteenthFieldIsDropped) {
  for (const QByteArray& tail : {Sep(1), Sep(1) + "tail", Sep(1) + "tail" + Sep(3) + "more"}) {
    const QByteArray line = QByteArray("a") + Sep(14) + "p" + Sep(1) + "305" + tail;
    const RecordFields f = SplitRecordLine(line);
    EXPECT_EQ(f[RecordField::RegNum], "a");
    EXPECT_EQ(f[RecordField::Kw], "p");
    EXPECT_EQ(f[RecordField::School], "305");
    EXPECT_EQ(JoinRecordLine(f), QByteArray("a") + Sep(14) + "p" + Sep(1) + "305");
    EXPECT_EQ(SplitRecordLineViews(line)[RecordField::School], "305");
  }
  // Exactly 15 separators: the last field runs to the end of the line.
  EXPECT_EQ(SplitRecordLine(Sep(15) + "305")[RecordField::School], "305");
  EXPECT_EQ(SplitRecordLine(Sep(15))[RecordField::School], "");
}

TEST(RecordLine, Keys) {
  const QByteArray ser = "\xc0\xc1";  // АБ
  EXPECT_EQ(RefillKey("12", ser, "20451", "305"), "12\xc0\xc1~20451~~305");
  EXPECT_EQ(CommandKey("12", ser, "20451"), "12\xc0\xc1~20451");
}

TEST(RecordLine, UnsetPassport) {
  EXPECT_TRUE(IsPaspUnset(""));
  EXPECT_TRUE(IsPaspUnset("-"));
  EXPECT_TRUE(IsPaspUnset(" "));
  EXPECT_FALSE(IsPaspUnset("  "));
  EXPECT_FALSE(IsPaspUnset("3010190A001PB1"));
}
