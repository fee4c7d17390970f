#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "reference/ReferenceData.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"
#include "verify/CheckReport.h"
#include "verify/CheckRules.h"
#include "verify/RegisterCheck.h"

namespace {

using enum RecordField;

// Two types (1 is a duplicate), two levels, and institutions
//   100 "Институт А" from 01.09.1995, renamed 101 "Университет А" from 01.09.2005 (group 1)
//   200 "Академия Б" from 01.01.1990 (group 2)
ReferenceData MakeReference() {
  ReferenceData ref;
  ref.DocumentTypes = {{1, Cp("Диплом о высшем образовании")}, {2, Cp("Дубликат диплома")}};
  ref.EducationLevels = {{1, Cp("Высшее")}, {2, Cp("Магистратура")}};
  ref.SetSchools({{100, 1, QDate(1995, 9, 1), Cp("Институт А")},
                  {101, 1, QDate(2005, 9, 1), Cp("Университет А")},
                  {200, 2, QDate(1990, 1, 1), Cp("Академия Б")}});
  return ref;
}

const QDate kToday(2026, 1, 1);

// A record that breaks no rule.
RecordFields ValidFields() {
  const char* utf8[] = {"17",        "0",    "0",          "Иванов", "Иван",  "Иванович",
                        "2002",      "2007", "30.06.2007", "АБ",     "12345", "-",
                        "Экономика", "-",    "Экономист",  "101"};
  RecordFields f;
  for (int k = 0; k < kRecordFieldCount; ++k) f[k] = Cp(utf8[k]);
  return f;
}

using Changes = std::initializer_list<std::pair<RecordField, const char*>>;

QByteArray Record(Changes changes = {}) {
  RecordFields f = ValidFields();
  for (const auto& [field, utf8] : changes) f[field] = Cp(utf8);
  return JoinRecordLine(f);
}

RegisterCheckResult Check(const QList<QByteArray>& lines, int threads = 1,
                          CheckOptions options = {}) {
  const ReferenceData ref = MakeReference();
  Register reg;
  reg.CreateLists();
  reg.RecordLines = lines;
  ScriptedHost host;
  options.today = kToday;
  options.threads = threads;
  return CheckRegister(ref, reg, host, options);
}

// The whole report of `result` over the register's lines in one format.
QByteArray ReportOf(const RegisterCheckResult& result, const Register& reg,
                    CheckReportFormat format) {
  QByteArray out;
  WriteCheckReport(result, reg, format, QStringLiteral("r.diplom"),
                   [&](QByteArrayView utf8) { out.append(utf8); });
  return out;
}

// The text report's lines of the findings ("  запись ..."), with the field ends the check
// kept or without them.
QStringList TextFindingLines(RegisterCheckResult result, const QList<QByteArray>& lines,
                             bool ends) {
  if (!ends) result.fieldEnds.reset();
  Register reg;
  reg.RecordLines = lines;
  QStringList listed;
  const QString text = QString::fromUtf8(ReportOf(result, reg, CheckReportFormat::Text));
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("  запись "))) listed.append(line);
  return listed;
}

// The CSV rows or JSON lines of the findings, without what joins them.
QList<QByteArray> FindingRows(const RegisterCheckResult& result, const Register& reg,
                              CheckReportFormat format) {
  QList<QByteArray> all = ReportOf(result, reg, format).split('\n');
  if (format == CheckReportFormat::Csv) return all.mid(1, all.size() - 2);
  QList<QByteArray> found;
  for (QByteArray& row : all) {
    if (!row.startsWith("  {\"record\": ")) continue;
    if (row.endsWith(',')) row.chop(1);
    if (row.endsWith("]}")) row.chop(2);
    found.append(row);
  }
  return found;
}

// Records that meet each other in every way: repeated documents, numbers, personal numbers,
// names and registration numbers, over two institutions.
QList<QByteArray> MeetingRecords() {
  QList<QByteArray> lines;
  for (int i = 0; i < 3000; ++i) {
    const QByteArray num = QByteArray::number(10000 + i % 2500);
    const QByteArray pasp =
        i % 3 ? QByteArray("-") : "3010180A00" + QByteArray::number(i % 7) + "PB1";
    RecordFields f = ValidFields();
    f[RegNum] = QByteArray::number(i % 2900);
    f[Num] = num;
    f[Pasp] = pasp;
    f[DocType] = QByteArray::number(i % 5 == 0 ? 1 : 0);
    f[School] = i % 11 ? "101" : "100";
    f[F] = i % 13 ? Cp("Иванов") : Cp("Петров");
    lines.append(JoinRecordLine(f));
  }
  return lines;
}

// Every finding with all it points at, one per line.
QString Described(const RegisterCheckResult& result) {
  QStringList out;
  for (const CheckFinding& f : result.findings)
    out.append(QStringLiteral("%1 %2 %3 %4")
                   .arg(QLatin1String(RuleOf(f.rule).code))
                   .arg(f.line)
                   .arg(f.field)
                   .arg(result.Text(f)));
  return out.join(QLatin1Char('\n'));
}

QList<CheckRuleId> RulesOf(const RegisterCheckResult& result) {
  QList<CheckRuleId> rules;
  for (const CheckFinding& f : result.findings) rules.append(f.rule);
  return rules;
}

QString CodesOf(const RegisterCheckResult& result) {
  QStringList codes;
  for (const CheckFinding& f : result.findings)
    codes.append(QStringLiteral("%1@%2").arg(QLatin1String(RuleOf(f.rule).code)).arg(f.line + 1));
  return codes.join(QLatin1Char(' '));
}

// Every finding as "CODE@line>related" (lines counted from 0, -1 for no related record).
QStringList CodesAndFirsts(const RegisterCheckResult& result) {
  QStringList found;
  for (const CheckFinding& f : result.findings)
    found.append(QStringLiteral("%1@%2>%3")
                     .arg(QLatin1String(RuleOf(f.rule).code))
                     .arg(f.line)
                     .arg(f.related));
  return found;
}

// One rule: a record that breaks it (on `field`) and the nearest record that does not.
struct RuleCase {
  const char* name;
  CheckRuleId rule;
  RecordField field;
  Changes breaks;
  Changes passes;
};

class PerRecordRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PerRecordRule, BreakingRecordIsFoundAndTheNearestOneIsNot) {
  const RuleCase& c = GetParam();
  const RegisterCheckResult broken = Check({Record(c.breaks)});
  ASSERT_TRUE(RulesOf(broken).contains(c.rule)) << CodesOf(broken).toStdString();
  for (const CheckFinding& f : broken.findings) {
    if (f.rule != c.rule) continue;
    EXPECT_EQ(f.line, 0);
    EXPECT_EQ(f.field, FieldIndex(c.field));
  }
  const RegisterCheckResult clean = Check({Record(c.passes)});
  EXPECT_FALSE(RulesOf(clean).contains(c.rule)) << CodesOf(clean).toStdString();
}

