#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <random>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/FileFingerprint.h"
#include "core/TextFile.h"
#include "files/DiplomFile.h"
#include "files/FileCommands.h"
#include "files/KeySort.h"
#include "files/RecordDisplay.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/RegisterWatcher.h"
#include "tests/support/ScriptedHost.h"

namespace {

struct RefillRun {
  RefillRun() = default;
  Register reg;
  RegisterWatcher seen{reg};
  ScriptedHost host;
  RefillOutcome outcome;
  Status status;
};

void RunRefill(const ReferenceData& ref, RefillRun& run, QList<QByteArray> lines) {
  run.reg.CreateLists();
  run.reg.RecordLines = std::move(lines);
  run.status = DrawDiplomsList_dotDiplot(ref, run.reg, run.host, &run.outcome);
}

QByteArray SchoolOf(const QByteArray& line) { return SplitRecordLine(line)[RecordField::School]; }

// What the second of two refills did, besides giving what a fresh one gives.
struct SecondRefill {
  qsizetype repeatedCount = 0;
  bool keysKept = false;  // the sorted keys of the first were kept, not made again
};

// A refill over `base`, then `change` to its lines or classifiers and the refill again; then a
// fresh refill over the changed lines with the changed classifiers. Both must give the same
// lines, keys, report, progress, events and opened documents.
void ExpectAgainEqualsFresh(const ReferenceData& ref, const QList<QByteArray>& base,
                            const std::function<void(QList<QByteArray>&, ReferenceData&)>& change,
                            const char* what, SecondRefill& second) {
  TempFolder dir;
  RefillRun twice;
  twice.reg.ReportFolder = dir.path();
  RunRefill(ref, twice, base);
  ASSERT_TRUE(twice.status.ok()) << what;
  ReferenceData changedRef = ref;
  QList<QByteArray> lines = twice.reg.RecordLines;
  change(lines, changedRef);
  twice.reg.RecordLines = lines;
  const QList<QByteArray> firstKeys = twice.reg.DuplicateKeys;
  twice.reg.DuplicateKeys = {};
  twice.host = {};
  twice.status = DrawDiplomsList_dotDiplot(changedRef, twice.reg, twice.host, &twice.outcome);
  const QByteArray twiceReport = ReadBytes(dir.file("Error.txt"));

  RefillRun fresh;
  fresh.reg.ReportFolder = dir.path();
  RunRefill(changedRef, fresh, lines);
  EXPECT_EQ(twice.status.ok(), fresh.status.ok()) << what;
  EXPECT_EQ(twice.reg.RecordLines, fresh.reg.RecordLines) << what;
  EXPECT_EQ(twice.reg.DuplicateKeys, fresh.reg.DuplicateKeys) << what;
  EXPECT_EQ(twice.outcome.repeatedCount, fresh.outcome.repeatedCount) << what;
  EXPECT_EQ(twiceReport, ReadBytes(dir.file("Error.txt"))) << what;
  EXPECT_EQ(twice.host.progressPositions, fresh.host.progressPositions) << what;
  EXPECT_EQ(twice.host.processEventsCalls, fresh.host.processEventsCalls) << what;
  EXPECT_EQ(twice.host.openedDocuments, fresh.host.openedDocuments) << what;
  second.repeatedCount = twice.outcome.repeatedCount;
  second.keysKept = twice.reg.DuplicateKeys.constData() == firstKeys.constData();
}

}  // namespace

TEST(ReadRecordLines, SkipsEmptyAndAngleLinesAndKeepsTheRestUnchanged) {
  TempFolder dir;
  const QByteArray a = Doc("0", "АБ", "1", "3");
  const QByteArray b = Cp("  не запись, но строка");
  WriteBytes(dir.file("r.diplom"), Cp("\r\n") + a + "\r\n\r\n<comment>\r\n" +
                                       Cp("<Список выданных документов>\n") + b + "\n" + a);
  Register reg;
  reg.CreateLists();
  reg.CurrentFileName = dir.file("r.diplom");
  ASSERT_TRUE(ReadRecordLines(reg).ok());
  EXPECT_EQ(reg.RecordLines, (QList<QByteArray>{a, b, a}));
}

