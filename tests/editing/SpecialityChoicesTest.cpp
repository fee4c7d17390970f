/*
 * Tests how a tilde-separated speciality file is parsed and turned into the choice lists of the
 * dialog. Parsing keeps one entry per line, even for blank or malformed lines; the three choice
 * functions then filter those entries, drop empty texts and repeats, and sort the rest. Reading
 * from disk gives either the same parsed lines or an error that names the path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "editing/SpecialityChoices.h"
#include "tests/support/Fixtures.h"

namespace {

QList<QByteArray> Texts(std::initializer_list<const char*> utf8) {
  QList<QByteArray> out;
  for (const char* t : utf8) out.append(Cp(t));
  return out;
}

// Lines out of order, a repeated speciality, a line without a specialisation, a speciality
// without specialisations ("-"), a line without any "~" and a line with too few.
const char* const kFile =
    "1-25~Экономика~Финансы~Экономист\r\n"
    "1-24~Право~-~Юрист\r\n"
    "1-25-01~Экономика~Аудит~Экономист; аудитор\r\n"
    "1-25-02~Экономика~~Экономист\r\n"
    "\r\n"
    "одна строка\r\n"
    "1-26~Физика\n"
    "1-27~Физика~Оптика~Физик~исследователь\r\n";

TEST(SpecialityChoicesTest, ParsesLinesAsTheDialogDoes) {
  const QList<SpecialityLine> lines = ParseSpecialityLines(Cp(kFile));
  // The blank line counts, but the line break at the end of the text adds no ninth entry.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[3].specialisation, QByteArray());
  EXPECT_EQ(lines[4].qualification, QByteArray());
  EXPECT_EQ(lines[5].speciality, QByteArray());
  EXPECT_EQ(lines[5].qualification, Cp("одна строка"));
  EXPECT_EQ(lines[6].speciality, QByteArray());  // a missing "~" leaves its field empty
  EXPECT_EQ(lines[6].qualification, Cp("Физика"));
  // Only the first three tildes separate fields, so any further one stays in the qualification.
  EXPECT_EQ(lines[7].qualification, Cp("Физик~исследователь"));
}

TEST(SpecialityChoicesTest, TheThreeModes) {
  const QList<SpecialityLine> lines = ParseSpecialityLines(Cp(kFile));
  const SpecialityChoices all = AllSpecialityChoices(lines);
  EXPECT_EQ(all.specialities, Texts({"Право", "Физика", "Экономика"}));
  EXPECT_EQ(all.specialisations, Texts({"-", "Аудит", "Оптика", "Финансы"}));
  // Sorting is not by byte value: in code page 1251 lower-case letters follow all the capitals,
  // which would put the first text last.
  EXPECT_EQ(all.qualifications, Texts({"одна строка", "Физик~исследователь", "Физика", "Экономист",
                                       "Экономист; аудитор", "Юрист"}));

  const SpecialityChoices economy = ChoicesForSpeciality(lines, Cp("Экономика"));
  EXPECT_TRUE(economy.specialities.isEmpty());
  EXPECT_EQ(economy.specialisations, Texts({"Аудит", "Финансы"}));
  EXPECT_EQ(economy.qualifications, Texts({"Экономист", "Экономист; аудитор"}));
  EXPECT_EQ(ChoicesForSpeciality(lines, Cp("Право")).specialisations, Texts({"-"}));
  EXPECT_TRUE(ChoicesForSpeciality(lines, Cp("экономика")).qualifications.isEmpty());

  const SpecialityChoices audit = ChoicesForSpecialisation(lines, Cp("Экономика"), Cp("Аудит"));
  EXPECT_TRUE(audit.specialisations.isEmpty());
  EXPECT_EQ(audit.qualifications, Texts({"Экономист; аудитор"}));
  // An empty specialisation selects only lines where it is empty, here 1-25-02; it does not mean
  // any specialisation.
  EXPECT_EQ(ChoicesForSpecialisation(lines, Cp("Экономика"), {}).qualifications,
            Texts({"Экономист"}));
}

TEST(SpecialityChoicesTest, AMissingFileIsAnErrorNamingIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("VUZspec.xml"));
  const auto missing = ReadSpecialityLines(path);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.contains(QDir::toNativeSeparators(path)));
  WriteBytes(path, Cp(kFile));
  const auto read = ReadSpecialityLines(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 8);
}

}  // namespace
