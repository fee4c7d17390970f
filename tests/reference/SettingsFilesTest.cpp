/*
 * Runs LoadReferenceData on a temporary program folder whose files the tests replace, damage or
 * remove. The fixture shares one folder, one ReferenceData and one ScriptedHost within a test: a
 * test puts a file, calls Load, then looks at the loaded values and at the messages the host
 * collected. Bad or missing classifiers stop the load with one message and leave no data behind,
 * while damaged attributes are only reported and the defaults stay. Since messages pile up across
 * loads, a test that expects a single one must clear or replace the host first.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "reference/ReferenceData.h"
#include "reference/SettingsFiles.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"

namespace {

const QString kStop = QStringLiteral("Дальнейшая работа невозможна!");

// UTF-8 source lines as Windows-1251 bytes with CR LF.
QByteArray Crlf(const std::string& utf8Lines) {
  QByteArray bytes = Cp(utf8Lines.c_str());
  bytes.replace("\n", "\r\n");
  return bytes;
}

std::string ClassifierXml(const std::string& list, const std::string& entries,
                          const std::string& encoding = "windows-1251") {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<DiplomOptions>\n  <" + list +
         ">\n" + entries + "  </" + list + ">\n</DiplomOptions>\n";
}

const std::string kOneType = "    <Type id=\"1\" name=\"Диплом\"/>\n";
const std::string kOneLevel = "    <Level id=\"1\" name=\"Высшее\"/>\n";

// Members are built in declaration order, so folder has to stay before ref, which takes its path.
class Loading : public ::testing::Test {
 protected:
  QString PathOf(const char* name) const {
    return folder.files() + QLatin1Char('/') + QLatin1String(name);
  }
  void Put(const char* name, const QByteArray& bytes) { WriteBytes(PathOf(name), bytes); }
  void Remove(const char* name) { QFile::remove(PathOf(name)); }
  void Restore(const char* name) {
    // QFile::copy does not overwrite an existing file, so the old one must go first. A failing
    // ASSERT here leaves only this helper, and the calling test goes on.
    Remove(name);
    ASSERT_TRUE(
        QFile::copy(SampleFilesFolder() + QLatin1Char('/') + QLatin1String(name), PathOf(name)));
  }
  // The default keeps the attribute dialog out of tests that are about other files.
  Status Load(MissingAttributes missing = MissingAttributes::KeepDefaults) {
    return LoadReferenceData(ref, host, missing);
  }
  // The one message shown, which must also be the error's text.
  QString FailureShown(const Status& status) {
    // ASSERT macros cannot be used in a function that returns a value, so this uses EXPECT and
    // returns early. The empty text then fails the caller's comparison instead of error() or
    // messages[0] being read when there is none.
    EXPECT_FALSE(status.ok());
    if (status.ok()) return {};
    EXPECT_EQ(status.error().kind, ErrorKind::ReferenceData);
    EXPECT_EQ(host.messages.size(), 1) << host.messages.join(u'|').toStdString();
    if (host.messages.size() != 1) return {};
    EXPECT_EQ(host.messages[0], status.error().message);
    return host.messages[0];
  }

  TempProgramFolder folder;
  ReferenceData ref{folder.path()};
  ScriptedHost host;
};

TEST_F(Loading, SampleDataLoadsAndIsIndexed) {
  ASSERT_TRUE(Load());
  EXPECT_TRUE(host.messages.isEmpty());
  EXPECT_GE(ref.EducationLevels.size(), 3);
  ASSERT_GE(ref.DocumentTypes.size(), 11);
  ASSERT_GE(ref.Schools().size(), 30);
  EXPECT_TRUE(ref.DocumentTypes[1].Name.contains(Cp("Дубликат")));
  // Looking up the last row by code and by name shows that the index reaches the end of the list.
  // It relies on no earlier sample row having the same code or name.
  EXPECT_EQ(ref.GetSchoolName(ref.Schools().last().Code), ref.Schools().last().Name);
  EXPECT_EQ(ref.GetSchoolCode(ref.Schools().last().Name), ref.Schools().last().Code);
  EXPECT_EQ(ref.InstitutionCode, 1);
  EXPECT_EQ(ref.IssueYear, 2007);
  EXPECT_EQ(host.attributeDialogs, 0);
  for (bool shown : ref.ColumnVisible) EXPECT_TRUE(shown);
}

TEST_F(Loading, EntriesKeepFileOrderAndDecodeByDeclaration) {
  // The element's own name does not matter, so "Other" counts as an entry, and its nested child is
  // ignored despite the unusable id. Spaces around an id are dropped and an empty name is allowed.
  Put("VUZlevels.xml",
      Crlf(ClassifierXml("EducationLevels",
                         "    <Level id=\"2\" name=\"Второй &amp; &quot;особый&quot;\"/>\n"
                         "    <Other id=\"0\" name=\"Нулевой\"><Nested id=\"x\"/></Other>\n"
                         "    <Level id=\" -1 \" name=\"\"/>\n")));
  const std::string utf8 =
      ClassifierXml("DocumentTypes", "    <Type id=\"1\" name=\"Дубликат ЁЎІ\"/>\n", "UTF-8");
  // Written without Crlf, because the declaration says UTF-8 and the bytes have to agree with it.
  Put("VUZtypes.xml", QByteArray::fromStdString(utf8));
  ASSERT_TRUE(Load());
  ASSERT_EQ(ref.EducationLevels.size(), 3);
  EXPECT_EQ(ref.EducationLevels[0].Id, 2);
  EXPECT_EQ(ref.EducationLevels[0].Name, Cp("Второй & \"особый\""));
  EXPECT_EQ(ref.EducationLevels[1].Id, 0);
  EXPECT_EQ(ref.EducationLevels[2].Id, -1);
  EXPECT_EQ(ref.EducationLevels[2].Name, QByteArray());
  // The argument is a position: 0 is the first entry, whose id is 2.
  EXPECT_EQ(ref.LevelName(0), Cp("Второй & \"особый\""));
  ASSERT_EQ(ref.DocumentTypes.size(), 1);
  EXPECT_EQ(ref.DocumentTypes[0].Name, Cp("Дубликат ЁЎІ"));
}

TEST_F(Loading, MissingClassifiersEndWithTheirMessages) {
  const QString locatorTail =
      QStringLiteral("\" не найден в каталоге \"Files\"\n\rЗагрузить файл можно с сайта Зорвенс");
  Remove("VUZlevels.xml");
  // Two files are missing now, yet one message is expected: loading stops at the first, levels
  // before types before institutions.
  Remove("VUZSchools.xml");
  EXPECT_EQ(FailureShown(Load()), QStringLiteral("Файл настроек \"levels.xml") + locatorTail);

  // FailureShown demands exactly one message, so the previous one has to be cleared before each
  // new load.
  host.messages.clear();
  ASSERT_TRUE(
      QFile::copy(SampleFilesFolder() + QStringLiteral("/VUZlevels.xml"), PathOf("VUZlevels.xml")));
  Remove("VUZtypes.xml");
  EXPECT_EQ(FailureShown(Load()), QStringLiteral("Файл настроек \"types.xml") + locatorTail);

  host.messages.clear();
  ASSERT_TRUE(
      QFile::copy(SampleFilesFolder() + QStringLiteral("/VUZtypes.xml"), PathOf("VUZtypes.xml")));
  EXPECT_EQ(FailureShown(Load()),
            QStringLiteral("Внимание! Отсутствует справочник учебных заведений! Дальнейшая "
                           "работа невозможна!!"));
  EXPECT_TRUE(ref.Schools().isEmpty());
  EXPECT_TRUE(ref.EducationLevels.isEmpty());  // nothing is taken from a failed start
}

TEST_F(Loading, UnusableClassifierNamesFileAndLine) {
  const struct {
    const char* what;
    const char* file;
    std::string content;  // UTF-8; written as Windows-1251 with CR LF unless raw
    // Needed for the UTF-8 case: the file must be read correctly as declared, so that the failure
    // comes from characters that Windows-1251 lacks and not from the markup.
    bool raw;
    int line;  // 0: no line is named
    // Only a part of the message; file name, line and closing sentence are checked separately.
    const char* reason;
  } cases[] = {
      {"not well-formed", "VUZlevels.xml",
       ClassifierXml("EducationLevels", "    <Level id=\"1\" name=\"Высшее\">\n"), false, 5,
       "разметка XML"},
      {"cut short", "VUZlevels.xml", "<?xml version=\"1.0\"?>\n<DiplomOptions>\n<EducationLevels>",
       false, 3, "разметка XML"},
      {"empty file", "VUZtypes.xml", "", false, 1, "разметка XML"},
      {"wrong root", "VUZlevels.xml",
       "<?xml version=\"1.0\"?>\n<Options><EducationLevels/></Options>\n", false, 0,
       "нет элемента \"DiplomOptions\""},
      {"no list", "VUZtypes.xml", ClassifierXml("EducationLevels", kOneLevel), false, 0,
       "нет элемента \"DocumentTypes\""},
      {"empty list", "VUZtypes.xml", ClassifierXml("DocumentTypes", ""), false, 3,
       "нет ни одной записи"},
      {"no id", "VUZlevels.xml",
       ClassifierXml("EducationLevels", kOneLevel + "<Level name=\"Б\"/>\n"), false, 5,
       "нет атрибута \"id\""},
      {"id not a number", "VUZlevels.xml",
       ClassifierXml("EducationLevels", "<Level id=\"1.5\" name=\"Б\"/>\n"), false, 4,
       "\"1.5\" не является целым числом"},
      {"id too big", "VUZlevels.xml",
       ClassifierXml("EducationLevels", "<Level id=\"2147483648\" name=\"Б\"/>\n"), false, 4,
       "не является целым числом"},
      {"no name", "VUZtypes.xml", ClassifierXml("DocumentTypes", "<Type id=\"1\"/>\n"), false, 4,
       "нет атрибута \"name\""},
      {"not Windows-1251", "VUZtypes.xml",
       ClassifierXml("DocumentTypes", kOneType + "<Type id=\"2\" name=\"Диплом 学位\"/>\n",
                     "UTF-8"),
       true, 5, "кодировке Windows-1251"},
      {"unknown encoding", "VUZtypes.xml",
       ClassifierXml("DocumentTypes", kOneType, "x-unknown-codepage"), false, 1,
       "кодировка \"x-unknown-codepage\" не поддерживается"},
      {"Windows-1251 without a declaration", "VUZtypes.xml",
       "<DiplomOptions>\n<DocumentTypes>\n<T id=\"1\" "
       "name=\"Диплом\"/>\n</DocumentTypes></DiplomOptions>",
       false, 1, "разметка XML"},
      {"DTD", "VUZlevels.xml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE DiplomOptions [<!ENTITY e \"Level\">]>\n"
       "<DiplomOptions><EducationLevels><L id=\"1\" "
       "name=\"&e;\"/></EducationLevels></DiplomOptions>\n",
       false, 2, "DTD"},
      {"external entity", "VUZlevels.xml",
       "<?xml version=\"1.0\"?>\n<DiplomOptions><EducationLevels>\n<L id=\"1\" name=\"&ext;\"/>"
       "</EducationLevels></DiplomOptions>\n",
       false, 3, "разметка XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are restored because the previous case may have damaged either. The fresh ref and
    // host likewise keep data and messages from carrying over.
    Restore("VUZlevels.xml");
    Restore("VUZtypes.xml");
    ref = ReferenceData(folder.path());
    host = ScriptedHost();
    Put(c.file, c.raw ? QByteArray::fromStdString(c.content) : Crlf(c.content));
    const QString shown = FailureShown(Load());
    EXPECT_TRUE(shown.contains(QLatin1String(c.file))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << shown.toStdString();
    if (c.line > 0)
      EXPECT_TRUE(shown.contains(QStringLiteral("(строка %1)").arg(c.line))) << shown.toStdString();
    else
      EXPECT_FALSE(shown.contains(QStringLiteral("строка"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\n\r") + kStop)) << shown.toStdString();
    EXPECT_TRUE(ref.Schools().isEmpty());
  }
}

TEST_F(Loading, AtMost255DocumentTypes) {
  std::string entries;
  // Ids 0 to 254 make exactly 255 entries, the largest list accepted; the second file adds one
  // more and is refused.
  for (int i = 0; i < 255; ++i) entries += "<T id=\"" + std::to_string(i) + "\" name=\"Т\"/>\n";
  Put("VUZtypes.xml", Crlf(ClassifierXml("DocumentTypes", entries)));
  ASSERT_TRUE(Load());
  EXPECT_EQ(ref.DocumentTypes.size(), 255);

  Put("VUZtypes.xml",
      Crlf(ClassifierXml("DocumentTypes", entries + "<T id=\"255\" name=\"Т\"/>\n")));
  host = ScriptedHost();
  EXPECT_TRUE(FailureShown(Load()).contains(QStringLiteral("больше 255")));
}

TEST_F(Loading, InstitutionRows) {
  // A row is split at its first three spaces and the rest is the name, so double and trailing
  // spaces in it survive. Lines that are empty or hold only spaces are skipped. Numbers may carry
  // a sign, and day and month may have one digit.
  Put("VUZSchools.xml", Crlf("Код Группа Дата Наименование\n"
                             "1 1 01.01.1990 Институт имени  двух пробелов \n"
                             "\n"
                             "   \n"
                             "-4 +7 1.9.2005 Университет\n"
                             "2147483647 0 29.02.2000 Высшая школа\n"));
  ASSERT_TRUE(Load());
  ASSERT_EQ(ref.Schools().size(), 3);
  EXPECT_EQ(ref.Schools()[0].Name, Cp("Институт имени  двух пробелов "));
  EXPECT_EQ(ref.Schools()[1].Code, -4);
  EXPECT_EQ(ref.Schools()[1].GroupCode, 7);
  EXPECT_EQ(ref.Schools()[1].ValidFrom, QDate(2005, 9, 1));
  // The largest 32-bit signed value, so one step further would be refused.
  EXPECT_EQ(ref.Schools()[2].Code, 2147483647);
  EXPECT_EQ(ref.Schools()[2].ValidFrom, QDate(2000, 2, 29));
  EXPECT_EQ(ref.GetSchoolName(-4), Cp("Университет"));

  // LF line ends and a heading alone.
  Put("VUZSchools.xml", Cp("heading\n1 1 01.01.1990 A\n"));
  ASSERT_TRUE(Load());
  EXPECT_EQ(ref.Schools().size(), 1);
  // A file without rows is accepted and leaves an empty list, whereas a missing file ends the
  // load.
  Put("VUZSchools.xml", Cp("heading only"));
  ASSERT_TRUE(Load());
  EXPECT_TRUE(ref.Schools().isEmpty());
  EXPECT_EQ(ref.GetSchoolName(1), Cp("Нет в классификаторе."));
}

TEST_F(Loading, UnusableInstitutionRowNamesTheLine) {
  // Single spaces separate the fields, so "1  1 ..." has an empty group code. Dates need dots, a
  // four-digit year and a day that exists: 2001 has no 29 February.
  const struct {
    const char* row;
    const char* reason;
  } cases[] = {
      {"1 1 01.01.1990", "разделённые пробелами"},
      {"1 1", "разделённые пробелами"},
      {"1", "разделённые пробелами"},
      {"1 1 01.01.1990 ", "нет наименования"},
      {"x 1 01.01.1990 A", "код \"x\""},
      {"1  1 01.01.1990 A", "код группы \"\""},
      {"1 1,5 01.01.1990 A", "код группы \"1,5\""},
      {"3000000000 1 01.01.1990 A", "код \"3000000000\""},
      {"1 1 32.01.1990 A", "дата \"32.01.1990\""},
      {"1 1 29.02.2001 A", "дата \"29.02.2001\""},
      {"1 1 01.01.90 A", "дата \"01.01.90\""},
      {"1 1 01-01-1990 A", "дата"},
      {"1 1 01.01.1990.5 A", "дата"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    host = ScriptedHost();
    Put("VUZSchools.xml", Crlf(std::string("heading\n2 2 01.01.1990 Good\n\n") + c.row + "\n"));
    const QString shown = FailureShown(Load());
    EXPECT_TRUE(shown.contains(QStringLiteral("VUZSchools.xml"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("(строка 4)"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << shown.toStdString();
  }
}

TEST_F(Loading, ColumnVisibility) {
  // A column is shown only for the character "1", so the "2" hides the third one. Characters
  // beyond the sixteenth are ignored.
  const struct {
    const char* content;
    const char* shown;  // one character per column
  } cases[] = {
      {"[Видимость столбцов]\n1111111111111110\n", "1111111111111110"},
      {"[Видимость столбцов]\n0101\n", "0101000000000000"},  // missing ones are hidden
      {"[Видимость столбцов]\n1121111111111111111\n", "1101111111111111"},
      {"[Видимость столбцов]\n", "1111111111111111"},  // no second line: nothing to apply
      {"", "1111111111111111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // A fresh object starts with all columns visible; otherwise the flags of the previous case
    // would remain where the file has nothing to apply.
    ref = ReferenceData(folder.path());
    Put("VUZColumns.xml", Crlf(c.content));
    ASSERT_TRUE(Load());
    QByteArray shown;
    for (bool v : ref.ColumnVisible) shown += v ? '1' : '0';
    EXPECT_EQ(shown, QByteArray(c.shown));
  }
  EXPECT_TRUE(host.messages.isEmpty());
}

// What the column dialog writes is what the start-up reads back.
TEST_F(Loading, ColumnsFileWrittenIsReadBack) {
  std::array<bool, kRecordFieldCount> visible{};
  // Gives 1011011011011011, which differs from its own mirror image, so a reversed order would be
  // noticed.
  for (int k = 0; k < kRecordFieldCount; ++k) visible[static_cast<size_t>(k)] = k % 3 != 1;
  ASSERT_TRUE(WriteColumnsFile(ref, visible).ok());
  EXPECT_EQ(ref.ColumnVisible, visible);
  EXPECT_EQ(ReadBytes(PathOf("VUZColumns.xml")), Crlf("[Видимость столбцов]\n1011011011011011\n"));
  // Writing has already set the flags in ref, so only a new object can show that they come from
  // the file.
  ref = ReferenceData(folder.path());
  ASSERT_TRUE(Load());
  EXPECT_EQ(ref.ColumnVisible, visible);
}

TEST_F(Loading, AttributesFile) {
  const char* heading1 = "<код учебного заведения по справочнику>\n";
  const char* heading3 = "<актуальная год выдачи документов>\n";
  // Spaces around the code are dropped, and the year 1985 is raised to 1991. With a readable file
  // no dialog opens, even under AskHost.
  Put("VUZAttrib.xml", Crlf(std::string(heading1) + " 12 \n" + heading3 + "1985\n"));
  ASSERT_TRUE(Load(MissingAttributes::AskHost));
  EXPECT_EQ(ref.InstitutionCode, 12);
  EXPECT_EQ(ref.IssueYear, 1991);
  EXPECT_EQ(host.attributeDialogs, 0);

  // The last line has no line break and must still be read.
  Put("VUZAttrib.xml", Crlf(std::string(heading1) + "7\n" + heading3 + "2011"));
  ASSERT_TRUE(Load());
  EXPECT_EQ(ref.InstitutionCode, 7);
  EXPECT_EQ(ref.IssueYear, 2011);
}

TEST_F(Loading, MissingAttributesAskTheHostOrKeepDefaults) {
  // The dialog works directly on the ReferenceData passed in, so its change has to be taken back
  // when it returns false: code 77 must not survive.
  host.attributesDialog = [](ReferenceData& r) {
    r.InstitutionCode = 77;  // typed, then cancelled
    return false;
  };
  ASSERT_TRUE(Load(MissingAttributes::AskHost));
  EXPECT_EQ(host.attributeDialogs, 1);
  EXPECT_EQ(ref.InstitutionCode, 1);
  EXPECT_EQ(ref.IssueYear, 2007);

  // With true the dialog's values stay. The file is still missing, which is why the second load
  // asks again.
  host.attributesDialog = [](ReferenceData& r) {
    r.InstitutionCode = 5;
    r.IssueYear = 2012;
    return true;
  };
  ASSERT_TRUE(Load(MissingAttributes::AskHost));
  EXPECT_EQ(ref.InstitutionCode, 5);

  ReferenceData other(folder.path());
  ScriptedHost quiet;
  ASSERT_TRUE(LoadReferenceData(other, quiet, MissingAttributes::KeepDefaults));
  EXPECT_EQ(quiet.attributeDialogs, 0);
  EXPECT_TRUE(quiet.messages.isEmpty());
}

TEST_F(Loading, DamagedAttributesAreReportedThenTreatedAsMissing) {
  const struct {
    const char* content;
    int line;
  } cases[] = {
      {"h\n12\nh\n", 4},
      {"h\nдвенадцать\nh\n2010\n", 2},
      {"h\n12\nh\n20 10\n", 4},
      {"", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // The message appears in both modes; only the dialog depends on the mode.
    for (MissingAttributes missing :
         {MissingAttributes::AskHost, MissingAttributes::KeepDefaults}) {
      ref = ReferenceData(folder.path());
      host = ScriptedHost();
      Put("VUZAttrib.xml", Crlf(c.content));
      ASSERT_TRUE(Load(missing));
      ASSERT_EQ(host.messages.size(), 1);
      EXPECT_TRUE(host.messages[0].contains(QStringLiteral("VUZAttrib.xml")));
      EXPECT_TRUE(host.messages[0].contains(QStringLiteral("(строка %1)").arg(c.line)))
          << host.messages[0].toStdString();
      EXPECT_EQ(host.attributeDialogs, missing == MissingAttributes::AskHost ? 1 : 0);
      // In the cases with a bad year the code 12 was readable, yet it is not taken over: both
      // values are applied or neither.
      EXPECT_EQ(ref.InstitutionCode, 1);  // nothing half-applied
      EXPECT_EQ(ref.IssueYear, 2007);
    }
  }
}

}  // namespace
