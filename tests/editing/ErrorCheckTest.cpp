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

// Clean lines of about 60 to 200 bytes, so that their fields meet the 16-, 32- and 64-byte
// chunks of the quick tests at different places and the last chunk overlaps the one before by
// different amounts. Only digits outside F..Kw.
QList<QByteArray> CleanLineBases() {
  return {
      Doc("0", "АБ", "1000001", "3"),
      Rec({"1", "3", "0", "Волков", "Мария", "Иванович", "1993", "1997", "16.07.1997", "ТУ",
           "1000000", "3010190A001PB0", "Лечебное дело", "-", "Врач", "5"}),
      Rec({"12", "0", "8", "", "", "", "", "", "", "", "", "", "", "", "", ""}),
      Rec({"1", "0", "0", "Ян", "", "-", "", "", "", "", "", "", "А", "Б", "В", "1"}),
      Rec({"123456789012", "0", "0", "Ли", "", "", "", "", "", "", "", "", "Экономика", "Ж", "",
           "2"}),
      Rec({"4", "0", "10", "Морозова", "Ольга", "-", "2002", "2008", "04.06.2008", "ИК", "1000003",
           "3010190A001PB3", "Программное обеспечение информационных технологий", "-",
           "Инженер-программист", "27"}),
      Rec({"1000000", "1", "1", "Константинопольская", "Александра", "Вячеславовна", "2001",
           "2006", "19.06.2006", "МН", "1234567", "3010190A001PB6",
           "Программное обеспечение информационных технологий, сетей и систем", "Лесоустройство",
           "Инженер лесного хозяйства, преподаватель", "123"}),
  };
}

// The clean-line tests that work sixteen and thirty-two bytes at a time (those the processor
// has), and their quick accept tests, give the plain test's answer for every byte value at
// every place of lines whose fields and chunks meet at different places, after a space too,
// and for lines cut short or holding more than 16 fields.
TEST(IsCleanRecordLine, AgreesWithThePlainTest) {
  const QList<QByteArray> bases = CleanLineBases();
  int clean = 0;
  const auto expectSame = [&](const QByteArray& line) {
    const bool plain = IsCleanRecordLinePlain(line);
    clean += plain ? 1 : 0;
    ASSERT_EQ(IsCleanRecordLine(line), plain) << line.toHex(' ').toStdString();
    for (int level = 1; level <= CleanLineTestLevels(); ++level) {
      ASSERT_EQ(IsCleanRecordLineAt(line, level), plain) << level << line.toHex(' ').toStdString();
      if (!plain) {
        ASSERT_FALSE(IsCleanRecordLineQuickly(line, level))
            << level << line.toHex(' ').toStdString();
      }
    }
  };
  for (const QByteArray& base : bases) {
    ASSERT_TRUE(IsCleanRecordLinePlain(base));
    for (qsizetype at = 0; at < base.size(); ++at) {
      for (int b = 0; b < 256; ++b) {
        QByteArray line = base;
        line[at] = static_cast<char>(b);
        expectSame(line);
        if (at > 0) {
          line[at - 1] = ' ';
          expectSame(line);
        }
      }
    }
    for (qsizetype cut = 0; cut <= base.size(); ++cut) expectSame(base.left(cut));
    for (const char* more : {"\x0f", "\x0fx", "\x0fx\x0fy"}) expectSame(base + more);
  }
  // Every field pushed over the chunk boundaries by a longer value before it, or made longer
  // after its first byte (which keeps the line clean), for every line length up to ~300.
  for (int pad = 0; pad < 100; ++pad) {
    for (const QByteArray& base : {bases[1], bases[6]}) {
      for (int field = 0; field < 16; ++field) {
        QByteArrayList fields = base.split('\x0f');
        QByteArray longer = fields[field];
        longer.insert(std::min<qsizetype>(1, longer.size()), QByteArray(pad, field ? 'x' : '1'));
        fields[field].prepend(QByteArray(pad, 'x'));
        expectSame(fields.join('\x0f'));
        fields[field] = longer;
        expectSame(fields.join('\x0f'));
      }
    }
  }
  EXPECT_GT(clean, 1000) << "the cases must hold clean lines as well";
}

// The quick accept tests take every clean line of the table above whose change lies in F..Kw,
// but for a byte 0x80..0xBF in Spec..Kw, which they leave to the full test.
TEST(IsCleanRecordLine, QuickTestTakesCleanLines) {
  int taken = 0;
  for (const QByteArray& base : CleanLineBases()) {
    if (base.size() < 64) continue;
    const RecordFieldViews f = SplitRecordLineViews(base);
    const qsizetype textFrom = f[RecordField::F].data() - base.data();
    const qsizetype textTo = f[RecordField::Kw].data() + f[RecordField::Kw].size() - base.data();
    const qsizetype capitalFrom = f[RecordField::Spec].data() - base.data();
    for (qsizetype at = textFrom; at < textTo; ++at) {
      if (base[at] == '\x0f') continue;
      for (int b = 0; b < 256; ++b) {
        if (at >= capitalFrom && b >= 0x80 && b < 0xC0) continue;
        QByteArray line = base;
        line[at] = static_cast<char>(b);
        for (bool spaceBefore : {false, true}) {
          if (spaceBefore) {
            if (at == textFrom || base[at - 1] == '\x0f') continue;
            line[at - 1] = ' ';
          }
          if (!IsCleanRecordLinePlain(line)) continue;
          ++taken;
          for (int level = 1; level <= CleanLineTestLevels(); ++level)
            ASSERT_TRUE(IsCleanRecordLineQuickly(line, level))
                << level << line.toHex(' ').toStdString();
        }
      }
    }
  }
  EXPECT_GT(taken, 10000);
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
