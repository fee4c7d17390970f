// The main window as a clerk uses it all day: where the file dialogs start, what every
// outcome shows, which record a command acts on, keys, column layout.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QtTest>

#include "core/Register.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ChangeSchoolNameUnit.h"
#include "ui/DocumentWindow.h"
#include "ui/EditDiplomUnit.h"
#include "ui/MainUnit.h"
#include "ui/RecordListLayout.h"
#include "ui/RecordModel.h"
#include "ui/RecordUndo.h"
#include "ui/Translations.h"
#include "ui/UserSettings.h"
#include "ui/WaitUnit.h"

namespace {
bool HasCyrillic(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// The underlined letter of a menu text ("&Файл" gives "ф"), or an empty text.
QString Mnemonic(const QString& text) {
  const qsizetype at = text.indexOf(QLatin1Char('&'));
  return at >= 0 && at + 1 < text.size() ? text.mid(at + 1, 1).toLower() : QString();
}

QString SampleRegister() {
  return QDir(SampleFilesFolder()).filePath(QStringLiteral("../sample/Образец.diplom"));
}

// A desktop with no program for any file type: documents go to the program's own window.
class NoDesktopHost : public TestGuiHost {
 public:
  void OpenDocument(const QString& path) override { GuiHost::OpenDocument(path); }
  void OpenInTextEditor(const QString& path) override { GuiHost::OpenInTextEditor(path); }
  QStringList handedToDesktop;

 protected:
  bool OpenWithDesktop(const QString& path) override {
    handedToDesktop.append(path);
    return false;
  }
};

TDocumentWindow* OnlyDocumentWindow() {
  QList<TDocumentWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TDocumentWindow*>(w); d && d->isVisible()) found.append(d);
  return found.size() == 1 ? found[0] : nullptr;
}

QByteArray Line(const char* regNum, const char* number) {
  return RecordOf({regNum, "0", "0", "Орлова", "Анна", "Игоревна", "2004", "2009", "30.06.2009",
                   "ВА", number, "-", "Физика", "-", "Физик", "2"}) +
         "\r\n";
}

// A program folder with the sample Files, its own per-user settings file and a window.
struct Program {
  TempProgramFolder folder;
  QSettings settings{folder.file(QStringLiteral("user.ini")), QSettings::IniFormat};
  ReferenceData ref{folder.path()};
  Register reg;
  NoDesktopHost host;
  std::unique_ptr<TMainForm> window;

  Program() { Start(); }
  void Start() {
    window = std::make_unique<TMainForm>(ref, reg, host, host);
    window->SetUserSettings(&settings);
    if (!window->FormCreate(false)) qFatal("the sample Files do not load");
  }
  // Writes a register into the program folder and opens it through the window.
  QString OpenRegister(const QByteArray& content) {
    const QString path = folder.file(QStringLiteral("2009.diplom"));
    WriteBytes(path, content);
    host.openAnswers = {path};
    window->OpenFileButtonClick();
    return path;
  }
  // Opens a writable copy of the sample register through the window; returns its path.
  QString OpenSample() {
    const QString path = folder.file(UserSettings::SampleRegisterName());
    if (!QFile::copy(SampleRegister(), path)) qFatal("no sample register");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    host.openAnswers = {path};
    window->OpenFileButtonClick();
    return path;
  }
  void Restart() {
    window->close();
    window.reset();
    Start();
  }
};
}  // namespace

class MainWindowUseTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The first open dialog starts beside the sample register; later ones, also after a
  // restart, in the folder of the register used last.
  void fileDialogsStartWhereTheClerkWorks() {
    Program p;
    QCOMPARE(p.window->DialogFolder(), QString());  // no sample beside this program
    QVERIFY(QFile::copy(SampleRegister(), p.folder.file(UserSettings::SampleRegisterName())));
    p.host.openAnswers = {std::nullopt};
    p.window->OpenFileButtonClick();
    QCOMPARE(p.host.dialogFolders.value(0), QFileInfo(p.folder.path()).absoluteFilePath());

    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("2009.diplom"));
    WriteBytes(path, {});
    p.host.openAnswers = {path};
    p.window->OpenFileButtonClick();
    QCOMPARE(p.reg.CurrentFileName, path);
    p.window->CloseItButtonClick();
    p.Restart();
    p.host.multiAnswer = {};
    p.window->ContactFilesButtonClick();
    p.host.openAnswers = {std::nullopt};
    p.window->OpenFileButtonClick();
    const QString program = p.host.dialogFolders.value(0);
    QCOMPARE(p.host.dialogFolders, QStringList({program, program, work.path(), work.path()}));
  }

  // The shipped sample opens over the sample classifiers without a question or a report,
  // and a save leaves it byte for byte as it was.
  void sampleRegisterOpensCleanAndSavesUnchanged() {
    Program p;
    const QString path = p.OpenSample();
    const QByteArray original = ReadBytes(SampleRegister());
    QVERIFY2(p.host.messages.isEmpty(), qPrintable(p.host.messages.join(QLatin1Char('\n'))));
    QVERIFY(p.host.handedToDesktop.isEmpty());
    QVERIFY(p.window->Model()->rowCount() >= 200);
    QVERIFY(!QFileInfo::exists(p.folder.file(QStringLiteral("Error.txt"))));
    p.window->SaveFileButtonClick();
    QCOMPARE(ReadBytes(path), original);
  }

  // An open with repeats says how many and where their list is; the list, which the desktop
  // cannot open, shows in the program's own window with its path and its folder's button.
  void reportTheDesktopCannotOpenShowsInTheProgramsWindow() {
    Program p;
    const QString path =
        p.OpenRegister(Line("1", "100200") + Line("2", "100200") + Line("3", "100201"));
    const QString report = p.folder.file(QStringLiteral("Error.txt"));
    QCOMPARE(p.host.messages.size(), 1);
    QVERIFY2(p.host.messages[0].contains(QStringLiteral("повторов 1")),
             qPrintable(p.host.messages[0]));
    QVERIFY(p.host.messages[0].contains(QDir::toNativeSeparators(report)));
    TDocumentWindow* shown = OnlyDocumentWindow();
    QVERIFY(shown);
    QCOMPARE(shown->Path(), report);
    QVERIFY(shown->Text().startsWith(
        QStringLiteral("Обнаружены записи о документах с одинаковой серией и номером.")));
    QVERIFY(shown->Text().contains(QStringLiteral("серия: ВА, номер: 100200")));
    shown->OpenFolderButton()->click();
    QCOMPARE(p.host.handedToDesktop, QStringList({report, p.folder.path()}));
    shown->close();
  }

  // A refused merge says so, with the number of repeated documents and the report; a
  // finished one names its result and how many documents it holds.
  void mergeTellsHowItEnded() {
    Program p;
    const QString a = p.folder.file(QStringLiteral("a.diplom"));
    const QString b = p.folder.file(QStringLiteral("b.diplom"));
    WriteBytes(a, Line("1", "100200") + Line("2", "100201"));
    WriteBytes(b, Line("3", "100200") + Line("4", "100202"));
    p.host.multiAnswer = {a, b};
    p.host.inputAnswers = {QStringLiteral("all")};
    p.window->ContactFilesButtonClick();
    const QString report = QDir::toNativeSeparators(p.folder.file(QStringLiteral("Error.txt")));
    QCOMPARE(p.host.messages.size(), 1);
    QVERIFY2(p.host.messages[0].startsWith(QStringLiteral("Файлы НЕ объединены")) &&
                 p.host.messages[0].contains(QStringLiteral("- 1.")) &&
                 p.host.messages[0].contains(report),
             qPrintable(p.host.messages[0]));
    QVERIFY(!QFileInfo::exists(p.folder.file(QStringLiteral("all.diplom"))));
    if (TDocumentWindow* shown = OnlyDocumentWindow()) shown->close();

    WriteBytes(b, Line("3", "100203") + Line("4", "100202"));
    p.host.messages.clear();
    p.host.inputAnswers = {QStringLiteral("all")};
    p.window->ContactFilesButtonClick();
    const QString result = QDir::toNativeSeparators(p.folder.file(QStringLiteral("all.diplom")));
    QCOMPARE(p.host.messages,
             QStringList(QStringLiteral("Файлы объединены.\nРезультат записан в файл \"%1\", "
                                        "документов в нём: 4.")
                             .arg(result)));
  }

  // A question asked during a long command (the name correction of a legacy import) is not
  // covered by the progress window, which shows its whole text.
  void progressWindowNeverCoversAQuestion() {
    Program p;
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    p.host.CreateWaitForm();
    const QString text = QStringLiteral("Выполняется конвертация файла в формат .diplom");
    p.host.ShowProgress(text);
    TWaitForm* wait = p.host.WaitForm();
    auto* label = wait->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(wait->isVisible() && label);
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    QVERIFY(!(wait->windowFlags() & Qt::WindowStaysOnTopHint));

    TChangeSchoolForm question(p.ref, p.window.get());
    question.setModal(true);
    question.show();
    QVERIFY(QTest::qWaitForWindowExposed(&question));
    QVERIFY(wait->isVisible());
    QVERIFY2(!wait->frameGeometry().intersects(question.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(wait->x())
                            .arg(wait->y())
                            .arg(wait->width())
                            .arg(wait->height())));
    question.close();
    p.host.HideProgress();
  }

  // A click below the rows leaves no row selected: edit and delete then change nothing and
  // ask for a record.
  void commandsActOnlyOnAVisiblySelectedRow() {
    Program p;
    p.OpenRegister(Line("1", "100200") + Line("2", "100201") + Line("3", "100202"));
    p.window->resize(900, 500);
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    QWidget* viewport = p.window->TreeList1()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 4));
    QVERIFY(p.window->TreeList1()->selectionModel()->selectedRows().isEmpty());
    p.host.confirmAnswers = {true};
    p.window->DeleteRecordButtonClick();
    p.window->EditButtonClick();
    QVERIFY(p.host.confirmations.isEmpty());
    QCOMPARE(p.host.messages,
             QStringList({QStringLiteral("Выберите запись"), QStringLiteral("Выберите запись")}));
    QCOMPARE(p.reg.RecordLines.size(), 3);
  }

  // A save keeps the focus on its record, and while its message is up the list already
  // shows its sorted order under the sort indicator.
  void saveKeepsTheFocusAndTheSortedOrder() {
    Program p;
    p.OpenSample();
    QTableView* list = p.window->TreeList1();
    list->sortByColumn(FieldIndex(RecordField::F), Qt::DescendingOrder);
    p.window->FocusRow(200);
    const qsizetype focusedLine = p.window->Model()->LineIndexOfRow(200);
    QList<qsizetype> orderAtMessage;
    bool indicatorAtMessage = false;
    p.host.onAsked = [&](const QString&) {
      for (int row = 0; row < p.window->Model()->rowCount(); ++row)
        orderAtMessage.append(p.window->Model()->LineIndexOfRow(row));
      indicatorAtMessage = list->horizontalHeader()->isSortIndicatorShown();
    };
    p.reg.Modified = true;
    p.window->SaveFileButtonClick();
    QVERIFY(!orderAtMessage.isEmpty());  // the save said it was saved
    QCOMPARE(p.window->FocusedRow(), 200);
    QCOMPARE(p.window->Model()->LineIndexOfRow(200), focusedLine);
    QList<qsizetype> order;
    for (int row = 0; row < p.window->Model()->rowCount(); ++row)
      order.append(p.window->Model()->LineIndexOfRow(row));
    QCOMPARE(orderAtMessage, order);
    QVERIFY(indicatorAtMessage);
    QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), FieldIndex(RecordField::F));
  }

  // A wide window shares its room among the long-text columns; the widths and the order the
  // user gives come back at the next start, and the column visibility file is not touched.
  void columnsFillTheWindowAndKeepTheUsersLayout() {
    Program p;
    p.OpenSample();
    p.window->resize(1600, 900);
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    QHeaderView* header = p.window->TreeList1()->horizontalHeader();
    const int school = FieldIndex(RecordField::School);
    int total = 0;
    for (int c = 0; c < kRecordFieldCount; ++c) total += header->sectionSize(c);
    QCOMPARE(total, p.window->TreeList1()->viewport()->width());
    QVERIFY(header->sectionSize(school) > p.window->Columns()->UserWidths()[school] + 50);
    QCOMPARE(header->sectionSize(FieldIndex(RecordField::Num)),
             p.window->Columns()->UserWidths()[FieldIndex(RecordField::Num)]);

    header->resizeSection(FieldIndex(RecordField::F), 150);
    header->moveSection(header->visualIndex(school), 0);
    p.window->close();
    p.Restart();
    header = p.window->TreeList1()->horizontalHeader();
    QCOMPARE(p.window->Columns()->UserWidths()[FieldIndex(RecordField::F)], 150);
    QCOMPARE(header->logicalIndex(0), school);
    QVERIFY(!QFileInfo::exists(p.ref.SettingsPath(QStringLiteral("Columns.xml"))));
  }

  // A cell cut short shows its whole text as a tool tip; a cell that fits shows none.
  void cutCellShowsItsWholeTextAsATip() {
    Program p;
    p.OpenSample();
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    QTableView* list = p.window->TreeList1();
    const int school = FieldIndex(RecordField::School);
    list->horizontalHeader()->resizeSection(school, 40);
    list->scrollTo(p.window->Model()->index(0, school));
    const QModelIndex cut = p.window->Model()->index(0, school);
    const QModelIndex fits = p.window->Model()->index(0, FieldIndex(RecordField::Start));
    auto tipAt = [list](const QModelIndex& index) {
      const QPoint at = list->visualRect(index).center();
      QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(fits), QString());
    QCOMPARE(tipAt(cut), p.window->Model()->data(cut).toString());
  }

  // The merge's name prompt is wide enough for its whole caption.
  void inputBoxShowsItsWholeCaption() {
    GuiHost host;
    int width = 0;
    QTimer::singleShot(0, qApp, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        width = box->width();
        box->close();
      }
    });
    const QString caption = QStringLiteral("Объединение файлов");
    (void)host.InputBox(caption, QStringLiteral("Имя результирующего файла"), QString());
    QVERIFY2(width >= QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 150,
             qPrintable(QString::number(width)));
  }

  // The progress window is up from the save's first step: here the question before saving an
  // empty register over a file that held no record.
  void saveShowsProgressFromItsFirstStep() {
    Program p;
    p.host.CreateWaitForm();
    const QString path = p.OpenRegister("<not a record>\r\n");
    bool progressUp = false;
    p.host.onAsked = [&](const QString&) { progressUp = p.host.WaitForm()->isVisible(); };
    p.window->SaveFileButtonClick();
    QCOMPARE(p.host.confirmations.size(), 1);
    QVERIFY(progressUp);
    QVERIFY(!p.host.WaitForm()->isVisible());
    QCOMPARE(ReadBytes(path), QByteArray("<not a record>\r\n"));
  }

  // Every menu and entry has its own underlined letter and every entry a key, shown in the
  // menu; no key is given twice.
  void everyMenuEntryHasAMnemonicAndAKey() {
    Program p;
    QList<QMenu*> menus;
    QStringList titles;
    for (QAction* menuAction : p.window->menuBar()->actions()) {
      QVERIFY(menuAction->menu());
      menus.append(menuAction->menu());
      titles.append(Mnemonic(menuAction->text()));
      QVERIFY2(!titles.last().isEmpty(), qPrintable(menuAction->text()));
    }
    QCOMPARE(QSet<QString>(titles.begin(), titles.end()).size(), titles.size());
    menus.append(p.window->ListPopupMenu());
    QSet<QKeySequence> keys;
    for (QMenu* menu : menus) {
      QStringList letters;
      for (QAction* entry : menu->actions()) {
        if (entry->isSeparator()) continue;
        letters.append(Mnemonic(entry->text()));
        QVERIFY2(!letters.last().isEmpty(), qPrintable(entry->text()));
        QVERIFY2(!entry->shortcut().isEmpty(), qPrintable(entry->text()));
        QVERIFY2(!keys.contains(entry->shortcut()), qPrintable(entry->text()));
        keys.insert(entry->shortcut());
      }
      QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
    }
    QCOMPARE(p.window->Action(QStringLiteral("NewIt"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+N")));
  }

  // F10, and Alt pressed and released alone, open the first menu; Ctrl+N creates a register.
  void keysReachTheMenuBarAndTheCommands_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("F10") << int(Qt::Key_F10);
    QTest::newRow("Alt") << int(Qt::Key_Alt);
  }
  void keysReachTheMenuBarAndTheCommands() {
    QFETCH(int, key);
    Program p;
    p.window->show();
    QApplication::setActiveWindow(p.window.get());
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    p.window->TreeList1()->setFocus();
    QVERIFY(!p.window->menuBar()->activeAction());
    QTest::keyClick(p.window->TreeList1(), Qt::Key(key));
    QCOMPARE(p.window->menuBar()->activeAction(), p.window->menuBar()->actions().value(0));
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  void ctrlNCreatesARegister() {
    Program p;
    p.host.inputAnswers = {QStringLiteral("2010")};
    p.window->show();
    QApplication::setActiveWindow(p.window.get());
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    p.window->TreeList1()->setFocus();
    QTest::keyClick(p.window->TreeList1(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(p.host.inputPrompts.size(), 1);
  }

  // The entry dialog's lists drop down as wide as their longest item.
  void entryListsDropDownAsWideAsTheirItems() {
    Program p;
    TEditDiplomForm& form = p.window->Records()->EditForm();
    for (QComboBox* box : {form.SName_CB, form.Specialization_CB, form.Kw_CB, form.DType_CB}) {
      int widest = 0;
      for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->view()->fontMetrics().horizontalAdvance(box->itemText(i)));
      QVERIFY(box->count() > 1);
      QVERIFY2(box->view()->minimumWidth() > widest, qPrintable(box->itemText(0)));
    }
  }

  // Qt's own windows speak Russian: the file dialog, the print preview, the edit boxes'
  // context menus.
  void qtsOwnTextsAreRussian() {
    QVERIFY(InstallRussianTranslations(*qApp));
    for (const auto& [context, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"QFileDialog", "Look in:"},
             {"QFileDialog", "File &name:"},
             {"QPrintPreviewDialog", "Next page"},
             {"QPlatformTheme", "Cancel"}})
      QVERIFY2(HasCyrillic(QCoreApplication::translate(context, text)), text);
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QVERIFY(!menu->actions().isEmpty());
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) QVERIFY2(HasCyrillic(action->text()), qPrintable(action->text()));
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
      QCoreApplication::removeTranslator(translator);
    QLocale::setDefault(QLocale::system());
  }
};

QTEST_MAIN(MainWindowUseTest)
#include "MainWindowUseTest.moc"
