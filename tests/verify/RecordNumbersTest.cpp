/*
 * Checks the quick readers of dates, numbers, years and institutions in a record against plainer
 * counterparts, such as QDate, ParseIssueDate, ParseDecimal and InstitutionUpdate. Expected
 * answers are mostly computed by the counterpart rather than written down, so a change of meaning
 * has to be made on both sides. For institutions, the classifier built by MakeReference feeds an
 * InstitutionUpdate, and SchoolYears is built from both. Record fields pass through
 * ReadRecordNumbers before SchoolYears::MovedSchool, while InstitutionUpdate::MovedSchool takes
 * the fields themselves.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <initializer_list>

#include "files/DiplomFile.h"
#include "tests/support/Fixtures.h"
#include "verify/RecordNumbers.h"

namespace {

using enum RecordField;

// Months and days run past both ends of their ranges. 1900 and 2100 are not leap years, 2000 and
// 2400 are. QDate has no year 0, so every day of it must be refused, and -1, -5 and -401 are leap
// years.
TEST(RecordNumbers, CalendarDaysAreTheValidDatesOfQDate) {
  for (const int year : {-401, -5, -1, 0, 1, 4, 100, 1600, 1700, 1900, 1996, 2000, 2001, 2004, 2100,
                         2400, 9999, 10000})
    for (int month = -1; month <= 13; ++month)
      for (int day = -1; day <= 32; ++day)
        EXPECT_EQ(IsCalendarDay(year, month, day), QDate(year, month, day).isValid())
            << year << "-" << month << "-" << day;
}

// Besides real and impossible days, the texts hold signs, spaces, wrong lengths and bytes that
// loose digit tests let through: '/' and ':' stand just before '0' and just after '9', and \xb0 is
// '0' with its high bit set.
TEST(RecordNumbers, AnIssueDayIsReadAsTheDateReaderReadsIt) {
  for (const char* text : {"30.06.2007",
                           "29.02.2000",
                           "29.02.1900",
                           "29.02.2004",
                           "29.02.2001",
                           "31.04.2007",
                           "30.04.2007",
                           "31.12.9999",
                           "01.01.0001",
                           "01.01.0000",
                           "00.01.2007",
                           "01.00.2007",
                           "01.13.2007",
                           "32.01.2007",
                           "-1.01.2007",
                           "-0.01.2007",
                           "01.-1.2007",
                           "01.-0.2007",
                           "01.01.-001",
                           "01.01.-000",
                           "+1.01.2007",
                           " 1.01.2007",
                           "01.01.2o07",
                           "1.01.2007",
                           "01.01.20077",
                           "01/01/2007",
                           "/1.01.2007",
                           "0:.01.2007",
                           "01./1.2007",
                           "01.1:.2007",
                           "01.01.200:",
                           "01.01./007",
                           "01.01.20\xb0" "7",
                           "\xb0" "1.01.2007",
                           "01.\xb0" "1.2007",
                           "09.09.1999",
                           "01.01.2007 ",
                           "-",
                           ""}) {
    const std::optional<QDate> date = ParseIssueDate(text);
    const std::optional<CalendarDay> day = ReadIssueDay(text);
    // Stops the test on a disagreement, so that below this line both values are present or both
    // are absent.
    ASSERT_EQ(day.has_value(), date.has_value()) << text;
    // Both readers refused the text: there is no day to compare, and neither optional may be
    // dereferenced.
    if (!day) continue;
    EXPECT_EQ(QDate(day->year, day->month, day->day), *date) << text;
    EXPECT_EQ(day->Ordinal(), DayOrdinal(*date)) << text;
  }
}

TEST(RecordNumbers, OrdinalsOrderDaysAsDatesAreOrdered) {
  // The null date is included because it needs an ordinal too: QDate sorts it before every valid
  // date and equal only to itself. 31.12 of year -1 is directly followed by 01.01 of year 1.
  const QList<QDate> dates = {QDate(),           QDate(-2, 12, 31),  QDate(-1, 1, 1),
                              QDate(-1, 12, 31), QDate(1, 1, 1),     QDate(1999, 12, 31),
                              QDate(2000, 1, 1), QDate(2000, 2, 29), QDate(2000, 3, 1),
                              QDate(2100, 1, 1), QDate(9999, 12, 31)};
  // All 121 ordered pairs are tried, each date with itself too, so both directions of "less" and
  // equality are covered.
  for (const QDate& a : dates) {
    for (const QDate& b : dates) {
      EXPECT_EQ(DayOrdinal(a) < DayOrdinal(b), a < b)
          << a.toString().toStdString() << " " << b.toString().toStdString();
      EXPECT_EQ(DayOrdinal(a) == DayOrdinal(b), a == b);
    }
  }
}

TEST(RecordNumbers, ShortNumbersAreReadAsTheNumberReaderReadsThem) {
  // The lengths go from nothing to 19 digits, past what 32 bits hold, so a short path for few
  // digits and the handling of longer texts both have to agree with ParseDecimal.
  for (const char* text :
       {"", "0", "7", "00012", "-", "-0", "-7", "+7", " 7", "7 ", "1a", "a1", "123456789",
        "1234567890", "999999999999999999", "1234567890123456789", "-999999999999999999"}) {
    EXPECT_EQ(ReadDecimal(text), ParseDecimal(text)) << text;
  }
}

TEST(RecordNumbers, YearsAreReadAsTheYearReaderReadsThem) {
  for (const char* start : {"2001", "0999", "199", "19999", " 2001", "2001x", "-200", "",
                            "9999", "200/", ":001", "2\xb0" "01", "\xb0\xb0\xb0\xb0"}) {
    for (const char* stop : {"2005", "20o5", "205", "200:", "/005", "0000"}) {
      // Value-initialised, so the fields other than the two years are null views.
      RecordFieldViews f{};
      f[Start] = start;
      f[Stop] = stop;
      const RecordNumbers numbers = ReadRecordNumbers(f);
      EXPECT_EQ(numbers.startYear, YearValue(start)) << start << " " << stop;
      EXPECT_EQ(numbers.stopYear, YearValue(stop)) << start << " " << stop;
      // One flag speaks for both years: "199" with "2005" must leave it false because of the first
      // text's length alone.
      EXPECT_EQ(numbers.fourDigitYears, QByteArrayView(start).size() == 4 && IsNumericText(start) &&
                                            IsNumericText(stop) &&
                                            QByteArrayView(stop).size() == 4);
    }
  }
}

// Institution 100 renamed 101 on 01.09.2005 (group 1); 200 from 1990; a code beyond the
// table of small codes, renamed within its group, once to two names on one day; a group
// whose first name dates from before every real date and one with a row of no date; type 1
// is a duplicate.
ReferenceData MakeReference() {
  ReferenceData ref;
  // A record's type counts these rows from 0, so type 1 is the second row, whose own number is 2.
  ref.DocumentTypes = {{1, Cp("Диплом")}, {2, Cp("Дубликат диплома")}};
  ref.EducationLevels = {{1, Cp("Высшее")}};
  // Rows are deliberately not in date or code order within group 3, and code 100 comes twice, the
  // second time in group 6 with an earlier date, so the lookups have to cope with both.
  ref.SetSchools({{100, 1, QDate(1995, 9, 1), Cp("Институт А")},
                  {101, 1, QDate(2005, 9, 1), Cp("Университет А")},
                  {200, 2, QDate(1990, 1, 1), Cp("Академия Б")},
                  {3000001, 3, QDate(2003, 1, 1), Cp("Колледж Г")},
                  {3000000, 3, QDate(1992, 1, 1), Cp("Колледж В")},
                  {3000003, 3, QDate(2010, 1, 1), Cp("Колледж Е")},
                  {3000002, 3, QDate(2010, 1, 1), Cp("Колледж Д")},
                  {400, 4, QDate(1899, 12, 29), Cp("Школа Ж")},
                  {401, 4, QDate(1999, 1, 1), Cp("Школа З")},
                  {500, 5, QDate(), Cp("Школа И")},
                  {501, 5, QDate(2001, 1, 1), Cp("Школа К")},
                  {100, 6, QDate(1980, 1, 1), Cp("Институт А (вторая строка)")}});
  return ref;
}

TEST(RecordNumbers, TheSchoolOnADayIsTheClassifiersAnswer) {
  const ReferenceData ref = MakeReference();
  const InstitutionUpdate update(ref);
  const SchoolYears years(ref, update);
  // Two days either side of each valid start are added to three fixed ones, so a name taking over
  // a day early or late shows: for 101 that is 30.08.2005 to 03.09.2005.
  QList<QDate> days = {QDate(1, 1, 1), QDate(1899, 12, 28), QDate(9999, 12, 31)};
  for (const TSchoolInfo& row : ref.Schools())
    for (int shift = -2; shift <= 2; ++shift)
      if (row.ValidFrom.isValid()) days.append(row.ValidFrom.addDays(shift));
  for (const TSchoolInfo& row : ref.Schools()) {
    const SchoolYears::Period* period = years.Find(row.Code);
    ASSERT_NE(period, nullptr) << row.Code;
    // Each code is asked about the days of all groups, not only its own: 12 rows by 58 days.
    for (const QDate& day : days) {
      EXPECT_EQ(years.SchoolOnDay(*period, {day.year(), day.month(), day.day()}),
                ref.GetSchoolOnDate(row.Code, day))
          << row.Code << " " << day.toString(Qt::ISODate).toStdString();
    }
  }
}

// A group renamed on very many days: its codes get no steps and are asked day by day.
TEST(RecordNumbers, TheSchoolOnADayOfAGroupOfManyDaysIsTheClassifiersAnswer) {
  ReferenceData ref;
  ref.DocumentTypes = {{1, Cp("Диплом")}};
  QList<TSchoolInfo> rows;
  // The 300 names start a week apart, so the day before, the day of and the day after a change
  // fall under known neighbours.
  for (int k = 0; k < 300; ++k)
    rows.append({1000 + k, 7, QDate(1995, 1, 1).addDays(7 * k), Cp("Школа")});
  ref.SetSchools(rows);
  const InstitutionUpdate update(ref);
  const SchoolYears years(ref, update);
  for (const qint32 code : {1000, 1150, 1299}) {
    const SchoolYears::Period* period = years.Find(code);
    ASSERT_NE(period, nullptr);
    for (int shift = -1; shift <= 1; ++shift) {
      // With the shift, k = 0 reaches the day before the first name (31.12.1994) and k = 299 the
      // day after the last one begins.
      for (const int k : {0, 1, 150, 299}) {
        const QDate day = QDate(1995, 1, 1).addDays(7 * k + shift);
        EXPECT_EQ(years.SchoolOnDay(*period, {day.year(), day.month(), day.day()}),
                  ref.GetSchoolOnDate(code, day))
            << code << " " << day.toString(Qt::ISODate).toStdString();
      }
    }
  }
}

TEST(RecordNumbers, SchoolYearsAnswerAsTheInstitutionUpdate) {
  const ReferenceData ref = MakeReference();
  const InstitutionUpdate update(ref);
  const SchoolYears years(ref, update);
  for (const qint32 code : {-1, 0, 99, 100, 101, 200, 201, 400, 500, 3000000, 3000002, 3000004}) {
    const SchoolPeriod* period = update.PeriodOf(code);
    const SchoolYears::Period* found = years.Find(code);
    // Known and unknown codes must be told apart alike; only a code found by both has a period to
    // compare.
    ASSERT_EQ(found != nullptr, period != nullptr) << code;
    if (found) {
      // Compared by address: both must lead to the same SchoolPeriod object, not to an equal one.
      EXPECT_EQ(found->period, period) << code;
    }
  }
  // Each memo is passed to every call of its own side, so whatever one record leaves there is met
  // by later ones. They are kept apart so that neither side can take an answer from the other.
  QHash<quint64, qint32> plainMemo;
  QHash<quint64, qint32> quickMemo;
  int moved = 0;
  // The lists multiply to 16800 records, mixing usable years, types, codes and dates with
  // malformed or empty ones.
  for (const char* start : {"1990", "1991", "2000", " 2000", "02000", "2000x", ""}) {
    for (const char* stop : {"1990", "1991", "1996", "2004", "2005", "2007", "+2007", "20070"}) {
      for (const char* type : {"0", "1", "2", "x", ""}) {
        for (const char* school :
             {"100", "101", "200", "999", "3000000", "400", "500", "-5", "07", ""}) {
          for (const char* issued :
               {"30.06.2007", "01.10.2005", "01.06.2004", "01.01.2010", "02.01.2010", "x"}) {
            RecordFieldViews f{};
            f[Start] = start;
            f[Stop] = stop;
            f[DocType] = type;
            f[School] = school;
            f[Create] = issued;
            const std::optional<qint32> plain = update.MovedSchool(f, plainMemo);
            // The quick side gets the numbers read from the same fields, so a fault in
            // ReadRecordNumbers would show here as well.
            EXPECT_EQ(years.MovedSchool(f, ReadRecordNumbers(f), quickMemo), plain)
                << start << "|" << stop << "|" << type << "|" << school << "|" << issued;
            // Adds 1 for an answer that holds a value. Two sides that both answered nothing for
            // every record would agree throughout, and only this count would tell.
            moved += plain.has_value();
          }
        }
      }
    }
  }
  EXPECT_GT(moved, 0);  // the table reaches the records that move
}

}  // namespace
