/*
 * Tests the logic behind choosing an institution and an issue year: the year list, the names
 * offered for a year, the text filter, the starting selection, the period label and the saving of
 * the choice. The fixture holds seven rows in four groups, and most tests only read them.
 * ApplySchoolAttributes is the step that changes state: it sets the values in ReferenceData and
 * writes Attrib.xml, and the tests check that both change together or not at all.
 */
#include <gtest/gtest.h>

#include "reference/SchoolLevel.h"
#include "reference/SettingsFiles.h"
#include "tests/support/Fixtures.h"

namespace {

TSchoolInfo Row(qint32 code, qint32 group, const char* validFrom, const char* name) {
  return {code, group,
          QDate::fromString(QString::fromLatin1(validFrom), QStringLiteral("dd.MM.yyyy")),
          Cp(name)};
}

// Institution 1 was renamed on 01.07.2005; institution 3 was renamed twice in 2005, so its
// middle name is in force on neither the first nor the last day of that year; institution 6
// opened in 2006.
class SchoolLevelTest : public testing::Test {
 protected:
  SchoolLevelTest() : ref(folder.path()) {
    ref.SetSchools({
        Row(1, 1, "01.01.1990", "Северный институт"),
        Row(2, 1, "01.07.2005", "Северный университет"),
        Row(3, 3, "01.01.1990", "Южное училище"),
        Row(4, 3, "01.03.2005", "Южный колледж"),
        Row(5, 3, "01.10.2005", "Южный институт"),
        Row(6, 6, "01.09.2006", "Восточная академия"),
        Row(7, 7, "01.01.1990", "Академия искусств"),
    });
  }
  // Keeps the order given, so the expectations below also check that the names come back sorted.
  QList<QByteArray> Names(std::initializer_list<const char*> names) {
    QList<QByteArray> list;
    for (const char* n : names) list.append(Cp(n));
    return list;
  }

  // Must be declared before ref, whose initialiser uses folder.path(); members are built in
  // declaration order.
  TempProgramFolder folder{false};
  ReferenceData ref;
};

}  // namespace

TEST(SchoolLevelYears, FromNinetyOneToTheClocksYear) {
  const QStringList years = SchoolLevelYears(QDate(2009, 6, 15));
  // Both ends count: 2009 - 1991 + 1 = 19. A clock before 1991 gives an empty list.
  ASSERT_EQ(years.size(), 19);
  EXPECT_EQ(years.first(), QStringLiteral("1991"));
  EXPECT_EQ(years.last(), QStringLiteral("2009"));
  EXPECT_TRUE(SchoolLevelYears(QDate(1990, 12, 31)).isEmpty());
}