using R = CheckRuleId;
const RuleCase kRuleCases[] = {
    {"EmptySurname", R::Required, F, {{F, ""}}, {{Pasp, ""}}},  // an unset number counts as filled
    {"EmptyNumber", R::Required, Num, {{Num, ""}}, {{Num, "00001"}}},
    {"LevelOutsideClassifier", R::Level, Level, {{Level, "2"}}, {{Level, "1"}}},
    {"LevelNotANumber", R::Level, Level, {{Level, "x"}}, {{Level, "0"}}},
    {"TypeOutsideClassifier", R::DocType, DocType, {{DocType, "2"}}, {{DocType, "1"}}},
    {"UnknownInstitution", R::SchoolUnknown, School, {{School, "999"}}, {{School, "200"}}},
    {"InstitutionEmpty",
     R::SchoolUnknown,
     School,
     {{School, ""}},
     {{School, "100"}, {Stop, "2005"}, {Create, "30.06.2005"}}},
    // Finished in 2005 under the old name, which the refill keeps, but issued after the rename.
    {"NameNotInForceOnIssue",
     R::SchoolNotInForce,
     School,
     {{School, "100"}, {Stop, "2005"}, {Create, "01.10.2005"}},
     {{School, "100"}, {Stop, "2005"}, {Create, "01.09.2005"}}},
    {"NumberTooShort", R::Number, Num, {{Num, "1234"}}, {{Num, "01234"}}},
    {"NumberTooLong", R::Number, Num, {{Num, "12345678"}}, {{Num, "1234567"}}},
    {"NumberNotDigits", R::Number, Num, {{Num, "12a45"}}, {{Num, "12045"}}},
    {"NumberNotDigitsAtItsEnd", R::Number, Num, {{Num, "123456:"}}, {{Num, "1234569"}}},
    {"NumberNotDigitsPastItsFirstFour", R::Number, Num, {{Num, "1234/6"}}, {{Num, "123406"}}},
    {"SeriesTooLong", R::SeriesLength, Ser, {{Ser, "АБВГДЕЖ"}}, {{Ser, "АБВГДЕ"}}},
    {"DigitInFirstName", R::NameCharacter, I, {{I, "Иван2"}}, {{I, "Д'артаньян"}}},
    {"FullStopInPatronymic", R::NameCharacter, O, {{O, "Ив."}}, {{O, "Ибн-Рушд"}}},
    {"EntryAfterCompletion",
     R::YearOrder,
     Start,
     {{Start, "2008"}},
     {{Start, "2008"}, {DocType, "1"}}},
    {"EntryBefore1986SkipsTheCheck",
     R::YearOrder,
     Start,
     {{Start, "1992"}, {Stop, "1991"}, {Create, "30.06.1991"}, {School, "200"}},
     {{Start, "1985"}, {Stop, "1980"}, {Create, "30.06.1980"}, {School, "200"}}},
    {"IssuedBeforeCompletion",
     R::IssueBeforeCompletion,
     Create,
     {{Create, "31.12.2006"}},
     {{Create, "01.01.2007"}}},
    {"IssueDateNotADate", R::IssueDate, Create, {{Create, "31.02.2007"}}, {{Create, "28.02.2007"}}},
    {"IssueDateDash", R::IssueDateDash, Create, {{Create, "-"}}, {}},
    {"IssueDateInTheFuture",
     R::IssueDateFuture,
     Create,
     {{Create, "02.01.2026"}},
     {{Create, "01.01.2026"}}},
    {"SpecialityInCapitals", R::Repair, Spec, {{Spec, "ЭКОНОМИКА"}}, {{Spec, "Экономика и право"}}},
    {"SlashInSurname", R::Repair, F, {{F, "Иванов / Петров"}}, {{F, "Иванов-Петров"}}},
    {"ColonInPersonalNumber",
     R::Repair,
     Pasp,
     {{Pasp, "3010180A:01PB1"}},
     {{Pasp, "3010180A001PB1"}}},
    {"ForeignPersonalNumber", R::PaspForm, Pasp, {{Pasp, "AB1234567"}}, {{Pasp, "3010180A001PB1"}}},
    {"LowerCaseLetters", R::PaspForm, Pasp, {{Pasp, "3010180a001pb1"}}, {{Pasp, "3010180A001PB1"}}},
    {"BirthDateNotReal",
     R::PaspBirthDate,
     Pasp,
     {{Pasp, "3310280A001PB1"}},
     {{Pasp, "3280280A001PB1"}}},
    {"YoungerThan14AtEntry",
     R::PaspAge,
     Pasp,
     {{Pasp, "3010189A001PB1"}},
     {{Pasp, "3010188A001PB1"}}},
};

INSTANTIATE_TEST_SUITE_P(Rules, PerRecordRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte at the start and the end of names of lengths around sixteen, in whole lines
// and in lines cut after the patronymic (a name at the line's very end): a name gets the
// finding exactly when the name filter refuses its byte.
TEST(RegisterCheck, NameCharactersAreJudgedByteByByteWhereverTheNameLies) {
  QList<QByteArray> lines;
  QList<bool> refused;
  QList<RecordField> fields;
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (c == kFieldSeparator) continue;
    for (const qsizetype length : {1, 2, 15, 16, 17}) {
      for (const qsizetype at : {qsizetype{0}, length - 1}) {
        QByteArray name(length, Cp("Ж")[0]);
        name[at] = c;
        RecordFields f = ValidFields();
        f[F] = name;
        lines.append(JoinRecordLine(f));
        fields.append(F);
        f[F] = ValidFields()[F];
        f[O] = name;
        QByteArray line = JoinRecordLine(f);
        qsizetype end = -1;
        for (int k = 0; k <= FieldIndex(O); ++k) end = line.indexOf(kFieldSeparator, end + 1);
        lines.append(line.first(end));
        fields.append(O);
        refused.append(FilterNameChar(c) == '\0');
        refused.append(FilterNameChar(c) == '\0');
      }
    }
  }
  const RegisterCheckResult result = Check(lines);
  QList<bool> found(lines.size(), false);
  for (const CheckFinding& f : result.findings) {
    if (f.rule != R::NameCharacter) continue;
    EXPECT_EQ(f.field, FieldIndex(fields[f.line])) << f.line;
    found[f.line] = true;
  }
  for (qsizetype k = 0; k < lines.size(); ++k)
    EXPECT_EQ(found[k], refused[k]) << k << ": " << lines[k].toHex().toStdString();
}

TEST(RegisterCheck, AValidRecordHasNoFinding) {
  const RegisterCheckResult result = Check({Record()});
  EXPECT_TRUE(result.findings.isEmpty()) << CodesOf(result).toStdString();
  EXPECT_EQ(result.Verdict(), QStringLiteral("Реестр готов к отправке"));
}

