/*
 * Checks the text form of the speciality list: lines of four fields parted by "~", parsed into
 * SpecRow values and formatted back. In-memory tests fix the cutting and cleaning rules, and the
 * others go through files to show that a sample survives a round trip, that a refused write leaves
 * the old file as it was, and that errors carry the right kind. Reading is lenient and fills gaps
 * with "-", while writing refuses separators and line breaks that would shift the fields.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "reference/SpecList.h"
#include "tests/support/Fixtures.h"

// Readable rows in failures; found by argument lookup, so beside SpecRow.
static void PrintTo(const SpecRow& row, std::ostream* os) {
  *os << '{';
  ::PrintTo(row.Code, os);
  for (const QByteArray* f : {&row.Speciality, &row.Specialisation, &row.Qualification}) {
    *os << ", ";
    ::PrintTo(*f, os);
  }
  *os << '}';
}

namespace {

SpecRow Row(const char* code, const char* speciality, const char* specialisation,
            const char* qualification) {
  return SpecRow{Cp(code), Cp(speciality), Cp(specialisation), Cp(qualification)};
}

TEST(SpecList, ReadingCutsAtTheFirstThreeSeparators) {
  const QByteArray content =
      Cp("1-25 01 07~Экономика~-~Экономист\r\n"
         "строка без разделителей\r\n"
         "\r\n"
         "K1-2~Право~~Юрист\n"
         "K1-3~Только две части\r\n"
         "K1-4~Физика~Ядерная~Физик~исследователь~\r\n"
         "~~~\r\n"
         "last~line~without~end");
  // Eight lines give seven rows, as the blank one is skipped. With one separator the code and the
  // qualification are filled, with none the whole line is the qualification; empty fields become
  // "-".
  const QList<SpecRow> expected = {
      Row("1-25 01 07", "Экономика", "-", "Экономист"),
      Row("-", "-", "-", "строка без разделителей"),
      Row("K1-2", "Право", "-", "Юрист"),
      Row("K1-3", "-", "-", "Только две части"),
      Row("K1-4", "Физика", "Ядерная", "Физик~исследователь~"),
      Row("-", "-", "-", "-"),
      Row("last", "line", "without", "end"),
  };
  EXPECT_EQ(ParseSpecList(content), expected);
  EXPECT_TRUE(ParseSpecList("").isEmpty());
}

TEST(SpecList, WritingCleansTheNames) {
  const QList<SpecRow> rows = {
      Row("K1-1", "программирование: ", "-", "ИНЖЕНЕР-ПРОГРАММИСТ"),
      Row("1-40 01 01", "  Информатика  /  системы", "", "Инженер; Педагог"),
      Row("  code kept : ", "Физика", "-", "Физик"),
  };
  // Names lose outer and doubled spaces, the slash and a trailing colon, and keep a capital at the
  // start only, so "ИНЖЕНЕР-ПРОГРАММИСТ" becomes "Инженер-программист". The code is written
  // untouched, even with its own spaces and colon.
  const Result<QByteArray> text = FormatSpecList(rows);
  ASSERT_TRUE(text) << text.error().message.toStdString();
  EXPECT_EQ(*text, Cp("K1-1~Программирование~-~Инженер-программист\r\n"
                      "1-40 01 01~Информатика системы~~Инженер; педагог\r\n"
                      "  code kept : ~Физика~-~Физик\r\n"));
  // The empty specialisation reads back as "-".
  EXPECT_EQ(ParseSpecList(*text)[1].Specialisation, QByteArray("-"));
}

TEST(SpecList, SampleListIsWrittenBackUnchanged) {
  const QByteArray sample = ReadBytes(SampleFilesFolder() + QStringLiteral("/VUZspec.xml"));
  ASSERT_FALSE(sample.isEmpty());
  const Result<QList<SpecRow>> rows =
      ReadSpecList(SampleFilesFolder() + QStringLiteral("/VUZspec.xml"));
  ASSERT_TRUE(rows);
  EXPECT_GE(rows->size(), 10);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("VUZspec.xml"));
  ASSERT_TRUE(WriteSpecList(path, *rows));
  // Equal bytes also mean that the cleaning applied on writing changes nothing here, so the sample
  // has to be kept in cleaned form.
  EXPECT_EQ(ReadBytes(path), sample);
}

TEST(SpecList, EmptyListGivesAnEmptyFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("VUZspec.xml"));
  // Old content is put there first, so a size of zero proves that it was replaced.
  WriteBytes(path, "old~content~-~x\r\n");
  ASSERT_TRUE(WriteSpecList(path, {}));
  EXPECT_TRUE(QFileInfo(path).exists());
  EXPECT_EQ(QFileInfo(path).size(), 0);
  const Result<QList<SpecRow>> rows = ReadSpecList(path);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->isEmpty());
}

TEST(SpecList, RowsThatWouldNotReadBackAreRefused) {
  const struct {
    SpecRow row;
    const char* field;
  } cases[] = {
      {Row("K1~1", "Физика", "-", "Физик"), "Код"},
      {Row("K1-1", "Физика~химия", "-", "Физик"), "Специальность"},
      {Row("K1-1", "Физика", "Ядерная~физика", "Физик"), "Специализация"},
      {Row("K1-1", "Физика", "-", "Физик\r\nХимик"), "Квалификация"},
      {Row("K1\n1", "Физика", "-", "Физик"), "Код"},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("VUZspec.xml"));
  const QByteArray before = "old~content~-~x\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    WriteBytes(path, before);
    // A good row goes first, so the message has to name row 2, counted from one, and the good row
    // must not reach the file either.
    const Status status = WriteSpecList(path, {Row("1", "Первая", "-", "Q"), c.row});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, ErrorKind::Input);
    const QString& message = status.error().message;
    EXPECT_TRUE(message.contains(QStringLiteral("Строку 2"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.field))) << message.toStdString();
    EXPECT_EQ(ReadBytes(path), before);  // the old list is kept whole
  }
  // "~" in the qualification reads back as it was written.
  const QList<SpecRow> rows = {Row("K1-4", "Физика", "-", "Физик~исследователь")};
  // The reader stops cutting after the third separator, so only the last field may hold "~"; a
  // line break is refused there too, as the fourth case shows.
  ASSERT_TRUE(WriteSpecList(path, rows));
  EXPECT_EQ(ReadSpecList(path).value(), rows);
}

TEST(SpecList, MissingFileIsAnIoError) {
  const Result<QList<SpecRow>> rows = ReadSpecList(QStringLiteral("/nonexistent/VUZspec.xml"));
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind, ErrorKind::Io);
  EXPECT_TRUE(rows.error().message.contains(QStringLiteral("VUZspec.xml")));
}

}  // namespace
