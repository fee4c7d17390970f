#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "tests/support/Fixtures.h"

TEST(SafeFile, ReplacesTheTargetWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.txt"));
  WriteBytes(path, "old");
  SafeFileWriter w(path);
  ASSERT_TRUE(w.Open().ok());
  w.WriteLine("one");
  w.WriteLine("two");
  ASSERT_TRUE(w.Commit().ok());
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

TEST(SafeFile, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.txt"));
  WriteBytes(path, "old content");
  SafeFileWriter w(path);
  w.SetFailAfterBytes(5);
  ASSERT_TRUE(w.Open().ok());
  w.WriteLine("0123456789");
  const Status s = w.Commit();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_TRUE(s.error().message.contains(QStringLiteral("a.txt")));
  EXPECT_EQ(ReadBytes(path), "old content");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

TEST(SafeFile, AWriterDestroyedWithoutCommitChangesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.txt"));
  {
    SafeFileWriter w(path);
    ASSERT_TRUE(w.Open().ok());
    w.Write("partial");
  }
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(SafeFile, CannotCreateInAMissingFolder) {
  QTemporaryDir dir;
  const Status s = WriteFileSafely(dir.filePath(QStringLiteral("no/such/a.txt")), "x");
  EXPECT_FALSE(s.ok());
}

TEST(TextFile, LinesEndWithCrLfOrLf) {
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (QList<QByteArray>{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (QList<QByteArray>{"a", "", "b"}));
  EXPECT_EQ(SplitLines(""), QList<QByteArray>{});
  EXPECT_EQ(SplitLines("\r"), QList<QByteArray>{""});
  EXPECT_EQ(SplitLines("x\r"), QList<QByteArray>{"x"});
}

TEST(TextFile, MissingFileIsAnIoErrorNamingIt) {
  const auto r = ReadTextLines(QStringLiteral("/nonexistent/dir/file.diplom"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_TRUE(r.error().message.contains(QStringLiteral("file.diplom")));
}