TEST(RegisterCheck, ARecordWithAnotherFieldCountIsFound) {
  const QByteArray line = Record();
  RegisterCheckResult result = Check({line + "\x0f" + "X"});
  EXPECT_EQ(RulesOf(result), QList<CheckRuleId>{R::FieldCount});
  EXPECT_EQ(result.findings[0].field, -1);
  // Without the institution: 15 fields, and no institution code.
  result = Check({line.first(line.lastIndexOf('\x0f'))});
  EXPECT_EQ(RulesOf(result), (QList<CheckRuleId>{R::FieldCount, R::SchoolUnknown}));
  // An empty last field is still a field.
  EXPECT_EQ(RulesOf(Check({Record({{School, ""}})})), QList<CheckRuleId>{R::SchoolUnknown});
}

TEST(RegisterCheck, RecordsAreJudgedAfterTheRefillsInstitutionUpdate) {
  // Finished in 2007 under the old name: the refill moves it to 101, in force on the date.
  EXPECT_TRUE(Check({Record({{School, "100"}})}).findings.isEmpty());
  // The old name, where the move finds no name in force before the date.
  const RegisterCheckResult result =
      Check({Record({{School, "100"}, {Create, "30.06.1995"}, {Stop, "1995"}, {Start, "1991"}})});
  EXPECT_EQ(CodesOf(result), QStringLiteral("SCHOOL-DATE@1"));
  // A duplicate issued later keeps the name and is not judged by it.
  EXPECT_TRUE(Check({Record({{School, "100"}, {DocType, "1"}, {Create, "01.10.2010"}})})
                  .findings.isEmpty());
}

TEST(RegisterCheck, RepairFindingSaysWhatSavingMakesOfTheField) {
  const RegisterCheckResult result = Check({Record({{Kw, "ИНЖЕНЕР:  ПРОГРАММИСТ"}})});
  ASSERT_EQ(result.findings.size(), 1);
  EXPECT_EQ(result.Text(result.findings[0]),
            QStringLiteral("Сохранение изменит текст поля: станет «Инженер программист»"));
}

TEST(RegisterCheck, CrossRecordRulesOnASmallRegister) {
  const QList<QByteArray> lines = {
      Record(),                                                  // 1
      Record({{RegNum, "18"}}),                                  // 2 same document
      Record({{RegNum, "19"}, {School, "200"}}),                 // 3 other institution
      Record({{RegNum, "20"}, {School, "100"}}),                 // 4 moves to 101: same
      Record({{RegNum, "21"}, {DocType, "1"}, {Num, "12345"}}),  // 5 same number, other type
      Record({{RegNum, "22"}, {Num, "22222"}, {Pasp, "3010180A001PB1"}}),                 // 6
      Record({{RegNum, "23"}, {Num, "22223"}, {Pasp, "3010180A001PB1"}, {F, "Петров"}}),  // 7
      Record({{RegNum, "24"}, {Num, "22224"}, {Pasp, "3010180A001PB1"}, {I, "Пётр"}}),    // 8
      Record({{RegNum, "25"}, {Num, "22225"}, {Pasp, "3010180A001PB1"}, {F, "ИВАНОВ"}}),  // 9
      Record({{RegNum, "25"}, {Num, "33333"}}),  // 10 registration number
  };
  const RegisterCheckResult result = Check(lines);
  EXPECT_EQ(CodesOf(result),
            QStringLiteral("DUPLICATE@2 DUPLICATE@4 SERNUM-TYPES@5 PASP-NAMES@7 PASP-NAMES@8 "
                           "HOLDER-TWICE@9 REGNUM@10"));
  auto find = [&](int record) {
    for (const CheckFinding& f : result.findings)
      if (f.line == record - 1) return f;
    return CheckFinding{};
  };
  EXPECT_EQ(find(2).related, 0);
  EXPECT_EQ(find(4).related, 0);
  EXPECT_EQ(find(9).related, 5) << "same holder but for the letter case of the surname";
  EXPECT_EQ(find(10).related, 8);
  EXPECT_EQ(result.Note(find(7)), QStringLiteral("возможна смена фамилии"));
  EXPECT_EQ(find(7).field, FieldIndex(F));
  EXPECT_EQ(result.Note(find(8)), QString()) << "another first name is no change of surname";
  EXPECT_EQ(
      result.Text(find(2)),
      QStringLiteral("Документ с таким типом, серией и номером уже есть в реестре (см. запись 1)"));
  EXPECT_EQ(result.errorCount, 3);
  EXPECT_EQ(result.warningCount, 4);
  EXPECT_EQ(result.counts[static_cast<size_t>(R::DocumentRepeated)], 2);
  EXPECT_EQ(result.Verdict(), QStringLiteral("Реестр не готов к отправке: 3 ошибки"));
}

TEST(RegisterCheck, ADuplicateTypeIsNoSecondDocumentOfTheHolder) {
  const QList<QByteArray> lines = {
      Record({{Pasp, "3010180A001PB1"}}),
      Record({{RegNum, "18"}, {Num, "54321"}, {Pasp, "3010180A001PB1"}, {DocType, "1"}}),
  };
  EXPECT_TRUE(Check(lines).findings.isEmpty()) << CodesOf(Check(lines)).toStdString();
}

TEST(RegisterCheck, FindingsComeInRecordOrderThenRuleOrderAndNothingChanges) {
  const QList<QByteArray> lines = {
      Record({{Num, "1"}}),
      Record({{RegNum, "18"}, {Num, "1"}, {Level, "9"}, {Pasp, "X"}}),
      Record({{RegNum, "19"}, {F, ""}}),
  };
  const ReferenceData ref = MakeReference();
  Register reg;
  reg.CreateLists();
  reg.RecordLines = lines;
  ScriptedHost host;
  CheckOptions options;
  options.today = kToday;
  const RegisterCheckResult result = CheckRegister(ref, reg, host, options);
  EXPECT_EQ(CodesOf(result),
            QStringLiteral("NUMBER@1 LEVEL@2 NUMBER@2 PASP-FORM@2 DUPLICATE@2 REQUIRED@3"));
  EXPECT_EQ(FindingValue(reg, result.findings[1]), QByteArrayView("9"));
  EXPECT_EQ(reg.RecordLines, lines);
  EXPECT_FALSE(reg.Modified);
  EXPECT_EQ(host.progressTexts, QStringList{QStringLiteral("Проверка реестра...")});
  EXPECT_EQ(host.progressPositions.last(), 28);
  EXPECT_FALSE(host.progressVisible);
}

