#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "core/TextFile.h"
#include "tests/support/Fixtures.h"

// A file read by mapping: the same bytes as a plain read, followed by a zero, read-only, and
// released once nobody shares it any more.

namespace {

QByteArray RandomBytes(qsizetype n, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(n, Qt::Uninitialized);
  for (char& b : bytes) b = static_cast<char>(random.bounded(256));
  return bytes;
}

}  // namespace

TEST(FileMapping, BytesAreTheFileWhateverItsSizeAndEndWithAZero) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.diplom"));
  for (const qsizetype size : {1, 4095, 4096, 4097, 65536, 3 * 65536 + 17}) {
    const QByteArray expected = RandomBytes(size, static_cast<quint32>(size));
    WriteBytes(path, expected);
    Result<MappedFileContent> mapped = ReadWholeFileMapped(path);
    ASSERT_TRUE(mapped) << size;
    EXPECT_EQ(mapped->bytes, expected) << size;
    EXPECT_EQ(mapped->bytes.constData()[size], '\0') << size;
#ifdef Q_OS_WIN
    EXPECT_FALSE(mapped->keeper) << "Windows reads into a buffer";
#else
    ASSERT_TRUE(mapped->keeper) << size;
    EXPECT_TRUE(mapped->keeper->Holds(mapped->bytes));
    EXPECT_FALSE(mapped->keeper->Holds(expected));
#endif
  }
  WriteBytes(path, QByteArray());
  Result<MappedFileContent> empty = ReadWholeFileMapped(path);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes.isEmpty());
  EXPECT_FALSE(empty->keeper);
  EXPECT_FALSE(ReadWholeFileMapped(dir.filePath(QStringLiteral("missing"))));
}

// Every change detaches a copy; the file's bytes (which are read-only memory) stay as they were.
TEST(FileMapping, ChangesDetachAndNeverWriteTheMappedBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.diplom"));
  const QByteArray original = RandomBytes(10000, 7);
  WriteBytes(path, original);
  Result<MappedFileContent> mapped = ReadWholeFileMapped(path);
  ASSERT_TRUE(mapped);
  QByteArray whole = mapped->bytes;
  const char* const inMapping = whole.constData();
  std::vector<QByteArray> changed;
  changed.push_back(whole);
  changed.back()[5] = 'x';
  changed.push_back(whole);
  changed.back().append("tail");
  changed.push_back(whole);
  changed.back().prepend("head");
  changed.push_back(whole);
  changed.back().truncate(10);
  changed.push_back(whole);
  changed.back().resize(20000, 'y');
  changed.push_back(whole);
  changed.back().replace(0, 3, "abcdef");
  changed.push_back(whole);
  changed.back().remove(100, 50);
  changed.push_back(whole);
  changed.back().data();  // a writable pointer
  for (const QByteArray& c : changed) EXPECT_NE(c.constData(), inMapping);
  EXPECT_EQ(changed[1], original + "tail");
  EXPECT_EQ(changed[3], original.first(10));
  EXPECT_EQ(whole.constData(), inMapping);
  EXPECT_EQ(whole, original);
  whole.clear();
  mapped->bytes.squeeze();
  EXPECT_EQ(mapped->bytes, original);
}

// The bytes stay valid after the keeper is gone while anything shares them; the mapping goes
// when nothing does and the next mapping is made (or another keeper goes).
TEST(FileMapping, CopiesOutliveTheKeeperAndTheMappingGoesAfterThem) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.diplom"));
  const QByteArray original = RandomBytes(50000, 9);
  WriteBytes(path, original);
  const qsizetype before = FileMapping::LiveCount();
  QByteArray kept;
  {
    Result<MappedFileContent> mapped = ReadWholeFileMapped(path);
    ASSERT_TRUE(mapped);
    if (!mapped->keeper) GTEST_SKIP() << "no mapping on this platform";
    kept = mapped->bytes;
    EXPECT_EQ(FileMapping::LiveCount(), before + 1);
  }
  EXPECT_EQ(FileMapping::LiveCount(), before + 1) << "a copy still shares it";
  EXPECT_EQ(kept, original);
  {
    Result<MappedFileContent> other = ReadWholeFileMapped(path);
    ASSERT_TRUE(other);
    EXPECT_EQ(FileMapping::LiveCount(), before + 2);
  }
  EXPECT_EQ(FileMapping::LiveCount(), before + 1);
  kept = {};
  ASSERT_TRUE(ReadWholeFileMapped(path));
  EXPECT_EQ(FileMapping::LiveCount(), before);
}

// Pages given back after a pass are read again from the file when next touched: any range,
// whole pages or not, inside the mapping or beyond it, leaves the bytes as they were.
TEST(FileMapping, GivenBackPagesReadTheSameBytesAgain) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.diplom"));
  const QByteArray original = RandomBytes(5 * 4096 + 100, 11);
  WriteBytes(path, original);
  Result<MappedFileContent> mapped = ReadWholeFileMapped(path);
  ASSERT_TRUE(mapped);
  if (!mapped->keeper) GTEST_SKIP() << "no mapping on this platform";
  const char* const data = mapped->bytes.constData();
  const QByteArray elsewhere = original;  // a copy the release must never touch
  const struct {
    qsizetype from, to;
  } ranges[] = {{0, 4096},     {1, 8191},
                {4000, 13000}, {0, original.size()},
                {-100, 50},    {original.size() - 10, original.size() + 5000}};
  for (const auto& r : ranges) {
    mapped->keeper->ReleasePages(data + r.from, data + r.to);
    EXPECT_EQ(mapped->bytes, original) << r.from << ".." << r.to;
  }
  mapped->keeper->ReleasePages(elsewhere.constData(), elsewhere.constData() + elsewhere.size());
  EXPECT_EQ(elsewhere, original);
  mapped->keeper->ReleaseAllPages();
  EXPECT_EQ(mapped->bytes, original);
}
