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

TEST(TextFile, LinesEndWithCrLfLfOrCr) {
  const struct {
    QByteArray text;
    QList<QByteArray> lines;
  } cases[] = {
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"", {}},
      {"\r", {""}},
      {"x\r", {"x"}},
      {"a\rb\rc\r", {"a", "b", "c"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
    // Any line's start gives that line, and the next start follows it.
    qsizetype at = 0;
    for (const QByteArray& line : c.lines) {
      EXPECT_EQ(LineStartingAt(c.text, at), line) << c.text.toStdString();
      at = NextLineStart(c.text, at);
    }
    EXPECT_EQ(at, c.text.size()) << c.text.toStdString();
  }
}

TEST(TextFile, EncodingsAreRecognised) {
  const QByteArray cp = Cp("Иванов\x0fАБ\r\n");
  const QByteArray utf8 = QStringLiteral("Иванов\x0fАБ\r\n").toUtf8();
  const QByteArray utf16le(
      "\xFF\xFE"
      "1\0"
      "\x0f\0"
      "2\0"
      "\r\0"
      "\n\0",
      12);
  const QByteArray utf16beNoMark(
      "\0"
      "1"
      "\0"
      "\x0f"
      "\0"
      "2"
      "\0"
      "\r"
      "\0"
      "\n",
      10);
  const QByteArray ascii =
      "1\x0f"
      "2\r\n";
  const struct {
    QByteArray raw;
    std::optional<QByteArray> bytes;  // std::nullopt: refused
    TextEncoding encoding;
    const char* refusal;
  } cases[] = {
      {cp, cp, TextEncoding::Cp1251, ""},
      {ascii, ascii, TextEncoding::Cp1251, ""},
      {utf8, cp, TextEncoding::Utf8, ""},
      {"\xEF\xBB\xBF" + utf8, cp, TextEncoding::Utf8, ""},
      {"\xEF\xBB\xBF" + ascii, ascii, TextEncoding::Utf8, ""},
      {utf16le, std::nullopt, {}, "UTF-16"},
      {utf16beNoMark, std::nullopt, {}, "UTF-16"},
      {QStringLiteral("a\nб€😀").toUtf8(),
       std::nullopt,
       {},
       "в строке 2 есть символ \"😀\" (U+1F600)"},
      {"\xEF\xBB\xBF" + cp, std::nullopt, {}, "недопустимые в UTF-8"},
  };
  for (const auto& c : cases) {
    const Result<TextContent> r = DecodeTextContent(QStringLiteral("/reg/r.diplom"), c.raw);
    if (c.bytes) {
      ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
      EXPECT_EQ(r->bytes, *c.bytes);
      EXPECT_EQ(r->encoding, c.encoding) << c.raw.toStdString();
    } else {
      ASSERT_FALSE(r.ok()) << c.raw.toStdString();
      EXPECT_EQ(r.error().kind, ErrorKind::Input);
      EXPECT_TRUE(r.error().message.contains(QStringLiteral("r.diplom")));
      EXPECT_TRUE(r.error().message.contains(QString::fromUtf8(c.refusal)))
          << r.error().message.toStdString();
    }
  }
}

TEST(TextFile, MissingFileIsAnIoErrorNamingIt) {
  const auto r = ReadTextLines(QStringLiteral("/nonexistent/dir/file.diplom"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_TRUE(r.error().message.contains(QStringLiteral("file.diplom")));
}
