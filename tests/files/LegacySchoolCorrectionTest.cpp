/*
 * Checks the list of institution names offered for a date and the look-up from a name to its code.
 * InitSchoolsList sets the date and fills the list, ApplyFilter refills it for the current date by
 * a substring, and Replace gives the code for a name.
 */
#include <gtest/gtest.h>

#include "reference/SchoolCorrection.h"
#include "tests/merge/ReferenceFixture.h"

namespace {

QList<QByteArray> Names(const std::initializer_list<const char*> utf8) {
  QList<QByteArray> out;
  for (const char* n : utf8) out.append(Cp(n));
  return out;
}

TEST(SchoolCorrection, ListsNamesInForceOnTheDateBothEndsIncluded) {
  const ReferenceData ref = MakeTestReference();
  SchoolCorrection dialog(ref);
  EXPECT_EQ(dialog.SchoolListDate(), QDate(1991, 1, 1));
  EXPECT_TRUE(dialog.Names().isEmpty()) << "the list opens empty";

  struct Case {
    QDate date;
    QList<QByteArray> names;
  } cases[] = {
      // The renaming day lies in both periods; "Академия Г" appears once although two rows
      // carry it; the list is sorted.
      {QDate(2005, 9, 1), Names({"Академия Г", "Институт В", "Университет А", "Университет Б"})},
      {QDate(2005, 8, 31), Names({"Академия Г", "Институт В", "Университет А"})},
      {QDate(1992, 1, 1), Names({"Академия Г", "Институт В"})},
  };
  // One dialog serves all the dates, so each call has to rebuild the list: the universities of
  // 2005 must be gone in 1992.
  for (const Case& c : cases) {
    dialog.InitSchoolsList(c.date);
    EXPECT_EQ(dialog.SchoolListDate(), c.date);
    EXPECT_EQ(dialog.Names(), c.names) << c.date.toString().toStdString();
  }
}

TEST(SchoolCorrection, FilterIsAnExactSubstringOverTheListDate) {
  const ReferenceData ref = MakeTestReference();
  SchoolCorrection dialog(ref);
  // Without InitSchoolsList (as the merge opens it) the filter lists the names of 01.01.1991.
  dialog.ApplyFilter({});
  EXPECT_EQ(dialog.Names(), Names({"Академия Г", "Институт В"}));

  dialog.InitSchoolsList(QDate(2010, 1, 1));
  // Университет А is no longer in force in 2010, so only one of the two universities can match.
  dialog.ApplyFilter(Cp("Университет"));
  EXPECT_EQ(dialog.Names(), Names({"Университет Б"}));
  dialog.ApplyFilter(Cp("университет"));
  EXPECT_TRUE(dialog.Names().isEmpty()) << "case counts";
}

TEST(SchoolCorrection, ReplaceTakesTheLastRowOfTheName) {
  const ReferenceData ref = MakeTestReference();
  // No list is filled here, so Replace must find names without one. Two rows carry Академия Г, and
  // the code of the later row, 301, wins.
  const SchoolCorrection dialog(ref);
  EXPECT_EQ(dialog.Replace(Cp("Академия Г")), 301);
  EXPECT_EQ(dialog.Replace(Cp("Институт В")), 200);
  EXPECT_EQ(dialog.Replace(Cp("Нет такого")), std::nullopt);
  EXPECT_EQ(dialog.Replace({}), std::nullopt);
}

}  // namespace