// A file large enough to be read in shares by several threads gives the lines that reading
// it line by line gives, whatever lines the share boundaries fall in.
TEST(ReadRecordLines, LargeFileReadInSharesEqualsLineByLine) {
  TempFolder dir;
  std::mt19937 random(5);
  QByteArray content = Cp("<Список выданных документов>\r\n");
  while (content.size() < (qsizetype{3} << 20)) {
    switch (random() % 6) {
      case 0:
        content += "\r\n";
        break;
      case 1:
        content += "<skip>\n";
        break;
      case 2:
        content += QByteArray(static_cast<qsizetype>(random() % 5000), 'x') + "\n";
        break;
      default:
        content +=
            Doc("0", "А", QByteArray::number(static_cast<int>(random())).constData(), "3") + "\r\n";
    }
  }
  content += "last line without an end";
  QList<QByteArray> expected;
  for (const QByteArray& line : SplitLines(content))
    if (!line.isEmpty() && !line.startsWith('<')) expected.append(line);
  WriteBytes(dir.file("big.diplom"), content);
  Register reg;
  reg.CreateLists();
  reg.RecordLines = {"kept"};
  reg.CurrentFileName = dir.file("big.diplom");
  ASSERT_TRUE(ReadRecordLines(reg).ok());
  expected.prepend("kept");
  EXPECT_EQ(reg.RecordLines, expected);
}

// The fingerprint of a register opened for saving is the hash of the file's bytes, taken in
// chunks as the reader's shares pass them (or apart, when the content was converted), whatever
// the size of the file, where its chunks and shares begin and how its lines end; the lines
// are those read without a fingerprint.
TEST(ReadRecordLines, TheFingerprintTakenWhileReadingIsTheFilesHash) {
  TempFolder dir;
  const qsizetype piece = ContentHash::kPiece;
  const QByteArray line = Doc("0", "АБ", "123456", "3");
  const auto lines = [&](qsizetype size, const char* end) {
    QByteArray bytes = Cp("<Список выданных документов>\r\n");
    while (bytes.size() < size) bytes += line + end;
    bytes.truncate(size);
    return bytes;
  };
  QByteArray longLines;  // lines longer than a chunk
  for (int i = 0; i < 5; ++i) longLines += QByteArray(piece + 77 * i, 'x') + "\r\n";
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", {}},
      {"the header only", Cp("<Список выданных документов>\r\n")},
      {"under one chunk", lines(5000, "\r\n")},
      {"one chunk exactly", lines(piece, "\r\n")},
      {"a byte over one chunk", lines(piece + 1, "\r\n")},
      {"many chunks, CR LF", lines(9 * piece + 12345, "\r\n")},
      {"many chunks exactly, LF", lines(20 * piece, "\n")},
      {"lines longer than a chunk", longLines},
      {"UTF-8, converted", FromCp1251(lines(3 * piece + 5, "\r\n")).toUtf8()},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.file("f.diplom"), c.bytes);
    Register reg, readOnly;
    for (Register* r : {&reg, &readOnly}) {
      r->CreateLists();
      r->CurrentFileName = dir.file("f.diplom");
    }
    readOnly.ReadOnly = true;
    ASSERT_TRUE(ReadRecordLines(reg).ok()) << c.what;
    ASSERT_TRUE(ReadRecordLines(readOnly).ok()) << c.what;
    EXPECT_EQ(reg.Opened.hash, ContentHash::HexOf(c.bytes)) << c.what;
    EXPECT_EQ(reg.Opened.size, c.bytes.size()) << c.what;
    EXPECT_TRUE(reg.RecordLines == readOnly.RecordLines) << c.what;
  }
}

TEST(ReadRecordLines, EmptyOrHeaderOnlyFilesGiveNoRecordsAndLeaveErrorTxtAlone) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  WriteBytes(dir.file("Error.txt"), "old report");
  for (const QByteArray& content : {QByteArray(), Cp("<Список выданных документов>\r\n")}) {
    WriteBytes(dir.file("r.diplom"), content);
    Register reg = RegisterIn(dir.path());
    reg.CreateLists();
    reg.CurrentFileName = dir.file("r.diplom");
    ASSERT_TRUE(ReadRecordLines(reg).ok());
    EXPECT_TRUE(reg.RecordLines.isEmpty());
    ScriptedHost host;
    RegisterWatcher seen(reg);
    seen.status = QStringLiteral("stale");
    ASSERT_TRUE(DrawDiplomsList_dotDiplot(ref, reg, host).ok());
    EXPECT_EQ(seen.status, QString());
    EXPECT_TRUE(host.progressPositions.isEmpty());
  }
  EXPECT_EQ(ReadBytes(dir.file("Error.txt")), "old report");
}

TEST(ReadRecordLines, MissingFileIsAnIoErrorNamingIt) {
  Register reg;
  reg.CreateLists();
  reg.CurrentFileName = QStringLiteral("/nonexistent/x.diplom");
  const Status s = ReadRecordLines(reg);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_TRUE(s.error().message.contains(QStringLiteral("x.diplom")));
}

