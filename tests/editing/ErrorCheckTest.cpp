#include <gtest/gtest.h>

#include <random>

#include "core/RecordLine.h"
#include "editing/ErrorCheck.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/ScriptedHost.h"

TEST(RepairRecordLine, CleansTheFreeTextFieldsOnly) {
  const struct {
    const char* what;
    QByteArray line;
    QByteArray repaired;
  } cases[] = {
      {"slash in the surname, colon in the passport",
       Rec({"1/2:3", "0", "0", "Иванов / Петров", "иван", "", "2002", "2007", "01.01.2007", "А:Б",
            "1", "AB:123", "ЭКОНОМИКА  И  УПРАВЛЕНИЕ", "-", " инженер ,экономист ", "3"}),
       Rec({"1/2:3", "0", "0", "Иванов Петров", "иван", "", "2002", "2007", "01.01.2007", "АБ", "1",
            "AB123", "Экономика и управление", "-", "Инженер,экономист", "3"})},
      {"fewer than 16 fields", Rec({"1", "0"}).left(3), Rec({"1", "0"})},
      {"clean line unchanged", Doc("0", "А", "1", "3"), Doc("0", "А", "1", "3")},
      {"level, type and school untouched",
       Rec({"!", " 0 ", "\"1\"", "", "", "", "", "", "", "", "", "-", "", "", "", " 3/"}),
       Rec({"!", " 0 ", "\"1\"", "", "", "", "", "", "", "", "", "-", "", "", "", " 3/"})},
  };
  for (const auto& c : cases) EXPECT_EQ(RepairRecordLine(c.line), c.repaired) << c.what;
  // Text beyond the sixteenth field is dropped: the repaired line has exactly 16 fields.
  EXPECT_EQ(RepairRecordLine(Doc("0", "А", "1", "3") + "\x0f" + "x\x0fy"), Doc("0", "А", "1", "3"));
  EXPECT_EQ(RepairRecordLine(Doc("0", "А", "1", "3") + "\x0f"), Doc("0", "А", "1", "3"));
}

// The quick test must never call a text clean that NormalizeText would change.
TEST(RepairRecordLine, QuickTestAgreesWithNormalizeText) {
  std::mt19937 random(11);
  int quick = 0;
  const QByteArray alphabet = Cp("aA Яя/\":!,.-ёЁ1");
  for (int i = 0; i < 200000; ++i) {
    QByteArray t;
    const int length = static_cast<int>(random() % 6);
    for (int k = 0; k < length; ++k)
      t.append(alphabet[static_cast<qsizetype>(random() % alphabet.size())]);
    for (bool capitalise : {false, true}) {
      const bool normal = NormalizeText(t, capitalise) == t;
      if (IsAlreadyNormal(t, capitalise)) {
        ++quick;
        EXPECT_TRUE(normal) << t.toStdString() << capitalise;
      }
    }
  }
  EXPECT_GT(quick, 10000) << "the quick test must pass clean texts";
}

// The pass over the lines only: the keys are the save's refill's to rebuild (see the save
// command's tests), the bar moves once per line and the window is the caller's.
TEST(ErrorCheckCommand, RepairsTheLinesOnlyAndMovesTheBarPerLine) {
  for (int n : {0, 1, 50}) {
    Register reg;
    reg.CreateLists();
    for (int i = 0; i < n; ++i)
      reg.RecordLines.append(i % 2 ? Doc("0", "А", QByteArray::number(i).constData(), "3")
                                   : Rec({"1", "0", "0", "ИВАНОВ  /"}));
    const QList<QByteArray> keys = {Cp("0А~0"), Cp("0Я~9")};  // made since opening
    reg.DuplicateKeys = keys;
    QList<QByteArray> expected;
    for (const QByteArray& line : reg.RecordLines) expected.append(RepairRecordLine(line));
    ScriptedHost host;
    ErrorCheckCommand(reg, host);
    EXPECT_EQ(reg.RecordLines, expected);
    EXPECT_EQ(reg.DuplicateKeys, keys);
    EXPECT_TRUE(host.progressTexts.isEmpty());
    EXPECT_EQ(host.processEventsCalls, n);
    for (qsizetype i = 0; i < n; ++i) EXPECT_LE(host.progressPositions[i], 28 * i / n);
    EXPECT_FALSE(reg.Modified);
  }
}

// A register large enough to be cleaned by several threads gives what cleaning line by line
// gives.
TEST(ErrorCheckCommand, LargeRegisterEqualsLineByLineRepair) {
  Register reg;
  reg.CreateLists();
  for (int i = 0; i < 30000; ++i) {
    reg.RecordLines.append(
        i % 3 ? Doc("0", "А", QByteArray::number(i).constData(), "3")
              : Rec({"1", "0", "0", "Иванов / Петров", "", "", "", "", "", "А",
                     QByteArray::number(i).constData(), "AB:1", "ЭКОНОМИКА", "", "", "3"}));
  }
  QList<QByteArray> expected;
  for (const QByteArray& line : reg.RecordLines) expected.append(RepairRecordLine(line));
  ScriptedHost host;
  ErrorCheckCommand(reg, host);
  EXPECT_EQ(reg.RecordLines, expected);
  EXPECT_EQ(host.processEventsCalls, 30000);
}
