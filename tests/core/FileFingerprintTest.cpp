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
  for (qint64 i = 0; content.size() < ContentHash::kPiece * 2 + 12345; ++i)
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

// The content hash depends on the bytes alone: fed whole (hashed in chunks on several threads)
// or in pieces of any size across the chunk boundaries, the same content gives the same hash,
// and one byte changed anywhere gives another.
TEST(FileFingerprint, ContentHashDependsOnTheBytesNotOnThePieces) {
  QByteArray content(20 * ContentHash::kPiece + 12345, Qt::Uninitialized);
  unsigned seed = 5;
  for (char& c : content) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  const auto hashOf = [](QByteArrayView bytes, qsizetype piece) {
    ContentHash hash;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
      hash.Add(bytes.sliced(at, std::min(piece, bytes.size() - at)));
    return hash.Hex();
  };
  const QByteArray whole = hashOf(content, content.size());
  EXPECT_EQ(whole.size(), 40);
  for (const qsizetype piece :
       {qsizetype{1000}, ContentHash::kPiece - 1, ContentHash::kPiece, 3 * ContentHash::kPiece + 7})
    EXPECT_EQ(hashOf(content, piece), whole) << piece;
  for (const qsizetype at : {qsizetype{0}, ContentHash::kPiece, content.size() - 1}) {
    QByteArray changed = content;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_NE(hashOf(changed, changed.size()), whole) << at;
  }
  EXPECT_NE(hashOf(content.first(content.size() - 1), content.size()), whole);
  EXPECT_NE(hashOf(QByteArray(), 1), hashOf(QByteArray(1, '\0'), 1));
  // Pieces as small as lines, and smaller than the hash's own steps, on every offset.
  for (const qsizetype piece : {qsizetype{1}, qsizetype{7}, qsizetype{31}, qsizetype{33},
                                qsizetype{127}, qsizetype{900}}) {
    const QByteArrayView some = QByteArrayView(content).first(2 * ContentHash::kPiece + 777);
    EXPECT_EQ(hashOf(some, piece), hashOf(some, some.size())) << piece;
  }
}

// The hash that journals and fingerprints already hold: the same content must give it in
// every later version, or a journal written before could not be applied.
TEST(FileFingerprint, ContentHashKeepsItsValues) {
  QByteArray content;
  for (int i = 0; content.size() < ContentHash::kPiece + 1000; ++i)
    content += QByteArray::number(i * 7919) + "\x0f";
  const struct {
    qsizetype size;
    const char* hex;
  } cases[] = {{0, "4d2cd19139fd4eb2c1e78ecd85476a778ecbfe1b"},
               {5, "af99b3884921f95edec89869685e9f8784ac577f"},
               {31, "3ff3909c3c90eba8a6df5119a9f76711647eea01"},
               {32, "6f9245fa540863c1f061422410c05337505d4539"},
               {100, "5b7e59137dfbd6a270de5b98046212ed4b448ffd"},
               {ContentHash::kPiece, "e6d19442de1d54bb86255176fe2d77826f915742"},
               {content.size(), "592a395150052f667b946d6cd6fd5c76ec700d77"}};
  for (const auto& c : cases)
    EXPECT_EQ(ContentHash::HexOf(QByteArrayView(content).first(c.size)), c.hex) << c.size;
}
