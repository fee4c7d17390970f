#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "tests/support/Fixtures.h"

// Both kinds of writer: over a path, and under a fixed name in a folder.
std::unique_ptr<SafeFileWriter> WriterFor(const QTemporaryDir& dir, bool fixedName) {
  return fixedName ? std::make_unique<SafeFileWriter>(dir.path(), QStringLiteral("a.txt"))
                   : std::make_unique<SafeFileWriter>(dir.filePath(QStringLiteral("a.txt")));
}

TEST(SafeFile, ReplacesTheTargetWhole) {
  for (const bool fixedName : {false, true}) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    WriteBytes(path, "old");
    const auto w = WriterFor(dir, fixedName);
    ASSERT_TRUE(w->Open().ok());
    w->WriteLine("one");
    w->WriteLine("two");
    ASSERT_TRUE(w->Commit().ok());
    EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
  }
}

TEST(SafeFile, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
  for (const bool fixedName : {false, true}) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    WriteBytes(path, "old content");
    const auto w = WriterFor(dir, fixedName);
    w->SetFailAfterBytes(5);
    ASSERT_TRUE(w->Open().ok());
    w->WriteLine("0123456789");
    const Status s = w->Commit();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::Io);
    EXPECT_TRUE(s.error().message.contains(QStringLiteral("a.txt")));
    EXPECT_EQ(ReadBytes(path), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
  }
}

TEST(SafeFile, AWriterDestroyedWithoutCommitChangesNothing) {
  for (const bool fixedName : {false, true}) {
    QTemporaryDir dir;
    {
      const auto w = WriterFor(dir, fixedName);
      ASSERT_TRUE(w->Open().ok());
      w->Write("partial");
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }
}

// Room set aside for more, as much or less than is then written, or refused, leaves a file of
// exactly the content, written as plain writes and gathered pieces; a write that fails still
// leaves the old file; room asked for once writing began is not set aside over the content.
TEST(SafeFile, RoomSetAsideLeavesAFileOfExactlyTheContent) {
  const QByteArray big(3 << 20, 'x');
  const struct {
    const char* what;
    qint64 aside;
    bool afterWrite;
    qint64 failAfter;
  } cases[] = {
      {"more", qint64{8} << 20, false, -1},     {"as much", 2 * big.size() + 5, false, -1},
      {"less", 1000, false, -1},                {"none", 0, false, -1},
      {"after a write", qint64{8} << 20, true, -1}, {"a failed write", qint64{8} << 20, false, 4000},
      // More than a file may hold: refused, and the writing goes on as without room set aside.
      {"refused", qint64{1} << 50, false, -1},
  };
  for (const bool fixedName : {false, true}) {
    for (const auto& c : cases) {
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("a.txt"));
      WriteBytes(path, "old content");
      const auto w = WriterFor(dir, fixedName);
      w->SetFailAfterBytes(c.failAfter);
      ASSERT_TRUE(w->Open().ok()) << c.what;
      if (c.afterWrite) w->Write("12");
      w->SetAside(c.aside);
      if (!c.afterWrite) w->Write("12");
      w->Write("345");
      const QByteArrayView pieces[] = {big, QByteArrayView(big).first(7), big};
      w->WriteGathered(pieces, 3);
      const Status s = w->Commit();
      EXPECT_EQ(s.ok(), c.failAfter < 0) << c.what;
      EXPECT_EQ(ReadBytes(path), c.failAfter < 0 ? "12345" + big + big.first(7) + big
                                                 : QByteArray("old content"))
          << c.what;
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")})
          << c.what;
    }
  }
}

// Content handed on to the disk early, in pieces small and large and across the writeback
// steps, is the whole content, in order; a failure after it still leaves the old file.
TEST(SafeFile, EarlyWritebackKeepsTheContentWholeAndInOrder) {
  QByteArray content;
  for (qint64 i = 0; content.size() < (qsizetype{19} << 20); ++i)
    content.append(QByteArray::number(i * 7919)).append(' ');
  const qsizetype pieces[] = {1, 4095, 300000, 7 << 20, 17, 2 << 20};
  for (const bool fixedName : {false, true}) {
    for (const bool fail : {false, true}) {
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("a.txt"));
      WriteBytes(path, "old");
      const auto w = WriterFor(dir, fixedName);
      w->SetEarlyWriteback(true);
      if (fail) w->SetFailAfterBytes(content.size() - 1);
      ASSERT_TRUE(w->Open().ok());
      qsizetype at = 0;
      for (size_t k = 0; at < content.size(); ++k) {
        const qsizetype size = std::min(pieces[k % std::size(pieces)], content.size() - at);
        w->Write(QByteArrayView(content).sliced(at, size));
        at += size;
      }
      EXPECT_EQ(w->Commit().ok(), !fail);
      EXPECT_TRUE(ReadBytes(path) == (fail ? QByteArray("old") : content)) << fixedName;
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
    }
  }
}