// The institution update: code 1 (in force 01.09.1995..01.09.2005) moves to the name in force
// at the date of issue when the year of completion lies outside its period.
TEST(Refill, InstitutionUpdateAndItsEdges) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  struct Case {
    const char* what;
    QByteArray line;
    const char* school;
  } cases[] = {
      {"completion after the period: moved", Doc("0", "А", "1", "1", "2002", "2007"), "2"},
      {"completion in the end year: kept", Doc("0", "А", "2", "1", "2000", "2005"), "1"},
      {"completion in the start year: kept", Doc("0", "А", "3", "1", "1991", "1995"), "1"},
      {"start before 1991: kept", Doc("0", "А", "4", "1", "1990", "2007"), "1"},
      {"unparseable start: kept", Doc("0", "А", "5", "1", "-", "2007"), "1"},
      {"stop before 1991: kept", Doc("0", "А", "6", "1", "1991", "1990"), "1"},
      {"duplicate type: kept", Doc("1", "А", "7", "1", "2002", "2007"), "1"},
      {"type outside the classifier: kept", Doc("7", "А", "8", "1", "2002", "2007"), "1"},
      {"code not in the classifier: kept", Doc("0", "А", "9", "99", "2002", "2007"), "99"},
      {"code not a number: kept", Doc("0", "А", "10", "x1", "2002", "2007"), "x1"},
      {"bad date of issue: kept", Doc("0", "А", "11", "1", "2002", "2007", "31.02.2007"), "1"},
      {"issued before every name: kept", Doc("0", "А", "12", "2", "2002", "1994", "01.01.1994"),
       "2"},
      {"issued on the day of the change: old name",
       Doc("0", "А", "13", "2", "2002", "1994", "01.09.2005"), "1"},
  };
  QList<QByteArray> lines;
  for (const Case& c : cases) lines.append(c.line);
  RefillRun run;
  run.reg.ReportFolder = dir.path();
  RunRefill(ref, run, lines);
  ASSERT_TRUE(run.status.ok());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray& line = run.reg.RecordLines[i];
    EXPECT_EQ(SchoolOf(line), QByteArray(cases[i].school)) << cases[i].what;
    if (SchoolOf(line) == SchoolOf(lines[i])) {
      EXPECT_EQ(line, lines[i]) << cases[i].what;
    }
    const RecordFields f = SplitRecordLine(line);
    EXPECT_TRUE(run.reg.DuplicateKeys.contains(RefillKey(
        f[RecordField::DocType], f[RecordField::Ser], f[RecordField::Num], f[RecordField::School])))
        << cases[i].what;
  }
  EXPECT_EQ(RecordColumnText(ref, run.reg.RecordLines[0], RecordField::School),
            QStringLiteral("Новый университет"));
  EXPECT_FALSE(run.reg.Modified);
}

// The update keeps, for each code, the names in force from one date of its group to the next;
// its answer is the classifier's own for every day, over a classifier of several groups with
// several names, two names of one date, rows out of date order, a code in two groups, a name
// dated before every date, codes beyond the update's table, and a group of very many names.
TEST(Refill, InstitutionUpdateNamesOnDateAreTheClassifiers) {
  ReferenceData ref = MakeTestReference();
  QList<TSchoolInfo> rows = {
      {10, 10, QDate(2001, 9, 1), Cp("Третье имя")},
      {11, 10, QDate(1995, 9, 1), Cp("Первое имя")},
      {12, 10, QDate(1998, 1, 1), Cp("Второе имя")},
      {13, 10, QDate(1998, 1, 1), Cp("Второе имя, другая строка")},
      {20, 20, QDate(1899, 12, 29), Cp("Давнее имя")},
      {21, 20, QDate(2003, 2, 28), Cp("Новое имя")},
      {12, 30, QDate(1999, 6, 30), Cp("Та же строка в другой группе")},
      {31, 30, QDate(2004, 3, 1), Cp("Имя группы 30")},
      {5000000, 40, QDate(1996, 1, 1), Cp("Большой код")},
      {5000001, 40, QDate(2000, 1, 1), Cp("Большой код, новое имя")},
      {40, 40, QDate(2002, 2, 2), Cp("Малый код большой группы")},
  };
  for (int k = 0; k < 300; ++k)
    rows.append({50000 + k, 50, QDate(1994, 3, 1).addDays(k * 13), Cp("Одно из многих имен")});
  // A group of many rows on few dates: asked record by record, with the same answers.
  for (int k = 0; k < 1100; ++k)
    rows.append({60000 + k, 60, QDate(1997, 5, 1).addDays(400 * (k % 3)), Cp("Имя группы 60")});
  ref.SetSchools(rows);
  const InstitutionUpdate update(ref);
  QHash<quint64, qint32> onDate;
  for (const qint32 code :
       {10, 11, 12, 13, 20, 21, 31, 40, 5000000, 5000001, 99, 50000, 50150, 60000, 61099}) {
    for (QDate day(1994, 1, 1); day <= QDate(2006, 1, 1); day = day.addDays(1)) {
      ASSERT_EQ(update.SchoolOnDate(code, day, onDate), ref.GetSchoolOnDate(code, day))
          << code << " " << day.toString(Qt::ISODate).toStdString();
    }
  }
}