TEST(RegisterCheck, TheResultIsTheSameOnAnyNumberOfThreads) {
  const QList<QByteArray> lines = MeetingRecords();
  const RegisterCheckResult one = Check(lines, 1);
  const RegisterCheckResult four = Check(lines, 4);
  ASSERT_GT(one.findings.size(), 1000);
  EXPECT_EQ(CodesOf(one), CodesOf(four));
  EXPECT_EQ(one.counts, four.counts);
}

TEST(CheckRules, CodesAreUniqueAndTheTableFollowsTheRuleOrder) {
  QStringList codes;
  for (int k = 0; k < kCheckRuleCount; ++k) {
    const CheckRule& rule = CheckRules()[static_cast<size_t>(k)];
    EXPECT_EQ(static_cast<int>(rule.id), k);
    EXPECT_FALSE(codes.contains(QLatin1String(rule.code)));
    codes.append(QLatin1String(rule.code));
    EXPECT_EQ(RuleByCode(QLatin1String(rule.code)), &rule);
  }
}

TEST(CheckRules, VerdictCountsErrorsInRussian) {
  const std::pair<qsizetype, const char*> cases[] = {
      {1, "1 ошибка"},     {2, "2 ошибки"},      {4, "4 ошибки"},   {5, "5 ошибок"},
      {11, "11 ошибок"},   {14, "14 ошибок"},    {21, "21 ошибка"}, {22, "22 ошибки"},
      {111, "111 ошибок"}, {1000, "1000 ошибок"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(ErrorCountText(count), QString::fromUtf8(text));
  EXPECT_EQ(VerdictText(0), QStringLiteral("Реестр готов к отправке"));
  EXPECT_EQ(VerdictText(5), QStringLiteral("Реестр не готов к отправке: 5 ошибок"));
}

// The README lists the rules between two markers; the list is generated from the table.
TEST(CheckRules, ReadmeListsTheRulesOfTheTable) {
  QFile readme(QStringLiteral(TIRAVEN_FIXTURES "/../../README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  const QString begin = QStringLiteral("<!-- verify-rules:begin -->\n");
  const QString end = QStringLiteral("<!-- verify-rules:end -->");
  const qsizetype from = text.indexOf(begin);
  const qsizetype to = text.indexOf(end);
  ASSERT_GE(from, 0);
  ASSERT_GT(to, from);
  EXPECT_EQ(text.mid(from + begin.size(), to - from - begin.size()), RulesMarkdown())
      << "regenerate with: tiraven-cli verify --list-rules";
}

// A register large enough that one thread's keys are first reserved in one block of large
// pages, with keys so uneven that some buckets outgrow their room there (a personal number
// shared by half the holders, document numbers repeated) and others stay in it: judged as on
// several threads, whose buckets are too small for such a block.
TEST(RegisterCheck, KeysReservedInOneBlockJudgeAsOrdinaryOnes) {
  QList<QByteArray> lines;
  for (int i = 0; i < 70000; ++i) {
    RecordFields f = ValidFields();
    f[RegNum] = QByteArray::number(i);
    f[Num] = QByteArray::number(10000 + i % 50000);
    f[Pasp] = i % 2 ? QByteArray("-") : QByteArray("3010180A001PB1");
    f[F] = i % 13 ? Cp("Иванов") : Cp("Петров");
    lines.append(JoinRecordLine(f));
  }
  const RegisterCheckResult one = Check(lines, 1);
  const RegisterCheckResult two = Check(lines, 2);
  ASSERT_GT(one.findings.size(), 50000);
  EXPECT_FALSE(one.crossRecordSorted);
  EXPECT_EQ(Described(one), Described(two));
  for (qsizetype k = 0; k < one.findings.size() && k < two.findings.size(); ++k)
    ASSERT_EQ(one.findings[k].related, two.findings[k].related) << k;
  EXPECT_EQ(one.counts, two.counts);
  CheckOptions plain;
  plain.plainCrossRecordPass = true;
  EXPECT_EQ(Described(Check(lines, 1, plain)), Described(one));
}

// The keys of one kind and bucket are kept as steps from one record to the next, a step too
// long for its byte written out in full: records that share a personal number (and so a
// holder), at steps around that limit and far beyond it, all meet the first of them, on one
// thread and on two (whose lists break at every piece the other thread takes).
TEST(RegisterCheck, KeysFarApartInTheirListsMeetTheirFirstRecord) {
  struct Spacing {
    int first;
    std::vector<int> steps;
  };
  const Spacing spacings[] = {{254, {255, 256, 1, 254, 300, 2000}},
                              {255, {254, 253, 255, 3000, 1}},
                              {0, {1, 2, 509, 510}}};
  for (const Spacing& spacing : spacings) {
    std::vector<int> sharing = {spacing.first};
    for (const int step : spacing.steps) sharing.push_back(sharing.back() + step);
    QList<QByteArray> lines;
    for (int i = 0; i <= sharing.back() + 10; ++i) {
      RecordFields f = ValidFields();
      f[RegNum] = QByteArray::number(i + 1);
      f[Num] = QByteArray::number(10000 + i);
      if (std::find(sharing.begin(), sharing.end(), i) != sharing.end())
        f[Pasp] = "3010180A001PB1";
      lines.append(JoinRecordLine(f));
    }
    QStringList expected;
    for (size_t k = 1; k < sharing.size(); ++k)
      expected.append(QStringLiteral("HOLDER-TWICE@%1>%2").arg(sharing[k]).arg(spacing.first));
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "first " << spacing.first << ", " << threads
                                      << " threads");
      CheckOptions options;
      options.blockRecords = 600;
      const RegisterCheckResult result = Check(lines, threads, options);
      EXPECT_EQ(CodesAndFirsts(result), expected);
      EXPECT_FALSE(result.crossRecordSorted);
    }
  }
}

// A bucket whose first keys are one repeated key starts with a small table of hashes, which
// then grows as thousands of distinct keys follow: keys met before it grew still find their
// first records after it.
TEST(RegisterCheck, TheTableOfHashesKeepsItsKeysAsItGrows) {
  QList<QByteArray> lines;
  QStringList expected;
  const auto add = [&](const QByteArray& regNum) {
    RecordFields f = ValidFields();
    f[RegNum] = regNum;
    f[Num] = QByteArray::number(10000 + lines.size());
    lines.append(JoinRecordLine(f));
  };
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) expected.append(QStringLiteral("REGNUM@%1>0").arg(i));
    add("1");
  }
  for (int i = 2000; i < 22000; ++i) add(QByteArray::number(100000 + i));
  for (int k = 0; k < 100; ++k) {
    const int first = 2000 + k * 199;
    expected.append(QStringLiteral("REGNUM@%1>%2").arg(lines.size()).arg(first));
    add(QByteArray::number(100000 + first));
  }
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const RegisterCheckResult result = Check(lines, threads);
    EXPECT_EQ(CodesAndFirsts(result), expected);
    EXPECT_FALSE(result.crossRecordSorted);
  }
}

