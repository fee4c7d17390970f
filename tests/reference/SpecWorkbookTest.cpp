#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "reference/SpecWorkbook.h"
#include "tests/support/Fixtures.h"

namespace {

QString Workbook(const char* name) {
  return FixturePath(QStringLiteral("workbook/") + QLatin1String(name));
}

SpecSheet ReadOk(const QString& path) {
  Result<SpecSheet> sheet = ReadSpecWorkbook(path);
  EXPECT_TRUE(sheet.ok()) << (sheet.ok() ? "" : sheet.error().message.toStdString());
  return sheet.ok() ? *sheet : SpecSheet{};
}

SpecSheet SheetOf(std::initializer_list<SpecSheet::Row> rows) {
  SpecSheet sheet;
  for (const auto& r : rows) sheet.Cells.append(r);
  sheet.SpecSheetLastRow = static_cast<int>(sheet.Cells.size());
  return sheet;
}

const QByteArray kSix = "      | ";

}  // namespace

// The three file forms of one workbook deliver the same cells of the first worksheet, the
// same last used row, and numbers as a user reads them.
class SpecWorkbookForms : public testing::TestWithParam<const char*> {};

TEST_P(SpecWorkbookForms, ReadsTheFirstWorksheetsRawCells) {
  const SpecSheet sheet = ReadOk(Workbook(GetParam()));
  ASSERT_EQ(sheet.SpecSheetLastRow, 9);
  ASSERT_EQ(sheet.Cells.size(), 9);
  EXPECT_EQ(sheet.Cells[0][SpecSheet::A], Cp("Код"));
  EXPECT_EQ(sheet.Cells[1][SpecSheet::A], QByteArray("1-23 45 67"));
  EXPECT_EQ(sheet.Cells[1][SpecSheet::B], Cp("Экономика и управление"));
  EXPECT_EQ(sheet.Cells[1][SpecSheet::C], Cp("Экономист"));
  EXPECT_TRUE(sheet.Cells[6][SpecSheet::C].isEmpty());
  EXPECT_EQ(sheet.Cells[7][SpecSheet::A], QByteArray("12345"));  // not "12345.0"
  EXPECT_EQ(sheet.Cells[7][SpecSheet::C], QByteArray("12.5"));
  EXPECT_EQ(sheet.Cells[8][SpecSheet::A], QByteArray("1-99 88 77"));
  EXPECT_TRUE(sheet.Warnings.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, SpecWorkbookForms,
                         testing::Values("basic.xls", "basic.xlsx", "basic.ods"));

TEST(SpecWorkbook, LastUsedRowCountsEveryColumnAndIsNeverOffered) {
  // Row 3 holds a value only in column H: it is the last used row, so row 2 is offered.
  const SpecSheet wide = ReadOk(Workbook("wide-last-row.xls"));
  EXPECT_EQ(wide.SpecSheetLastRow, 3);
  EXPECT_EQ(SpecialityChoices(wide).size(), 2);

  // In the main fixture the last row is a speciality, and it is left out.
  const QList<QByteArray> choices = SpecialityChoices(ReadOk(Workbook("basic.xls")));
  for (const QByteArray& entry : choices) EXPECT_FALSE(entry.startsWith("1-99 88 77"));

  // A worksheet of one row is looked at; an empty one offers nothing.
  EXPECT_EQ(SpecialityChoices(ReadOk(Workbook("single-row.xls"))),
            QList<QByteArray>{QByteArray("1-23 45 67") + kSix + Cp("Одна строка")});
  const SpecSheet empty = ReadOk(Workbook("empty.xls"));
  EXPECT_EQ(empty.SpecSheetLastRow, 0);
  EXPECT_TRUE(SpecialityChoices(empty).isEmpty());
}

TEST(SpecWorkbook, EntryFormsOfSpecialitiesAndSpecialisations) {
  const SpecSheet sheet = ReadOk(Workbook("basic.xls"));
  EXPECT_EQ(SpecialityChoices(sheet),
            (QList<QByteArray>{
                QByteArray("1-23 45 67") + kSix + Cp("Экономика и управление"),
                QByteArray("1-23 45 67-01 | ") + Cp("Финансы и кредит"),
                QByteArray("1-11 22 33") + kSix + Cp("Правоведение"),
            }));
  EXPECT_EQ(SpecialisationChoices(sheet, "1-23 45 67"),
            (QList<QByteArray>{QByteArray("1-23 45 67 01") + kSix + Cp("Экономика предприятия"),
                               QByteArray("1-23 45 67 02") + kSix + Cp("Менеджмент")}));
  // The dash speciality's own specialisations continue its 13 characters with a space; the
  // six-space form is used whatever the code's length.
  EXPECT_EQ(SpecialisationChoices(sheet, "1-23 45 67-01"),
            QList<QByteArray>{QByteArray("1-23 45 67-01 01") + kSix + Cp("Банковское дело")});
  EXPECT_TRUE(SpecialisationChoices(sheet, "1-11 22 33").isEmpty());
}

TEST(SpecWorkbook, ChoiceRulesOnHandMadeSheets) {
  // Duplicates are kept, a code of the speciality alone is no specialisation of itself, and a
  // 13-character code with a space as 11th character is never a speciality.
  const SpecSheet sheet = SheetOf({
      {"1-00 00 01", Cp("Первая"), {}},
      {"1-00 00 01", Cp("Первая"), {}},
      {"1-00 00 01 ", Cp("Пробел в конце"), {}},
      {"1-00 00 01 07", Cp("Специализация"), {}},
      {"1-00 00 0107", Cp("Без пробела"), {}},
      {"last", {}, {}},
  });
  EXPECT_EQ(SpecialityChoices(sheet).size(), 2);
  EXPECT_EQ(SpecialisationChoices(sheet, "1-00 00 01"),
            (QList<QByteArray>{QByteArray("1-00 00 01 ") + kSix + Cp("Пробел в конце"),
                               QByteArray("1-00 00 01 07") + kSix + Cp("Специализация")}));
}

TEST(SpecWorkbook, ChoiceCodeOfEitherForm) {
  const struct {
    QByteArray entry;
    QByteArray code;
  } cases[] = {
      {"1-23 45 67      | Name", "1-23 45 67"},
      {"1-23 45 67-01 | Name", "1-23 45 67-01"},
      {"1-23 45 67 01      | A | B", "1-23 45 67 01"},
      {"K1-001  |", "K1-001  |"},  // no "| " at all: the text is kept (no trailing space)
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChoiceCode(c.entry), c.code) << c.entry.constData();
}

TEST(SpecWorkbook, FailuresNameTheFile) {
  QTemporaryDir dir;
  const QString notWorkbook = dir.filePath(QStringLiteral("VUZspec.xls"));
  WriteBytes(notWorkbook, "code;name\r\n");
  const QString truncated = dir.filePath(QStringLiteral("truncated.xls"));
  WriteBytes(truncated, ReadBytes(Workbook("basic.xls")).left(1200));
  const QString badZip = dir.filePath(QStringLiteral("bad.xlsx"));
  WriteBytes(badZip, ReadBytes(Workbook("basic.xlsx")).left(300));
  const QString missing = dir.filePath(QStringLiteral("missing.xls"));
  const QString folder = dir.filePath(QStringLiteral("folder.xls"));
  QDir().mkpath(folder);

  for (const QString& path : {notWorkbook, truncated, badZip, missing, folder}) {
    Result<SpecSheet> sheet = ReadSpecWorkbook(path);
    ASSERT_FALSE(sheet.ok()) << path.toStdString();
    EXPECT_EQ(sheet.error().kind, ErrorKind::Io);
    EXPECT_TRUE(sheet.error().message.contains(QDir::toNativeSeparators(path)))
        << sheet.error().message.toStdString();
  }
}

TEST(SpecWorkbook, SettingsFolderPrefersXlsThenXlsxThenOds) {
  QTemporaryDir dir;
  const QString files = dir.path();
  EXPECT_EQ(SpecWorkbookPath(files), files + QStringLiteral("/VUZspec.xls"));
  EXPECT_FALSE(ReadSpecSheet(files).ok());

  QFile::copy(Workbook("basic.ods"), files + QStringLiteral("/VUZspec.ods"));
  EXPECT_EQ(SpecWorkbookPath(files), files + QStringLiteral("/VUZspec.ods"));
  QFile::copy(Workbook("basic.xlsx"), files + QStringLiteral("/VUZspec.xlsx"));
  EXPECT_EQ(SpecWorkbookPath(files), files + QStringLiteral("/VUZspec.xlsx"));
  QFile::copy(Workbook("single-row.xls"), files + QStringLiteral("/VUZspec.xls"));
  Result<SpecSheet> sheet = ReadSpecSheet(files);
  ASSERT_TRUE(sheet.ok());
  EXPECT_EQ(sheet->SpecSheetLastRow, 1);
}

TEST(SpecWorkbook, SampleWorkbookOffersSpecialitiesWithSpecialisations) {
  Result<SpecSheet> sheet = ReadSpecSheet(SampleFilesFolder());
  ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
  const QList<QByteArray> specialities = SpecialityChoices(*sheet);
  EXPECT_GE(specialities.size(), 20);
  int withSpecialisations = 0;
  for (const QByteArray& entry : specialities)
    if (!SpecialisationChoices(*sheet, ChoiceCode(entry)).isEmpty()) ++withSpecialisations;
  EXPECT_GE(withSpecialisations, 10);
}

TEST(SpecWorkbook, CellTextsBecomeOneWindows1251Line) {
  const SpecSheet sheet = ReadOk(Workbook("odd-texts.xls"));
  ASSERT_EQ(sheet.Cells.size(), 2);
  EXPECT_EQ(sheet.Cells[0][SpecSheet::B], Cp("Экономика и управление"));
  EXPECT_EQ(sheet.Cells[0][SpecSheet::C], Cp("Экономист ? менеджер"));
  ASSERT_EQ(sheet.Warnings.size(), 2);
  EXPECT_TRUE(sheet.Warnings[1].contains(QStringLiteral("C1")));
}

TEST(SpecWorkbook, RepeatedRowsOfAWholeRowValueAreRowsOfTheirOwn) {
  // Row 1 is a speciality, rows 2..301 repeat one value across the sheet's whole width, row
  // 302 is the last used row.
  const SpecSheet sheet = ReadOk(Workbook("repeated.ods"));
  ASSERT_EQ(sheet.SpecSheetLastRow, 302);
  ASSERT_EQ(sheet.Cells.size(), 302);
  EXPECT_EQ(sheet.Cells[0][SpecSheet::B], Cp("Экономика"));
  for (qsizetype r : {1, 150, 300}) {
    EXPECT_EQ(sheet.Cells[r][SpecSheet::A], QByteArray("x")) << r;
    EXPECT_EQ(sheet.Cells[r][SpecSheet::C], QByteArray("x")) << r;
  }
  EXPECT_EQ(sheet.Cells[301][SpecSheet::A], QByteArray("1-99 88 77"));
  EXPECT_EQ(SpecialityChoices(sheet),
            QList<QByteArray>{QByteArray("1-23 45 67") + kSix + Cp("Экономика")});
}
