/*
 * Runs the verify command on one clean and one faulty register and checks the verdict in each
 * output form: text, CSV and JSON. All three forms describe the same three findings, so the tests
 * differ mainly in how these are ordered, escaped and counted. Hints, the rule count and the rule
 * table are taken from the rules code itself, so rewording a hint does not break a test, while
 * codes, field names and verdicts are spelled out and do have to stay. The remaining tests cover
 * wrong usage and files that cannot be read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "core/RecordLine.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "verify/CheckRules.h"

namespace {

// Puts the --files option and the command in front, so `args` holds only what follows "verify".
// The tests place the file name before or after --format, and both orders must work.
ToolRun Verify(const TempProgramFolder& folder, const QStringList& args) {
  return RunTiravenCli(
      QStringList{QStringLiteral("--files"), folder.files(), QStringLiteral("verify")} + args,
      folder.path());
}

// A record of the sample classifiers: level 0, type 0, institution 7, finished 2007.
QByteArray Record(const char* regNum, const char* num, const char* surname = "Иванов") {
  RecordFields f;
  // The order must match the record's fields, and there must be a value for each. Here the
  // registration number varies too, so a finding can be traced to its record by that number.
  const char* utf8[] = {regNum,       "0",  "0", surname, "Иван",      "-", "2002",      "2007",
                        "30.06.2007", "АБ", num, "-",     "Экономика", "-", "Экономист", "7"};
  for (int k = 0; k < kRecordFieldCount; ++k) f[k] = Cp(utf8[k]);
  return JoinRecordLine(f);
}

// Writes the heading and then the lines, replacing what the file held; each line ends with CR LF.
void WriteRegister(const QString& path, const QList<QByteArray>& lines) {
  QByteArray out = Cp("<Список выданных документов>\r\n");
  for (const QByteArray& l : lines) out += l + "\r\n";
  WriteBytes(path, out);
}

// Both registers are written anew for each test, in a folder of its own.
class CliVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteRegister(folder.file(QStringLiteral("clean.diplom")),
                  {Record("1", "12345"), Record("2", "12346")});
    // Record 2 repeats record 1; record 3 has a digit in the surname and a short number.
    WriteRegister(folder.file(QStringLiteral("bad.diplom")),
                  {Record("1", "12345"), Record("2", "12345"), Record("3", "123", "Иванов2")});
  }
  TempProgramFolder folder;
};

TEST_F(CliVerify, ExitsZeroWithoutErrorsAndThreeWithThem) {
  ToolRun run = Verify(folder, {QStringLiteral("clean.diplom")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.endsWith(QStringLiteral("Реестр готов к отправке\n")))
      << run.out.toStdString();
  // The three errors come from two records: one for the repeat in record 2, and two for record 3,
  // which has both a short number and a digit in the surname.
  run = Verify(folder, {QStringLiteral("bad.diplom")});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(run.out.endsWith(QStringLiteral("Реестр не готов к отправке: 3 ошибки\n")))
      << run.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("Error.txt"))))
      << "the check writes no report of its own";
}

TEST_F(CliVerify, TextGroupsFindingsByRuleWithCountsAndHints) {
  const ToolRun run = Verify(
      folder, {QStringLiteral("bad.diplom"), QStringLiteral("--format"), QStringLiteral("text")});
  // Groups follow the order of the rules, not of the records: the repeat in record 2 comes last,
  // after both findings of record 3. Rules without findings are left out, and the totals close the
  // text.
  const QString expected =
      QStringLiteral(
          "Проверка реестра «bad.diplom»: записей 3\n"
          "\n"
          "NUMBER (ошибка): Номер документа должен состоять из 5–7 цифр — 1\n"
          "  Как исправить: %1\n"
          "  запись 3 (рег. № 3), Номер «123»\n"
          "\n"
          "NAME-CHAR (ошибка): Недопустимый символ в фамилии, имени или отчестве — 1\n"
          "  Как исправить: %2\n"
          "  запись 3 (рег. № 3), Фамилия «Иванов2»: символ «2»\n"
          "\n"
          "DUPLICATE (ошибка): Документ с таким типом, серией и номером уже есть в реестре — 1\n"
          "  Как исправить: %3\n"
          "  запись 2 (рег. № 2), Номер «12345» (см. запись 1)\n"
          "\n"
          "Ошибок: 3, предупреждений: 0\n"
          "Реестр не готов к отправке: 3 ошибки\n")
          .arg(RuleHint(CheckRuleId::Number), RuleHint(CheckRuleId::NameCharacter),
               RuleHint(CheckRuleId::DocumentRepeated));
  EXPECT_EQ(run.out, expected);
}

TEST_F(CliVerify, CsvHasAByteOrderMarkAndOneRowPerFinding) {
  const ToolRun run = Verify(
      folder, {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("bad.diplom")});
  EXPECT_EQ(run.exitCode, 3);
  // The decoded text has lost it: read the bytes.
  QProcess raw;
  raw.setWorkingDirectory(folder.path());
  // The same command is started directly, without the helper that decodes its output, so the first
  // three bytes can be seen as they were written.
  raw.start(BinFolder() + QStringLiteral("/tiraven-cli"),
            {QStringLiteral("--files"), folder.files(), QStringLiteral("verify"),
             QStringLiteral("bad.diplom"), QStringLiteral("--format"), QStringLiteral("csv")});
  // Waits up to 60 seconds; without this the output might be read before it is complete.
  ASSERT_TRUE(raw.waitForFinished(60000));
  EXPECT_TRUE(raw.readAllStandardOutput().startsWith("\xEF\xBB\xBF")) << "UTF-8 byte order mark";
  const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The column headings and three findings. Unlike the text form, rows go by record, so the repeat
  // in record 2 comes first.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], QStringLiteral("Запись;Рег. номер;Код;Вид;Поле;Значение;Текст;Как исправить"));
  EXPECT_EQ(rows[1], QStringLiteral("2;2;DUPLICATE;ошибка;Номер;12345;Документ с таким типом, "
                                    "серией и номером уже есть в реестре (см. запись 1);") +
                         RuleHint(CheckRuleId::DocumentRepeated));
  EXPECT_TRUE(rows[2].startsWith(QStringLiteral("3;3;NUMBER;ошибка;Номер;123;")));
  EXPECT_TRUE(rows[3].startsWith(QStringLiteral("3;3;NAME-CHAR;ошибка;Фамилия;Иванов2;")));
}

TEST_F(CliVerify, CsvKeepsSpreadsheetsFromReadingFormulas) {
  // The registration number looks like a formula, and the number "1" is shorter than the five
  // digits the rule asks for. That second fault is needed to get a row that shows the first value
  // at all.
  WriteRegister(folder.file(QStringLiteral("formula.diplom")), {Record("=1+1", "1")});
  const ToolRun run = Verify(folder, {QStringLiteral("formula.diplom"), QStringLiteral("--format"),
                                      QStringLiteral("csv")});
  const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GE(rows.size(), 2);
  // An apostrophe is put before the "=", so a spreadsheet takes the cell as text, and the value is
  // quoted.
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("1;\"'=1+1\";NUMBER;"))) << rows[1].toStdString();
}

TEST_F(CliVerify, JsonCarriesTotalsRulesAndFindings) {
  const ToolRun run = Verify(
      folder, {QStringLiteral("bad.diplom"), QStringLiteral("--format"), QStringLiteral("json")});
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
  const QJsonObject root = doc.object();
  EXPECT_EQ(root[QStringLiteral("records")].toInt(), 3);
  EXPECT_EQ(root[QStringLiteral("errors")].toInt(), 3);
  EXPECT_EQ(root[QStringLiteral("warnings")].toInt(), 0);
  EXPECT_FALSE(root[QStringLiteral("ready")].toBool());
  EXPECT_EQ(root[QStringLiteral("verdict")].toString(),
            QStringLiteral("Реестр не готов к отправке: 3 ошибки"));
  // The array lists every rule, including those with no finding in this register.
  EXPECT_EQ(root[QStringLiteral("rules")].toArray().size(), kCheckRuleCount);
  const QJsonArray findings = root[QStringLiteral("findings")].toArray();
  ASSERT_EQ(findings.size(), 3);
  // Findings go by record, as in the CSV form, so the repeat is first. "related" gives the record
  // it repeats, 1, and "field" holds the field's name as Num, not the Russian label.
  const QJsonObject repeat = findings[0].toObject();
  EXPECT_EQ(repeat[QStringLiteral("record")].toInt(), 2);
  EXPECT_EQ(repeat[QStringLiteral("regNum")].toString(), QStringLiteral("2"));
  EXPECT_EQ(repeat[QStringLiteral("code")].toString(), QStringLiteral("DUPLICATE"));
  EXPECT_EQ(repeat[QStringLiteral("severity")].toString(), QStringLiteral("error"));
  EXPECT_EQ(repeat[QStringLiteral("field")].toString(), QStringLiteral("Num"));
  EXPECT_EQ(repeat[QStringLiteral("value")].toString(), QStringLiteral("12345"));
  EXPECT_EQ(repeat[QStringLiteral("related")].toInt(), 1);
  EXPECT_EQ(findings[2].toObject()[QStringLiteral("value")].toString(), QStringLiteral("Иванов2"));
}

TEST_F(CliVerify, RefusesBadUsageAndReportsUnreadableFiles) {
  EXPECT_EQ(Verify(folder, {}).exitCode, 1);
  EXPECT_EQ(Verify(folder, {QStringLiteral("clean.diplom"), QStringLiteral("--format"),
                            QStringLiteral("xls")})
                .exitCode,
            1);
  // No clean.txt exists, yet the code is 1 and not 4: the name is refused before the file is
  // looked for.
  EXPECT_EQ(Verify(folder, {QStringLiteral("clean.txt")}).exitCode, 1);
  const ToolRun missing = Verify(folder, {QStringLiteral("missing.diplom")});
  EXPECT_EQ(missing.exitCode, 4);
  // No verdict may appear for a register that was not read.
  EXPECT_TRUE(missing.out.isEmpty());
}

TEST_F(CliVerify, ListRulesPrintsTheReadmeTable) {
  const ToolRun run = Verify(folder, {QStringLiteral("--list-rules")});
  EXPECT_EQ(run.exitCode, 0);
  // The tool must print exactly what RulesMarkdown returns, with nothing added, and needs no
  // register for it.
  EXPECT_EQ(run.out, RulesMarkdown());
}

}  // namespace
