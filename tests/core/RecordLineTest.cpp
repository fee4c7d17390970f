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

namespace {
// The split as a plain byte loop: what the fast split must give for every line.
RecordFieldViews PlainSplit(QByteArrayView line) {
  RecordFieldViews out{};
  qsizetype fieldStart = 0;
  int field = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == kFieldSeparator) {
      out[field] = line.sliced(fieldStart, i - fieldStart);
      fieldStart = i + 1;
      if (++field == kRecordFieldCount) return out;
    }
  }
  out[field] = line.sliced(fieldStart);
  return out;
}

void ExpectSameSplit(QByteArrayView line, const char* what) {
  const RecordFieldViews fast = SplitRecordLineViews(line);
  const RecordFieldViews plain = PlainSplit(line);
  for (int k = 0; k < kRecordFieldCount; ++k) {
    EXPECT_EQ(fast[k].data(), plain[k].data()) << what << " field " << k;
    EXPECT_EQ(fast[k].size(), plain[k].size()) << what << " field " << k;
  }
}
}  // namespace

// The split that scans many bytes at once finds the same fields as the byte loop: separators
// on and across every 16- and 64-byte boundary, in a last part shorter than 16 bytes, more or
// fewer than 16 fields (also more than 16 separators within one 64-byte part), bytes above 127.
TEST(RecordLine, FastSplitEqualsThePlainOne) {
  const struct {
    const char* what;
    QByteArray line;
  } cases[] = {
      {"empty", ""},
      {"no separator", QByteArray(40, 'x')},
      {"only separators", Sep(40)},
      {"fifteen separators at the end", QByteArray(17, 'a') + Sep(15)},
      {"separator at byte 15 and 16", QByteArray(15, 'a') + Sep(2) + QByteArray(20, 'b')},
      {"sixteenth separator past 16 bytes", Sep(3) + QByteArray(13, 'y') + Sep(13) + "tail"},
      {"seventeen fields", QByteArray("a") + Sep(14) + "p" + Sep(1) + "305" + Sep(1) + "x"},
      {"high bytes", QByteArray(33, '\xff') + Sep(1) + QByteArray(7, '\x8f') + Sep(1)},
      {"separator in the last byte of 64", QByteArray(63, 'a') + Sep(1) + "b"},
      {"sixteenth separator in the second 64 bytes", QByteArray(70, 'a') + Sep(15) + "x" + Sep(2)},
      {"twenty separators in the first 16 bytes", Sep(20) + QByteArray(50, 'z')},
      {"long line, fields far apart",
       QByteArray(300, 'q') + Sep(1) + QByteArray(500, 'r') + Sep(1)},
  };
  for (const auto& c : cases) ExpectSameSplit(c.line, c.what);

  // Every length up to 200 and every density of separators.
  unsigned seed = 12345;
  for (int length = 0; length <= 200; ++length) {
    for (int density = 1; density <= 8; density *= 2) {
      QByteArray line(length, Qt::Uninitialized);
      for (char& c : line) {
        seed = seed * 1103515245u + 12345u;
        c = (seed >> 16) % static_cast<unsigned>(density) == 0 ? kFieldSeparator
                                                               : static_cast<char>(seed >> 8);
      }
      ExpectSameSplit(line, "random");
    }
  }
}