// Pieces handed over together, many at a time (more than one system call takes) and among
// plain writes that wait in the buffer, give the content that writing each would give, and
// count for the failure seam as their bytes do.
TEST(SafeFile, GatheredPiecesAreWrittenAsTheirWritesWouldBe) {
  QByteArray content;
  for (qint64 i = 0; content.size() < (qsizetype{19} << 20); ++i)
    content.append(QByteArray::number(i * 7919)).append(' ');
  const qsizetype sizes[] = {0, 1, 7, 126, 4095, 300000, 0, 128, 3 << 20};
  const qsizetype lineSizes[] = {126, 0, 1, 131, 7};  // of the many pieces of one write
  const qsizetype batches[] = {1, 2500, 9, 40};       // pieces per gathered write
  for (const bool fixedName : {false, true}) {
    for (const qsizetype failAfter : {qsizetype{-1}, content.size() - 1, content.size()}) {
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("a.txt"));
      WriteBytes(path, "old");
      const auto w = WriterFor(dir, fixedName);
      w->SetEarlyWriteback(true);
      w->SetFailAfterBytes(failAfter);
      ASSERT_TRUE(w->Open().ok());
      qsizetype at = 0;
      std::vector<QByteArrayView> pieces;
      for (size_t k = 0, s = 0; at < content.size(); ++k) {
        const qsizetype plain = std::min<qsizetype>(17, content.size() - at);
        w->Write(QByteArrayView(content).sliced(at, plain));
        at += plain;
        pieces.clear();
        for (qsizetype p = 0; p < batches[k % std::size(batches)]; ++p, ++s) {
          const qsizetype want = batches[k % std::size(batches)] > 100
                                     ? lineSizes[s % std::size(lineSizes)]
                                     : sizes[s % std::size(sizes)];
          const qsizetype size = std::min(want, content.size() - at);
          pieces.push_back(QByteArrayView(content).sliced(at, size));
          at += size;
        }
        w->WriteGathered(pieces.data(), static_cast<qsizetype>(pieces.size()));
      }
      const bool fails = failAfter >= 0 && failAfter < content.size();
      EXPECT_EQ(w->Commit().ok(), !fails) << failAfter;
      EXPECT_TRUE(ReadBytes(path) == (fails ? QByteArray("old") : content)) << fixedName;
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
    }
  }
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
      // UTF-8 cut inside its last letter is not taken for Windows-1251.
      {QStringLiteral("Иванов\x0fАБ").toUtf8().chopped(1),
       std::nullopt,
       {},
       "обрывается посреди символа"},
      // Windows-1251 text ending in a letter whose byte could begin a UTF-8 sequence.
      {cp + Cp("Р"), cp + Cp("Р"), TextEncoding::Cp1251, ""},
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

// A link planted under a fixed name, whether its target exists or not, is replaced by the new
// file; nothing is written where it points, and no temporary file is left behind.
TEST(SafeFile, AFixedNameIsReplacedItselfNeverFollowed) {
#ifndef Q_OS_UNIX
  GTEST_SKIP() << "symbolic links need a Unix file system here";
#endif
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("chosen"));
  QDir(dir.path()).mkdir(QStringLiteral("elsewhere"));
  const QString chosen = dir.filePath(QStringLiteral("chosen"));
  const QString victim = dir.filePath(QStringLiteral("elsewhere/victim.txt"));
  const QString absent = dir.filePath(QStringLiteral("elsewhere/absent.txt"));
  for (const QString& target : {victim, absent}) {
    WriteBytes(victim, "not ours");
    const QString name = chosen + QStringLiteral("/Error.txt");
    QFile::remove(name);
    ASSERT_TRUE(QFile::link(target, name));
    ASSERT_TRUE(WriteFixedNameFile(chosen, QStringLiteral("Error.txt"), "report").ok());
    EXPECT_FALSE(QFileInfo(name).isSymLink());
    EXPECT_EQ(ReadBytes(name), "report");
    EXPECT_EQ(ReadBytes(victim), "not ours");
    EXPECT_FALSE(QFile::exists(absent));
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files | QDir::System),
              QStringList{QStringLiteral("Error.txt")});
  }
  // A name with a folder part is refused: the file would land outside the folder.
  for (const char* bad : {"../victim.txt", "sub/x.txt", "..", ""}) {
    EXPECT_FALSE(WriteFixedNameFile(chosen, QString::fromUtf8(bad), "x").ok()) << bad;
  }
  EXPECT_EQ(ReadBytes(victim), "not ours");
}