TEST(RegisterCheck, TheTableOfHashesJudgesAsSortingDoes) {
  QList<QByteArray> lines = MeetingRecords();
  lines.append(Record({{RegNum, "0"}, {Num, "10000"}}));  // meets the first record twice
  lines.prepend(Record({{Pasp, "3010180A006PB1"}, {F, "Сидоров"}}));  // a new first of its key
  // Holders whose key is too long to be compared in a copy of its own, and one whose names
  // differ from an earlier holder's in letter case only.
  for (const char* surname : {"Константинопольская-Задунайская-Новосельцева",
                              "КОНСТАНТИНОПОЛЬСКАЯ-ЗАДУНАЙСКАЯ-НОВОСЕЛЬЦЕВА", "ИВАНОВ"})
    lines.append(Record({{RegNum, "7000"}, {Num, "70000"}, {Pasp, "3010180A001PB1"},
                         {F, surname}}));
  // Small blocks on several threads hand the keys over out of record order, so that a key's
  // first record often comes after others of it, and cut the judgement in record order into
  // many shares.
  const std::pair<int, qsizetype> runs[] = {{1, 0}, {4, 0}, {4, 7}, {3, 64}};
  const QString expected = Described(Check(lines, 1));
  for (const auto& [threads, block] : runs) {
    SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
    CheckOptions quickOptions;
    quickOptions.blockRecords = block;
    CheckOptions plain = quickOptions;
    plain.plainCrossRecordPass = true;
    const RegisterCheckResult quick = Check(lines, threads, quickOptions);
    const RegisterCheckResult sorted = Check(lines, threads, plain);
    ASSERT_GT(quick.findings.size(), 1000);
    EXPECT_FALSE(quick.crossRecordSorted);  // no two keys of one hash here
    EXPECT_TRUE(sorted.crossRecordSorted);
    EXPECT_EQ(Described(quick), expected);
    EXPECT_EQ(Described(sorted), expected);
    for (qsizetype k = 0; k < quick.findings.size() && k < sorted.findings.size(); ++k)
      ASSERT_EQ(quick.findings[k].related, sorted.findings[k].related) << k;
    EXPECT_EQ(quick.counts, sorted.counts);
    EXPECT_EQ(quick.errorCount, sorted.errorCount);
    EXPECT_EQ(quick.warningCount, sorted.warningCount);
  }
}

TEST(RegisterCheck, ARepeatedTextIsJudgedEachTime) {
  const QList<QByteArray> lines = {
      Record(),
      Record({{RegNum, "18"}, {Num, "22222"}, {Kw, "ИНЖЕНЕР:  ПРОГРАММИСТ"}}),
      Record({{RegNum, "19"}, {Num, "22223"}, {Kw, "ИНЖЕНЕР:  ПРОГРАММИСТ"}}),
      Record({{RegNum, "20"}, {Num, "22224"}, {Kw, "Инженер программист"}}),
      Record({{RegNum, "21"}, {Num, "22225"}, {Spz, "ИНЖЕНЕР:  ПРОГРАММИСТ"}}),
  };
  EXPECT_EQ(CodesOf(Check(lines)), QStringLiteral("REPAIR@2 REPAIR@3 REPAIR@5"));
}

TEST(CheckReport, FieldEndsKeptByTheCheckGiveTheReportOfTheSplitLines) {
  RecordFields wide = ValidFields();
  wide[Spz] = QByteArray(70000, 'a');  // too long for the kept ends
  const QList<QByteArray> lines = {
      Record({{Num, "1"}, {F, "Иванов1"}}),
      JoinRecordLine(wide),
      Record({{RegNum, "18"}}).left(40),  // fewer fields
      Record({{RegNum, "19"}, {Num, "7"}}) +
          "\x0f"
          "x",  // one field more
      Record({{RegNum, "19"}, {Pasp, "3010180A001PB1"}, {Ser, "АБВГДЕЖ"}}),
      Record({{RegNum, ""}, {Ser, ""}, {School, ""}}),  // empty first, middle and last fields
      QByteArray(),
  };
  CheckOptions options;
  const RegisterCheckResult split = Check(lines, 0, options);
  options.keepFieldEnds = true;
  const RegisterCheckResult kept = Check(lines, 0, options);
  Register reg;
  reg.RecordLines = lines;
  ASSERT_TRUE(kept.fieldEnds);
  ASSERT_GT(kept.findings.size(), 5);
  const auto report = [&](const RegisterCheckResult& result, CheckReportFormat format) {
    return ReportOf(result, reg, format);
  };
  // One field taken from the kept ends is that field of all of them, null where it is null.
  const auto expectFieldsAgree = [&] {
    for (qsizetype line = -1; line <= reg.RecordLines.size(); ++line) {
      const RecordFieldViews all = CheckedFields(kept, reg, line);
      for (int field = -1; field <= kRecordFieldCount; ++field) {
        SCOPED_TRACE(testing::Message() << "line " << line << ", field " << field);
        const QByteArrayView one = CheckedField(kept, reg, line, field);
        const QByteArrayView expected =
            field >= 0 && field < kRecordFieldCount ? all[field] : QByteArrayView();
        EXPECT_EQ(one, expected);
        EXPECT_EQ(one.isNull(), expected.isNull());
        EXPECT_EQ(one.data(), expected.data());
      }
    }
  };
  expectFieldsAgree();
  for (const CheckReportFormat format :
       {CheckReportFormat::Text, CheckReportFormat::Csv, CheckReportFormat::Json})
    EXPECT_TRUE(report(kept, format) == report(split, format)) << int(format);
  // Lines shortened after the check are split again rather than read past their end.
  for (QByteArray& line : reg.RecordLines) line = line.left(3);
  expectFieldsAgree();
  EXPECT_TRUE(report(kept, CheckReportFormat::Csv) == report(split, CheckReportFormat::Csv));
  EXPECT_EQ(CheckedFields(kept, reg, 0)[RegNum], QByteArrayView("17"));
}

