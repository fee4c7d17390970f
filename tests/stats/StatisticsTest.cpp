#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

#include "core/RecordLine.h"
#include "core/Register.h"
#include "core/TextFile.h"
#include "stats/StatisticUnit.h"
#include "tests/merge/ReferenceFixture.h"
#include "tests/support/ScriptedHost.h"

namespace {

class Statistics : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.ReportFolder = m_dir.path();
    reg.CreateLists();
    reg.CurrentFileName = QStringLiteral("/data/Рег/2009.diplom");
    for (const QByteArray& line :
         SplitLines(ReadBytes(FixturePath(QStringLiteral("stats/sample.diplom")))))
      if (!line.startsWith('<')) reg.RecordLines.append(line);
  }

  QTemporaryDir m_dir;
  ReferenceData ref = MakeTestReference();
  ScriptedHost host;
  Register reg;
};

// Year order, five-character years, equal type names, an unknown institution and the date
// line without leading zeros, against the golden report.
TEST_F(Statistics, ReportMatchesTheGoldenFile) {
  const QDateTime when(QDate(2009, 3, 5), QTime(9, 7));
  ASSERT_TRUE(FileStatisticCommand(ref, reg, host, when).ok());
  const QString path = QDir(m_dir.path()).absoluteFilePath(QStringLiteral("_2009.diplom.txt"));
  EXPECT_EQ(ReadBytes(path), ReadBytes(FixturePath(QStringLiteral("stats/sample.report.txt"))));
  EXPECT_EQ(host.openedInEditor, QStringList({path}));
  EXPECT_EQ(host.progressTexts, QStringList({QStringLiteral("Сбор информации о документах")}));
  EXPECT_FALSE(host.progressVisible);
  EXPECT_EQ(reg.RecordLines.size(), 10) << "the register is not changed";
}

TEST_F(Statistics, TreeOfOneRecordAndTheSameSpecialityUnderTwoYears) {
  const QList<QByteArray> lines = reg.RecordLines;
  StatisticsTree tree = BuildStatistics(ref, {lines[0]});
  ASSERT_EQ(tree.size(), 1);
  EXPECT_EQ(tree[0].Count, 1);
  ASSERT_EQ(tree[0].Institutions.size(), 1);
  ASSERT_EQ(tree[0].Institutions[0].Years.size(), 1);
  EXPECT_EQ(tree[0].Institutions[0].Years[0].Specialities.size(), 1);
  EXPECT_EQ(tree[0].Institutions[0].Years[0].Specialities[0].Count, 1);

  tree = BuildStatistics(ref, lines);
  const StatArray& school = tree[0].Institutions[0];  // Университет А: 2008, 2009, 2010
  ASSERT_EQ(school.Years.size(), 3);
  EXPECT_EQ(school.Years[1].Year, "2009");
  EXPECT_EQ(school.Years[1].Specialities[0].Name, Cp("Экономика"));
  EXPECT_EQ(school.Years[2].Specialities[0].Count, 2);
  EXPECT_EQ(tree[1].Count, 2) << "two type codes of one name are one type";
}