// The refill copies a key's fields in pieces of 8, 4 and 1 bytes: its keys are RefillKey's for
// fields of every length from empty to past 16 bytes, a moved institution's code included.
TEST(Refill, KeysOfFieldsOfEveryLengthAreRefillKeys) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  QList<QByteArray> lines;
  for (int length = 0; length <= 20; ++length) {
    const QByteArray text(length, static_cast<char>('a' + length));
    const QByteArray digits = QByteArray("12345678901234567890").left(length);
    for (const char* school : {"1", "3", "77"}) {
      RecordFields f = SplitRecordLine(Doc("0", "", "", school));
      f[RecordField::DocType] = digits.left(3);
      f[RecordField::Ser] = text;
      f[RecordField::Num] = digits;
      f[RecordField::School] = QByteArray(school) + text;
      lines.append(JoinRecordLine(f));
      f[RecordField::DocType] = "0";
      f[RecordField::School] = school;  // "1" moves to "2"
      lines.append(JoinRecordLine(f));
    }
  }
  RefillRun run;
  run.reg.ReportFolder = dir.path();
  RunRefill(ref, run, lines);
  ASSERT_TRUE(run.status.ok());
  QList<QByteArray> expected;
  for (const QByteArray& line : run.reg.RecordLines) {
    const RecordFields f = SplitRecordLine(line);
    expected.append(RefillKey(f[RecordField::DocType], f[RecordField::Ser], f[RecordField::Num],
                              f[RecordField::School]));
  }
  QList<QByteArray> keys = run.reg.DuplicateKeys;
  std::sort(keys.begin(), keys.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  for (const int length : {0, 7, 16, 20}) {
    EXPECT_TRUE(keys.contains(RefillKey("0", QByteArray(length, static_cast<char>('a' + length)),
                                        QByteArray("12345678901234567890").left(length), "2")))
        << length;
  }
}

TEST(Refill, StatusProgressAndModelNotifications) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  for (int n : {1, 3, 29, 100}) {
    QList<QByteArray> lines;
    for (int i = 0; i < n; ++i) lines.append(Doc("0", "А", QByteArray::number(i).constData(), "3"));
    RefillRun run;
    run.reg.ReportFolder = dir.path();
    RunRefill(ref, run, lines);
    ASSERT_TRUE(run.status.ok());
    EXPECT_EQ(run.seen.status, QStringLiteral("Записей: %1").arg(n));
    ASSERT_EQ(run.host.progressPositions.size(), n);
    EXPECT_EQ(run.host.progressPositions.back(), 28);
    EXPECT_TRUE(
        std::is_sorted(run.host.progressPositions.begin(), run.host.progressPositions.end()));
    EXPECT_EQ(run.host.processEventsCalls, n);
    EXPECT_EQ(run.seen.recordsChanged, 1);
    EXPECT_EQ(run.reg.DuplicateKeys.size(), n);
    EXPECT_TRUE(run.host.openedDocuments.isEmpty());
  }
}