// A report of many findings is formatted on several threads, share by share, and written in
// order, whether the sink takes each piece at once or holds the formatting back.
TEST(CheckReport, ManySharesComeInOrderWhateverTheSinksPace) {
  QList<QByteArray> lines;
  for (int i = 0; i < 20000; ++i)  // a short number, and a registration number met before
    lines.append(Record({{RegNum, "5"}, {Num, i % 2 ? "1" : "12345"}}));
  CheckOptions options;
  options.keepFieldEnds = true;
  const RegisterCheckResult result = Check(lines, 0, options);
  ASSERT_GT(result.findings.size(), 3 * (qsizetype{1} << 14));
  Register reg;
  reg.RecordLines = lines;
  const auto report = [&](CheckReportFormat format, bool slow) {
    QByteArray out;
    WriteCheckReport(result, reg, format, QStringLiteral("r.diplom"), [&](QByteArrayView utf8) {
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(3));
      out.append(utf8);
    });
    return out;
  };
  for (const CheckReportFormat format :
       {CheckReportFormat::Text, CheckReportFormat::Csv, CheckReportFormat::Json}) {
    SCOPED_TRACE(int(format));
    const QByteArray quick = report(format, false);
    EXPECT_TRUE(report(format, true) == quick);
    if (format == CheckReportFormat::Text) {
      // Grouped by rule, each group in record order.
      std::vector<CheckFinding> byRule(result.findings.begin(), result.findings.end());
      std::stable_sort(byRule.begin(), byRule.end(),
                       [](const CheckFinding& a, const CheckFinding& b) { return a.rule < b.rule; });
      QList<qsizetype> expected;
      for (const CheckFinding& f : byRule) expected.append(f.line + 1);
      QList<qsizetype> listed;
      const QByteArray entry = QStringLiteral("  запись ").toUtf8();
      for (const QByteArray& row : quick.split('\n'))
        if (row.startsWith(entry)) listed.append(row.mid(entry.size()).split(' ')[0].toLongLong());
      EXPECT_EQ(listed, expected);
    }
    if (format != CheckReportFormat::Csv) continue;
    // One row per finding, in the findings' order.
    const QList<QByteArray> rows = quick.split('\n');
    ASSERT_EQ(rows.size(), result.findings.size() + 2);  // the header, the rows, an empty end
    for (qsizetype k = 0; k < result.findings.size(); ++k)
      ASSERT_EQ(rows[k + 1].left(rows[k + 1].indexOf(';')),
                QByteArray::number(result.findings[k].line + 1))
          << k;
  }
}

// A CSV or JSON line of the same record as the line before copies that record's cells from it:
// every line must read as it does when its finding is reported alone.
TEST(CheckReport, LinesOfOneRecordReadAsEachAlone) {
  const QList<QByteArray> lines = {
      Record({{RegNum, "a;b"}, {F, "Ива\"нов"}}),  // cells that need quotes
      Record({{RegNum, "a;b"}, {F, "=Петров"}}),    // the same registration number, a formula
      Record({{RegNum, "7"}, {F, "Сидоров"}}),
      Record({{RegNum, ""}, {F, ""}}),  // empty cells
  };
  CheckOptions options;
  options.keepFieldEnds = true;
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends);
    RegisterCheckResult result = Check(lines, 1, options);
    if (!ends) result.fieldEnds.reset();
    result.notes = {QStringLiteral("note"), QStringLiteral("a;note")};
    const auto finding = [](qint32 line, int field, qint32 note = -1, qint32 related = -1) {
      CheckFinding f;
      f.rule = CheckRuleId::Required;
      f.line = line;
      f.field = static_cast<qint8>(field);
      f.note = note;
      f.related = related;
      return f;
    };
    const int f = FieldIndex(F);
    const int num = FieldIndex(Num);
    result.findings = {
        finding(0, f),      finding(0, f, 0),  // the same record and field
        finding(0, num),    finding(0, f, 1),  // another field, then the first again
        finding(0, -1),     finding(1, f),     // the whole record; the next record, same number
        finding(1, f, 1),   finding(2, num),  finding(0, f, -1, 2),  // back to an earlier record
        finding(3, f),      finding(3, -1),   finding(3, f, 0), finding(2, num),
    };
    Register reg;
    reg.RecordLines = lines;
    // The lines of the findings, without what joins them.
    const auto rows = [&](const RegisterCheckResult& r, CheckReportFormat format) {
      return FindingRows(r, reg, format);
    };
    for (const CheckReportFormat format : {CheckReportFormat::Csv, CheckReportFormat::Json}) {
      SCOPED_TRACE(int(format));
      const QList<QByteArray> whole = rows(result, format);
      QList<QByteArray> expected;
      for (const CheckFinding& one : result.findings) {
        RegisterCheckResult alone = result;
        alone.findings = {one};
        expected += rows(alone, format);
      }
      EXPECT_EQ(expected.size(), result.findings.size());
      EXPECT_EQ(whole, expected);
    }
  }
}

// A line of the text report: the record, its registration number when it has one, the field
// with its value unless the finding is of the whole record, the note and the related record.
TEST(CheckReport, TextLinesNameWhatTheFindingHas) {
  const QList<QByteArray> lines = {Record(), Record({{RegNum, ""}, {F, "Петров"}})};
  CheckOptions options;
  options.keepFieldEnds = true;
  RegisterCheckResult result = Check(lines, 1, options);
  result.notes = {QStringLiteral("заметка")};
  struct Case {
    qint32 line;
    int field;
    qint32 note;
    qint32 related;
    const char* text;
  } cases[] = {
      {0, FieldIndex(F), -1, -1, "  запись 1 (рег. № 17), Фамилия «Иванов»"},
      {0, -1, -1, -1, "  запись 1 (рег. № 17)"},
      {0, -1, 0, 1, "  запись 1 (рег. № 17): заметка (см. запись 2)"},
      {1, FieldIndex(F), 0, -1, "  запись 2, Фамилия «Петров»: заметка"},
      {1, FieldIndex(RegNum), -1, 0, "  запись 2, Регистрационный номер «» (см. запись 1)"},
      {1, -1, -1, -1, "  запись 2"},
      {1, -1, -1, 2147483646, "  запись 2 (см. запись 2147483647)"},
  };
  result.findings.clear();
  for (const Case& c : cases) {
    CheckFinding f;
    f.rule = CheckRuleId::Required;
    f.line = c.line;
    f.field = static_cast<qint8>(c.field);
    f.note = c.note;
    f.related = c.related;
    result.findings.append(f);
  }
  QStringList expected;
  for (const Case& c : cases) expected.append(QString::fromUtf8(c.text));
  // Numbers of every length, on either side of every power of ten: their digits are counted
  // from their bits and written two at a time.
  for (qint64 power = 10; power <= 1000000000; power *= 10) {
    for (const qint64 number : {power - 1, power, power + 1}) {
      CheckFinding f;
      f.line = 1;
      f.related = static_cast<qint32>(number - 1);
      result.findings.append(f);
      expected.append(QStringLiteral("  запись 2 (см. запись %1)").arg(number));
    }
  }
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends);
    EXPECT_EQ(TextFindingLines(result, lines, ends), expected);
  }
}

