/*
 * Checks the editing model behind a list of chosen specialities: rows are added from workbook
 * entries or by hand, completed with specialisations and qualifications, then written to the list
 * file. The pickers are computed from a SpecSheet, which the fixture builds in memory, while the
 * rows are a plain list that tests also fill directly. Texts the file cannot hold are refused on
 * entry, and Write refuses an empty qualification and keeps the old file. The last two tests use
 * Open on real files, where problems with the list and with the workbook are reported separately.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "reference/SpecOptions.h"
#include "tests/support/Fixtures.h"

// Readable failures; internal so that other test files may have their own.
static void PrintTo(const SpecRow& row, std::ostream* os) {
  *os << "{";
  for (const QByteArray* f :
       {&row.Code, &row.Speciality, &row.Specialisation, &row.Qualification}) {
    PrintTo(*f, os);
    *os << " ";
  }
  *os << "}";
}

namespace {

const QByteArray kSix = "      | ";

// A workbook sheet: speciality 1-23 45 67 with two specialisations, the dash speciality
// 1-23 45 67-01 with one, speciality 1-11 22 33 without any, and a last row never looked at.
SpecSheet Sheet() {
  SpecSheet sheet;
  const SpecSheet::Row rows[] = {
      {"1-23 45 67", Cp("Экономика и управление"), {}},
      {"1-23 45 67 01", Cp("Экономика предприятия"), Cp("Экономист")},
      {"1-23 45 67 02", Cp("Менеджмент"), Cp("Менеджер")},
      {"1-23 45 67-01", Cp("Финансы и кредит"), Cp("Финансист")},
      {"1-23 45 67-01 01", Cp("Банковское дело"), Cp("Банкир")},
      {"1-11 22 33", Cp("Правоведение"), Cp("Юрист")},
      {"1-11 22 33", Cp("Правоведение (новое)"), Cp("Юрист-консульт")},
      {"end", {}, {}},
  };
  for (const auto& r : rows) sheet.Cells.append(r);
  // Rows count from one, so this is 8, the row of "end". Pickers leave the last used row out,
  // which is why a filler has to follow the real data.
  sheet.SpecSheetLastRow = static_cast<int>(sheet.Cells.size());
  return sheet;
}

// Builds the six-space form alone. A dash speciality such as 1-23 45 67-01 is offered with " | "
// instead, so its entry cannot be made here.
QByteArray Entry(const char* code, const char* name) { return QByteArray(code) + kSix + Cp(name); }

// The defaults make a complete row: "-" counts as filled in, whereas an empty qualification would
// be refused on writing.
SpecRow Row(const char* code, const char* spec = "x", const char* spz = "-", const char* kw = "-") {
  return {code, Cp(spec), Cp(spz), Cp(kw)};
}

class SpecOptionsTest : public testing::Test {
 protected:
  SpecOptionsTest() { options.SetSheet(Sheet()); }
  QByteArray Codes() const {
    QByteArrayList codes;
    for (const SpecRow& r : options.Rows()) codes.append(r.Code);
    return codes.join(',');
  }
  SpecOptions options;
};

}  // namespace

TEST_F(SpecOptionsTest, HandMadeCodesCountOnFromTheLargestNumber) {
  ASSERT_TRUE(options.AddHandMadeSpeciality(u"Новая специальность").ok());
  EXPECT_EQ(options.Rows()[0], Row("K1-001", "Новая специальность"));

  options.Rows().append(Row("K1-007"));
  ASSERT_TRUE(options.AddHandMadeSpeciality(u"Вторая").ok());
  EXPECT_EQ(Codes(), QByteArray("K1-001,K1-007,K1-008"));

  // After the first removal K1-008 moves to index 1, so the same call removes it next. With K1-001
  // left the next code is K1-002: the number comes from the rows present, not from a counter.
  options.RemoveRow(1);  // K1-007
  options.RemoveRow(1);  // K1-008
  EXPECT_EQ(options.NextHandMadeCode(), QByteArray("K1-002"));
}

TEST_F(SpecOptionsTest, HandMadeNumbering) {
  // The first two characters must be exactly "K1", and the number is read from the fourth on. It
  // is padded to at least three digits, so 999 goes on to 1000 rather than wrapping.
  const struct {
    QList<QByteArray> codes;
    const char* next;
  } cases[] = {
      {{}, "K1-001"},
      {{"K1-999"}, "K1-1000"},
      {{"K1-x", "K1-", "K1-00a"}, "K1-001"},  // remainders that are no number are passed over
      {{"K1-004", "K1-x"}, "K1-005"},
      {{"K2-050", "k1-050", "1-23 45 67"}, "K1-001"},
      {{"K1Z012"}, "K1-013"},  // the 3rd character is not looked at
  };
  for (const auto& c : cases) {
    SpecOptions o;
    for (const QByteArray& code : c.codes) o.Rows().append(SpecRow{code, "x", "-", "-"});
    EXPECT_EQ(o.NextHandMadeCode(), QByteArray(c.next)) << c.codes.join(',').constData();
  }
  // The row of a hand-made speciality is always complete, never an empty one.
  options.Rows().append(Row("K1-x"));
  ASSERT_TRUE(options.AddHandMadeSpeciality(u"Третья").ok());
  EXPECT_EQ(options.Rows().size(), 2);
  EXPECT_EQ(options.Rows()[1].Code, QByteArray("K1-001"));
}

TEST_F(SpecOptionsTest, HandMadeNameThatTheFileCannotHoldIsRefused) {
  // "~" would be taken for a field separator, and the arrow has no place in Windows-1251.
  for (const char16_t* name : {u"Раз~два", u"Стрелка \u2192"}) {
    Result<qsizetype> added = options.AddHandMadeSpeciality(name);
    EXPECT_FALSE(added.ok());
  }
  EXPECT_TRUE(options.Rows().isEmpty());
}

TEST_F(SpecOptionsTest, PickingASpecialityAddsARow) {
  // Four of the sheet's eight rows: both lines of 1-11 22 33 are kept, the three specialisations
  // and the last row are not.
  EXPECT_EQ(options.SpecialityPicker().size(), 4);
  // A speciality with specialisations: the specialisation stays to be chosen.
  const qsizetype first = options.AddSpeciality(Entry("1-23 45 67", "Экономика и управление"));
  EXPECT_EQ(options.Rows()[first], (SpecRow{"1-23 45 67", Cp("Экономика и управление"), {}, {}}));
  EXPECT_EQ(options.SpecialisationPicker(first),
            (QList<QByteArray>{Entry("1-23 45 67 01", "Экономика предприятия"),
                               Entry("1-23 45 67 02", "Менеджмент")}));
  // Without specialisations: "-", and a later workbook row of the same code wins.
  const qsizetype second = options.AddSpeciality(Entry("1-11 22 33", "Правоведение"));
  // The name comes from the sheet, not from the entry passed in, which serves for its code.
  EXPECT_EQ(options.Rows()[second],
            (SpecRow{"1-11 22 33", Cp("Правоведение (новое)"), "-", Cp("Юрист-консульт")}));
  EXPECT_EQ(options.SpecialisationPicker(second), QList<QByteArray>{"-"});
  // The same speciality twice gives two rows.
  options.AddSpeciality(Entry("1-11 22 33", "Правоведение"));
  EXPECT_EQ(options.Rows().size(), 3);
}

TEST_F(SpecOptionsTest, SpecialisationPickerCutsBackOnlyCodesWithASpaceAfterTenCharacters) {
  // 1-23 45 67 01 has a space as 11th character, so it is cut to 1-23 45 67 and that code's
  // specialisations are listed. In 1-23 45 67-01 01 that character is "-", so the whole code is
  // searched for and has no continuation.
  const struct {
    const char* code;
    QList<QByteArray> picker;
  } cases[] = {
      // A specialisation's code (space as 11th character) offers its siblings.
      {"1-23 45 67 01",
       {Entry("1-23 45 67 01", "Экономика предприятия"), Entry("1-23 45 67 02", "Менеджмент")}},
      // A 13-character code with "-" is never shortened: its own specialisations...
      {"1-23 45 67-01", {Entry("1-23 45 67-01 01", "Банковское дело")}},
      // ... and, once it carries one of them, nothing but "-".
      {"1-23 45 67-01 01", {"-"}},
      {"K1-001", {"-"}},
  };
  for (const auto& c : cases) {
    SpecOptions o;
    o.SetSheet(Sheet());
    o.Rows().append(Row(c.code));
    EXPECT_EQ(o.SpecialisationPicker(0), c.picker) << c.code;
  }
  // The fixture has no rows yet, so index 0 is out of range and must still give a usable picker.
  EXPECT_EQ(options.SpecialisationPicker(0), QList<QByteArray>{"-"});  // no current row
}

TEST_F(SpecOptionsTest, QualificationsOfChosenSpecialisationsAreJoined) {
  const qsizetype row = options.AddSpeciality(Entry("1-23 45 67", "Экономика и управление"));
  options.ApplySpecialisation(row, Entry("1-23 45 67 01", "Экономика предприятия"));
  EXPECT_EQ(options.Rows()[row], (SpecRow{"1-23 45 67 01", Cp("Экономика и управление"),
                                          Cp("Экономика предприятия"), Cp("Экономист")}));
  // The text so far is "Экономист", which differs from "Менеджер", so the new one is joined on
  // with "; ". The code and the specialisation are replaced instead.
  options.ApplySpecialisation(row, Entry("1-23 45 67 02", "Менеджмент"));
  EXPECT_EQ(options.Rows()[row].Code, QByteArray("1-23 45 67 02"));
  EXPECT_EQ(options.Rows()[row].Specialisation, Cp("Менеджмент"));
  EXPECT_EQ(options.Rows()[row].Qualification, Cp("Экономист; Менеджер"));
  // Compared with the whole text, so the first qualification is added once more.
  options.ApplySpecialisation(row, Entry("1-23 45 67 01", "Экономика предприятия"));
  EXPECT_EQ(options.Rows()[row].Qualification, Cp("Экономист; Менеджер; Экономист"));
  // The prompt and "-" change nothing.
  const SpecRow before = options.Rows()[row];
  options.ApplySpecialisation(row, "-");
  options.ApplySpecialisation(row, SpecOptions::ChoicePrompt());
  EXPECT_EQ(options.Rows()[row], before);
  EXPECT_EQ(SpecOptions::ChoicePrompt(), Cp("Выбор..."));
}

TEST_F(SpecOptionsTest, CellsRefuseTextsTheFileCannotHold) {
  options.Rows().append(Row("1-11 22 33"));
  // Stricter than WriteSpecList, which accepts "~" in a qualification: here both cells refuse it
  // along with line breaks.
  for (const char16_t* text : {u"a~b", u"a\nb", u"a\rb", u"\u2192"}) {
    EXPECT_FALSE(options.SetQualification(0, text));
    EXPECT_FALSE(options.SetSpecialisation(0, text));
  }
  EXPECT_EQ(options.Rows()[0], Row("1-11 22 33"));
  EXPECT_TRUE(options.SetQualification(0, u"Юрист; Нотариус"));
  EXPECT_EQ(options.Rows()[0].Qualification, Cp("Юрист; Нотариус"));
}

TEST_F(SpecOptionsTest, OkRefusesAnEmptyQualificationAndWritesNothing) {
  TempProgramFolder folder(false);
  const QString path = folder.file(QStringLiteral("Files/VUZspec.xml"));
  WriteBytes(path, "previous\r\n");
  // The first row passes with "-", the second fails with an empty field. One bad row stops the
  // whole write, so the good one is not saved either.
  options.Rows() = {Row("K1-001", "a", "-", "-"), SpecRow{"1-11 22 33", Cp("b"), "-", {}}};
  const Status status = options.Write(path, {0, 1});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(
      status.error().message,
      QStringLiteral("\"Квалификация\" должна быть указана для всего списка специальностей!!"));
  EXPECT_EQ(ReadBytes(path), QByteArray("previous\r\n"));
}

TEST_F(SpecOptionsTest, OkWritesTheRowsInTheShownOrderCleaned) {
  TempProgramFolder folder(false);
  const QString path = folder.file(QStringLiteral("Files/VUZspec.xml"));
  options.Rows() = {Row("K1-001", "моя специальность: ", "-", "-"),
                    Row("1-11 22 33", "Правоведение", "-", "Юрист")};
  // The numbers are indexes into Rows() in the order to be written: row 1 comes first, then row 0.
  ASSERT_TRUE(options.Write(path, {1, 0}).ok());
  EXPECT_EQ(ReadBytes(path),
            Cp("1-11 22 33~Правоведение~-~Юрист\r\nK1-001~Моя специальность~-~-\r\n"));
  // An order that is not every row once writes the rows' own order rather than lose any.
  ASSERT_TRUE(options.Write(path, {1, 1}).ok());
  // Index 1 twice would lose K1-001 and double the other row; two rows with K1-001 first show that
  // the order 0, 1 was used instead.
  EXPECT_EQ(ParseSpecList(ReadBytes(path)).size(), 2);
  EXPECT_EQ(ParseSpecList(ReadBytes(path))[0].Code, QByteArray("K1-001"));
}

TEST(SpecOptionsOpen, MissingListIsNewAndUnreadableWorkbookLeavesEmptyPickers) {
  TempProgramFolder folder(false);
  const QString files = folder.files();
  QFile::copy(FixturePath(QStringLiteral("workbook/basic.xls")),
              files + QStringLiteral("/VUZspec.xls"));
  {
    SpecOptions options;
    QStringList problems;
    options.Open(files + QStringLiteral("/VUZspec.xml"), files, problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(options.Rows().isEmpty());
    EXPECT_EQ(options.SpecialityPicker().size(), 3);
    // A missing list counts as a new one, so there is nothing to ask about before writing.
    EXPECT_FALSE(options.ReplaceUnreadListQuestion());
  }
  WriteBytes(files + QStringLiteral("/VUZspec.xml"), Cp("1-11 22 33~Правоведение~-~Юрист\r\n"));
  WriteBytes(files + QStringLiteral("/VUZspec.xls"), "not a workbook");
  SpecOptions options;
  QStringList problems;
  options.Open(files + QStringLiteral("/VUZspec.xml"), files, problems);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("VUZspec.xls")));
  // The two files fail independently: the list is read although the workbook gives no entries.
  EXPECT_EQ(options.Rows().size(), 1);
  EXPECT_TRUE(options.SpecialityPicker().isEmpty());
}

TEST(SpecOptionsOpen, UnreadableListIsNotReplacedWithoutAsking) {
  TempProgramFolder folder(false);
  const QString list = folder.files() + QStringLiteral("/VUZspec.xml");
  QDir().mkpath(list);  // there, but not a file that can be read
  SpecOptions options;
  QStringList problems;
  options.Open(list, folder.files(), problems);
  ASSERT_EQ(problems.size(), 2);  // the list, and the missing workbook
  EXPECT_TRUE(problems[0].contains(QStringLiteral("VUZspec.xml")));
  const std::optional<QString> question = options.ReplaceUnreadListQuestion();
  ASSERT_TRUE(question);
  EXPECT_TRUE(question->contains(QDir::toNativeSeparators(list)));
}