TEST(Refill, RepeatedDocumentsReport) {
  const ReferenceData ref = MakeTestReference();
  struct Case {
    const char* what;
    QList<QByteArray> lines;
    QStringList reportLines;
  } cases[] = {
      {"one copy", {Doc("0", "АБ", "1", "3")}, {}},
      {"two copies",
       {Doc("0", "АБ", "1", "3"), Doc("2", "ВГ", "5", "3"), Doc("0", "АБ", "1", "3")},
       {QStringLiteral("Диплом, серия: АБ, номер: 1")}},
      {"three copies",
       {Doc("2", "ВГ", "5", "3"), Doc("2", "ВГ", "5", "3"), Doc("2", "ВГ", "5", "3")},
       {QStringLiteral("Диплом с отличием, серия: ВГ, номер: 5"),
        QStringLiteral("Диплом с отличием, серия: ВГ, номер: 5")}},
      {"different institutions", {Doc("0", "АБ", "1", "3"), Doc("0", "АБ", "1", "99")}, {}},
      {"series differing in case", {Doc("0", "АБ", "1", "3"), Doc("0", "аб", "1", "3")}, {}},
      {"moved institution meets its new code",
       {Doc("0", "АБ", "1", "1", "2002", "2007"), Doc("0", "АБ", "1", "2", "2002", "2007")},
       {QStringLiteral("Диплом, серия: АБ, номер: 1")}},
      {"type outside the classifier",
       {Doc("9", "Д", "1", "3"), Doc("9", "Д", "1", "3")},
       {QStringLiteral("Нет в классификаторе., серия: Д, номер: 1")}},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    WriteBytes(dir.file("Error.txt"), "stale");
    RefillRun run;
    run.reg.ReportFolder = dir.path();
    RunRefill(ref, run, c.lines);
    ASSERT_TRUE(run.status.ok()) << c.what;
    EXPECT_EQ(run.outcome.repeatedCount, c.reportLines.size()) << c.what;
    if (c.reportLines.isEmpty()) {
      EXPECT_FALSE(QFile::exists(dir.file("Error.txt"))) << c.what;
      EXPECT_TRUE(run.host.openedDocuments.isEmpty()) << c.what;
      continue;
    }
    QByteArray expected = Cp("Обнаружены записи о документах с одинаковой серией и номером.\r\n");
    for (const QString& line : c.reportLines) expected += Cp(line) + "\r\n";
    EXPECT_EQ(ReadBytes(dir.file("Error.txt")), expected) << c.what;
    EXPECT_EQ(run.host.openedDocuments, QStringList{dir.file("Error.txt")}) << c.what;
  }
}

// The committed golden report: bytes, CR LF and Windows-1251.
TEST(Refill, ErrorReportMatchesGoldenFile) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  RefillRun run;
  run.reg.ReportFolder = dir.path();
  RunRefill(ref, run,
            {Doc("2", "ВГ", "77", "3"), Doc("0", "АБ", "20451", "3"), Doc("2", "ВГ", "77", "3"),
             Doc("0", "АБ", "20451", "3"), Doc("0", "АБ", "20451", "3")});
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(ReadBytes(dir.file("Error.txt")),
            ReadBytes(FixturePath(QStringLiteral("files/Error.txt"))));
}

TEST(Refill, KeysAreSortedAndKeepWhatTheCallerLeft) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  RefillRun run;
  run.reg.ReportFolder = dir.path();
  run.reg.CreateLists();
  run.reg.DuplicateKeys = {Cp("0Я~1")};
  run.reg.RecordLines = {Doc("0", "Б", "2", "3"), Doc("0", "а", "3", "3"), Doc("0", "А", "3", "3")};
  ASSERT_TRUE(DrawDiplomsList_dotDiplot(ref, run.reg, run.host, &run.outcome).ok());
  EXPECT_EQ(run.reg.DuplicateKeys,
            (QList<QByteArray>{Cp("0А~3~~3"), Cp("0а~3~~3"), Cp("0Б~2~~3"), Cp("0Я~1")}));
}

// A folder named Error.txt stands where the report goes, so it cannot be written.
TEST(Refill, UnwritableReportIsAFileErrorAfterTheRefillIsDone) {
  TempFolder dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Error.txt")));
  const ReferenceData ref = MakeTestReference();
  RefillRun run;
  run.reg.ReportFolder = dir.path();
  RunRefill(ref, run, {Doc("0", "А", "1", "3"), Doc("0", "А", "1", "3")});
  ASSERT_FALSE(run.status.ok());
  EXPECT_EQ(run.status.error().kind, ErrorKind::Io);
  EXPECT_TRUE(run.status.error().message.contains(QStringLiteral("Error.txt")));
  EXPECT_EQ(run.reg.DuplicateKeys.size(), 2);
  EXPECT_TRUE(run.host.openedDocuments.isEmpty());
  EXPECT_EQ(run.seen.recordsChanged, 1);
}

