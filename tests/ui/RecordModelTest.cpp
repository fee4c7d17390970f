/*
 * Checks the table model that shows the lines of a register: the text in each cell, sorting,
 * prefix search, the mapping between rows and lines, and updates after the register changes. A
 * test fills the shared register, builds a model over it and the shared reference data, then
 * compares displayed texts or line numbers. The model sees later edits to that register, but the
 * tests announce them, either with a begin/end pair around a bulk change or with one call per line
 * after a single edit. Rows follow the current sort, while line indexes follow the file, and both
 * count from 0.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "core/RecordLine.h"
#include "core/Register.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RecordModel.h"

class RecordModelTest : public QObject {
  Q_OBJECT

 private:
  // Collects the displayed texts in current row order, so the result shows both the lookup and the
  // sort.
  QStringList Column(const RecordModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
      texts.append(model.data(model.index(row, column)).toString());
    return texts;
  }

 private Q_SLOTS:
  // Qt Test runs this before each test function and each data row, so lines left by one case don't
  // reach the next.
  void init() {
    FillReference(m_ref);
    m_reg = Register();
    m_reg.CreateLists();
  }

  void showsLookedUpTexts_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    // The 16 values stand in column order: value 1 is the level's position, value 2 the type's
    // position, value 11 the passport and value 15 the institution code. Here "-" in column 11 is
    // shown as the unset text and 305 as a name.
    const QByteArray base =
        RecordOf({"17", "1", "0", "Ильина", "Ольга", "Петровна", "2002", "2007", "30.06.2007", "АБ",
                  "20451", "-", "Физика", "-", "Физик", "305"});
    QTest::newRow("level by position") << base << 1 << QStringLiteral("Магистратура");
    QTest::newRow("type by position") << base << 2 << QStringLiteral("Диплом о высшем образовании");
    QTest::newRow("unset passport") << base << 11 << QStringLiteral("Не установлен");
    QTest::newRow("institution") << base << 15 << QStringLiteral("Северный университет");
    QTest::newRow("plain field") << base << 3 << QStringLiteral("Ильина");
    QTest::newRow("level beyond the array")
        << RecordOf({"1", "7", "9", "", "", "", "", "", "", "", "", "4411", "", "", "", "999"}) << 1
        << QStringLiteral("Нет в классификаторе.");
    QTest::newRow("type that is not a number")
        << RecordOf({"1", "-1", "x"}) << 2 << QStringLiteral("Нет в классификаторе.");
    QTest::newRow("passport kept")
        << RecordOf({"1", "0", "0", "", "", "", "", "", "", "", "", "4411"}) << 11
        << QStringLiteral("4411");
    QTest::newRow("unknown institution")
        << RecordOf({"1", "0", "0", "", "", "", "", "", "", "", "", "", "", "", "", "999"}) << 15
        << QStringLiteral("Нет в классификаторе.");
    // This line has a single field, so column 15 has no value to look up; it must give the same
    // text as an unknown code.
    QTest::newRow("short line") << QByteArray("12") << 15
                                << QStringLiteral("Нет в классификаторе.");
  }
  void showsLookedUpTexts() {
    QFETCH(QByteArray, line);
    QFETCH(int, column);
    QFETCH(QString, shown);
    m_reg.RecordLines = {line};
    RecordModel model(m_ref, m_reg);
    QCOMPARE(model.data(model.index(0, column)).toString(), shown);
  }

  void passesTheModelTesterThroughSortsAndResets() {
    m_reg.RecordLines = {RecordOf({"1", "0", "0", "Борисов"}), RecordOf({"2", "0", "0", "Андреев"}),
                         RecordOf({"3", "0", "0", "Волков"})};
    RecordModel model(m_ref, m_reg);
    // The tester follows the model's signals and reports any inconsistency as a test failure. It
    // has to exist before the sorts and resets below to observe them.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 16);
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Отчество"));
    model.sort(3, Qt::AscendingOrder);
    model.sort(3, Qt::DescendingOrder);
    model.BeginRecordsChange();
    // The line is removed between the begin and end calls, while the model is sorted descending;
    // the index 1 is a line index, not a row.
    m_reg.RecordLines.removeAt(1);
    model.EndRecordsChange();
    QCOMPARE(model.rowCount(), 2);
    model.BeginRecordsChange();
    m_reg.Reset();
    model.EndRecordsChange();
    QCOMPARE(model.rowCount(), 0);
  }

  // Russian order ignoring case; Ё with Е; equal texts keep the order of the file.
  void sortsInRussianCollationKeepingFileOrderForEqualTexts() {
    const char* names[] = {"яковлев", "Ёлкин",   "Андреев", "елисеев",
                           "андреев", "Борисов", "Андреев"};
    int i = 0;
    // The counter makes the first field equal the line index, from 0 for "яковлев" to 6 for the
    // last "Андреев".
    for (const char* name : names)
      m_reg.RecordLines.append(RecordOf({QByteArray::number(i++).constData(), "0", "0", name}));
    RecordModel model(m_ref, m_reg);
    model.sort(3, Qt::AscendingOrder);
    const QStringList ascending = Column(model, 3);
    QCOMPARE(ascending.first().toLower(), QStringLiteral("андреев"));
    QCOMPARE(ascending.last(), QStringLiteral("яковлев"));
    QCOMPARE(ascending.indexOf(QStringLiteral("Борисов")), 3);
    QVERIFY(ascending.indexOf(QStringLiteral("елисеев")) <
            ascending.indexOf(QStringLiteral("Ёлкин")));
    // The two "Андреев" lines (2 and 7) in file order, "андреев" beside them.
    QList<qsizetype> andreev;
    for (int row = 0; row <= 2; ++row) andreev.append(model.LineIndexOfRow(row));
    QVERIFY(andreev.contains(4));
    andreev.removeAll(4);
    QCOMPARE(andreev, (QList<qsizetype>{2, 6}));
    model.sort(3, Qt::DescendingOrder);
    QCOMPARE(Column(model, 3).first(), QStringLiteral("яковлев"));
    // Equal texts keep file order in both directions.
    QCOMPARE(model.LineIndexOfRow(model.rowCount() - 1), qsizetype{6});
    QCOMPARE(model.LineIndexOfRow(model.rowCount() - 2), qsizetype{2});
  }

  // The institution column sorts by the names shown, not by the codes stored.
  void sortsLookedUpColumnsByTheirNames() {
    m_reg.RecordLines = {
        RecordOf({"a", "0", "1", "", "", "", "", "", "", "", "", "", "", "", "", "305"}),
        RecordOf({"b", "1", "0", "", "", "", "", "", "", "", "", "", "", "", "", "306"}),
        RecordOf({"c", "0", "0", "", "", "", "", "", "", "", "", "", "", "", "", "77"})};
    RecordModel model(m_ref, m_reg);
    // Codes in numeric order would give 77, 305, 306, that is c, a, b. The names shown give c, b,
    // a, with the unknown code sorted by its substitute text.
    model.sort(15, Qt::AscendingOrder);
    QCOMPARE(Column(model, 15), (QStringList{QStringLiteral("Нет в классификаторе."),
                                             QStringLiteral("Приморский институт"),
                                             QStringLiteral("Северный университет")}));
    // Lines b and c share type 0. The previous sort left c above b, so getting b first proves that
    // ties are settled by file order and not by the rows' earlier order.
    model.sort(2, Qt::AscendingOrder);
    QCOMPARE(Column(model, 0),
             (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
  }

  void rowsKnowTheirLinesAndSelectionFollowsTheSort() {
    m_reg.RecordLines = {RecordOf({"0", "0", "0", "В"}), RecordOf({"1", "0", "0", "А"}),
                         RecordOf({"2", "0", "0", "Б"})};
    RecordModel model(m_ref, m_reg);
    // A persistent index is needed because the sort moves rows: the lines end up as 1, 2, 0, so
    // this index must go from row 0 to row 2.
    const QPersistentModelIndex focused = model.index(0, 3);  // line 0, "В"
    model.sort(3, Qt::AscendingOrder);
    QCOMPARE(focused.row(), 2);
    QCOMPARE(model.LineIndexOfRow(0), qsizetype{1});
    QCOMPARE(model.RowOfLine(2), 1);
    // Rows just outside either end give -1 instead of a line index.
    QCOMPARE(model.LineIndexOfRow(3), qsizetype{-1});
    QCOMPARE(model.LineIndexOfRow(-1), qsizetype{-1});
  }

  // The typing search: starts-with, letter case ignored, wrapping past the end.
  void typingSearchMatchesTheStartOfShownTexts() {
    m_reg.RecordLines = {RecordOf({"0", "0", "0", "Борисов"}), RecordOf({"1", "1", "0", "Андреев"}),
                         RecordOf({"2", "0", "0", "Боровик"})};
    RecordModel model(m_ref, m_reg);
    const auto rowsOf = [](const QModelIndexList& list) {
      QList<int> rows;
      for (const QModelIndex& i : list) rows.append(i.row());
      return rows;
    };
    // With the default arguments the search stops at the first hit, counting from row 1, so it
    // finds row 2 and never gets to row 0.
    QCOMPARE(rowsOf(model.match(model.index(1, 3), Qt::DisplayRole, QStringLiteral("бор"))),
             QList<int>{2});
    // A hit count of -1 asks for all matches; wrapping adds row 0 after row 2. Without the wrap
    // flag, as in the next check, row 0 is left out.
    QCOMPARE(rowsOf(model.match(model.index(1, 3), Qt::DisplayRole, QStringLiteral("бор"), -1)),
             (QList<int>{2, 0}));
    QCOMPARE(rowsOf(model.match(model.index(1, 3), Qt::DisplayRole, QStringLiteral("бор"), -1,
                                Qt::MatchStartsWith)),
             QList<int>{2});
    // The search reads the shown text: the stored level is "1", yet "МАГ" finds "Магистратура".
    QCOMPARE(rowsOf(model.match(model.index(0, 1), Qt::DisplayRole, QStringLiteral("МАГ"))),
             QList<int>{1});
    // "Боровик" contains "ров", but not at its start.
    QVERIFY(model.match(model.index(0, 3), Qt::DisplayRole, QStringLiteral("ров")).isEmpty());
  }

  // After the lines change the list shows every line again, re-sorted.
  void resortsAfterRecordsChange() {
    m_reg.RecordLines = {RecordOf({"0", "0", "0", "Б"}), RecordOf({"1", "0", "0", "В"})};
    RecordModel model(m_ref, m_reg);
    model.sort(3, Qt::AscendingOrder);
    // The spy is created after the sort, so it counts only resets caused by the record changes.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.BeginRecordsChange();
    m_reg.RecordLines.append(RecordOf({"2", "0", "0", "А"}));
    model.EndRecordsChange();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(Column(model, 3),
             (QStringList{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В")}));
    // A change announced only afterwards still resets once.
    m_reg.RecordLines.removeFirst();
    model.EndRecordsChange();
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 2);
  }

  // Record steps move single rows; after each one the order is the one a fresh sort gives
  // (letter case ignored, byte order next, equal texts in file order, either direction),
  // and a row that was not changed keeps pointing at its record.
  void rowWiseChangesGiveTheOrderOfAFreshSort_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::newRow("surname ascending") << 3 << Qt::AscendingOrder;
    QTest::newRow("surname descending") << 3 << Qt::DescendingOrder;
    QTest::newRow("institution by name") << 15 << Qt::AscendingOrder;
    QTest::newRow("passport descending") << 11 << Qt::DescendingOrder;
  }
  void rowWiseChangesGiveTheOrderOfAFreshSort() {
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    auto line = [](const char* surname, const char* pasp, const char* school) {
      return RecordOf(
          {"1", "0", "0", surname, "", "", "", "", "", "", "", pasp, "", "", "", school});
    };
    m_reg.RecordLines = {line("Борисов", "-", "305"), line("андреев", "77", "306"),
                         line("Андреев", "-", "305"), line("Волков", "12", "9"),
                         line("Андреев", "77", "306")};
    RecordModel model(m_ref, m_reg);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sort(column, order);
    const QPersistentModelIndex volkov = model.index(model.RowOfLine(3), 0);
    auto orderOf = [](const RecordModel& m) {
      QList<qsizetype> lines;
      for (int row = 0; row < m.rowCount(); ++row) lines.append(m.LineIndexOfRow(row));
      return lines;
    };
    // The fresh model sorts the same register from scratch. Comparing line indexes rather than
    // texts also catches equal texts in the wrong order.
    auto check = [&](const char* step) {
      RecordModel fresh(m_ref, m_reg);
      fresh.sort(column, order);
      QVERIFY2(orderOf(model) == orderOf(fresh), step);
      QVERIFY2(model.LineOfRow(volkov.row()) &&
                   SplitRecordLine(*model.LineOfRow(volkov.row()))[RecordField::F] == W("Волков"),
               step);
    };
    // The register is changed first and the model told afterwards; an inserted line is named by
    // its index in the new list.
    m_reg.RecordLines.append(line("андреев", "-", "305"));
    model.LineInserted(m_reg.RecordLines.size() - 1);
    check("appended");
    m_reg.RecordLines.insert(1, line("Андреев", "12", "9"));
    model.LineInserted(1);
    check("inserted before others");
    // Sorted by surname ascending, this sends the line from just above Volkov to the last row.
    m_reg.RecordLines[0] = line("Яковлев", "99", "306");
    model.LineReplaced(0);
    check("replaced, moves");
    m_reg.RecordLines[0] = line("Яковлев", "99", "306");
    model.LineReplaced(0);
    check("replaced by the same text");
    m_reg.RecordLines[5] = line("Абрамов", "-", "9");
    model.LineReplaced(5);
    check("replaced, moves the other way");
    m_reg.RecordLines.removeAt(2);
    // A removed line is named by the index it had before the removal.
    model.LineRemoved(2);
    check("removed");
  }

 private:
  ReferenceData m_ref;
  Register m_reg;
};

QTEST_MAIN(RecordModelTest)
#include "RecordModelTest.moc"
