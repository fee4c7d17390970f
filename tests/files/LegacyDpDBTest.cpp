/*
 * Checks how TdpDB turns the text of a legacy file into register records. ReadContent splits the
 * bytes into dictionaries and document lines; Convert then resolves each document's institution
 * through the dictionary and the reference data, and asks the scripted host when the name is
 * unknown. Run does both for the file set by SetFileName. A failed conversion leaves the record,
 * key and duplicate lists empty.
 */
#include <gtest/gtest.h>

#include "core/RecordLine.h"
#include "core/TextFile.h"
#include "files/dpDB.h"
#include "tests/merge/ReferenceFixture.h"
#include "tests/support/ScriptedHost.h"

namespace {

// Lines written with "|" for the character 15, joined with CR LF.
QByteArray Dp(std::initializer_list<const char*> lines) {
  QByteArray out;
  for (const char* l : lines) {
    QByteArray line = Cp(l);
    // Each bar becomes a separator, so a test text cannot hold a literal bar.
    line.replace('|', '\x0f');
    // The last line gets CR LF too, so a case that needs bare LF or an unterminated last line has
    // to build its bytes by hand.
    out += line + "\r\n";
  }
  return out;
}

// Tags count only in the order VUZ, SPEC, SP, KW, DIP: a section may be absent, but one that comes
// too late ends the reading. In the second case ~SP~ follows ~KW~, so the ~DIP~ after it yields 0
// documents as well. Past ~DIP~ tags lose their meaning: d1, ~d2 and ~VUZ~ count as 3 documents,
// the empty line as none.
TEST(LegacyReader, SectionRules) {
  struct Case {
    const char* what;
    QByteArray content;
    qsizetype vuz, spec, sp, kw, documents;
  } cases[] = {
      {"all five in order",
       Dp({"~VUZ~", "1|А", "~SPEC~", "1|С", "~SP~", "1|П", "2|П2", "~KW~", "1|К", "~DIP~", "d1",
           "d2"}),
       1, 1, 2, 1, 2},
      {"out of order: what follows the misplaced section is not read",
       Dp({"~VUZ~", "1|А", "~KW~", "1|К", "~SP~", "1|П", "~DIP~", "d1"}), 1, 0, 0, 1, 0},
      {"missing sections", Dp({"~VUZ~", "1|А", "~DIP~", "d1"}), 1, 0, 0, 0, 1},
      {"only documents", Dp({"~DIP~", "d1", "", "~d2", "~VUZ~"}), 0, 0, 0, 0, 3},
      {"first line not a tag", Dp({"VUZ", "~VUZ~", "1|А", "~DIP~", "d1"}), 0, 0, 0, 0, 0},
      {"empty lines before the first tag are skipped", Dp({"", "", "~DIP~", "d1"}), 0, 0, 0, 0, 1},
      {"dictionary lines without the character 15 and empty ones are no entries",
       Dp({"~VUZ~", "", "без разделителя", "1|А", "", "~DIP~", "d1"}), 1, 0, 0, 0, 1},
      {"LF line ends and no final line end",
       QByteArray("~VUZ~\n1\x0f"
                  "a\n~DIP~\nd1\nd2"),
       1, 0, 0, 0, 2},
      {"a dictionary running to the end of the file", Dp({"~VUZ~", "1|А"}), 1, 0, 0, 0, 0},
      {"empty file", QByteArray(), 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TdpDB db;
    db.ReadContent(c.content);
    const LegacyFileContent& d = db.Dictionaries();
    EXPECT_EQ(d.Vuz.size(), c.vuz) << c.what;
    EXPECT_EQ(d.Spec.size(), c.spec) << c.what;
    EXPECT_EQ(d.Sp.size(), c.sp) << c.what;
    EXPECT_EQ(d.Kw.size(), c.kw) << c.what;
    EXPECT_EQ(db.GetRecordList().size(), c.documents) << c.what;
  }
}

TEST(LegacyReader, DictionaryLookUpIgnoresCaseAndTakesTheFirstKey) {
  TdpDB db;
  db.ReadContent(Dp({"~VUZ~", "Ab|первый", "aB|второй", "k|текст=с|равно", "~DIP~"}));
  const LegacyDictionary& vuz = db.Dictionaries().Vuz;
  EXPECT_EQ(vuz.Lookup("AB"), Cp("первый"));
  EXPECT_EQ(vuz.Lookup("k"), Cp("текст=с"))
      << "the first character 15 separates key and text, a second one ends the text";
  EXPECT_EQ(vuz.Lookup("нет"), QByteArray());
  // An entry is held as key=text with the key's case as written, so a "=" inside the text, as in
  // the entry for k, has to survive the look-up.
  EXPECT_EQ(vuz.Entries().first(), Cp("Ab=первый"));
}

TEST(LegacyReader, SplitAndTypeCodes) {
  // The literal is broken before c because a hex escape takes in the hex digits that follow it.
  // Two separators in a row give an empty field, so c lands in field 2, and fields the line lacks
  // read as empty.
  const LegacyFields few = TdpDB::SplitLegacyLine(
      "a\x0f\x0f"
      "c");
  EXPECT_EQ(few[0], "a");
  EXPECT_EQ(few[1], "");
  EXPECT_EQ(few[2], "c");
  EXPECT_EQ(few[13], "");
  QByteArray many;
  // Sixteen numbers with fifteen separators: counting from 0, field 13 holds 14, and there is no
  // place for 15 and 16.
  for (int i = 1; i <= 16; ++i) many += QByteArray::number(i) + (i < 16 ? "\x0f" : "");
  const LegacyFields cut = TdpDB::SplitLegacyLine(many);
  EXPECT_EQ(cut[13], "14") << "text after the 14th field is dropped";

  const struct {
    const char* text;
    int code;
  } types[] = {{"Диплом аспиранта", 8},
               {"Диплом магистра", 10},
               {"Дубликат диплома", 1},
               {"Диплом с отличием", 2},
               {"диплом магистра", 0},
               {"Диплом магистра ", 0},
               {"10", 0},
               {"", 0}};
  // The match is on the exact text: a lower-case first letter, a trailing blank or a code written
  // as digits gives 0, the result for no match.
  for (const auto& t : types) EXPECT_EQ(TdpDB::LegacyTypeCode(Cp(t.text)), t.code) << t.text;
}

// Built anew for each test, so no scripted answers carry over. Without answers the host's first
// question ends in an abort, so a test that expects success must script them or use known names.
class LegacyConvert : public ::testing::Test {
 protected:
  ReferenceData ref = MakeTestReference();
  ScriptedHost host;
};

TEST_F(LegacyConvert, SampleFileConvertsAsTheGoldenRecords) {
  // Answers go out in the order of the questions, so 101, 100 and 200 belong to the three names
  // checked below.
  host.schoolAnswers = {101, 100, 200};
  TdpDB db;
  db.SetFileName(FixturePath(QStringLiteral("legacy/sample.dpDB")));
  ASSERT_TRUE(db.Run(ref, host).ok());

  EXPECT_EQ(db.GetRecordList(),
            SplitLines(ReadBytes(FixturePath(QStringLiteral("legacy/sample.records")))));
  // One question per distinct unknown name (the key's case differs, the name does not), with
  // the date of issue when it reads as one.
  ASSERT_EQ(host.schoolQuestions.size(), 3);
  EXPECT_EQ(host.schoolQuestions[0].oldSchoolName, Cp("Неизвестный институт"));
  EXPECT_EQ(host.schoolQuestions[0].issueDate, QDate(2003, 6, 15));
  EXPECT_EQ(host.schoolQuestions[0].issueDateText, "15.06.2003");
  EXPECT_EQ(host.schoolQuestions[1].oldSchoolName, Cp("Старый институт"));
  // 31 February does not exist, so there is no date to pass, yet the raw text still reaches the
  // question.
  EXPECT_EQ(host.schoolQuestions[1].issueDate, std::nullopt);
  EXPECT_EQ(host.schoolQuestions[1].issueDateText, "31.02.2007");
  EXPECT_EQ(host.schoolQuestions[2].oldSchoolName, QByteArray());

  // Keys in command form, sorted; one message per repetition.
  const QList<QByteArray>& keys = db.GetKeyList();
  ASSERT_EQ(keys.size(), 9);
  EXPECT_EQ(keys.count(Cp("10АБ~12345")), 3);
  EXPECT_EQ(keys.count(Cp("2ДЕ~777")), 2);
  // Equal keys are neighbours in a sorted list, so with three of them the last index is the first
  // plus 2.
  EXPECT_EQ(keys.indexOf(Cp("10АБ~12345")) + 2, keys.lastIndexOf(Cp("10АБ~12345")));
  const QList<QByteArray> golden =
      SplitLines(ReadBytes(FixturePath(QStringLiteral("legacy/sample.Error.txt"))));
  // The first line of the report is not a repeat message, so the comparison starts at the second.
  EXPECT_EQ(db.GetDuplicateList(), golden.mid(1));
  EXPECT_EQ(host.progressTexts,
            QStringList({QStringLiteral("Выполняется открытие файла"),
                         QStringLiteral("Выполняется конвертация файла в формат .diplom")}));
  EXPECT_EQ(host.progressPositions.last(), 28);
  EXPECT_FALSE(host.progressVisible);
}

// The host's answer is not final: a code known to the classifier is checked against the date of
// issue and may give way to another name of the same institution. 01.09.2005 belongs to the
// periods of both 100 and 101, so either answer stands; one day later 100 becomes 101.
TEST_F(LegacyConvert, PeriodCheckOfTheChosenName) {
  struct Case {
    const char* date;
    qint32 answer;
    const char* school;
  } cases[] = {
      {"01.09.2005", 100, "100"},  // the end of 100's period is still in it
      {"02.09.2005", 100, "101"},  // after it: the name in force before the date
      {"01.09.2005", 101, "101"},  // the start of 101's period
      {"31.08.1995", 100, "-1"},   // before the institution's first name
      {"31.08.1995", 555, "555"},  // a code outside the classifier is kept
  };
  for (const Case& c : cases) {
    ScriptedHost h;
    h.schoolAnswers = {c.answer};
    TdpDB db;
    // Counting from 0, the date of issue is field 7 and the institution key field 10. Key 1 leads
    // to a name the classifier lacks, which forces the question. The final 1 has its own literal
    // because it would otherwise join the hex escape.
    db.ReadContent(Dp({"~VUZ~", "1|Нет такого", "~DIP~"}) +
                   Cp(QStringLiteral("1\x0f\x0f\x0f\x0f\x0f\x0f\x0f%1\x0f\x0f\x0f"
                                     "1")
                          .arg(QString::fromLatin1(c.date))));
    ASSERT_TRUE(db.Convert(ref, h).ok());
    ASSERT_EQ(db.GetRecordList().size(), 1);
    EXPECT_EQ(SplitRecordLine(db.GetRecordList()[0])[RecordField::School], c.school)
        << c.date << " " << c.answer;
  }
}

TEST_F(LegacyConvert, AbortDiscardsEverything) {
  QByteArray content = Dp({"~VUZ~", "k|Университет А", "u|Неизвестный", "~DIP~"});
  for (int i = 1; i <= 12; ++i)
    content += Cp(QStringLiteral("%1\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f%1\x0f%2\r\n")
                      .arg(i % 3 + 1)
                      .arg(QLatin1String(i == 10 ? "u" : "k")));
  TdpDB db;
  db.ReadContent(content);
  const Status s = db.Convert(ref, host);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Aborted);
  EXPECT_EQ(host.schoolQuestions.size(), 1);
  EXPECT_TRUE(db.GetRecordList().isEmpty());
  EXPECT_TRUE(db.GetKeyList().isEmpty());
  EXPECT_TRUE(db.GetDuplicateList().isEmpty()) << "the repeats before the abort are not reported";
}

TEST_F(LegacyConvert, RepeatOfATypeBeyondTheClassifierIsNamedByItsCode) {
  TdpDB db;
  // Field 1 holds the type 20 and field 9 the number 7. The lines differ only in field 0, which is
  // not part of the key, so the second one is a repeat.
  db.ReadContent(Dp({"~VUZ~", "k|Институт В", "~DIP~", "1|20||||||||7|k", "2|20||||||||7|k"}));
  ASSERT_TRUE(db.Convert(ref, host).ok());
  EXPECT_EQ(db.GetDuplicateList(), QList<QByteArray>({Cp("20, серия: , номер: 7")}));
}

TEST_F(LegacyConvert, MissingFileIsAnIoErrorNamingIt) {
  TdpDB db;
  db.SetFileName(QStringLiteral("/nonexistent/old.dpDB"));
  const Status s = db.Run(ref, host);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_TRUE(s.error().message.contains(QStringLiteral("old.dpDB")));
  // The progress display has to be closed on the failing path too.
  EXPECT_FALSE(host.progressVisible);
}

}  // namespace