TEST(RecordDisplay, ColumnsWithNamesPassportAndPlaceholders) {
  const ReferenceData ref = MakeTestReference();
  const QByteArray good = Doc("2", "АБ", "1", "3");
  EXPECT_EQ(RecordColumnText(ref, good, 0), QStringLiteral("1"));
  EXPECT_EQ(RecordColumnText(ref, good, RecordField::Level), QStringLiteral("Высшее"));
  EXPECT_EQ(RecordColumnText(ref, good, RecordField::DocType), QStringLiteral("Диплом с отличием"));
  EXPECT_EQ(RecordColumnText(ref, good, RecordField::F), QStringLiteral("Иванов"));
  EXPECT_EQ(RecordColumnText(ref, good, RecordField::Pasp), QStringLiteral("Не установлен"));
  EXPECT_EQ(RecordColumnText(ref, good, RecordField::School), QStringLiteral("Колледж"));
  EXPECT_EQ(RecordColumnText(ref, good, 16), QString());

  const QString missing = QStringLiteral("Нет в классификаторе.");
  for (const char* bad : {"-1", "x", "", "1 ", "99999999999"}) {
    const QByteArray line =
        Rec({"1", bad, bad, "Ф", "", "", "", "", "", "", "", "AB12", "", "", "", bad});
    EXPECT_EQ(RecordColumnText(ref, line, RecordField::Level), missing) << bad;
    EXPECT_EQ(RecordColumnText(ref, line, RecordField::School), missing) << bad;
    EXPECT_EQ(RecordColumnText(ref, line, RecordField::Pasp), QStringLiteral("AB12"));
  }
  EXPECT_EQ(RecordColumnText(ref, Rec({"1", "2"}), RecordField::Level), missing);
  EXPECT_EQ(RecordColumnText(
                ref, Rec({"1", "0", "0", "", "", "", "", "", "", "", "", "", "", "", "", "4"}),
                RecordField::School),
            missing);
  EXPECT_EQ(RecordColumnText(ref, Rec({"1", "0", "3"}), RecordField::DocType), missing);
  for (const char* unset : {"", "-", " "})
    EXPECT_EQ(RecordColumnText(ref, Rec({"1", "0", "0", "", "", "", "", "", "", "", "", unset}),
                               RecordField::Pasp),
              QStringLiteral("Не установлен"));
}

// The order must be exactly RussianCollation's, equal texts in original order, whichever way
// and however many threads it is found with.
TEST(KeySort, OrderEqualsTheCollationOrder) {
  const struct {
    const char* what;
    const char* alphabet;
    bool quick;
    const char* prefix;  // texts that agree in their first places are told apart by the rest
  } cases[] = {
      {"keys of usual series", "0123456789~АБВГДЕЯабвгдеяABab", true, ""},
      {"ё, spaces and punctuation", "0123456789~АаБбЕеЁёЯяABab -.Ўў", false, ""},
      {"long keys", "01~Аа", true, "0АБ~1000~~2"},
  };
  for (const auto& c : cases) {
    std::mt19937 random(7);
    const QByteArray alphabet = Cp(c.alphabet);
    QList<QByteArray> texts;
    for (int i = 0; i < 30000; ++i) {
      QByteArray t;
      const QByteArray prefix = Cp(c.prefix);
      if (!prefix.isEmpty() && random() % 4 != 0)
        t = prefix.first(static_cast<qsizetype>(random() % (prefix.size() + 1)));
      const int length = static_cast<int>(random() % (*c.prefix ? 14 : 8));
      for (int k = 0; k < length; ++k)
        t.append(alphabet[static_cast<qsizetype>(random() % alphabet.size())]);
      texts.append(t);
    }
    const RussianCollation collation;
    const QList<qsizetype> expected = collation.SortedOrder(texts);
    // Every sorted position whose text equals the one before (short texts repeat often).
    std::vector<qsizetype> repeats;
    for (qsizetype j = 1; j < expected.size(); ++j)
      if (texts[expected[j]] == texts[expected[j - 1]]) repeats.push_back(j);
    ASSERT_FALSE(repeats.empty()) << c.what;
    const std::vector<QByteArrayView> views(texts.begin(), texts.end());
    for (int threads : {1, 3, 8}) {
      bool quick = false;
      const std::vector<qsizetype> order = SortedKeyOrder(texts, threads, &quick);
      ASSERT_EQ(order.size(), static_cast<size_t>(expected.size()));
      EXPECT_TRUE(std::equal(order.begin(), order.end(), expected.begin())) << c.what << threads;
      EXPECT_EQ(quick, c.quick) << c.what << threads;
      const SortedTexts sorted = SortTexts(views, threads);
      EXPECT_EQ(sorted.repeats, repeats) << c.what << threads;
    }
  }
  // Е and Ё differ only at the second level: ёа comes before еб, which the quick order of
  // single characters gets wrong; the check notices and the sort keys decide.
  QList<QByteArray> tricky;
  for (int i = 0; i < 100; ++i) tricky << Cp("еб") << Cp("ёа");
  bool quick = true;
  const std::vector<qsizetype> order = SortedKeyOrder(tricky, 2, &quick);
  EXPECT_FALSE(quick);
  EXPECT_EQ(tricky[order.front()], Cp("ёа"));
  EXPECT_EQ(tricky[order.back()], Cp("еб"));

  // Texts the collation holds equal (it passes over a soft hyphen) are put in the order of
  // their bytes, as the collation's own order puts them, also when the quick order is kept.
  const QList<QByteArray> ties{QByteArray("\xAD..."), QByteArray("\x85")};
  const QList<qsizetype> tieOrder = RussianCollation().SortedOrder(ties);
  const std::vector<qsizetype> found = SortedKeyOrder(ties, 1);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(std::equal(found.begin(), found.end(), tieOrder.begin()));
}

