#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/FileFingerprint.h"
#include "tests/support/Fixtures.h"

namespace {
void SetTime(const QString& path, const QDateTime& time) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}
}  // namespace

TEST(FileFingerprint, TellsAChangedFileFromATouchedOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.diplom"));
  const QDateTime then = QDateTime::currentDateTime().addSecs(-3600);
  WriteBytes(path, "abc\r\n");
  SetTime(path, then);
  const FileFingerprint read = FingerprintOf(path, QByteArrayView("abc\r\n"));
  EXPECT_EQ(CompareWithDisk(read, path), DiskChange::Unchanged);

  // The same content written again, or copied without its time: no change.
  WriteBytes(path, "abc\r\n");
  EXPECT_EQ(CompareWithDisk(read, path), DiskChange::Unchanged);
  // Other content of the same size with another time, or another size.
  WriteBytes(path, "abd\r\n");
  EXPECT_EQ(CompareWithDisk(read, path), DiskChange::Changed);
  WriteBytes(path, "abcd\r\n");
  SetTime(path, then);
  EXPECT_EQ(CompareWithDisk(read, path), DiskChange::Changed);
  QFile::remove(path);
  EXPECT_EQ(CompareWithDisk(read, path), DiskChange::Missing);
  EXPECT_EQ(ReadFingerprint(path).ok(), false);
}

TEST(FileFingerprint, TheHashOfPiecesEqualsTheHashOfTheWhole) {
  QByteArray content;
  for (int i = 0; content.size() < ContentHash::kPiece * 2 + 12345; ++i)
    content += QByteArray::number(i * 7919) + "\r\n";
  for (const qsizetype size : {qsizetype{0}, qsizetype{5}, ContentHash::kPiece, content.size()}) {
    const QByteArrayView whole = QByteArrayView(content).first(size);
    ContentHash pieces;
    for (qsizetype at = 0; at < size; at += 100003)
      pieces.Add(whole.sliced(at).first(std::min<qsizetype>(100003, size - at)));
    EXPECT_EQ(pieces.Hex(), ContentHash::HexOf(whole)) << size;
  }
  EXPECT_NE(ContentHash::HexOf("a"), ContentHash::HexOf("b"));
}
