/*
 * Drives the register check panel inside a real main window, from the menu command to the saved
 * report. Open loads records straight into m_reg and raises the register's change signals, so no
 * register file is read. A test then runs the check and reads the findings back through Codes, as
 * rule and record number in the order the panel lists them. Tests that open the entry dialog queue
 * a timer beforehand to inspect and close it, because the dialog blocks the call that opens it.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "editing/RecordCommands.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"
#include "ui/RecordUndo.h"
#include "ui/RegisterCheckUnit.h"

namespace {

// A record of the test classifiers that breaks no rule; `num` its document number.
QByteArray Clean(const char* regNum, const char* num, const char* surname = "Иванов") {
  return RecordOf({regNum, "0", "0", surname, "Иван", "Иванович", "2002", "2007", "30.06.2007",
                   "АБ", num, "-", "Экономика", "-", "Экономист", "305"});
}

}  // namespace

class RegisterCheckPanelTest : public QObject {
  Q_OBJECT

 private:
  // The two signals must bracket the replacement of the lines, so that listeners hear of the
  // change before and after it. ShowActiveButton comes last because the enabled commands depend on
  // whether a register is open. The file name is only a name here; nothing is written under it.
  void Open(const QList<QByteArray>& lines) {
    Q_EMIT m_reg.RecordsAboutToChange();
    m_reg.CreateLists();
    m_reg.CurrentFileName = m_dir.filePath(QStringLiteral("2009.diplom"));
    m_reg.RecordLines = lines;
    Q_EMIT m_reg.RecordsChanged();
    m_window->ShowActiveButton();
  }
  TRegisterCheckUnit& Unit() { return *m_window->RegisterCheck(); }
  int Rows() { return Unit().Findings()->rowCount(); }
  QString Codes() {
    QStringList codes;
    for (int r = 0; r < Rows(); ++r)
      codes.append(Unit().Findings()->index(r, CheckFindingsModel::CodeColumn).data().toString() +
                   QLatin1Char('@') +
                   Unit().Findings()->index(r, CheckFindingsModel::RecordColumn).data().toString());
    return codes.join(QLatin1Char(' '));
  }

 private Q_SLOTS:
  void init() {
    m_ref = std::make_unique<ReferenceData>();
    FillReference(*m_ref);
    m_reg = Register();
    m_host = std::make_unique<TestGuiHost>();
    m_window = std::make_unique<TMainForm>(*m_ref, m_reg, *m_host, *m_host);
    m_window->ShowActiveButton();
    // A child widget counts as visible only while its window is shown, so the checks on the dock's
    // visibility need this.
    m_window->show();
  }
  void cleanup() {
    m_window.reset();
    m_host.reset();
  }

  void menuCommandNeedsARegisterAndShowsThePanel() {
    QAction* check = m_window->Action(QStringLiteral("RegisterCheckIt"));
    QVERIFY(check);
    QCOMPARE(check->shortcut(), QKeySequence(Qt::Key_F7));
    QVERIFY(!check->isEnabled());
    // Record 2 repeats the document number of record 1 and is the one reported as the duplicate.
    // Record 3 has a number of three digits instead of five, which gives the NUMBER finding.
    Open({Clean("1", "12345"), Clean("2", "12345"), Clean("3", "123")});
    QVERIFY(check->isEnabled());
    QVERIFY(!Unit().Dock()->isVisible());
    check->trigger();
    QVERIFY(Unit().Dock()->isVisible());
    QCOMPARE(m_window->dockWidgetArea(Unit().Dock()), Qt::BottomDockWidgetArea);
    QCOMPARE(Codes(), QStringLiteral("DUPLICATE@2 NUMBER@3"));
    QCOMPARE(Unit().VerdictText(), QStringLiteral("Реестр не готов к отправке: 2 ошибки"));
    QCOMPARE(Unit().CountsText(), QStringLiteral("Записей: 3. Ошибок: 2, предупреждений: 0"));
  }

  // Sorted by surname, record 3 (Аксёнова) is the list's first row.
  void doubleClickFocusesTheFindingsRecordAndOpensTheEntryDialog() {
    Open({Clean("1", "12345", "Яковлев"), Clean("2", "12346", "Петров"),
          Clean("3", "123", "Аксёнова")});
    m_window->RegisterCheckItClick();
    QCOMPARE(Codes(), QStringLiteral("NUMBER@3"));
    const int listRow = m_window->Model()->RowOfLine(2);
    QVERIFY(listRow >= 0);
    // Puts the focus on a different row first, so that the later checks can pass only if the
    // double-click moved it.
    m_window->FocusRow(listRow == 0 ? 1 : 0);
    QString dialogTitle;
    int focusedWhileOpen = -1;
    // Queued before the double-click and run by the dialog's own event loop. The value -1 above
    // stays in place if the callback never gets that far, and the comparison with listRow then
    // fails.
    QTimer::singleShot(0, m_window.get(), [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog);
      dialogTitle = dialog->windowTitle();
      focusedWhileOpen = m_window->FocusedRow();
      dialog->close();
    });
    QTableView* view = Unit().FindingsView();
    const QModelIndex first = Unit().Findings()->index(0, CheckFindingsModel::TextColumn);
    // The click position is taken from the visible rectangle of the cell, so the cell has to be
    // scrolled into view before it is measured.
    view->scrollTo(first);
    const QPoint at = view->visualRect(first).center();
    // A view takes a double-click only on the index that the press before it was on.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(dialogTitle, QStringLiteral("Поля документа"));
    QCOMPARE(focusedWhileOpen, listRow);
    QCOMPARE(m_window->FocusedRow(), listRow);
  }

  void enterOpensTheFindingToo() {
    Open({Clean("1", "12345"), Clean("2", "1")});
    m_window->RegisterCheckItClick();
    QTableView* view = Unit().FindingsView();
    // Return acts on the current index, so the only finding, that of record 2, is made current
    // before the key is sent.
    view->setCurrentIndex(Unit().Findings()->index(0, 0));
    bool opened = false;
    QTimer::singleShot(0, m_window.get(), [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        opened = true;
        dialog->close();
      }
    });
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(opened);
    QCOMPARE(m_window->FocusedRow(), m_window->Model()->RowOfLine(1));
  }

  void panelChecksAgainAfterEveryRecordStepAndUndo() {
    Open({Clean("1", "12345")});
    m_window->RegisterCheckItClick();
    QCOMPARE(Rows(), 0);
    QCOMPARE(Unit().VerdictText(), QStringLiteral("Реестр готов к отправке"));
    // The new record repeats both the registration number and the document number of record 1,
    // hence two findings for record 2. The same operation object is passed again with true to take
    // the step back, so it must outlive both calls.
    auto add = std::make_unique<AddRecordOperation>(Clean("1", "12345"));
    // Checked again as soon as the window handles its events, once per step.
    QVERIFY(m_window->Records()->Apply(*add, false));
    QCoreApplication::processEvents();
    QCOMPARE(Codes(), QStringLiteral("DUPLICATE@2 REGNUM@2"));
    QVERIFY(m_window->Records()->Apply(*add, true));
    QCoreApplication::processEvents();
    QCOMPARE(Rows(), 0);
    QCOMPARE(Unit().VerdictText(), QStringLiteral("Реестр готов к отправке"));
  }

  void filtersBySeverityAndByRule() {
    // Record 2 gives an error for its one-digit number, and record 3 a warning for the dash in
    // place of its issue date. Each severity and each rule thus has exactly one finding to show.
    Open({Clean("1", "12345"), Clean("2", "1"),
          RecordOf({"3", "0", "0", "Иванов", "Иван", "Иванович", "2002", "2007", "-", "АБ", "54321",
                    "-", "Экономика", "-", "Экономист", "305"})});
    m_window->RegisterCheckItClick();
    QCOMPARE(Codes(), QStringLiteral("NUMBER@2 ISSUE-DASH@3"));
    QComboBox* severity = Unit().SeverityFilter();
    severity->setCurrentIndex(severity->findText(QStringLiteral("предупреждения")));
    QCOMPARE(Codes(), QStringLiteral("ISSUE-DASH@3"));
    // Index 0 lifts the severity filter; otherwise the NUMBER error would stay hidden when its
    // rule is chosen below.
    severity->setCurrentIndex(0);
    QComboBox* rule = Unit().RuleFilter();
    QCOMPARE(rule->count(), 3);  // all, and the two rules that found something
    rule->setCurrentIndex(rule->findData(int(CheckRuleId::Number)));
    QCOMPARE(Codes(), QStringLiteral("NUMBER@2"));
    // The chosen rule stays chosen when the check runs again.
    Unit().Recheck();
    QCOMPARE(Codes(), QStringLiteral("NUMBER@2"));
  }

  void savesTheReportAsTextAndAsCsv() {
    Open({Clean("1", "12345"), Clean("2", "1")});
    m_window->RegisterCheckItClick();
    const QString text = m_dir.filePath(QStringLiteral("report.txt"));
    const QString csv = m_dir.filePath(QStringLiteral("report.csv"));
    // Takes the place of the file dialog, so the button's handler runs through to the written file
    // without waiting for a user.
    Unit().askReportPath = [&] {
      return std::make_optional(std::make_pair(text, CheckReportFormat::Text));
    };
    Unit().SaveReportButtonClick();
    const QByteArray textBytes = ReadAll(text);
    QVERIFY(textBytes.startsWith(W("Проверка реестра «2009.diplom»: записей 2\r\n")));
    QVERIFY(textBytes.endsWith(W("Реестр не готов к отправке: 1 ошибка\r\n")));
    QVERIFY(!textBytes.contains("\n\n"));  // every line ends with CR LF
    QVERIFY(Unit().SaveReport(csv, CheckReportFormat::Csv).ok());
    const QByteArray csvBytes = ReadAll(csv);
    QVERIFY(csvBytes.startsWith("\xEF\xBB\xBF"));
    // The single finding gives a CSV of two lines, each closed by CR LF.
    QCOMPARE(csvBytes.count("\r\n"), 2);
    QVERIFY(m_host->messages.isEmpty());
  }

 private:
  // A file that cannot be opened reads as empty, which then fails the startsWith checks.
  static QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir m_dir;
  std::unique_ptr<ReferenceData> m_ref;
  Register m_reg;
  std::unique_ptr<TestGuiHost> m_host;
  std::unique_ptr<TMainForm> m_window;
};

QTEST_MAIN(RegisterCheckPanelTest)
#include "RegisterCheckPanelTest.moc"