// The bucket sort of the packed places gives exactly the comparison sort's order, for keys
// that agree in 16 places and more, long, one-character and empty keys, all-equal keys, bytes
// of every value (also those the collation passes over) and buckets large and small.
TEST(KeySort, BucketSortOfPlacesEqualsTheComparisonSort) {
  const struct {
    const char* what;
    QByteArray alphabet;  // the characters drawn from
    const char* prefix;   // put in front of most keys
    int maxLength;        // of the drawn part
    int count;
  } cases[] = {
      {"usual series", Cp("0123456789~АБВГДабвгд"), "", 10, 20000},
      {"equal prefixes past 16 places", Cp("01Аа"), "АБВГДЕЖЗИКЛМНОПР0123", 4, 5000},
      {"prefix of exactly 16 places", Cp("01Аа"), "0123456789АБВГДЕ", 2, 3000},
      {"long keys", Cp("0123456789АБВ~"), "", 200, 2000},
      {"one character or empty", Cp("0Аа~"), "", 1, 3000},
      {"empty keys only", QByteArray(), "", 0, 500},
      {"all equal", QByteArray(), "АБ~1000", 0, 3000},
      {"bytes of every value",
       [] {
         QByteArray all(256, Qt::Uninitialized);
         for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
         return all;
       }(),
       "", 20, 20000},
      {"upper bytes with a passed-over one", QByteArray("\x80\xAD\xA8\xB8\xC0\xE0\xFF"), "", 18,
       5000},
  };
  for (const auto& c : cases) {
    std::mt19937 random(11);
    QList<QByteArray> keys;
    for (int i = 0; i < c.count; ++i) {
      QByteArray t = random() % 5 != 0 ? Cp(c.prefix) : QByteArray();
      const int length = c.alphabet.isEmpty() ? 0 : static_cast<int>(random() % (c.maxLength + 1));
      for (int k = 0; k < length; ++k)
        t.append(c.alphabet[static_cast<qsizetype>(random() % c.alphabet.size())]);
      keys.append(t);
    }
    const std::vector<QByteArrayView> views(keys.begin(), keys.end());
    for (int threads : {1, 3}) {
      const auto plain = PlaceOrder(views, threads, false);
      const auto buckets = PlaceOrder(views, threads, true);
      ASSERT_TRUE(plain && buckets) << c.what;
      ASSERT_EQ(plain->size(), views.size()) << c.what;
      EXPECT_EQ(*buckets, *plain) << c.what << " threads " << threads;
    }
  }
}

// Blocks and threads change nothing: the same lines, keys, report and progress.
TEST(Refill, ParallelRefillEqualsTheSerialOne) {
  const ReferenceData ref = MakeTestReference();
  QList<QByteArray> lines;
  for (int i = 0; i < 70000; ++i) {
    const QByteArray num = QByteArray::number(i % 9000);  // many repeats
    const char* school = (i % 3 == 0) ? "1" : (i % 3 == 1 ? "2" : "3");
    lines.append(Doc(i % 5 == 0 ? "1" : "0", i % 2 ? "АБ" : "аб", num.constData(), school,
                     i % 7 ? "2002" : "1990", i % 4 ? "2007" : "2003",
                     i % 11 ? "30.06.2007" : "01.09.2005"));
  }
  QList<QByteArray> reports;
  std::array<RefillRun, 2> runs;
  for (int k = 0; k < 2; ++k) {
    TempFolder dir;
    runs[k].reg.ReportFolder = dir.path();
    runs[k].reg.CreateLists();
    runs[k].reg.RecordLines = lines;
    runs[k].status =
        DrawDiplomsList_dotDiplot(ref, runs[k].reg, runs[k].host, &runs[k].outcome, k == 0 ? 1 : 3);
    ASSERT_TRUE(runs[k].status.ok());
    reports.append(ReadBytes(dir.file("Error.txt")));
  }
  EXPECT_EQ(runs[0].reg.RecordLines, runs[1].reg.RecordLines);
  EXPECT_EQ(runs[0].reg.DuplicateKeys, runs[1].reg.DuplicateKeys);
  EXPECT_EQ(runs[0].outcome.repeatedCount, runs[1].outcome.repeatedCount);
  EXPECT_GT(runs[0].outcome.repeatedCount, 0);
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(runs[0].host.progressPositions, runs[1].host.progressPositions);
  EXPECT_NE(runs[0].reg.RecordLines, lines) << "some institutions moved";
}

