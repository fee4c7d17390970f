#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

TEST_F(Statistics, UnwritableFolderIsToldAndNothingOpens) {
  reg.ReportFolder = QStringLiteral("/proc");
  const Status s = FileStatisticCommand(ref, reg, host);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.openedInEditor.isEmpty());
  EXPECT_FALSE(host.progressVisible);
}

}  // namespace
