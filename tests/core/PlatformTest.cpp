#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

#include "core/Platform.h"
#include "tests/support/Fixtures.h"

TEST(Platform, HardLinkIsASecondNameOfTheSameFile) {
  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("реестр.diplom"));
  const QString second = dir.filePath(QStringLiteral("реестр.diplom.temp"));
  WriteBytes(original, "content");
  ASSERT_TRUE(MakeHardLink(original, second));
  EXPECT_EQ(ReadBytes(second), "content");
  // One file under two names: a write through one name shows under the other.
  WriteBytes(original, "changed");
  EXPECT_EQ(ReadBytes(second), "changed");
}

TEST(Platform, HardLinkRefusesAnExistingNameOrAMissingFile) {
  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("a"));
  const QString taken = dir.filePath(QStringLiteral("b"));
  WriteBytes(original, "a");
  WriteBytes(taken, "b");
  EXPECT_FALSE(MakeHardLink(original, taken));
  EXPECT_EQ(ReadBytes(taken), "b");
  EXPECT_FALSE(
      MakeHardLink(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("c"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c"))));
}

// The arithmetic of a file's mapping holds for files beyond 4 GiB (no 32-bit step), and a
// page release covers whole pages inside its range only.
TEST(Platform, MappingArithmeticHoldsBeyondFourGiB) {
  constexpr quint64 kPage = 4096;
  constexpr qint64 kGiB = qint64{1} << 30;
  const struct {
    qint64 size;
    quint64 total;  // front page + file pages + the page of zeros
  } layouts[] = {{1, 3 * kPage},
                 {4096, 3 * kPage},
                 {4097, 4 * kPage},
                 {4 * kGiB, 4 * kGiB + 2 * kPage},
                 {4 * kGiB + 1, 4 * kGiB + 3 * kPage},
                 {13 * kGiB + 12345, 13 * kGiB + 4 * kPage + 2 * kPage}};
  for (const auto& c : layouts) {
    const MappingLayout layout = MappingLayoutFor(c.size, 16, kPage);
    EXPECT_EQ(layout.front, kPage) << c.size;
    EXPECT_EQ(layout.total, c.total) << c.size;
  }
  EXPECT_EQ(MappingLayoutFor(100, 5000, kPage).front, 2 * kPage);

  if constexpr (sizeof(quintptr) == 8) {
    const quintptr base = quintptr{5} << 32;  // an address beyond 4 GiB
    const struct {
      quintptr from;
      quint64 length;
      quintptr begin, end;
    } ranges[] = {
        {base, kPage, base, base + kPage},
        {base + 1, 2 * kPage, base + kPage, base + 2 * kPage},
        {base + 1, kPage, base + kPage, base + kPage},  // no whole page inside
        {base, quint64{6} << 30, base, base + (quintptr{6} << 30)},
        {base + 10, (quint64{6} << 30) - 20, base + kPage, base + (quintptr{6} << 30) - kPage}};
    for (const auto& r : ranges) {
      const PageRange pages = WholePagesInside(r.from, r.length, kPage);
      EXPECT_EQ(pages.begin, r.begin) << r.from - base << "+" << r.length;
      EXPECT_EQ(pages.end, r.end) << r.from - base << "+" << r.length;
    }
  }
}

// Memory on large pages comes as zeros and holds what is written anywhere in it, at sizes
// around the large page's; the advice on memory already in use leaves its bytes as they were.
TEST(Platform, LargeMemoryIsZerosThatHoldWhatIsWritten) {
  constexpr qint64 kLarge = qint64{2} << 20;
  for (const qint64 size : {qint64{1}, qint64{4095}, kLarge - 1, kLarge, kLarge + 1,
                            5 * kLarge + 12345}) {
    auto* const data = static_cast<unsigned char*>(AllocateLargeMemory(size));
    ASSERT_NE(data, nullptr) << size;
    bool zeros = true;
    for (qint64 i = 0; i < size; i += 509) zeros = zeros && data[i] == 0;
    EXPECT_TRUE(zeros && data[size - 1] == 0) << size;
    for (qint64 i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    bool kept = true;
    for (qint64 i = 0; i < size; ++i)
      kept = kept && data[i] == static_cast<unsigned char>(i * 7 + 3);
    EXPECT_TRUE(kept) << size;
    FreeLargeMemory(data, size);
  }
  EXPECT_EQ(AllocateLargeMemory(0), nullptr);
  FreeLargeMemory(nullptr, 0);

  std::vector<quint32> used(static_cast<size_t>(3 * kLarge / 4 + 1000));
  for (size_t i = 0; i < used.size(); ++i) used[i] = static_cast<quint32>(i * 2654435761u);
  AdviseLargePages(used.data(), static_cast<qint64>(used.size() * sizeof(quint32)));
  AdviseLargePages(used.data() + 1, 100);
  AdviseLargePages(nullptr, 5 * kLarge);
  bool same = true;
  for (size_t i = 0; i < used.size(); ++i)
    same = same && used[i] == static_cast<quint32>(i * 2654435761u);
  EXPECT_TRUE(same);
}