// A refill after an earlier one looks again only at the lines that changed, and gives exactly
// what a refill of a register that never had one gives: lines, keys, report, progress.
TEST(Refill, ARefillAfterAnotherEqualsAFreshOne) {
  const ReferenceData ref = MakeTestReference();
  QList<QByteArray> base;
  for (int i = 0; i < 3000; ++i) {
    const QByteArray num = QByteArray::number(i % 1400);  // repeats
    base.append(Doc(i % 4 == 0 ? "2" : "0", "АБ", num.constData(), i % 3 == 0 ? "1" : "3", "2002",
                    i % 5 ? "2007" : "1999"));
  }
  const struct {
    const char* what;
    std::function<void(QList<QByteArray>&, ReferenceData&)> change;
    bool keysKept = false;  // no key changed: the sorted keys are not made again
  } cases[] = {
      {"nothing", [](QList<QByteArray>&, ReferenceData&) {}, true},
      {"a name",
       [](QList<QByteArray>& l, ReferenceData&) {
         l[7] = Rec({"1", "0", "0", "Петров", "Иван", "Иванович", "2002", "2007", "30.06.2007",
                     "АБ", "7", "-", "Экономика", "-", "Экономист", "3"});
       },
       true},
      {"a number, into a new repeat",
       [](QList<QByteArray>& l, ReferenceData&) { l[10] = Doc("0", "АБ", "11", "3"); }},
      {"a number, out of a repeat",
       [](QList<QByteArray>& l, ReferenceData&) { l[1401] = Doc("0", "АБ", "99999", "3"); }},
      {"a line that now moves",
       [](QList<QByteArray>& l, ReferenceData&) { l[1] = Doc("0", "АБ", "1", "1"); }},
      {"the institutions",
       [](QList<QByteArray>&, ReferenceData& r) {
         QList<TSchoolInfo> rows = r.Schools();
         rows[1].ValidFrom = QDate(2008, 1, 1);
         r.SetSchools(rows);
       }},
      {"a type's name",
       [](QList<QByteArray>&, ReferenceData& r) { r.DocumentTypes[0].Name = "X"; }},
  };
  for (const auto& c : cases) {
    SecondRefill second;
    ExpectAgainEqualsFresh(ref, base, c.change, c.what, second);
    EXPECT_EQ(second.keysKept, c.keysKept) << c.what;
  }
}

// Over enough moved lines the second refill looks at them again on several threads: after no
// change, after moved lines got their old institution back (they move again, some in every
// share) and after a key change in the last of them, it gives what a fresh refill gives.
TEST(Refill, ARefillAfterAnotherOverManyMovedLinesEqualsAFreshOne) {
  const ReferenceData ref = MakeTestReference();
  QList<QByteArray> base;
  for (int i = 0; i < 45000; ++i)  // every other line moves to another institution
    base.append(Doc("0", "АБ", QByteArray::number(i).constData(), i % 2 ? "1" : "3"));
  const struct {
    const char* what;
    std::function<void(QList<QByteArray>&, ReferenceData&)> change;
    qsizetype repeats;
  } cases[] = {
      {"nothing", [](QList<QByteArray>&, ReferenceData&) {}, 0},
      {"moved lines given their old institution back",
       [&](QList<QByteArray>& l, ReferenceData&) {
         for (qsizetype i = 1; i < l.size(); i += 14) l[i] = base[i];
       },
       0},
      {"a key changed in the last moved line",
       [](QList<QByteArray>& l, ReferenceData&) { l[44999] = Doc("0", "АБ", "1", "1"); }, 1},
  };
  for (const auto& c : cases) {
    SecondRefill second;
    ExpectAgainEqualsFresh(ref, base, c.change, c.what, second);
    EXPECT_EQ(second.repeatedCount, c.repeats) << c.what;
  }
  // A code whose first row lies in another group: the lines moved to it move on again.
  ReferenceData twoGroups = MakeTestReference();
  QList<TSchoolInfo> rows = twoGroups.Schools();
  rows.prepend({2, 3, QDate(1985, 1, 1), Cp("Филиал")});
  twoGroups.SetSchools(rows);
  SecondRefill second;
  ExpectAgainEqualsFresh(
      twoGroups, base, [](QList<QByteArray>&, ReferenceData&) {}, "moved on", second);
  EXPECT_FALSE(second.keysKept);
}