// A text line shows the registration number and the field's value whole whatever their
// lengths: the short are kept with the finding when it is placed by rule, the long read from
// the line again. Letters and digits mixed, so that a byte taken from the wrong place shows.
TEST(CheckReport, TextLinesShowValuesOfEveryLength) {
  struct Case {
    int regNum;   // characters of the registration number
    int surname;  // of the surname
  } cases[] = {{0, 0},   {1, 23}, {1, 24}, {0, 24}, {0, 25},  {7, 17},  {7, 18},
               {12, 12}, {13, 12}, {24, 0}, {25, 0}, {30, 40}, {255, 3}, {3, 300}};
  const QString letters = QStringLiteral("Аб9яЁ1");
  const auto text = [&](int size, int shift) {
    QString t;
    for (int k = 0; k < size; ++k) t += letters[(k + shift) % letters.size()];
    return t;
  };
  QList<QByteArray> lines;
  QStringList expected;
  for (const Case& c : cases) {
    const QString regNum = text(c.regNum, 0);
    const QString surname = text(c.surname, 3);
    RecordFields f = ValidFields();
    f[RegNum] = Cp(regNum);
    f[F] = Cp(surname);
    lines.append(JoinRecordLine(f));
    const QString record = QStringLiteral("  запись %1").arg(lines.size()) +
                           (regNum.isEmpty() ? QString() : QStringLiteral(" (рег. № ") + regNum);
    const QString closed = regNum.isEmpty() ? QString() : QStringLiteral(")");
    expected.append(record + closed + QStringLiteral(", Фамилия «") + surname +
                    QStringLiteral("»"));
    expected.append(record + closed);
  }
  CheckOptions options;
  options.keepFieldEnds = true;
  RegisterCheckResult result = Check(lines, 1, options);
  result.findings.clear();
  for (qint32 line = 0; line < lines.size(); ++line) {
    for (const int field : {FieldIndex(F), -1}) {
      CheckFinding f;
      f.rule = CheckRuleId::Required;
      f.line = line;
      f.field = static_cast<qint8>(field);
      result.findings.append(f);
    }
  }
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends);
    EXPECT_EQ(TextFindingLines(result, lines, ends), expected);
  }
}

// A CSV row and a JSON line hold every part of their finding: the record, its registration
// number, the rule, the field and its value, the text with its note and related record, the
// hint; a text is quoted or escaped only when its note asks for it.
TEST(CheckReport, RowsAndLinesHoldEveryPartOfTheirFinding) {
  const QList<QByteArray> lines = {Record(), Record({{RegNum, "18"}, {F, "Петров"}})};
  RegisterCheckResult result = Check(lines);
  result.notes = {QStringLiteral("заметка"), QStringLiteral("a;b"), QStringLiteral("a\"b")};
  struct Case {
    qint32 line;
    RecordField field;
    qint32 note;
    qint32 related;
    const char* csvText;   // the text's cell
    const char* jsonText;  // the text's string, without the quotes
  } cases[] = {
      {0, F, -1, -1, "%1", "%1"},
      {0, F, 0, -1, "%1: заметка", "%1: заметка"},
      {1, Num, -1, 0, "%1 (см. запись 1)", "%1 (см. запись 1)"},
      {1, F, 0, 1233, "%1: заметка (см. запись 1234)", "%1: заметка (см. запись 1234)"},
      {0, Num, 1, -1, "\"%1: a;b\"", "%1: a;b"},
      {1, Num, 2, 6, "\"%1: a\"\"b (см. запись 7)\"", "%1: a\\\"b (см. запись 7)"},
  };
  result.findings.clear();
  for (const Case& c : cases) {
    CheckFinding f;
    f.rule = CheckRuleId::Required;
    f.line = c.line;
    f.field = static_cast<qint8>(FieldIndex(c.field));
    f.note = c.note;
    f.related = c.related;
    result.findings.append(f);
  }
  const CheckRule& rule = RuleOf(CheckRuleId::Required);
  const QString text = QString::fromUtf8(rule.textUtf8);
  const QString hint = QString::fromUtf8(rule.hintUtf8);
  ASSERT_FALSE(hint.contains(u';') || hint.contains(u'"'));
  Register reg;
  reg.RecordLines = lines;
  const QList<QByteArray> csv = FindingRows(result, reg, CheckReportFormat::Csv);
  const QList<QByteArray> json = FindingRows(result, reg, CheckReportFormat::Json);
  ASSERT_EQ(csv.size(), qsizetype(std::size(cases)));
  ASSERT_EQ(json.size(), qsizetype(std::size(cases)));
  for (qsizetype k = 0; k < csv.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    const RecordFieldViews fields = SplitRecordLineViews(lines[c.line]);
    const QString regNum = FromCp1251(fields[RegNum]);
    const QString value = FromCp1251(fields[c.field]);
    EXPECT_EQ(QString::fromUtf8(csv[k]),
              QStringLiteral("%1;%2;REQUIRED;ошибка;%3;%4;%5;%6")
                  .arg(c.line + 1)
                  .arg(regNum, FieldTitle(FieldIndex(c.field)), value,
                       QString::fromUtf8(c.csvText).arg(text), hint));
    QString expected = QStringLiteral(
                           "  {\"record\": %1, \"regNum\": \"%2\", \"code\": \"REQUIRED\", "
                           "\"severity\": \"error\", \"field\": \"%3\", \"value\": \"%4\", "
                           "\"text\": \"%5\"")
                           .arg(c.line + 1)
                           .arg(regNum, QString::fromUtf8(FieldName(FieldIndex(c.field))), value,
                                QString::fromUtf8(c.jsonText).arg(text));
    if (c.related >= 0) expected += QStringLiteral(", \"related\": %1").arg(c.related + 1);
    EXPECT_EQ(QString::fromUtf8(json[k]), expected + QStringLiteral("}"));
  }
}

// A finding's text in JSON: its note escaped where it must be (and copied as it is where it
// need not), the record it clashes with in the text and beside it; read back by a parser.
TEST(CheckReport, JsonTextsReadBackAsTheFindingsTexts) {
  const QList<QByteArray> lines = {Record(), Record({{RegNum, "18"}})};
  RegisterCheckResult result = Check(lines);
  result.notes = {QStringLiteral("станет «Иванов»"), QStringLiteral("a\"b"),
                  QStringLiteral("a\\b"), QStringLiteral("a\tb\u0001"), QString(),
                  QStringLiteral("plain")};
  struct Case {
    CheckRuleId rule;
    qint32 note;
    qint32 related;
  } cases[] = {{CheckRuleId::Repair, 0, -1},         {CheckRuleId::Repair, 1, 0},
               {CheckRuleId::Repair, 2, -1},         {CheckRuleId::Repair, 3, 0},
               {CheckRuleId::Repair, 4, -1},         {CheckRuleId::Repair, 5, 0},
               {CheckRuleId::Repair, 9, -1},         {CheckRuleId::DocumentRepeated, -1, 0},
               {CheckRuleId::SchoolUnknown, -1, -1}};
  result.findings.clear();
  for (const Case& c : cases) {
    CheckFinding f;
    f.rule = c.rule;
    f.line = 1;
    f.field = static_cast<qint8>(FieldIndex(Kw));
    f.note = c.note;
    f.related = c.related;
    result.findings.append(f);
  }
  Register reg;
  reg.RecordLines = lines;
  const QByteArray out = ReportOf(result, reg, CheckReportFormat::Json);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonArray findings = doc.object().value(QStringLiteral("findings")).toArray();
  ASSERT_EQ(findings.size(), result.findings.size());
  for (qsizetype k = 0; k < findings.size(); ++k) {
    SCOPED_TRACE(k);
    const CheckFinding& f = result.findings[k];
    const QJsonObject found = findings[k].toObject();
    QString text = RuleText(f.rule);
    if (f.note >= 0) text += QStringLiteral(": ") + result.Note(f);
    if (f.related >= 0) text += QStringLiteral(" (см. запись %1)").arg(f.related + 1);
    EXPECT_EQ(found.value(QStringLiteral("text")).toString(), text);
    EXPECT_EQ(found.contains(QStringLiteral("related")), f.related >= 0);
    if (f.related >= 0) {
      EXPECT_EQ(found.value(QStringLiteral("related")).toInt(), f.related + 1);
    }
    EXPECT_EQ(found.value(QStringLiteral("code")).toString(),
              QLatin1String(RuleOf(f.rule).code));
    EXPECT_EQ(found.value(QStringLiteral("field")).toString(), QStringLiteral("Kw"));
  }
}

