/*
 * Drives the main window by its click methods, actions, keys and register signals, and checks
 * command states, panels, sorting, searching, file handling and closing. Most tests use the
 * members that init builds afresh and fill the register by hand, without a file. Tests of whole
 * file operations build their own window over a temporary program folder and call FormCreate
 * before using it. Rows change between RecordsAboutToChange and RecordsChanged, which keep the
 * model in step, and ShowActiveButton then brings the commands up to date.
 */
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include "core/Register.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"
#include "ui/WaitUnit.h"

namespace {
// A record whose surname sorts it to display position `row` and whose registration number
// carries `text`.
QByteArray Row(int row, const char* regNum) {
  // The list starts sorted by the patronymic, field 5, which gets the same number as the surname.
  // Adding 100 keeps three digits, so text order equals number order: row 2 gets "N102" and "102",
  // and row 10 gets "N110" and "110" instead of landing before row 2.
  const QByteArray surname = "N" + QByteArray::number(100 + row);
  return RecordOf({regNum, "0", "0", surname.constData(), "",
                   QByteArray::number(100 + row).constData(), "", "", "", "", "", "-", "", "", "",
                   "305"});
}
}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Puts the window in the state of an open register without reading a file. The name alone stands
  // for the open file, so Open(0) gives a file without rows. The rows are exchanged between the
  // two signals, and the enabled states are refreshed last, when name and rows are final.
  void Open(int rows, const QString& name = QStringLiteral("/tmp/2009.diplom")) {
    Q_EMIT m_reg.RecordsAboutToChange();
    m_reg.CreateLists();
    m_reg.CurrentFileName = name;
    for (int i = 0; i < rows; ++i) m_reg.RecordLines.append(Row(i, "x"));
    Q_EMIT m_reg.RecordsChanged();
    m_window->ShowActiveButton();
  }
  bool Enabled(const char* name) {
    QAction* action = m_window->Action(QString::fromLatin1(name));
    // Ends the test program, so a misspelt name cannot pass for a disabled command.
    if (!action) qFatal("no action %s", name);
    return action->isEnabled();
  }

 private Q_SLOTS:
  void init() {
    m_ref = std::make_unique<ReferenceData>();
    FillReference(*m_ref);
    // The register object stays the same for all tests and only its contents are replaced. The
    // previous window, which listened to its signals, is already gone by then through cleanup.
    m_reg = Register();
    m_host = std::make_unique<TestGuiHost>();
    m_window = std::make_unique<TMainForm>(*m_ref, m_reg, *m_host, *m_host);
    m_window->ShowActiveButton();
  }
  // The window holds a reference to the host and must go before it.
  void cleanup() {
    m_window.reset();
    m_host.reset();
  }

  void enablingRules_data() {
    QTest::addColumn<int>("state");  // 0 no file, 1 file without rows, 2 file with rows
    QTest::newRow("no file") << 0;
    QTest::newRow("file without rows") << 1;
    QTest::newRow("file with rows") << 2;
  }
  void enablingRules() {
    QFETCH(int, state);
    // State 0 keeps the window as init left it, state 1 opens a register with no rows and state 2
    // one with three.
    if (state > 0) Open(state == 2 ? 3 : 0);
    const bool file = state > 0;
    const bool rows = state == 2;
    // The commands fall into four groups: those that need a file, those that need a row, those
    // that need that no file is open, and those that are enabled in all three states. With a file
    // but no rows, SaveIt is on while EditIt and OpenIt are off.
    for (const char* name : {"SaveIt", "AddIt", "CloseIt"}) QCOMPARE(Enabled(name), file);
    for (const char* name :
         {"DelIt", "EditIt", "StatIt", "SearchButton", "PreviewIt", "PrintIt", "Export_to_XML"})
      QCOMPARE(Enabled(name), rows);
    for (const char* name : {"NewIt", "OpenIt", "ImportFromDBDF"}) QCOMPARE(Enabled(name), !file);
    for (const char* name : {"ContactIt", "SchoolIt", "SpecialitiesIt", "AboutIt", "ManualIt",
                             "ExitIt", "ColumnViewOptions"})
      QVERIFY2(Enabled(name), name);
    QVERIFY(m_window->SearchEdit()->isEnabled());
    // Tool buttons follow their menu entries.
    auto* save = m_window->findChild<QToolButton*>(QStringLiteral("SaveFileButton"));
    auto* edit = m_window->findChild<QToolButton*>(QStringLiteral("EditButton"));
    auto* open = m_window->findChild<QToolButton*>(QStringLiteral("OpenFileButton"));
    QVERIFY(save && edit && open);
    QCOMPARE(save->isEnabled(), file);
    QCOMPARE(edit->isEnabled(), rows);
    QCOMPARE(open->isEnabled(), !file);
    auto* fileMenu = m_window->findChild<QMenu*>(QStringLiteral("FileIt"));
    // The import has an action with rules of its own but no entry in the file menu.
    QVERIFY(fileMenu &&
            !fileMenu->actions().contains(m_window->Action(QStringLiteral("ImportFromDBDF"))));
  }

  void deletingTheLastRecordDisablesTheRecordCommands() {
    Open(1);
    QVERIFY(Enabled("DelIt"));
    Q_EMIT m_reg.RecordsAboutToChange();
    // Only the rows go. The file name stays, so the window falls back to the state of a file
    // without rows and not to that of no file.
    m_reg.RecordLines.clear();
    Q_EMIT m_reg.RecordsChanged();
    m_window->ShowActiveButton();
    for (const char* name :
         {"DelIt", "EditIt", "StatIt", "SearchButton", "PreviewIt", "PrintIt", "Export_to_XML"})
      QVERIFY2(!Enabled(name), name);
    QVERIFY(Enabled("SaveIt") && Enabled("AddIt") && Enabled("CloseIt"));
  }

  void toolBarAndMenuTexts() {
    const QList<std::pair<const char*, const char*>> hints = {
        {"NewFileButton", "Создать новый"},
        {"OpenFileButton", "Открыть файл"},
        {"SaveFileButton", "Сохранить файл"},
        {"CloseItButton", "Закрыть файл"},
        {"AddRecordButton", "Добавить новую запись"},
        {"DeleteRecordButton", "Удалить"},
        {"EditButton", "Исправить запись"},
        {"ContactFilesButton", "Объединение файлов"},
        {"FileStatisticButton", "Статистика по файлу"},
        {"SearchButton", "Поиск"},
        {"PreViewButton", "Просмотр документа"},
        {"PrintButton", "Печать"}};
    for (const auto& [button, hint] : hints) {
      auto* tool = m_window->findChild<QToolButton*>(QString::fromLatin1(button));
      QVERIFY2(tool, button);
      QCOMPARE(tool->toolTip(), QString::fromUtf8(hint));
    }
    // The preview button carries its hint but does not show it; the exit button has none.
    QToolTip::hideText();
    for (const char* button : {"SearchButton", "PreViewButton", "CloseButton"}) {
      auto* tool = m_window->findChild<QToolButton*>(QString::fromLatin1(button));
      // The help event is sent directly, so no real pointer has to rest on the button and no hover
      // delay has to pass.
      QHelpEvent ask(QEvent::ToolTip, QPoint(5, 5), tool->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(tool, &ask);
      QCOMPARE(QToolTip::isVisible(), qstrcmp(button, "SearchButton") == 0);
      QToolTip::hideText();
      // A tooltip may take a moment to disappear, so the check is repeated until it has; otherwise
      // the next button could be judged by this one's tooltip.
      QTRY_VERIFY(!QToolTip::isVisible());
      // The status tip event travels up from the button to the main window, which shows its text
      // in the status bar; a button without a tip must leave the bar empty.
      QStatusTipEvent hover(tool->statusTip());
      QApplication::sendEvent(tool, &hover);
      QCOMPARE(m_window->statusBar()->currentMessage(),
               qstrcmp(button, "SearchButton") == 0 ? QStringLiteral("Поиск") : QString());
      m_window->statusBar()->clearMessage();
    }
    QCOMPARE(m_window->SearchEdit()->text(), QStringLiteral("Диплом"));
    // The entries' texts, without the mnemonic's marker.
    QCOMPARE(m_window->Action(QStringLiteral("Export_to_XML"))->iconText(),
             QStringLiteral("Экспорт в XML"));
    QCOMPARE(m_window->Action(QStringLiteral("ImportFromDBDF"))->text(),
             QStringLiteral("Импорт данных из dpDB"));
  }

  void captionAndStatusPanels() {
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Тиравен"));
    Q_EMIT m_reg.CaptionChanged(QStringLiteral("Тиравен - \"2009\""));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Тиравен - \"2009\""));
    Q_EMIT m_reg.StatusChanged(QStringLiteral("Записей: 3"));
    QCOMPARE(m_window->StatusPanel(0), QStringLiteral("Записей: 3"));
    Open(12);
    // Rows count from 0 and the panel counts from 1, so row 0 reads 1 and row 10 reads 11.
    m_window->FocusRow(0);
    QCOMPARE(m_window->StatusPanel(1), QStringLiteral("Выбрана запись 1"));
    m_window->FocusRow(10);
    QCOMPARE(m_window->StatusPanel(1), QStringLiteral("Выбрана запись 11"));
    // Closing the file never empties the second panel.
    Q_EMIT m_reg.RecordsAboutToChange();
    m_reg.Reset();
    Q_EMIT m_reg.RecordsChanged();
    QCOMPARE(m_window->StatusPanel(1), QStringLiteral("Выбрана запись 11"));
  }

  void listStartsSortedByPatronymicWithDesignColumns() {
    QTableView* list = m_window->TreeList1();
    QCOMPARE(m_window->Model()->SortColumn(), 5);
    QCOMPARE(m_window->Model()->SortOrder(), Qt::AscendingOrder);
    QVERIFY(list->isSortingEnabled());
    QVERIFY(list->horizontalHeader()->sectionsMovable());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(m_window->Model()->headerData(15, Qt::Horizontal).toString(),
             QStringLiteral("Учебное заведение"));
    m_reg.CurrentFileName = QStringLiteral("/tmp/a.diplom");
    Q_EMIT m_reg.RecordsAboutToChange();
    // Stored in the wrong order on purpose: "Адамович" sorts before "Юрьевич", so the second
    // record must be shown first.
    m_reg.RecordLines = {RecordOf({"a", "0", "0", "", "", "Юрьевич"}),
                         RecordOf({"b", "0", "0", "", "", "Адамович"})};
    Q_EMIT m_reg.RecordsChanged();
    QCOMPARE(m_window->Model()->CellText(0, 0), QByteArray("b"));
  }

  // Matches at display positions 2, 5 and 9: four presses focus 2, 5, 9 and 2 again.
  void searchStepsThroughMatchesAndWraps() {
    Q_EMIT m_reg.RecordsAboutToChange();
    m_reg.CreateLists();
    m_reg.CurrentFileName = QStringLiteral("/tmp/2009.diplom");
    for (int i = 0; i < 12; ++i)
      m_reg.RecordLines.append(Row(i, i == 2 || i == 5 || i == 9 ? "ключ-A" : "x"));
    Q_EMIT m_reg.RecordsChanged();
    m_window->ShowActiveButton();
    // Both the Cyrillic and the Latin letters have their case swapped against the stored "ключ-A",
    // so the comparison must ignore case in both alphabets.
    m_window->SearchEdit()->setText(QStringLiteral("КЛЮЧ-a"));
    QList<int> focused;
    for (int i = 0; i < 4; ++i) {
      m_window->SearchButtonClick();
      focused.append(m_window->FocusedRow());
    }
    QCOMPARE(focused, (QList<int>{2, 5, 9, 2}));
    // SearchStart is the row after the last match. The four presses start at 0, 3, 6 and 10; the
    // last finds nothing in rows 10 and 11, goes round to row 2 and leaves 3.
    QCOMPARE(m_window->SearchStart(), 3);
    QCOMPARE(m_window->StatusPanel(1), QStringLiteral("Выбрана запись 3"));
  }

  void searchFindsShownTextsAndSkipsHiddenColumns() {
    Open(4);
    m_window->SearchEdit()->setText(
        QStringLiteral("ДИПЛОМ О ВЫСШЕМ"));  // the type's name, any case
    m_window->SearchButtonClick();
    QCOMPARE(m_window->FocusedRow(), 0);
    // Every row has an unset passport, stored as "-". Row 1 and not row 0 is found because a new
    // text does not reset the position: the search before it matched row 0 and left the start at
    // 1.
    m_window->SearchEdit()->setText(QStringLiteral("не установлен"));
    m_window->SearchButtonClick();
    QCOMPARE(m_window->FocusedRow(), 1);

    // The passport column was the only one showing this text, so hiding it leaves nothing to find.
    m_ref->ColumnVisible[11] = false;
    m_window->ApplyColumnVisibility();
    m_window->FocusRow(3);
    m_window->SearchButtonClick();
    QCOMPARE(m_window->FocusedRow(), 3);  // no match: the focus stays
    QCOMPARE(m_window->SearchStart(), 0);
    m_window->SearchEdit()->clear();
    m_window->SearchButtonClick();
    QCOMPARE(m_window->FocusedRow(), 3);
  }

  // The first row, and in it the first visible column, whose shown text holds the search
  // text: plain fields, looked-up names, the texts for an unknown code and an unset passport.
  void searchFindsTheFirstVisibleColumnOfTheFirstRow_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Each row gives the text, the hidden columns and the expected cell; -1 stands for no match.
    QTest::newRow("level name") << QStringLiteral("магистр") << QList<int>{} << 2 << 1;
    QTest::newRow("institution name") << QStringLiteral("ПРИМОРСК") << QList<int>{} << 1 << 15;
    QTest::newRow("unknown institution")
        << QStringLiteral("нет в классиф") << QList<int>{} << 3 << 15;
    QTest::newRow("unset passport") << QStringLiteral("установлен") << QList<int>{} << 0 << 11;
    QTest::newRow("set passport") << QStringLiteral("кв77") << QList<int>{} << 2 << 11;
    QTest::newRow("plain field before a looked-up one")
        << QStringLiteral("Северн") << QList<int>{} << 0 << 12;
    // "Северн" occurs twice in row 0, in field 12 and in the looked-up name of institution 305.
    // Hiding column 12 leaves the match in column 15, and hiding both, as in the next case, leaves
    // none.
    QTest::newRow("hidden plain field, later visible column")
        << QStringLiteral("Северн") << QList<int>{12} << 0 << 15;
    QTest::newRow("only in hidden columns")
        << QStringLiteral("Северн") << QList<int>{12, 15} << -1 << -1;
    // Surname "N100" and the following field "x" are neighbours in the first record. Their joined
    // text must not match, since each column is searched by itself.
    QTest::newRow("across two fields") << QStringLiteral("N100x") << QList<int>{} << -1 << -1;
  }
  void searchFindsTheFirstVisibleColumnOfTheFirstRow() {
    QFETCH(QString, text);
    QFETCH(QList<int>, hidden);
    QFETCH(int, row);
    QFETCH(int, column);
    Q_EMIT m_reg.RecordsAboutToChange();
    m_reg.CreateLists();
    m_reg.CurrentFileName = QStringLiteral("/tmp/2009.diplom");
    // Sorted by the patronymic, the rows show in this order.
    m_reg.RecordLines = {
        RecordOf(
            {"1", "0", "0", "N100", "x", "a", "", "", "", "", "", "-", "Северная", "", "", "305"}),
        RecordOf({"2", "0", "0", "N101", "", "b", "", "", "", "", "", "", "", "", "", "306"}),
        RecordOf({"3", "1", "0", "N102", "", "c", "", "", "", "", "", "КВ77", "", "", "", "305"}),
        RecordOf({"4", "0", "0", "N103", "", "d", "", "", "", "", "", "12", "", "", "", "999"})};
    Q_EMIT m_reg.RecordsChanged();
    m_window->ShowActiveButton();
    for (int c : hidden) m_ref->ColumnVisible[static_cast<size_t>(c)] = false;
    m_window->ApplyColumnVisibility();
    // The focus starts in a cell that no case expects as its match: the only match in row 3 is in
    // column 15. So a search that did not move the focus cannot pass for a hit.
    m_window->FocusRow(3, 0);
    m_window->SearchEdit()->setText(text);
    m_window->SearchButtonClick();
    const QModelIndex current = m_window->TreeList1()->currentIndex();
    QCOMPARE(current.row(), row < 0 ? 3 : row);
    if (row >= 0) QCOMPARE(current.column(), column);
    // A match in row 2 gives 3, and no match gives -1 + 1 = 0.
    QCOMPARE(m_window->SearchStart(), row + 1);
  }

  // A text that cannot occur in the list matches nothing, and the next search starts at the top.
  void searchWithoutAUsableTextStartsAgainAtTheTop() {
    Open(4);
    m_window->SearchEdit()->setText(QStringLiteral("N102"));
    m_window->SearchButtonClick();
    QCOMPARE(m_window->SearchStart(), 3);
    for (const QString& text : {QString(), QStringLiteral("☺")}) {
      m_window->SearchEdit()->setText(text);
      m_window->SearchButtonClick();
      QCOMPARE(m_window->SearchStart(), 0);
      QCOMPARE(m_window->FocusedRow(), 2);
      // Finds row 2 again and so puts the start back to 3. Without this the second text would meet
      // a start that is already 0, and the check would prove nothing.
      m_window->SearchEdit()->setText(QStringLiteral("N102"));
      m_window->SearchButtonClick();
    }
  }

  // SearchStart beyond the last row after rows were removed, and across files.
  void searchWrapsAfterRowsWereRemovedAndSurvivesANewFile() {
    Open(10);
    m_window->SearchEdit()->setText(QStringLiteral("N108"));
    m_window->SearchButtonClick();
    QCOMPARE(m_window->SearchStart(), 9);
    Q_EMIT m_reg.RecordsAboutToChange();
    // Takes out rows 3 to 8 and leaves N100, N101, N102 and N109. The stored start of 9 now lies
    // beyond the four rows, so the next search must begin at row 0.
    m_reg.RecordLines.remove(3, 6);
    Q_EMIT m_reg.RecordsChanged();
    m_window->SearchEdit()->setText(QStringLiteral("N10"));
    m_window->SearchButtonClick();
    QCOMPARE(m_window->FocusedRow(), 0);
    QCOMPARE(m_window->SearchStart(), 1);

    Q_EMIT m_reg.RecordsAboutToChange();
    m_reg.Reset();
    Q_EMIT m_reg.RecordsChanged();
    Open(5, QStringLiteral("/tmp/other.diplom"));
    m_window->SearchButtonClick();
    // The start of 1 outlived both the closing and the new file, so the search passes over row 0,
    // which would match as well.
    QCOMPARE(m_window->FocusedRow(), 1);
  }

  void sortChangesPositionsAndSearchContinuesFromTheStoredOne() {
    Open(6);
    m_window->SearchEdit()->setText(QStringLiteral("N10"));
    m_window->SearchButtonClick();
    m_window->SearchButtonClick();
    QCOMPARE(m_window->FocusedRow(), 1);
    // Turning six rows round sends row r to 5 - r: the focused N101 goes from 1 to 4. The stored
    // start of 2 is a position and not a record, so the next search finds N103, now in row 2.
    m_window->TreeList1()->sortByColumn(5, Qt::DescendingOrder);
    QCOMPARE(m_window->FocusedRow(), 4);  // the focused record moved
    m_window->SearchButtonClick();
    QCOMPARE(m_window->FocusedRow(), 2);
    QCOMPARE(m_window->Model()->CellText(2, 3), QByteArray("N103"));
  }

  // Typing in the list goes to the row whose text in the current column starts with it.
  void typingInTheListSearchesIncrementally() {
    Open(10);
    m_window->show();
    QTableView* list = m_window->TreeList1();
    list->setFocus();
    // The current column decides where the typed text is looked for; column 3 holds the surnames.
    // All ten begin with "N10", so only the last key singles out row 7, and the keys must add up
    // to one prefix.
    m_window->FocusRow(0, 3);
    QTest::keyClicks(list, QStringLiteral("N107"));
    QCOMPARE(m_window->FocusedRow(), 7);
    QCOMPARE(m_window->StatusPanel(1), QStringLiteral("Выбрана запись 8"));
  }

  // Delete in the list runs the delete command (its confirmation); in the search box it edits.
  void deleteKeyActsOnTheListOnly() {
    Open(3);
    m_window->show();
    m_window->activateWindow();
    // Keyboard focus takes effect only in the active window, and activation may be completed later
    // by the platform.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->SearchEdit()->setFocus();
    // With the cursor in front, Delete takes the first letter of "Диплом", which shows that the
    // key reached the box.
    m_window->SearchEdit()->setCursorPosition(0);
    QTest::keyClick(m_window->SearchEdit(), Qt::Key_Delete);
    QCOMPARE(m_window->SearchEdit()->text(), QStringLiteral("иплом"));
    QVERIFY(m_host->confirmations.isEmpty());
    m_window->TreeList1()->setFocus();
    QTest::keyClick(m_window->TreeList1(), Qt::Key_Delete);
    QCOMPARE(m_host->confirmations.size(), 1);
    QCOMPARE(m_reg.RecordLines.size(), 3);  // answered No
  }

  void progressWindow() {
    m_host->CreateWaitForm();
    TWaitForm* wait = m_host->WaitForm();
    m_host->ShowProgress(QStringLiteral("Выполняется открытие файла"));
    m_host->SetProgress(40);
    QCOMPARE(wait->Position(), 28);
    m_host->SetProgress(-3);
    QCOMPARE(wait->Position(), 0);
    // Moves the bar away from 0, so that the 0 after the next ShowProgress shows a real restart.
    m_host->SetProgress(11);
    m_host->ShowProgress(QStringLiteral("Выполняется сохранение файла"));
    QCOMPARE(wait->Text(), QStringLiteral("Выполняется сохранение файла"));
    QCOMPARE(wait->Hint(), QStringLiteral("Это может занять несколько секунд..."));
    QCOMPARE(wait->Position(), 0);
    QVERIFY(wait->isVisible());
    QVERIFY(!wait->isModal());
    m_host->HideProgress();
    QVERIFY(!wait->isVisible());
  }

  // While a command runs (here a modal settings dialog), the other commands are disabled and
  // refused, and closing the window waits for the command to end.
  void busyCommandLocksTheOthersAndDefersClosing() {
    // With rows loaded, saving, closing, adding and searching would be enabled, so finding them
    // disabled below is the effect of the running command.
    Open(2);
    m_window->show();
    bool checked = false;
    // SchoolItClick returns only when its dialog closes, so the checks are queued to run inside
    // the dialog's event loop. The flag proves afterwards that they ran to the end.
    QTimer::singleShot(0, m_window.get(), [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog);
      QVERIFY(m_window->IsBusy());
      for (const char* name : {"SaveIt", "CloseIt", "AddIt", "ContactIt", "SearchButton", "ExitIt"})
        QVERIFY2(!m_window->Action(QString::fromLatin1(name))->isEnabled(), name);
      QVERIFY(m_window->Action(QStringLiteral("AboutIt"))->isEnabled());
      // A direct call goes past the disabled action, so the command itself has to refuse.
      m_window->ContactFilesButtonClick();  // refused: no dialog asked
      QVERIFY(m_host->fileDialogs.isEmpty());
      m_window->close();  // deferred
      QVERIFY(m_window->isVisible());
      checked = true;
      // Ends the running command. Only then may the remembered close be carried out, which also
      // closes the register.
      dialog->close();
    });
    m_window->SchoolItClick();
    QVERIFY(checked);
    QVERIFY(!m_window->IsBusy());
    QVERIFY(!m_window->isVisible());  // the deferred close happened
    QVERIFY(m_reg.CurrentFileName.isEmpty());
  }

  void mergeCommandChecksItsInput() {
    // One file is not enough for a merge, and the refusal comes before a name is asked for.
    m_host->multiAnswer = {QStringLiteral("/tmp/a.diplom")};
    m_window->ContactFilesButtonClick();
    QCOMPARE(m_host->messages.value(0),
             QStringLiteral("Укажите не менее двух файлов для объединения..."));
    QCOMPARE(m_host->fileDialogs.value(0),
             QStringLiteral("Объединить файлы...|Тиравен (*.diplom)"));

    TempProgramFolder folder(false);
    const QString a = folder.file(QStringLiteral("a.diplom"));
    const QString b = folder.file(QStringLiteral("b.diplom"));
    WriteBytes(a, {});
    WriteBytes(b, {});
    m_host->messages.clear();
    m_host->multiAnswer = {a, b};
    // An empty answer is a cancelled prompt.
    m_host->inputAnswers = {std::nullopt};
    m_window->ContactFilesButtonClick();
    QCOMPARE(m_host->inputPrompts.value(0),
             QStringLiteral("Объединение файлов|Имя результирующего файла"));
    QCOMPARE(m_host->messages.value(0), QStringLiteral("Не указано имя файла..."));
    // The report folder follows the chosen files even though the merge stopped at the name.
    QCOMPARE(m_reg.ReportFolder, QFileInfo(a).absolutePath());
    QCOMPARE(QDir::currentPath(), m_startFolder);
    m_host->messages.clear();
    // The name is typed without its extension and still counts as the source b.diplom, so merging
    // into one of the sources is refused.
    m_host->inputAnswers = {QStringLiteral("b")};
    m_window->ContactFilesButtonClick();
    QCOMPARE(m_host->messages.value(0),
             QStringLiteral("Укажите имя файла, отличное от имени файла-источника..."));
  }

  void openDialogSetsTheReportFolder() {
    TempProgramFolder folder(false);
    const QString path = folder.file(QStringLiteral("2009.diplom"));
    WriteBytes(path, {});
    // The first answer cancels the dialog, which shows its filters without opening anything; the
    // second picks the file, and its folder becomes the report folder.
    m_host->openAnswers = {std::nullopt};
    m_window->OpenFileButtonClick();
    QCOMPARE(m_host->fileDialogs.value(0),
             QStringLiteral("Открыть|Тиравен (*.diplom);;Файлы XML (*.xml)"));
    m_host->openAnswers = {path};
    m_window->OpenFileButtonClick();
    QCOMPARE(m_reg.ReportFolder, QFileInfo(path).absolutePath());
    QCOMPARE(QDir::currentPath(), m_startFolder);
  }

  // The whole road through the window: open shows the register, save writes it back
  // byte for byte, closing the window with changes asks once.
  void openSaveAndCloseThroughTheWindow() {
    TempProgramFolder folder;
    ReferenceData ref(folder.path());
    Register reg;
    TestGuiHost host;
    TMainForm window(ref, reg, host, host);
    // Loads the classifiers from the program folder and returns false when it cannot, so it comes
    // before the first command.
    QVERIFY(window.FormCreate(false));
    const QByteArray content =
        W("<Список выданных документов>\r\n") +
        RecordOf({"7", "0", "0", "Орлова", "Анна", "Игоревна", "2004", "2009", "30.06.2009", "ВА",
                  "100200", "-", "Физика", "-", "Физик", "2"}) +
        "\r\n" +
        RecordOf({"8", "0", "2", "Белов", "Иван", "Андреевич", "2004", "2009", "30.06.2009", "ВА",
                  "100201", "3105", "Физика", "-", "Физик", "2"}) +
        "\r\n";
    const QString path = folder.file(QStringLiteral("vuz.2009.diplom"));
    WriteBytes(path, content);
    host.openAnswers = {path};
    window.OpenFileButtonClick();
    // The caption takes the file name up to its first dot: "vuz" from "vuz.2009.diplom".
    QCOMPARE(window.windowTitle(), QStringLiteral("Тиравен - \"vuz\""));
    QCOMPARE(window.StatusPanel(0), QStringLiteral("Записей: 2"));
    QCOMPARE(window.Model()->rowCount(), 2);
    QCOMPARE(window.Model()->CellText(0, 3), W("Белов"));  // by patronymic: Андреевич first
    QVERIFY(window.Action(QStringLiteral("EditIt"))->isEnabled());
    QVERIFY(!window.Action(QStringLiteral("OpenIt"))->isEnabled());
    // Edit and delete act on the focused row: an opened list has one.
    QCOMPARE(window.FocusedRow(), 0);
    QCOMPARE(window.StatusPanel(1), QStringLiteral("Выбрана запись 1"));

    window.SaveFileButtonClick();
    // The file still has Орлова before Белов although the list shows them the other way round, so
    // sorting the list does not change the order in which records are saved.
    QCOMPARE(ReadBytes(path), content);
    QVERIFY(host.messages.last().contains(QStringLiteral("сохранен")));

    // Set by hand, since nothing was edited; it is what makes closing ask.
    reg.Modified = true;
    window.show();
    window.close();
    QCOMPARE(host.confirmations.size(), 1);
    QVERIFY(host.confirmations[0].contains(QStringLiteral("\"vuz\"")));
    QCOMPARE(window.windowTitle(), QStringLiteral("Тиравен"));
    QCOMPARE(window.Model()->rowCount(), 0);
    QVERIFY(window.StatusPanel(0).isEmpty());
  }

  // Closing the window with changes whose save, asked for, fails keeps the window and the
  // changes: the registration number beginning with "<" makes the save refuse.
  void closingKeepsTheWindowWhenTheAskedSaveFails() {
    TempProgramFolder folder;
    ReferenceData ref(folder.path());
    Register reg;
    TestGuiHost host;
    TMainForm window(ref, reg, host, host);
    QVERIFY(window.FormCreate(false));
    const QString path = folder.file(QStringLiteral("2009.diplom"));
    const QByteArray content =
        QByteArray(
            "<\xd1\xef\xe8\xf1\xee\xea \xe2\xfb\xe4\xe0\xed\xed\xfb\xf5 "
            "\xe4\xee\xea\xf3\xec\xe5\xed\xf2\xee\xe2>\r\n") +
        RecordOf({"7", "0", "0", "Орлова", "Анна", "Игоревна", "2004", "2009", "30.06.2009", "ВА",
                  "100200", "-", "Физика", "-", "Физик", "2"}) +
        "\r\n";
    WriteBytes(path, content);
    host.openAnswers = {path};
    window.OpenFileButtonClick();
    QCOMPARE(window.Model()->rowCount(), 1);
    // In the file a line beginning with "<" is a heading: the one in the content was not counted
    // as a record. The change is made in memory after loading, so the file itself stays good and
    // can be compared later.
    reg.RecordLines[0].prepend('<');
    reg.Modified = true;
    window.show();
    // Yes asks for the save, and its refusal must stop the closing.
    host.confirmAnswers = {true};
    window.close();
    QVERIFY(window.isVisible());
    QVERIFY(reg.FileIsOpen);
    QVERIFY(reg.Modified);
    // The refused save must not have cut short or partly rewritten the file.
    QCOMPARE(ReadBytes(path), content);
    QCOMPARE(window.Model()->rowCount(), 1);
    // Answered No, the window closes and the changes are dropped.
    host.confirmAnswers = {false};
    window.close();
    QVERIFY(!window.isVisible());
    QVERIFY(!reg.FileIsOpen);
  }

  // The repeated-document report of an opened register lands in the register's folder.
  void reportOfAnOpenedRegisterLandsBesideIt() {
    TempProgramFolder folder;
    ReferenceData ref(folder.path());
    Register reg;
    TestGuiHost host;
    TMainForm window(ref, reg, host, host);
    QVERIFY(window.FormCreate(false));
    const QByteArray line =
        RecordOf({"7", "0", "0", "Орлова", "Анна", "Игоревна", "2004", "2009", "30.06.2009", "ВА",
                  "100200", "-", "Физика", "-", "Физик", "2"});
    // A subfolder keeps the register's folder apart from the program folder, so a report written
    // to the wrong one would be noticed.
    QDir(folder.path()).mkpath(QStringLiteral("reg"));
    const QString path = folder.path() + QStringLiteral("/reg/2009.diplom");
    // The same record twice makes the repeated document that the report is about; both rows are
    // kept in the list.
    WriteBytes(path, line + "\r\n" + line + "\r\n");
    host.openAnswers = {path};
    window.OpenFileButtonClick();
    const QString report = folder.path() + QStringLiteral("/reg/Error.txt");
    QVERIFY(QFileInfo::exists(report));
    // The two paths may be spelt differently, for instance through a symbolic link in the
    // temporary folder, so their resolved forms are compared.
    QCOMPARE(QFileInfo(host.openedDocuments.value(0)).canonicalFilePath(),
             QFileInfo(report).canonicalFilePath());
    QCOMPARE(window.Model()->rowCount(), 2);
  }

  void startupAsksForAttributesAndEndsWithoutClassifiers() {
    {
      TempProgramFolder folder;
      ReferenceData ref(folder.path());
      Register reg;
      TestGuiHost host;
      TMainForm window(ref, reg, host, host);
      QVERIFY(window.FormCreate(false));
      // The classifiers are there but the institution's attributes are not, so startup asks for
      // them once and then goes on.
      QCOMPARE(host.attributeDialogs, 1);
      QVERIFY(window.Action(QStringLiteral("NewIt"))->isEnabled());
      QVERIFY(!window.Action(QStringLiteral("SaveIt"))->isEnabled());
    }
    {
      // Without its reference files the folder lacks levels.xml; startup names it in a message and
      // reports failure.
      TempProgramFolder folder(false);
      ReferenceData ref(folder.path());
      Register reg;
      TestGuiHost host;
      TMainForm window(ref, reg, host, host);
      QVERIFY(!window.FormCreate(false));
      QVERIFY(host.messages.value(0).contains(QStringLiteral("levels.xml")));
    }
  }

  void columnsFileHidesColumnsAtStartup() {
    TempProgramFolder folder;
    // Written before FormCreate, which reads it. The line has only fifteen digits: the 0 at
    // position 11 hides column 11, and column 15, which has no digit, is hidden too.
    WriteBytes(folder.files() + QStringLiteral("/VUZColumns.xml"),
               W("[Видимость столбцов]\r\n111111111110111\r\n"));
    ReferenceData ref(folder.path());
    Register reg;
    TestGuiHost host;
    TMainForm window(ref, reg, host, host);
    QVERIFY(window.FormCreate(false));
    QVERIFY(window.TreeList1()->isColumnHidden(11));
    QVERIFY(window.TreeList1()->isColumnHidden(15));
    QVERIFY(!window.TreeList1()->isColumnHidden(0));
  }

  void helpOpensTheInstructionOrTheManual() {
    TempProgramFolder folder(false);
    m_ref->FilesDir = folder.files();
    m_window->ManualItClick();
    QCOMPARE(m_host->messages.size(), 1);  // neither is there
    // The three calls go through the choices from the last to the first: with neither file a
    // message, with only the HTML manual a window of the program, and with the .doc as well that
    // document, which is handed to the host to open.
    WriteBytes(folder.files() + QStringLiteral("/Руководство.html"), "<html><body>x</body></html>");
    m_window->ManualItClick();
    auto* manual = m_window->findChild<QWidget*>(QStringLiteral("ManualWindow"));
    QVERIFY(manual && manual->isVisible());
    WriteBytes(folder.files() + QStringLiteral("/Инструкция.doc"), "doc");
    m_window->ManualItClick();
    QCOMPARE(m_host->openedDocuments.value(0), folder.files() + QStringLiteral("/Инструкция.doc"));
  }

 private:
  // Taken once, before the tests run. Comparing it later shows that choosing files in another
  // folder did not change the working directory of the process.
  const QString m_startFolder = QDir::currentPath();
  // Destruction runs in reverse order, so the window goes before the host, the register and the
  // reference data it was given.
  std::unique_ptr<ReferenceData> m_ref;
  Register m_reg;
  std::unique_ptr<TestGuiHost> m_host;
  std::unique_ptr<TMainForm> m_window;
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