TEST_F(Statistics, FileNameKeepsTheExtensionAndUnknownTypesDoNotReadOutside) {
  EXPECT_EQ(StatisticsReportFileName(QStringLiteral("/a/b/vuz.2009.diplom")),
            QStringLiteral("_vuz.2009.diplom.txt"));
  EXPECT_EQ(StatisticsReportFileName(QStringLiteral("/a/old.dpDB")),
            QStringLiteral("_old.dpDB.txt"));

  // A type position beyond the classifier, or not a number, is named by the stored value;
  // an institution code that is not a number is not in the classifier.
  const QByteArray odd =
      "1\x0f"
      "0\x0f"
      "99\x0f\x0f\x0f\x0f\x0f"
      "2005\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0fx";
  const QByteArray odder =
      "1\x0f"
      "0\x0f"
      "zz";
  const StatisticsTree tree = BuildStatistics(ref, {odd, odder});
  ASSERT_EQ(tree.size(), 2);
  EXPECT_TRUE(tree[0].Name.contains("\"99\""));
  const QByteArray text = StatisticsReportText(ref, tree, 2, QStringLiteral("f.diplom"),
                                               QDateTime(QDate(2024, 12, 31), QTime(23, 59)));
  EXPECT_TRUE(text.contains(Cp("\"Нет в классификаторе.\" всего документов - 1")));
  EXPECT_TRUE(text.contains(Cp("Дата составления отчета: 31.12.2024  23:59\r\n")));

  // Texts longer than the report's first guess of its size: the report grows around them.
  const QByteArray longType(20000, 'T'), longSchool(3000, 'S');
  const StatisticsTree wide = {
      {2, longType, {{2, longSchool, {{2, "2005", {{1, QByteArray(2000, 'P')}, {1, "Q"}}}}}}}};
  const QByteArray grown =
      StatisticsReportText(ref, wide, 2, QStringLiteral("f.diplom"), QDateTime(QDate(2024, 1, 2), QTime(3, 4)));
  EXPECT_TRUE(grown.contains('"' + longType + '"' + Cp(" всего учебных заведений: 1\r\n")));
  EXPECT_TRUE(grown.contains(") \"" + QByteArray(2000, 'P') + '"' + Cp(", кол-во документов - 1\r\n")));
  EXPECT_TRUE(grown.endsWith(Cp("Электронная почта: _________________\r\n")));
}

// Grouping shares of a register on several threads gives the tree one thread gives: entries in
// the order of their first records, five-character years one per record.
TEST_F(Statistics, SharesOnThreadsGiveTheSameTree) {
  QList<QByteArray> lines;
  const char* stops[] = {"2005", "2006", "2007 ", "2004", "1999"};
  const char* specs[] = {"Экономика", "Право", "Физика"};
  for (int i = 0; i < 3000; ++i) {
    RecordFields f;
    f[RecordField::DocType] = QByteArray::number((i * 7) % 5);
    f[RecordField::Stop] = stops[(i / 3) % 5];
    f[RecordField::Spec] = Cp(specs[(i * 11) % 3]);
    f[RecordField::School] = QByteArray::number(100 + (i * 13) % 9 + (i > 2000 ? 50 : 0));
    lines.append(JoinRecordLine(f));
  }
  const QDateTime when(QDate(2020, 1, 1), QTime(0, 0));
  const QByteArray one =
      StatisticsReportText(ref, BuildStatistics(ref, lines, nullptr, 1), lines.size(), {}, when);
  for (int threads : {2, 7, 16}) {
    const QByteArray many = StatisticsReportText(ref, BuildStatistics(ref, lines, nullptr, threads),
                                                 lines.size(), {}, when);
    EXPECT_EQ(many, one) << threads << " threads";
  }
  EXPECT_EQ(one.count(Cp("2007 год: всего документов - 1\r\n")), 600)
      << "each record of the five-character year has a year line of its own";
}

// The tree built record by record, each level searched from its start: what the grouped
// build on shares must give.
StatisticsTree PlainStatistics(const ReferenceData& ref, const QList<QByteArray>& lines) {
  auto findOrAppend = [](auto& list, auto equal, auto make) -> auto& {
    for (auto& entry : list)
      if (equal(entry)) return entry;
    list.append(make());
    return list.back();
  };
  StatisticsTree tree;
  for (const QByteArray& line : lines) {
    const RecordFieldViews f = SplitRecordLineViews(line);
    const QByteArrayView docType = f[RecordField::DocType], stop = f[RecordField::Stop];
    const QByteArrayView spec = f[RecordField::Spec], code = f[RecordField::School];
    bool ok = false;
    const int position = docType.toInt(&ok);
    const std::optional<QByteArray> known = ok ? ref.DocTypeName(position) : std::nullopt;
    const QByteArray name = known ? *known
                                  : Cp("Тип документа \"") + docType.toByteArray() +
                                        Cp("\" не найден в классификаторе");
    DipTypesArray& type = findOrAppend(
        tree, [&](const DipTypesArray& t) { return t.Name == name; },
        [&] {
          return DipTypesArray{0, name, {}};
        });
    ++type.Count;
    StatArray& school = findOrAppend(
        type.Institutions, [&](const StatArray& s) { return s.SchoolCode == code; },
        [&] {
          return StatArray{0, code.toByteArray(), {}};
        });
    ++school.Count;
    YearArr& year = findOrAppend(
        school.Years, [&](const YearArr& y) { return y.Year == stop; },
        [&] {
          return YearArr{0, stop.first(std::min<qsizetype>(4, stop.size())).toByteArray(), {}};
        });
    ++year.Count;
    CodeNameRec& speciality = findOrAppend(
        year.Specialities, [&](const CodeNameRec& c) { return c.Name == spec; },
        [&] {
          return CodeNameRec{0, spec.toByteArray()};
        });
    ++speciality.Count;
  }
  for (DipTypesArray& type : tree)
    for (StatArray& school : type.Institutions)
      std::stable_sort(school.Years.begin(), school.Years.end(),
                       [](const YearArr& a, const YearArr& b) { return a.Year < b.Year; });
  return tree;
}