// Plain values are converted eight bytes at a time: a byte that asks for quotes, an escape
// or a conversion is met wherever it lies in a value of any length.
TEST(CheckReport, ABytesNeedIsMetWhereverItLiesInTheValue) {
  const QString plain = QStringLiteral("1234567890abcdefghij");
  QStringList regNums = {plain};
  for (const int size : {1, 7, 8, 9, 15, 16, 17, 20}) {
    for (int at = 0; at < size; ++at) {
      for (const QChar c : {u';', u'"', u'\\', u'\t', u'\n', u'\x01', u'Я'}) {
        QString regNum = plain.left(size);
        regNum[at] = c;
        regNums.append(regNum);
      }
    }
  }
  QList<QByteArray> lines;
  for (const QString& regNum : regNums) {
    RecordFields f = ValidFields();
    f[RegNum] = Cp(regNum);
    f[Num] = QByteArray::number(lines.size() + 1);  // too short: one finding per record
    lines.append(JoinRecordLine(f));
  }
  CheckOptions options;
  options.keepFieldEnds = true;
  const RegisterCheckResult result = Check(lines, 0, options);
  Register reg;
  reg.RecordLines = lines;
  const QString csv = QString::fromUtf8(ReportOf(result, reg, CheckReportFormat::Csv));
  const QString json = QString::fromUtf8(ReportOf(result, reg, CheckReportFormat::Json));
  for (qsizetype k = 0; k < regNums.size(); ++k) {
    const QString& regNum = regNums[k];
    SCOPED_TRACE(regNum.toStdString());
    QString cell = regNum;
    const bool formula = QStringLiteral("=+@\t\r").contains(regNum[0]) ||
                         (regNum[0] == u'-' && regNum.size() > 1);
    if (formula || regNum.contains(u';') || regNum.contains(u'"') || regNum.contains(u'\n') ||
        regNum.contains(u'\r'))
      cell = QStringLiteral("\"") + (formula ? QStringLiteral("'") : QString()) +
             QString(regNum).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\"");
    EXPECT_TRUE(csv.contains(QStringLiteral("\n%1;%2;NUMBER;").arg(k + 1).arg(cell)));
    QString escaped;
    for (const QChar c : regNum) {
      if (c == u'"' || c == u'\\')
        escaped += QStringLiteral("\\") + c;
      else if (c.unicode() < 0x20)
        escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      else
        escaped += c;
    }
    EXPECT_TRUE(json.contains(QStringLiteral("{\"record\": %1, \"regNum\": \"%2\", \"code\"")
                                  .arg(k + 1)
                                  .arg(escaped)));
  }
}

TEST(CheckReport, CellsAreQuotedAndStringsEscapedOnlyWhereTheyMustBe) {
  struct Case {
    const char* regNum;  // UTF-8
    const char* csv;     // the CSV cell
    const char* json;    // the JSON string
  } cases[] = {
      {"17", "17", "\"17\""},
      {"Иванов", "Иванов", "\"Иванов\""},
      {"=1+1", "\"'=1+1\"", "\"=1+1\""},
      {"+7", "\"'+7\"", "\"+7\""},
      {"@a", "\"'@a\"", "\"@a\""},
      {"-", "-", "\"-\""},
      {"-5", "\"'-5\"", "\"-5\""},
      {"5-", "5-", "\"5-\""},
      {"a;b", "\"a;b\"", "\"a;b\""},
      {"a\"b", "\"a\"\"b\"", "\"a\\\"b\""},
      {"a\\b", "a\\b", "\"a\\\\b\""},
      {"a\tb", "a\tb", "\"a\\u0009b\""},
      {"\tb", "\"'\tb\"", "\"\\u0009b\""},
      {"a\rb", "\"a\rb\"", "\"a\\u000db\""},
      // Converted in part before the byte that asks for quotes or escapes is met.
      {"Иванов;", "\"Иванов;\"", "\"Иванов;\""},
      {"Иван\"ов", "\"Иван\"\"ов\"", "\"Иван\\\"ов\""},
      {"Пётр\\", "Пётр\\", "\"Пётр\\\\\""},
  };
  QList<QByteArray> lines;
  for (const Case& c : cases)
    lines.append(Record({{RegNum, c.regNum}, {Num, QByteArray::number(lines.size() + 1)}}));
  lines.append(Record({{RegNum, "99"}, {Num, "54321"}, {Kw, "инженер;  программист"}}));
  CheckOptions options;
  options.keepFieldEnds = true;
  const RegisterCheckResult result = Check(lines, 0, options);
  Register reg;
  reg.RecordLines = lines;
  const auto report = [&](CheckReportFormat format) {
    return QString::fromUtf8(ReportOf(result, reg, format));
  };
  const QString csv = report(CheckReportFormat::Csv);
  const QString json = report(CheckReportFormat::Json);
  for (int k = 0; k < int(std::size(cases)); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.regNum);
    EXPECT_TRUE(
        csv.contains(QStringLiteral("\n%1;%2;NUMBER;").arg(k + 1).arg(QString::fromUtf8(c.csv))));
    EXPECT_TRUE(
        json.contains(QStringLiteral("{\"record\": %1, \"regNum\": %2, \"code\": \"NUMBER\"")
                          .arg(k + 1)
                          .arg(QString::fromUtf8(c.json))));
  }
  EXPECT_TRUE(csv.contains(
      QStringLiteral(";\"Сохранение изменит текст поля: станет «Инженер; программист»\";")))
      << "a note that holds the separator quotes the text";
}

}  // namespace
