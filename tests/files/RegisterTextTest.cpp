#include <gtest/gtest.h>

#include <QFile>
#include <string>
#include <utility>

#include "core/Cp1251.h"
#include "core/TextFile.h"
#include "files/DiplomFile.h"
#include "files/FileCommands.h"
#include "files/LegacyImport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/ScriptedHost.h"

// Registers and legacy files as other editors leave them: other line ends, UTF-8, UTF-16,
// and files that hold something but no record.

namespace {

const QByteArray kHeader = Cp("<Список выданных документов>");

QByteArray Joined(const QList<QByteArray>& lines, const QByteArray& end) {
  QByteArray out;
  for (const QByteArray& l : lines) out += l + end;
  return out;
}

struct Fixture {
  TempFolder dir;
  ReferenceData ref = MakeTestReference(dir.path());
  Register reg = RegisterIn(dir.path());
  ScriptedHost host;
  QString path = dir.file("r.diplom");
};

bool AnyContains(const QStringList& texts, const char* part) {
  for (const QString& t : texts)
    if (t.contains(QString::fromUtf8(part))) return true;
  return false;
}

}  // namespace

// A register whose lines end with CR alone was one line beginning with "<": no record.
TEST(RegisterText, EveryKindOfLineEndGivesTheSameRecordsAndSavesAsCrLf) {
  const QList<QByteArray> records = {Doc("0", "А", "1", "3"), Doc("0", "А", "2", "3")};
  for (const char* end : {"\r\n", "\n", "\r"}) {
    Fixture t;
    WriteBytes(t.path, Joined(QList<QByteArray>{kHeader} + records, end));
    ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, t.path).ok());
    EXPECT_EQ(t.reg.RecordLines, records) << QByteArray(end).toHex().toStdString();
    EXPECT_TRUE(t.host.messages.isEmpty()) << t.host.messages.join(u'\n').toStdString();
    ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
    EXPECT_EQ(ReadBytes(t.path), Joined(QList<QByteArray>{kHeader} + records, "\r\n"));
  }
}

TEST(RegisterText, Utf8RegisterIsReadAndSavedAsWindows1251WithMessages) {
  const QList<QByteArray> records = {Doc("0", "А", "1", "3"), Doc("0", "Б", "2", "3")};
  const QByteArray utf8 = FromCp1251(Joined(QList<QByteArray>{kHeader} + records, "\r\n")).toUtf8();
  for (const QByteArray& original : {utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
    Fixture t;
    WriteBytes(t.path, original);
    ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, t.path).ok());
    EXPECT_EQ(t.reg.RecordLines, records);
    ASSERT_EQ(t.host.messages.size(), 1);
    EXPECT_TRUE(t.host.messages[0].contains(QStringLiteral("UTF-8")));
    EXPECT_TRUE(t.host.messages[0].contains(QStringLiteral("r.diplom")));
    t.host.messages.clear();

    ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
    EXPECT_EQ(ReadBytes(t.path), Joined(QList<QByteArray>{kHeader} + records, "\r\n"));
    EXPECT_EQ(ReadBytes(t.path + QStringLiteral(".temp")), original);
    ASSERT_EQ(t.host.messages.size(), 2);
    EXPECT_TRUE(t.host.messages[0].contains(QStringLiteral("Windows-1251")));
    EXPECT_EQ(t.host.messages[1], QStringLiteral("Файл \"%1\" сохранен").arg(t.path));
    // Once saved, the register is Windows-1251 and says nothing more.
    t.host.messages.clear();
    ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
    EXPECT_EQ(t.host.messages.size(), 1);
  }
}

TEST(RegisterText, Utf16RegisterIsRefusedAndLeftAlone) {
  Fixture t;
  const QString text = FromCp1251(Joined({kHeader, Doc("0", "А", "1", "3")}, "\r\n"));
  QByteArray utf16("\xFF\xFE");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  WriteBytes(t.path, utf16);
  const Status s = OpenFileCommand(t.ref, t.reg, t.host, t.path);
  ASSERT_FALSE(s.ok());
  EXPECT_FALSE(t.reg.FileIsOpen);
  ASSERT_EQ(t.host.messages.size(), 1);
  EXPECT_TRUE(t.host.messages[0].contains(QStringLiteral("UTF-16")));
  EXPECT_TRUE(t.host.messages[0].contains(QStringLiteral("r.diplom")));
  EXPECT_EQ(ReadBytes(t.path), utf16);
}

// Content that yields no record is kept unless the user agrees to replace it; a register
// that is empty by rights (nothing, or its header only) asks nothing.
TEST(RegisterText, ContentWithoutRecordsIsNotReplacedByAnEmptyRegisterUnasked) {
  const struct {
    QByteArray content;
    bool asks;
  } cases[] = {
      {Cp("<Реестр 2009 года>\r\n<записи ниже>\r\n"), true},
      {QByteArray("<one line with CR ends\rnot split by the old reader"), false},
      {kHeader + "\r\n\r\n  \r\n", false},
      {QByteArray(), false},
  };
  for (const auto& c : cases) {
    for (const bool answer : {false, true}) {
      Fixture t;
      WriteBytes(t.path, c.content);
      ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, t.path).ok());
      if (!c.asks) {
        // The second line holds a record once CR ends a line; the others are empty registers.
        EXPECT_TRUE(t.host.messages.isEmpty()) << c.content.toStdString();
        EXPECT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
        EXPECT_TRUE(t.host.confirmations.isEmpty()) << c.content.toStdString();
        break;
      }
      EXPECT_TRUE(t.reg.RecordLines.isEmpty());
      EXPECT_TRUE(AnyContains(t.host.messages, "ни одной записи"));
      t.host.confirmAnswers = {answer};
      const Status s = SaveFileCommand(t.ref, t.reg, t.host);
      ASSERT_EQ(t.host.confirmations.size(), 1);
      EXPECT_TRUE(t.host.confirmations[0].contains(QStringLiteral("r.diplom")));
      EXPECT_EQ(s.ok(), answer);
      if (answer) {
        EXPECT_EQ(ReadBytes(t.path), kHeader + "\r\n");
        EXPECT_EQ(ReadBytes(t.path + QStringLiteral(".temp")), c.content);
      } else {
        EXPECT_EQ(s.error().kind, ErrorKind::Input);
        EXPECT_EQ(ReadBytes(t.path), c.content);
        EXPECT_FALSE(QFile::exists(t.path + QStringLiteral(".temp")));
      }
    }
  }
}

