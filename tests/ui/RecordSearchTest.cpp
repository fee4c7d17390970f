/*
 * Builds a register of 6000 generated records, shows it through a RecordModel and compares
 * RecordSearch with a slow cell-by-cell scan of the same model. Each data row gives a search text
 * and the columns to hide. PlainColumns works out the expected column per display row, then the
 * test calls FindFrom at several starting rows and wants the same row and column, or no result.
 * Both sides share the model, needle and visibility array.
 */
#include <QtTest>

#include "core/Cp1251.h"
#include "core/Register.h"
#include "files/RecordDisplay.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RecordModel.h"
#include "ui/RecordSearch.h"

// The list search over a register large enough for its whole-file pass, against the plain
// reading of the rule: the first row from a position on, and in it the first visible
// column, whose shown text in lower case holds the search text in lower case.
class RecordSearchTest : public QObject {
  Q_OBJECT

 private:
  // Per display row, the first visible column whose shown text holds the needle, or -1.
  QList<int> PlainColumns(const RecordModel& model, const QByteArray& needle,
                          const std::array<bool, kRecordFieldCount>& visible) {
    const QByteArray lowered = Cp1251Lower(needle);
    QList<int> columns(model.rowCount(), -1);
    // Columns run from right to left and a later match overwrites an earlier one, so the value
    // left is the leftmost visible match. If columns 3 and 12 both match, 12 is stored first and 3
    // replaces it.
    for (int row = 0; row < model.rowCount(); ++row)
      for (int column = 15; column >= 0; --column)
        if (visible[static_cast<size_t>(column)] &&
            Cp1251Lower(model.CellText(row, column)).contains(lowered))
          columns[row] = column;
    return columns;
  }

 private Q_SLOTS:
  void findsWhatThePlainRuleFinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("hidden");
    QTest::newRow("rare surname") << QStringLiteral("ЩУКИН") << QList<int>{};
    QTest::newRow("digits and a dot") << QStringLiteral("7.06.2") << QList<int>{};
    QTest::newRow("space in a speciality") << QStringLiteral("ая мат") << QList<int>{};
    QTest::newRow("institution name") << QStringLiteral("приморский") << QList<int>{};
    QTest::newRow("unknown institution") << QStringLiteral("классификат") << QList<int>{};
    QTest::newRow("unset passport") << QStringLiteral("не уст") << QList<int>{};
    // With column 3 hidden the surname no longer counts, and the generated records put this text
    // in no other field.
    QTest::newRow("hidden surname") << QStringLiteral("щукин") << QList<int>{3};
    QTest::newRow("no match") << QStringLiteral("нет такого текста") << QList<int>{};
    QTest::newRow("one letter at the end of a field") << QStringLiteral("ъ") << QList<int>{};
  }
  void findsWhatThePlainRuleFinds() {
    QFETCH(QString, text);
    QFETCH(QList<int>, hidden);
    ReferenceData ref;
    FillReference(ref);
    Register reg;
    reg.CreateLists();
    const char* surnames[] = {"Иванов", "Петрова", "Сидоренко", "Волков"};
    const char* specs[] = {"Прикладная математика", "Физика", "Биология"};
    for (int i = 0; i < 6000; ++i) {
      const bool rare = i == 1234 || i == 5801;
      const QByteArray n = QByteArray::number(i);
      // The remainders fix how often a value occurs: records 1, 2001 and 4001 get institution 306,
      // record 5500 alone gets 999, which FillReference does not define, and record 4999 alone
      // gets the patronymic ending in ъ.
      reg.RecordLines.append(
          RecordOf({n.constData(), "0", i % 7 == 0 ? "1" : "0", rare ? "Щукин" : surnames[i % 4],
                    "Ира", i % 5000 == 4999 ? "Ильичъ" : "Олеговна", "2002", "2007",
                    i % 3 == 0 ? "17.06.2007" : "30.06.2007", "АБ", n.constData(),
                    i % 1000 == 0 ? "-" : "4411", specs[i % 3], "-", "Физик",
                    i == 5500 ? "999" : (i % 2000 == 1 ? "306" : "305")}));
    }
    RecordModel model(ref, reg);
    model.sort(0, Qt::DescendingOrder);  // display order differs from file order
    std::array<bool, kRecordFieldCount> visible;
    visible.fill(true);
    for (int c : hidden) visible[static_cast<size_t>(c)] = false;
    const QByteArray needle = ToCp1251(text).value();
    RecordSearch search(model, ref, needle, visible);
    const QList<int> plain = PlainColumns(model, needle, visible);
    // Row 5999 is the last one and 6000 lies just past it, where the plain scan stops at once and
    // the search must return no value.
    for (int from : {0, 1000, 1903, 1904, 5999, 6000}) {
      int row = from;
      while (row < plain.size() && plain[row] < 0) ++row;
      const auto got = search.FindFrom(from);
      QVERIFY2(got.has_value() == (row < plain.size()), qPrintable(QString::number(from)));
      if (got) {
        QCOMPARE(got->row, row);
        QCOMPARE(got->column, plain[row]);
      }
    }
  }
};

QTEST_MAIN(RecordSearchTest)
#include "RecordSearchTest.moc"