TEST(SchoolLevelYears, YearTexts) {
  // The first result accepts a whole number that fits an int; the second also wants exactly four
  // characters. "-100" passes both because the sign counts as a character, and "20085" passes only
  // the first.
  const struct {
    const char* text;
    std::optional<int> whole;
    std::optional<int> complete;
  } cases[] = {
      {"2005", 2005, 2005},
      {"200", 200, std::nullopt},
      {"20a5", std::nullopt, std::nullopt},
      {"0000", 0, 0},
      {"", std::nullopt, std::nullopt},
      {" 2005", std::nullopt, std::nullopt},
      {"-100", -100, -100},
      {"20085", 20085, std::nullopt},
      {"99999999999", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(YearFromText(text), c.whole) << c.text;
    EXPECT_EQ(CompleteYearFromText(text), c.complete) << c.text;
  }
}

TEST_F(SchoolLevelTest, YearListShowsNamesInForceOnTheFirstOrLastDay) {
  // On 01.01.2005 codes 1, 3 and 7 are in force, on 31.12.2005 codes 2, 5 and 7. The list is the
  // union of the two, with code 7 listed once.
  EXPECT_EQ(SchoolNamesForYear(ref, 2005),
            Names({"Академия искусств", "Северный институт", "Северный университет",
                   "Южное училище", "Южный институт"}));
  EXPECT_EQ(SchoolNamesForYear(ref, 2006), Names({"Академия искусств", "Восточная академия",
                                                  "Северный университет", "Южный институт"}));
  // Before 1991 every row is listed.
  EXPECT_EQ(SchoolNamesForYear(ref, 1985).size(), ref.Schools().size());
}

TEST_F(SchoolLevelTest, YearListTellsRowsApartEvenWhenTheyShareACode) {
  // Code 7 also stands in another group, and one name is carried by two groups: each row in
  // force is listed once, whatever its code or name.
  QList<TSchoolInfo> rows = ref.Schools();
  rows.append(Row(7, 8, "01.01.1990", "Западный институт"));
  rows.append(Row(9, 9, "01.01.1990", "Академия искусств"));
  ref.SetSchools(rows);
  // Dropping repeats by code would lose "Западный институт", and dropping them by name would lose
  // the second "Академия искусств".
  EXPECT_EQ(SchoolNamesForYear(ref, 2007),
            Names({"Академия искусств", "Академия искусств", "Восточная академия",
                   "Западный институт", "Северный университет", "Южный институт"}));
}

TEST_F(SchoolLevelTest, FilterNeedsTheWholeYear) {
  // Neither name of the institution renamed on 01.07.2005 covers all of 2005.
  EXPECT_EQ(FilteredSchoolNamesForYear(ref, 2005, ""), Names({"Академия искусств"}));
  // In 2004 codes 1, 3 and 7 each cover the year from first to last day, so three names pass where
  // 2005 leaves one.
  EXPECT_EQ(FilteredSchoolNamesForYear(ref, 2004, ""),
            Names({"Академия искусств", "Северный институт", "Южное училище"}));
  EXPECT_EQ(FilteredSchoolNamesForYear(ref, 2004, Cp("институт")), Names({"Северный институт"}));
  // The filter is case-sensitive; before 1991 it alone decides.
  EXPECT_TRUE(FilteredSchoolNamesForYear(ref, 2004, Cp("Институт")).isEmpty());
  // None of these names had started by 1980, yet all three are listed, because the dates are not
  // consulted for such years.
  EXPECT_EQ(FilteredSchoolNamesForYear(ref, 1980, Cp("Юж")),
            Names({"Южное училище", "Южный институт", "Южный колледж"}));
  EXPECT_TRUE(FilteredSchoolNamesForYear(ref, 2004, Cp("нет такого")).isEmpty());
}

TEST_F(SchoolLevelTest, InitialSelectionAndPeriodLabel) {
  const QList<QByteArray> names = SchoolNamesForYear(ref, 2005);
  EXPECT_EQ(names[InitialSchoolIndex(ref, names, 2)], Cp("Северный университет"));
  // A wanted code whose name is not in the list falls back to the first entry. Only an empty list
  // gives -1, so callers must check for that before indexing.
  EXPECT_EQ(InitialSchoolIndex(ref, names, 6), 0);  // not in force in 2005
  EXPECT_EQ(InitialSchoolIndex(ref, {}, 2), -1);

  // The end shown is the start of the next name, not the day before it. A name with no successor
  // shows 01.01.2100.
  EXPECT_EQ(SchoolPeriodLabel(ref, Cp("Северный институт")),
            QStringLiteral("Период выдачи документов: с 01.01.1990 по 01.07.2005"));
  EXPECT_EQ(SchoolPeriodLabel(ref, Cp("Южный колледж")),
            QStringLiteral("Период выдачи документов: с 01.03.2005 по 01.10.2005"));
  EXPECT_EQ(SchoolPeriodLabel(ref, Cp("Северный университет")),
            QStringLiteral("Период выдачи документов: с 01.07.2005 по 01.01.2100"));
  EXPECT_TRUE(NoSchoolInYearLabel(1995).contains(QStringLiteral("1995")));
}

TEST_F(SchoolLevelTest, OkWritesFourLinesAndSetsTheValues) {
  // The name is turned into its code, 2, and the year text is stored as a number. Each value
  // follows its own heading line, and the lines end with CR LF.
  ASSERT_TRUE(ApplySchoolAttributes(ref, Cp("Северный университет"), u"2008").ok());
  EXPECT_EQ(ReadBytes(ref.SettingsPath(QStringLiteral("Attrib.xml"))),
            Cp("<код учебного заведения по справочнику>\r\n2\r\n"
               "<актуальная год выдачи документов>\r\n2008\r\n"));
  EXPECT_EQ(ref.InstitutionCode, 2);
  EXPECT_EQ(ref.IssueYear, 2008);
  // The start-up reader takes the file back; a year before 1991 is raised only there.
  ASSERT_TRUE(ApplySchoolAttributes(ref, Cp("Южное училище"), u"1985").ok());
  EXPECT_EQ(ref.IssueYear, 1985);
  Result<InstitutionAttributes> read =
      ReadAttributesFile(ref.SettingsPath(QStringLiteral("Attrib.xml")));
  ASSERT_TRUE(read.ok());
  // The year is raised to 1991 in the value read, while ref keeps the 1985 it was given.
  EXPECT_EQ(read->institutionCode, 3);
  EXPECT_EQ(read->issueYear, 1991);
}

TEST_F(SchoolLevelTest, RefusedOkKeepsThePreviousFileAndValues) {
  // A successful save first, so that there are known bytes and values (7 and 2004) which a refused
  // call could spoil.
  ASSERT_TRUE(ApplySchoolAttributes(ref, Cp("Академия искусств"), u"2004").ok());
  const QString path = ref.SettingsPath(QStringLiteral("Attrib.xml"));
  const QByteArray before = ReadBytes(path);
  const struct {
    std::optional<QByteArray> name;
    const char16_t* year;
  } refused[] = {
      {std::nullopt, u"2008"},             // nothing selected (after the filter)
      {Cp("Нет в списке"), u"2008"},       // a name no row carries
      {Cp("Северный институт"), u"20a8"},  // not a whole number
      {Cp("Северный институт"), u""},
  };
  // The cases run one after another on the same file and object, so a change left behind by one of
  // them would show at once.
  for (const auto& c : refused) {
    const Status status = ApplySchoolAttributes(ref, c.name, c.year);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Input);
    EXPECT_FALSE(status.error().message.isEmpty());
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(ref.InstitutionCode, 7);
    EXPECT_EQ(ref.IssueYear, 2004);
  }
}

TEST_F(SchoolLevelTest, FailedWriteLeavesTheValues) {
  // The second path points into a folder that does not exist, so the input is valid but the write
  // fails.
  ReferenceData nowhere(folder.path(), folder.file(QStringLiteral("no/such/folder")));
  nowhere.SetSchools(ref.Schools());
  const Status status = ApplySchoolAttributes(nowhere, Cp("Академия искусств"), u"2004");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, ErrorKind::Io);
  // The chosen name has code 7, so finding 1 and 2007 here shows that the values are set only
  // after a successful write.
  EXPECT_EQ(nowhere.InstitutionCode, 1);
  EXPECT_EQ(nowhere.IssueYear, 2007);
}