// Every name, code, year and count of a tree in its order, one entry a line.
QByteArray Dump(const StatisticsTree& tree) {
  QByteArray out;
  auto entry = [&](int depth, const QByteArray& text, qint32 count) {
    out += QByteArray(depth * 2, ' ') + '[' + text + "] " + QByteArray::number(count) + '\n';
  };
  for (const DipTypesArray& type : tree) {
    entry(0, type.Name, type.Count);
    for (const StatArray& school : type.Institutions) {
      entry(1, school.SchoolCode, school.Count);
      for (const YearArr& year : school.Years) {
        entry(2, year.Year, year.Count);
        for (const CodeNameRec& spec : year.Specialities) entry(3, spec.Name, spec.Count);
      }
    }
  }
  return out;
}

// A record line with the four counted fields and the others filled; `pad` lengthens the
// surname so that the separators fall at other places of the line.
QByteArray CountedLine(const QByteArray& docType, const QByteArray& stop, const QByteArray& spec,
                       const QByteArray& school, int pad = 0) {
  RecordFields f;
  f[RecordField::RegNum] = "17";
  f[RecordField::Level] = "0";
  f[RecordField::DocType] = docType;
  f[RecordField::F] = Cp("Иванова") + QByteArray(pad, 'x');
  f[RecordField::Start] = "2000";
  f[RecordField::Stop] = stop;
  f[RecordField::Ser] = Cp("АБ");
  f[RecordField::Num] = "123456";
  f[RecordField::Spec] = spec;
  f[RecordField::School] = school;
  return JoinRecordLine(f);
}