TEST(LegacyText, CrOnlyAndUtf8LegacyFilesConvertLikeWindows1251Ones) {
  const QByteArray lines =
      Cp("~VUZ~\r\n1\x0fКолледж\r\n~SPEC~\r\nс\x0fЭкономика\r\n~DIP~\r\n"
         "7\x0f"
         "Диплом магистра\x0fИванов\x0fИван\x0fИванович\x0f"
         "2002\x0f"
         "2007\x0f"
         "30.06.2007\x0fАБ\x0f"
         "12\x0f"
         "1\x0fс\r\n");
  QByteArray crOnly = lines;
  crOnly.replace("\r\n", "\r");
  const QByteArray utf8 = "\xEF\xBB\xBF" + FromCp1251(lines).toUtf8();
  QList<QByteArray> expected;
  for (const QByteArray& content : {lines, crOnly, utf8}) {
    Fixture t;
    const QString legacy = t.dir.file("old.dpDB");
    WriteBytes(legacy, content);
    ASSERT_TRUE(ImportFromDBDFCommand(t.ref, t.reg, t.host, legacy).ok());
    ASSERT_EQ(t.reg.RecordLines.size(), 1);
    if (expected.isEmpty()) expected = t.reg.RecordLines;
    EXPECT_EQ(t.reg.RecordLines, expected);
    EXPECT_TRUE(
        t.reg.RecordLines[0].endsWith(Cp("\x0f"
                                         "Экономика\x0f\x0f\x0f"
                                         "3")));
    EXPECT_EQ(AnyContains(t.host.messages, "UTF-8"), content == utf8);
  }
}

namespace {

// The record lines as a plain walk over the lines finds them: not empty, not beginning with
// "<"; each as its offset in the content and its bytes.
QList<std::pair<qsizetype, QByteArray>> PlainRecordLines(const QByteArray& content) {
  QList<std::pair<qsizetype, QByteArray>> out;
  ForEachLine(content, [&](QByteArrayView line) {
    if (!line.isEmpty() && line[0] != '<')
      out.append({line.data() - content.constData(), line.toByteArray()});
  });
  return out;
}

void ExpectSameRecordLines(const QByteArray& content, const std::string& what) {
  QList<QByteArray> lines;
  AppendRecordLines(content, lines);
  const QList<std::pair<qsizetype, QByteArray>> plain = PlainRecordLines(content);
  ASSERT_EQ(lines.size(), plain.size()) << what;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].constData() - content.constData(), plain[i].first) << what << " line " << i;
    EXPECT_EQ(lines[i], plain[i].second) << what << " line " << i;
  }
}

}  // namespace

// The reader visits only the line-end bytes, 64 at a time: it finds the lines a plain walk
// finds, with line ends on and across every 16- and 64-byte boundary, CR LF split by a
// boundary, CR CR LF, blank and "<" lines, a last line with or without its end.
TEST(RegisterText, RecordLinesAreTheLinesAPlainWalkFinds) {
  const struct {
    const char* what;
    QByteArray content;
  } cases[] = {
      {"empty", ""},
      {"one short line, no end", "abc"},
      {"only line ends", "\r\n\n\r\r\n"},
      {"CR CR LF", "abc\r\r\ndef\r\n"},
      {"blank and header lines", "<h>\r\n\r\nabc\r\n<x\r\n\r\ndef"},
      {"CR LF across 16 bytes", QByteArray(15, 'a') + "\r\n" + QByteArray(20, 'b') + "\r\n"},
      {"CR LF across 64 bytes", QByteArray(63, 'a') + "\r\n" + QByteArray(70, 'b')},
      {"last byte a CR", QByteArray(40, 'a') + "\r"},
      {"lines of 1 byte", "a\nb\rc\r\nd"},
  };
  for (const auto& c : cases) ExpectSameRecordLines(c.content, c.what);

  // Every length of content up to 200 with every kind of line end, dense and sparse.
  unsigned seed = 777;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int length = 0; length <= 200; ++length) {
    for (const unsigned density : {2u, 7u, 40u}) {
      QByteArray content(length, Qt::Uninitialized);
      for (char& c : content) {
        const unsigned r = next() >> 8;
        c = r % density != 0 ? static_cast<char>('a' + r % 26) : "\r\n<"[r / density % 3];
      }
      ExpectSameRecordLines(content, "random " + std::to_string(length));
    }
  }
  // A content large enough to be read in shares by several threads, of lines short enough
  // that each share holds tens of thousands.
  QByteArray big;
  while (big.size() < (qsizetype{6} << 20)) {
    const unsigned r = next() >> 8;
    big += QByteArray(static_cast<qsizetype>(r % 12), 'x') + (r % 5 == 0 ? "\n" : "\r\n");
    if (r % 97 == 0) big += "\r";
  }
  ExpectSameRecordLines(big, "large");
}
