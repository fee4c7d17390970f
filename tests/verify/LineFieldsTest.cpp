#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>
#include <vector>

#include "verify/LineFields.h"

namespace {

// A line of exactly `size` bytes on the heap (no room after it, so that a read past its end is
// a fault the sanitizers report): letters, with separators at `separators`.
std::unique_ptr<char[]> LineWith(qsizetype size, const std::vector<qsizetype>& separators) {
  std::unique_ptr<char[]> line(new char[static_cast<size_t>(size)]);
  for (qsizetype k = 0; k < size; ++k)
    line[static_cast<size_t>(k)] = static_cast<char>('\xC0' + k % 32);
  for (const qsizetype at : separators) line[static_cast<size_t>(at)] = kFieldSeparator;
  return line;
}

// The one-pass split against the plain split of the line and the ends made from it.
void ExpectSplitAsPlain(QByteArrayView line, const std::string& what) {
  FieldEnds ends;
  unsigned empty = 0;
  const RecordFieldViews f = SplitLineFields(line, ends, empty);
  const RecordFieldViews plain = SplitRecordLineViews(line);
  const FieldEnds plainEnds =
      line.size() <= kLongestEndsLine ? EndsOf(line, plain) : UnusableEnds();
  for (int k = 0; k < kRecordFieldCount; ++k) {
    EXPECT_EQ(f[k].data(), plain[k].data()) << what << " field " << k;
    EXPECT_EQ(f[k].size(), plain[k].size()) << what << " field " << k;
    EXPECT_EQ((empty >> k & 1) != 0, plain[k].isEmpty()) << what << " field " << k;
  }
  EXPECT_EQ(empty >> kRecordFieldCount, 0u) << what;
  EXPECT_EQ(ends.end, plainEnds.end) << what;
}

// Lines of every length around the 16- and 64-byte steps of the scan, with no separator up to
// more than sixteen, side by side, at the start and at the end; and lines around the longest
// that keeps its ends.
TEST(LineFields, OnePassSplitGivesThePlainFieldsEndsAndEmptyFields) {
  unsigned seed = 12345;
  const auto next = [&seed](unsigned below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  std::vector<qsizetype> sizes;
  for (qsizetype size = 0; size <= 200; ++size) sizes.push_back(size);
  for (const qsizetype size : {kLongestEndsLine - 1, kLongestEndsLine, kLongestEndsLine + 1,
                               kLongestEndsLine + 70})
    sizes.push_back(size);
  for (const qsizetype size : sizes) {
    for (int count = 0; count <= 20; ++count) {
      if (count > size) break;
      for (int placing = 0; placing < 6; ++placing) {
        std::vector<qsizetype> at;
        for (int k = 0; k < count; ++k) {
          switch (placing) {
            case 0:  // side by side from the start
              at.push_back(k);
              break;
            case 1:  // side by side up to the end
              at.push_back(size - 1 - k);
              break;
            case 2:  // spread evenly
              at.push_back(size * k / count);
              break;
            default:  // anywhere
              at.push_back(static_cast<qsizetype>(next(static_cast<unsigned>(size))));
          }
        }
        const std::unique_ptr<char[]> line = LineWith(size, at);
        ExpectSplitAsPlain(QByteArrayView(line.get(), size),
                           "size " + std::to_string(size) + ", " + std::to_string(count) +
                               " separators, placing " + std::to_string(placing));
      }
    }
  }
}

// A line of real fields, a null line and an empty one.
TEST(LineFields, RecordLineNullAndEmptyLines) {
  const QByteArray record = QByteArray("1\x0f" "0\x0f" "0\x0f\xc8\xe2\xe0\xed\xee\xe2\x0f\xc8\xe2\xe0\xed\x0f"
                                       "\x0f" "2000\x0f" "2004\x0f" "30.06.2004\x0f\xc0\xc1\x0f"
                                       "1234567\x0f-\x0f\xd4\xe8\xe7\xe8\xea\xe0\x0f-\x0f\xd4\xe8\xe7\xe8\xea\x0f"
                                       "100");
  ExpectSplitAsPlain(record, "record");
  ExpectSplitAsPlain(QByteArrayView(), "null line");
  ExpectSplitAsPlain(QByteArrayView("", 0), "empty line");
  FieldEnds ends;
  unsigned empty = 0;
  const RecordFieldViews f = SplitLineFields(record, ends, empty);
  EXPECT_EQ(empty, 1u << FieldIndex(RecordField::O));
  EXPECT_EQ(f[RecordField::School], "100");
}

}  // namespace