// Lines at the edges of what the counted fields may hold, by what they try.
struct EdgeCase {
  const char* what;
  QList<QByteArray> lines;
};
std::vector<EdgeCase> EdgeCases() {
  const QByteArray eco = Cp("Экономика");
  return {
      {"no records", {}},
      {"empty fields",
       {CountedLine("", "", "", ""), CountedLine("0", "", "", "100"),
        CountedLine("", "2009", eco, ""), CountedLine("", "", "", "")}},
      {"missing trailing fields",
       {"",
        "1\x0f"
        "0",
        "1\x0f"
        "0\x0f"
        "2",
        "1\x0f"
        "0\x0f"
        "2\x0f\x0f\x0f\x0f\x0f"
        "2009",
        QByteArray("1\x0f"
                   "0\x0f"
                   "2\x0f\x0f\x0f\x0f\x0f"
                   "2009\x0f\x0f\x0f\x0f\x0f") +
            eco,
        CountedLine("2", "2009", eco, "").chopped(1), CountedLine("2", "2009", eco, "100")}},
      {"text after the sixteenth field",
       {CountedLine("0", "2009", eco, "100"),
        CountedLine("0", "2009", eco,
                    "100\x0f"
                    "200"),
        CountedLine("0", "2009", eco, "100\x0f\x0f\x0f")}},
      {"types outside the classifier",
       {CountedLine("99", "2009", eco, "100"), CountedLine("zz", "2009", eco, "100"),
        CountedLine("-1", "2009", eco, "100"), CountedLine("3", "2009", eco, "100"),
        CountedLine("4", "2009", eco, "100"), CountedLine("01", "2009", eco, "100"),
        CountedLine("1", "2009", eco, "100"), CountedLine("99", "2008", eco, "200")}},
      {"institutions outside the classifier",
       {CountedLine("0", "2009", eco, "999"), CountedLine("0", "2009", eco, "abc"),
        CountedLine("0", "2009", eco, "0100"), CountedLine("0", "2009", eco, "100"),
        CountedLine("0", "2009", eco, "999")}},
      {"types and institutions told apart by their length or their last byte",
       {CountedLine("1", "2009", eco, "1"), CountedLine(QByteArray("1\0", 2), "2009", eco, "1"),
        CountedLine("1", "2009", eco, QByteArray("1\0", 2)), CountedLine("1234567", "2009", eco, "1"),
        CountedLine("12345678", "2009", eco, "1"), CountedLine("1234567\x07", "2009", eco, "1"),
        CountedLine("0", "2009", eco, "1234567"), CountedLine("0", "2009", eco, "12345678"),
        CountedLine("0", "2009", eco, "1234567\x07"), CountedLine("0", "2009", eco, "123456789"),
        CountedLine("12345678", "2009", eco, "12345678"), CountedLine("0", "2009", eco, "1234567"),
        CountedLine("1\x0f", "2009", eco, "1"), CountedLine("", "2009", eco, "")}},
      {"years at the edges",
       {CountedLine("0", "2009", eco, "100"), CountedLine("0", "2009 ", eco, "100"),
        CountedLine("0", "2009 ", eco, "100"), CountedLine("0", "2010 ", eco, "100"),
        CountedLine("0", "2010", eco, "100"), CountedLine("0", "2010", Cp("Право"), "100"),
        CountedLine("0", "2009", eco, "100"), CountedLine("0", "2010 ", eco, "200"),
        CountedLine("0", "1", eco, "100"), CountedLine("0", "199", eco, "100"),
        CountedLine("0", "", eco, "100"), CountedLine("0", "20101999", eco, "100"),
        CountedLine("0", "\xff\xff\xff\xff", eco, "100"), CountedLine("0", "\xff", eco, "100"),
        CountedLine("0", "200\x03", eco, "100"), CountedLine("0", "200", eco, "100"),
        CountedLine("0", QByteArray("20\0", 3), eco, "100"), CountedLine("0", "20", eco, "100")}},
      {"texts that agree in their first bytes",
       {CountedLine("0", "2009", "ABCDEFGH", "100"), CountedLine("0", "2009", "ABCDEFGHI", "100"),
        CountedLine("0", "2009", "ABCDEFG", "100"), CountedLine("0", "2009", "ABCDEFGH", "100"),
        CountedLine("0", "2009", "ABCDEFGHIJKLMNOPQ", "100"),
        CountedLine("0", "2009", "ABCDEFGHIJKLMNOPR", "100"),
        CountedLine("0", "2009", "ABCDEFGHIJKXMNOPQ", "100"),
        CountedLine("0", "2009", "ABCDEFGHIJKLMNOPQ", "100"),
        CountedLine("0", "2009", "ABC", "100"), CountedLine("0", "2009", "ABD", "100"),
        CountedLine("0", "2009", "AB", "100"), CountedLine("0", "2009", "ABCDEFGH", "1000000001"),
        CountedLine("0", "2009", "ABCDEFGH", "1000000002")}},
  };
}

// Every case, then every case again with its separators at other places of the line (across
// 16- and 64-byte parts of it), then all of them many times over, so that shares begin and
// end among them.
QList<QByteArray> EdgeCaseRegister(const std::vector<EdgeCase>& cases) {
  QList<QByteArray> every;
  for (const auto& c : cases) every += c.lines;
  for (int pad = 1; pad <= 80; pad += pad < 17 || pad >= 40 ? 1 : 4)
    for (const auto& c : cases)
      for (const QByteArray& line : c.lines) {
        QByteArray moved = line;
        if (moved.count('\x0f') >= 4) moved.insert(moved.indexOf('\x0f') + 1, QByteArray(pad, '0'));
        every.append(moved);
      }
  for (int round = 0; round < 3; ++round) every += every.mid(round * 7);
  return every;
}

// The grouped build on shares gives the tree of the record-by-record build, for lines at the
// edges of what the counted fields may hold, on one thread and on several.
TEST_F(Statistics, GroupedBuildEqualsThePlainOne) {
  const std::vector<EdgeCase> cases = EdgeCases();
  for (const auto& c : cases)
    EXPECT_EQ(Dump(BuildStatistics(ref, c.lines, nullptr, 1)), Dump(PlainStatistics(ref, c.lines)))
        << c.what;
  const QList<QByteArray> every = EdgeCaseRegister(cases);
  const QByteArray plain = Dump(PlainStatistics(ref, every));
  for (int threads : {1, 2, 3, 7})
    EXPECT_EQ(Dump(BuildStatistics(ref, every, nullptr, threads)), plain) << threads << " threads";
}

// The counts that the refill's collector takes are those of the lines the refill leaves, the
// moved institutions' codes (short and long) included, over several blocks of the refill and
// on one thread or several; a collector that did not see those lines leaves the counting to
// the lines.
TEST_F(Statistics, CountsTakenDuringTheRefillEqualThoseOfItsLines) {
  ReferenceData moving = MakeTestReference();
  moving.SetSchools({
      {100, 1, QDate(1995, 9, 1), Cp("Университет А")},
      {101, 1, QDate(2005, 9, 1), Cp("Университет Б")},
      {5000, 4, QDate(1990, 1, 1), Cp("Институт Д")},
      {123456789, 4, QDate(2005, 1, 1), Cp("Институт Е")},
  });
  auto issued = [](QByteArray line, const char* create) {
    RecordFields f = SplitRecordLine(line);
    f[RecordField::Create] = create;
    return JoinRecordLine(f);
  };
  const QByteArray eco = Cp("Экономика");
  QList<QByteArray> lines = EdgeCaseRegister(EdgeCases());
  const QList<QByteArray> moved = {
      issued(CountedLine("0", "2009", eco, "100"), "01.07.2009"),
      issued(CountedLine("0", "2009", eco, "5000"), "01.07.2009"),
      issued(CountedLine("0", "2009", eco, "101"), "01.07.2009"),
      issued(CountedLine("0", "2009", eco, "123456789"), "01.07.2009"),
      issued(CountedLine("0", "2009 ", eco, "5000"), "01.07.2009"),
      issued(CountedLine("0", "2009", eco, "5000"), "01.07.2009") + "\x0f" + "9"};
  // Over 65536 records a refill takes its records in several blocks.
  while (lines.size() < 70000) lines += moved + lines.mid(0, 20000);
  // Two institutions first met in the refill's first block by the second thread and in its
  // second block (of 65536 records) by the first: the earlier record's comes first.
  lines[40000] = CountedLine("0", "2009", eco, "777");
  lines[66000] = CountedLine("0", "2009", eco, "778");
  // Numbers of their own, so that the refill finds no repeats to report.
  for (qsizetype i = 0; i < lines.size(); ++i)
    lines[i].replace("\x0f" "123456\x0f", "\x0f" + QByteArray::number(1000000 + i) + "\x0f");
  QList<QByteArray> refilled;
  QByteArray plain;
  for (int threads : {1, 2, 3, 7}) {
    Register r;
    r.CreateLists();
    r.ReportFolder = m_dir.path();
    r.RecordLines = lines;
    StatisticsCollector collector;
    ASSERT_TRUE(DrawDiplomsList_dotDiplot(moving, r, host, nullptr, threads, &collector).ok());
    if (refilled.isEmpty()) {
      refilled = r.RecordLines;
      ASSERT_NE(refilled, lines) << "some records move";
      plain = Dump(PlainStatistics(moving, refilled));
    }
    ASSERT_EQ(r.RecordLines, refilled);
    EXPECT_EQ(Dump(BuildStatistics(moving, r.RecordLines, nullptr, 0, &collector)), plain)
        << threads << " threads";
  }
  // Lines the collector did not see all of are counted as they are.
  StatisticsCollector collector;
  collector.Begin(2, refilled.size());
  refilled.removeLast();
  EXPECT_EQ(Dump(BuildStatistics(moving, refilled, nullptr, 0, &collector)),
            Dump(PlainStatistics(moving, refilled)));
}

TEST_F(Statistics, UnwritableFolderIsToldAndNothingOpens) {
  reg.ReportFolder = QStringLiteral("/proc");
  const Status s = FileStatisticCommand(ref, reg, host);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.openedInEditor.isEmpty());
  EXPECT_FALSE(host.progressVisible);
}

}  // namespace
