/*
 * Builds the program's main window, runs its commands and starts the application. A menu entry,
 * its toolbar button and its shortcut share one QAction, found by object name, so enabling or
 * disabling it acts on all three. Commands that work on the register go through RunCommand, which
 * admits one at a time, locks the others, and afterwards settles the list and carries out a close
 * asked for meanwhile. The Register's signals bracket each change of its lines: BeginRecordsChange
 * notes the focused record, EndRecordsChange sorts or postpones the sort, and SettleList brings
 * order and focus back. RunTiraven sets up the data and the window first and opens files only once
 * the event loop runs.
 */
#include "ui/MainUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "files/FileCommands.h"
#include "files/LegacyImport.h"
#include "files/RegisterSafety.h"
#include "merge/MergeCommand.h"
#include "reference/ReferenceData.h"
#include "reference/SettingsFiles.h"
#include "reference/SettingsLocation.h"
#include "stats/StatisticUnit.h"
#include "ui/AboutUnit.h"
#include "ui/ColumnOptionsUnit.h"
#include "ui/DialogSeams.h"
#include "ui/GuiHost.h"
#include "ui/ManualWindow.h"
#include "ui/MenuBarKeys.h"
#include "ui/OutcomeTexts.h"
#include "ui/RecordColumns.h"
#include "ui/RecordListLayout.h"
#include "ui/RecordModel.h"
#include "ui/RecordPrinter.h"
#include "ui/RecordSearch.h"
#include "ui/RecordUndo.h"
#include "ui/RegisterCheckUnit.h"
#include "ui/StartCheck.h"
#include "ui/ToolIcons.h"
#include "ui/Translations.h"
#include "ui/UserSettings.h"
#include "ui/WaitUnit.h"

namespace {
// The commands that need a file, a file with rows, or no file (the enabling rules).
const char* const kNeedFile[] = {"SaveIt", "AddIt", "CloseIt", "RegisterCheckIt"};
// The search counts as a command that needs rows, so Return in the search box does nothing while
// the list is empty.
const char* const kNeedRows[] = {"DelIt",     "EditIt",  "StatIt",       "SearchButton",
                                 "PreviewIt", "PrintIt", "Export_to_XML"};
// Disabled while a register is open: it has to be closed before another is created, opened or
// imported.
const char* const kNeedNoFile[] = {"NewIt", "OpenIt", "ImportFromDBDF"};
// The commands that change or save the register, disabled while it is open read-only.
const char* const kChangeRegister[] = {"SaveIt", "AddIt", "EditIt", "DelIt"};
// Commands that must not start while another runs; about, help and the search text stay.
const char* const kBusyLocked[] = {"SaveIt",
                                   "AddIt",
                                   "CloseIt",
                                   "DelIt",
                                   "EditIt",
                                   "StatIt",
                                   "SearchButton",
                                   "PreviewIt",
                                   "PrintIt",
                                   "Export_to_XML",
                                   "NewIt",
                                   "OpenIt",
                                   "ImportFromDBDF",
                                   "ContactIt",
                                   "SchoolIt",
                                   "SpecialitiesIt",
                                   "ColumnViewOptions",
                                   "ExitIt"};

// Adds Ctrl to the modifiers a combination already has: Shift+U becomes Ctrl+Shift+U. An
// expression such as Qt::SHIFT | Qt::Key_U is a QKeyCombination and picks this overload; a bare
// key picks the one below.
QKeySequence Ctrl(QKeyCombination key) {
  return QKeySequence(QKeyCombination(key.keyboardModifiers() | Qt::ControlModifier, key.key()));
}
QKeySequence Ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

// Keeps a control's hint from being shown while the control still carries it.
class HintHider : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true ends the handling of the event, so Qt shows neither the tool tip nor the status
  // bar text; other events pass through untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::ToolTip || event->type() == QEvent::StatusTip ||
           QObject::eventFilter(watched, event);
  }
};
}  // namespace

// The build steps depend on each other. BuildMenus creates the actions that the toolbar and the
// list look up, RecordUndo needs the finished model and list, and BuildEditMenu needs both the
// actions of RecordUndo and the menu remembered by BuildMenus. The references are kept, not
// copied, so the caller's objects must outlive the window.
TMainForm::TMainForm(ReferenceData& ref, Register& reg, GuiHost& host, FileDialogs& dialogs,
                     QWidget* parent)
    : QMainWindow(parent), m_ref(ref), m_reg(reg), m_host(host), m_dialogs(dialogs) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(CaptionText(QString()));
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  resize(995, 531);
  // Centres the window by integer halves, 497 and 265. With an available area of 1920 x 1040 at
  // the origin the centre is (959, 519), so the window goes to (462, 254). Without a screen the
  // position is left to Qt.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(995 / 2, 531 / 2));

  m_model = new RecordModel(m_ref, m_reg, this);
  BuildMenus();
  BuildToolBar();
  BuildList();
  m_records = new RecordUndo(m_ref, m_reg, m_host, *m_model, *m_treeList1);
  BuildEditMenu();
  BuildStatusBar();
  m_registerCheck = new TRegisterCheckUnit(m_ref, m_reg, m_host, *this);
  EnableMenuBarKeys(*this);
  m_host.SetMainWindow(this);

  // The list, the status bar and the caption follow what the commands tell of the register.
  connect(&m_reg, &Register::RecordsAboutToChange, this, &TMainForm::BeginRecordsChange);
  // Paired with BeginRecordsChange: the model is told of the start and the end of each change, and
  // SettleList does nothing between the two.
  connect(&m_reg, &Register::RecordsChanged, this, &TMainForm::EndRecordsChange);
  connect(&m_reg, &Register::StatusChanged, this,
          [this](const QString& text) { SetStatusPanel(0, text); });
  connect(&m_reg, &Register::CaptionChanged, this, &QWidget::setWindowTitle);
  // The signal carries a row and no column, so FocusRow is called through a lambda and chooses the
  // column itself.
  connect(m_records, &RecordUndo::FocusRowRequested, this, [this](int row) { FocusRow(row); });
  connect(m_records, &RecordUndo::RecordAdded, this, &TMainForm::ShowActiveButton);
}

TMainForm::~TMainForm() = default;

// Creates a command and enters it in m_actions, where Action() finds it by object name; the name
// is therefore the key for the menus, the toolbar and the enabling lists. With an empty hint the
// tool tip is left to Qt, which derives it from the text.
QAction* TMainForm::AddAction(const QString& name, const QString& text, const QString& hint) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  if (!hint.isEmpty()) {
    action->setToolTip(hint);
    action->setStatusTip(hint);
  }
  m_actions.append(action);
  return action;
}

void TMainForm::BuildMenus() {
  using Slot = void (TMainForm::*)();
  // One row for each command. An empty hint, picture or key means that the action gets none, and
  // the slot is a member function without arguments.
  struct Command {
    const char* name;
    const char* text;
    const char* hint;
    std::optional<ToolPicture> picture;
    QKeySequence key;
    Slot slot;
  };
  // Every entry has a mnemonic and a key; the menus show both.
  const Command commands[] = {
      {"SchoolIt",
       "&Учреждение образования",
       "",
       {},
       Ctrl(Qt::SHIFT | Qt::Key_U),
       &TMainForm::SchoolItClick},
      {"SpecialitiesIt",
       "&Специальности и квалификации",
       "",
       {},
       Ctrl(Qt::SHIFT | Qt::Key_S),
       &TMainForm::SpecialitiesItClick},
      {"NewIt", "&Новый", "Создать новый", ToolPicture::NewFile, Ctrl(Qt::Key_N),
       &TMainForm::NewFileButtonClick},
      {"OpenIt", "&Открыть", "Открыть файл", ToolPicture::OpenFile, Ctrl(Qt::Key_O),
       &TMainForm::OpenFileButtonClick},
      {"ImportFromDBDF",
       "Импорт данных из dpDB",
       "",
       {},
       Ctrl(Qt::SHIFT | Qt::Key_D),
       &TMainForm::ImportFromDBDFClick},
      {"SaveIt", "&Сохранить", "Сохранить файл", ToolPicture::SaveFile, Ctrl(Qt::Key_S),
       &TMainForm::SaveFileButtonClick},
      {"CloseIt", "&Закрыть", "Закрыть файл", ToolPicture::CloseFile, Ctrl(Qt::Key_W),
       &TMainForm::CloseItButtonClick},
      {"PreviewIt", "&Предварительный просмотр", "Просмотр документа", ToolPicture::Preview,
       Ctrl(Qt::SHIFT | Qt::Key_P), &TMainForm::PreViewButtonClick},
      {"PrintIt", "П&ечать", "Печать", ToolPicture::Print, Ctrl(Qt::Key_P),
       &TMainForm::PrintButtonClick},
      {"ExitIt", "&Выход", "", ToolPicture::Exit, Ctrl(Qt::Key_Q), &TMainForm::CloseButtonClick},
      {"AddIt", "&Добавить", "Добавить новую запись", ToolPicture::AddRecord,
       QKeySequence(Qt::Key_Insert), &TMainForm::AddRecordButtonClick},
      {"EditIt", "&Исправить", "Исправить запись", ToolPicture::EditRecord,
       QKeySequence(Qt::Key_F2), &TMainForm::EditButtonClick},
      {"DelIt", "&Удалить", "Удалить", ToolPicture::DeleteRecord, QKeySequence(Qt::Key_Delete),
       &TMainForm::DeleteRecordButtonClick},
      {"StatIt", "&Статистика", "Статистика по файлу", ToolPicture::Statistics, Ctrl(Qt::Key_T),
       &TMainForm::FileStatisticButtonClick},
      {"ContactIt", "&Объединение файлов", "Объединение файлов", ToolPicture::MergeFiles,
       Ctrl(Qt::Key_M), &TMainForm::ContactFilesButtonClick},
      {"Export_to_XML", "&Экспорт в XML", "", {}, Ctrl(Qt::Key_E), &TMainForm::Export_to_XMLClick},
      {"AboutIt",
       "&О программе",
       "",
       {},
       QKeySequence(Qt::SHIFT | Qt::Key_F1),
       &TMainForm::AboutItClick},
      {"ManualIt", "&Помощь", "", {}, QKeySequence(Qt::Key_F1), &TMainForm::ManualItClick},
      {"SearchButton", "Поиск", "Поиск", ToolPicture::Search, QKeySequence(Qt::Key_F3),
       &TMainForm::SearchButtonClick},
      {"ColumnViewOptions", "&Видимость столбцов", "", ToolPicture::ColumnOptions,
       Ctrl(Qt::SHIFT | Qt::Key_V), &TMainForm::ColumnViewOptionsClick},
      {"RegisterCheckIt",
       "&Проверка реестра",
       "Проверить весь реестр перед отправкой",
       {},
       QKeySequence(Qt::Key_F7),
       &TMainForm::RegisterCheckItClick},
  };
  for (const Command& c : commands) {
    QAction* action = AddAction(QString::fromLatin1(c.name), QString::fromUtf8(c.text),
                                QString::fromUtf8(c.hint));
    if (c.picture) action->setIcon(ToolIcon(*c.picture));
    if (!c.key.isEmpty()) action->setShortcut(c.key);
    // The slot is captured by value because the command table is a local array that is gone when
    // the action fires. The lambda also drops the checked flag that triggered() passes.
    connect(action, &QAction::triggered, this, [this, slot = c.slot] { (this->*slot)(); });
  }
  // Delete acts on the list only, so the key keeps its meaning in the search box.
  Action(QStringLiteral("DelIt"))->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The legacy import has no visible entry; an invisible QAction would report itself
  // disabled, so it is a window action outside the menu, reachable by its shortcut.
  addAction(Action(QStringLiteral("ImportFromDBDF")));

  struct Menu {
    const char* name;
    const char* caption;
    std::initializer_list<const char*> entries;  // "-" is a separator
  };
  // The entries are command names from the table above and must match it exactly, since Action()
  // returns nullptr for a name it does not know.
  const Menu menus[] = {
      {"NastrIt", "&Настройки", {"SchoolIt", "SpecialitiesIt"}},
      {"FileIt",
       "&Файл",
       {"NewIt", "OpenIt", "SaveIt", "CloseIt", "-", "PreviewIt", "PrintIt", "-", "ExitIt"}},
      {"FormatIt", "Фор&мирование", {"AddIt", "EditIt", "DelIt"}},
      {"ServisIt", "&Сервис", {"StatIt", "ContactIt", "Export_to_XML", "-", "RegisterCheckIt"}},
      {"HelpIt", "Спр&авка", {"AboutIt", "ManualIt"}},
  };
  for (const Menu& m : menus) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.caption));
    menu->setObjectName(QString::fromLatin1(m.name));
    // BuildEditMenu puts its menu in front of this one, which it can only do later, once
    // RecordUndo exists.
    if (qstrcmp(m.name, "FormatIt") == 0) m_formatMenu = menu;
    for (const char* entry : m.entries) {
      if (entry[0] == '-')
        menu->addSeparator();
      else
        menu->addAction(Action(QString::fromLatin1(entry)));
    }
  }
  // One popup serves both the rows and the column header; BuildList connects the two.
  m_popup = new QMenu(this);
  m_popup->setObjectName(QStringLiteral("PopupMenu1"));
  m_popup->addAction(Action(QStringLiteral("ColumnViewOptions")));
}

// Undo and redo belong to RecordUndo and are not entered in m_actions. Action() does not find them
// and ShowActiveButton and the busy lock leave them alone; when one is triggered during another
// command, RunCommand turns it away.
void TMainForm::BuildEditMenu() {
  QAction* undo = m_records->UndoAction();
  QAction* redo = m_records->RedoAction();
  connect(undo, &QAction::triggered, this, &TMainForm::UndoItClick);
  connect(redo, &QAction::triggered, this, &TMainForm::RedoItClick);
  auto* menu = new QMenu(QStringLiteral("&Правка"), this);
  menu->setObjectName(QStringLiteral("EditMenuIt"));
  menu->addAction(undo);
  menu->addAction(redo);
  // Inserting before the remembered menu's action places the edit menu between the file menu and
  // that one.
  menuBar()->insertMenu(m_formatMenu->menuAction(), menu);
}

// Adds the existing actions instead of making new ones, so a button follows its command's icon,
// hint and enabled state without further code.
void TMainForm::BuildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Панель инструментов"));
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(32, 32));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Without this a right click on the bar would reach the main window, whose standard menu lets
  // the user hide the toolbar.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  auto button = [this, bar](const char* action, const char* name) {
    QAction* a = Action(QString::fromLatin1(action));
    bar->addAction(a);
    // The tool button exists only after addAction(). It gets its own object name, different from
    // most action names, and the hint filter below finds it by that name.
    if (QWidget* w = bar->widgetForAction(a)) {
      w->setObjectName(QString::fromLatin1(name));
      w->setFixedSize(46, 38);
    }
  };
  button("NewIt", "NewFileButton");
  button("OpenIt", "OpenFileButton");
  button("SaveIt", "SaveFileButton");
  button("CloseIt", "CloseItButton");
  bar->addSeparator();
  button("AddIt", "AddRecordButton");
  button("DelIt", "DeleteRecordButton");
  button("EditIt", "EditButton");
  bar->addSeparator();
  button("ContactIt", "ContactFilesButton");
  button("StatIt", "FileStatisticButton");
  bar->addSeparator();
  m_searchEdit = new QLineEdit(QStringLiteral("Диплом"), bar);
  m_searchEdit->setObjectName(QStringLiteral("SearchEdit"));
  m_searchEdit->setFixedWidth(181);
  m_searchEdit->setToolTip(QStringLiteral("Текст для поиска"));
  // This action is not in m_actions, so it is never locked: the search text can be reached during
  // a command too. It has no menu entry, and adding it to the window is what makes its shortcut
  // work.
  auto* toSearchBox = new QAction(this);  // Ctrl+F: to the search text
  toSearchBox->setShortcut(QKeySequence::Find);
  connect(toSearchBox, &QAction::triggered, this, [this] {
    m_searchEdit->setFocus(Qt::ShortcutFocusReason);
    m_searchEdit->selectAll();
  });
  addAction(toSearchBox);
  // Return triggers the command instead of calling the search directly, so it obeys the enabling
  // rules just as F3 and the button do.
  connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] {
    if (QAction* a = Action(QStringLiteral("SearchButton")); a && a->isEnabled()) a->trigger();
  });
  // The box sits in a panel only to get 4 pixels of space on its left and right.
  auto* panel = new QWidget(bar);
  panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(4, 0, 4, 0);
  panelLayout->addWidget(m_searchEdit);
  bar->addWidget(panel);
  button("SearchButton", "SearchButton");
  bar->addSeparator();
  button("PreviewIt", "PreViewButton");
  button("PrintIt", "PrintButton");
  bar->addSeparator();
  button("ExitIt", "CloseButton");
  // The preview button keeps its hint unshown; the exit button has none (a tool button would
  // otherwise show its command's text).
  auto* hider = new HintHider(bar);
  // Looks the buttons up by the names set in button(), so it has to run after those calls.
  for (const char* name : {"PreViewButton", "CloseButton"})
    if (QWidget* w = bar->findChild<QWidget*>(QString::fromLatin1(name)))
      w->installEventFilter(hider);
}

// Sets up the table and its connections. setModel() gives the view a new selection model, so the
// connection to currentRowChanged has to come after it.
void TMainForm::BuildList() {
  m_treeList1 = new QTableView(this);
  m_treeList1->setObjectName(QStringLiteral("TreeList1"));
  m_treeList1->setModel(m_model);
  m_treeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_treeList1->setSelectionMode(QAbstractItemView::SingleSelection);
  m_treeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_treeList1->setShowGrid(false);
  m_treeList1->setAlternatingRowColors(true);
  m_treeList1->setWordWrap(false);
  m_treeList1->setTextElideMode(Qt::ElideRight);
  m_treeList1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Tab leaves the list for the next control instead of walking through the cells.
  m_treeList1->setTabKeyNavigation(false);
  QHeaderView* vertical = m_treeList1->verticalHeader();
  vertical->hide();
  vertical->setSectionResizeMode(QHeaderView::Fixed);
  // All rows get one height, the text height plus 6 pixels, so no row has to be measured.
  vertical->setDefaultSectionSize(m_treeList1->fontMetrics().height() + 6);
  QHeaderView* header = m_treeList1->horizontalHeader();
  // Dragging a column changes its visual place only. Code that uses column numbers means the
  // logical ones, which stay equal to the record field's index.
  header->setSectionsMovable(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(false);
  // The design widths suit a font whose average letter is 5 pixels wide; wider fonts get
  // proportionally wider columns, so the captions stay readable.
  const double scale = std::max(1.0, m_treeList1->fontMetrics().averageCharWidth() / 5.0);
  // The scale never falls below 1. An average letter of 7 pixels gives 1.4, so a design width of
  // 33 becomes 46.2 and is cut to 46; a letter of 4 pixels leaves the widths unchanged.
  QList<int> designWidths;
  for (int c = 0; c < kRecordFieldCount; ++c)
    designWidths.append(static_cast<int>(RecordColumns::DesignWidth(c) * scale));
  m_columns = new RecordListLayout(*m_treeList1, designWidths);
  m_treeList1->setItemDelegate(new CutTextTipDelegate(m_treeList1));
  m_treeList1->setSortingEnabled(true);
  // Sets the order the list starts with. The model keeps the column and direction, and SettleList
  // reads them back after each change.
  m_treeList1->sortByColumn(FieldIndex(RecordField::O), Qt::AscendingOrder);
  m_treeList1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in the coordinates of the viewport for a scrolling view, hence the
  // mapping through viewport(); the header below maps its own.
  connect(m_treeList1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { m_popup->popup(m_treeList1->viewport()->mapToGlobal(at)); });
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          [this, header](const QPoint& at) { m_popup->popup(header->mapToGlobal(at)); });
  // When no row is current any more, the panel keeps its last text.
  connect(m_treeList1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (current.isValid()) OnCurrentRowChanged(current.row());
          });
  // A double click goes through the action, so it does nothing while editing is disabled: no rows,
  // a read-only register or a running command.
  connect(m_treeList1, &QAbstractItemView::doubleClicked, this, [this] {
    if (QAction* a = Action(QStringLiteral("EditIt")); a && a->isEnabled()) a->trigger();
  });
  // The Delete shortcut belongs to the list (see BuildMenus).
  m_treeList1->addAction(Action(QStringLiteral("DelIt")));
  setCentralWidget(m_treeList1);
}

// Panel 0 shows the status text the register sends, panel 1 the number of the focused row.
void TMainForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setSizeGripEnabled(true);
  for (int i = 0; i < 2; ++i) {
    m_panels[i] = new QLabel(bar);
    m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
    m_panels[i]->setMinimumWidth(i == 0 ? 150 : 170);
    m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(m_panels[i]);
  }
}

// Returns nullptr for an unknown name; a caller that does not test for it must pass a name from
// the table in BuildMenus.
QAction* TMainForm::Action(const QString& name) const {
  for (QAction* a : m_actions)
    if (a->objectName() == name) return a;
  return nullptr;
}

QList<QAction*> TMainForm::Actions() const { return m_actions; }

// Second stage of the construction, run before the window is shown. False means that the reference
// data was not loaded and the program must not go on. Column visibility comes from that data, so
// it is applied only after the load.
bool TMainForm::FormCreate(bool showAbout) {
  if (showAbout) {
    TAboutForm about(m_ref, m_host, this);
    about.exec();
  }
  if (!LoadReferenceData(m_ref, m_host, MissingAttributes::AskHost)) return false;
  ApplyColumnVisibility();
  ShowActiveButton();
  return true;
}

// Works out the enabled state afresh from the register and the row count. The order matters: the
// read-only pass comes last and takes back what the first two loops allowed. For a read-only
// register with 3 rows, saving, adding, editing and deleting end up disabled, while printing,
// statistics, search and the register check stay available.
void TMainForm::ShowActiveButton() {
  const bool file = !m_reg.CurrentFileName.isEmpty();
  const bool rows = file && m_model->rowCount() > 0;
  for (const char* name : kNeedFile)
    if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(file);
  for (const char* name : kNeedRows)
    if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(rows);
  for (const char* name : kNeedNoFile)
    if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(!file);
  // A register opened for reading only cannot be changed or saved from here.
  if (file && m_reg.ReadOnly)
    for (const char* name : kChangeRegister)
      if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(false);
}

// Asks about each piece of unsaved work in turn. A refusal is recorded and the next one is
// offered; the loop ends at the first recovery that leaves a register open.
void TMainForm::OfferRecovery() {
  for (const UnsavedWork& work : FindUnsavedWork(m_ref)) {
    if (!m_host.Confirm(RecoveryQuestion(work))) {
      DeclineUnsavedWork(work);
      continue;
    }
    // One register is open at a time: further journals wait for the next start.
    RunCommand(
        [this, &work] {
          (void)RecoverUnsavedChangesCommand(m_ref, m_reg, m_host, work.journalPath);
        },
        true);
    if (m_reg.FileIsOpen) return;
  }
}

// A panel number other than 0 or 1 is ignored.
void TMainForm::SetStatusPanel(int panel, const QString& text) {
  if (panel >= 0 && panel < 2) m_panels[panel]->setText(text);
}

QString TMainForm::StatusPanel(int panel) const {
  return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

// Runs before the lines change, while the focused row can still be translated into its line in the
// register. The row itself would be no use later, because sorting may move the record.
void TMainForm::BeginRecordsChange() {
  // The register is rebuilt, saved or closed: earlier steps no longer apply to it.
  if (m_records) m_records->Clear();
  // A save or a refill keeps the lines' number and order: the focus comes back to its record.
  if (!m_keptFocus && FocusedRow() >= 0)
    m_keptFocus = KeptFocus{m_reg.CurrentFileName, m_model->LineIndexOfRow(FocusedRow()),
                            m_model->rowCount(), m_treeList1->currentIndex().column()};
  // From here until EndRecordsChange the model must not be sorted or focused; m_changingRecords
  // makes SettleList return at once.
  m_model->BeginRecordsChange();
  m_changingRecords = true;
}

// The argument passed to the model says whether to sort now. With a postponed sort the arrow in
// the header is hidden, because the rows are not in the order it would show.
void TMainForm::EndRecordsChange() {
  // A command may change the lines several times (read, then refill); it sorts once at its end
  // or before it asks or tells the user anything. Meanwhile no sort order is claimed.
  m_model->EndRecordsChange(!m_deferSort);
  m_changingRecords = false;
  if (m_deferSort) {
    m_sortPending = true;
    m_treeList1->horizontalHeader()->setSortIndicatorShown(false);
  } else {
    SettleList();
  }
}

// Brings the list into its final state: the owed sort first, then the arrow, then the focus, since
// a record's row is known only after sorting. Calling it again is harmless, because the pending
// sort and the kept focus are used up the first time.
void TMainForm::SettleList() {
  if (m_changingRecords) return;  // the model is being rebuilt; its end settles it
  if (m_sortPending) {
    m_sortPending = false;
    m_model->sort(m_model->SortColumn(), m_model->SortOrder());
  }
  QHeaderView* header = m_treeList1->horizontalHeader();
  header->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
  header->setSortIndicatorShown(true);
  if (m_keptFocus && m_keptFocus->file == m_reg.CurrentFileName &&
      m_keptFocus->rows == m_model->rowCount())
    FocusRow(m_model->RowOfLine(m_keptFocus->line), m_keptFocus->column);
  // Cleared whether it was used or not. BeginRecordsChange fills it only when empty, so a leftover
  // would block noting the focus for the next change.
  m_keptFocus.reset();
  // Falls back to the first row when the change left no current row.
  EnsureFocusedRow();
}

// Hiding comes first, so that Fit() works on the columns that are really shown.
void TMainForm::ApplyColumnVisibility() {
  for (int c = 0; c < kRecordFieldCount; ++c)
    m_treeList1->setColumnHidden(c, !m_ref.ColumnVisible[static_cast<size_t>(c)]);
  m_columns->Fit();
}

int TMainForm::FocusedRow() const {
  // Only a row the clerk sees selected counts: a click below the rows leaves none.
  const QModelIndex current = m_treeList1->currentIndex();
  if (!current.isValid() || !m_treeList1->selectionModel()->isRowSelected(current.row(), {}))
    return -1;
  return current.row();
}

// Makes the row current, selects it and scrolls to it. Rows outside the list are ignored, so a
// caller may pass the -1 of a failed lookup.
void TMainForm::FocusRow(int row, int column) {
  if (row < 0 || row >= m_model->rowCount()) return;
  if (column < 0 || m_treeList1->isColumnHidden(column)) {
    // Without a usable column the one at the left edge of the visible area is taken, which avoids
    // scrolling sideways. logicalIndexAt() gives -1 when there is no column there.
    column = m_treeList1->horizontalHeader()->logicalIndexAt(0);
    if (column < 0) column = 0;
  }
  const QModelIndex index = m_model->index(row, column);
  // Has to be read before the index is set; afterwards the answer would always be yes.
  const bool already = m_treeList1->currentIndex().row() == row;
  m_treeList1->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_treeList1->scrollTo(index);
  // Focusing reports the row even when the focused record only moved to it (a corrected
  // record's new sorted place), which the selection model does not announce.
  if (already) OnCurrentRowChanged(row);
}

// Looks at the current index, not the selection: a current row that the user deselected stays as
// it is and the focus does not jump to the top.
void TMainForm::EnsureFocusedRow() {
  if (m_model->rowCount() > 0 && !m_treeList1->currentIndex().isValid()) FocusRow(0);
}

// Translates the selected row into the record's line in the register, which is what RecordUndo
// works with. A negative result means that the user has already been told to select a record, so
// callers just stop.
qsizetype TMainForm::SelectedLine() {
  const qsizetype line = m_model->LineIndexOfRow(FocusedRow());
  if (line < 0) m_host.Message(QStringLiteral("Выберите запись"));
  return line;
}

// Rows count from 0 and the text from 1: row 0 is shown as record 1.
void TMainForm::OnCurrentRowChanged(int row) {
  SetStatusPanel(1, QStringLiteral("Выбрана запись %1").arg(row + 1));
}

// Remembers just the commands it switched off itself and switches only those on again. With no
// file open, saving is already disabled, so it is not remembered and does not come back enabled
// when the command ends.
void TMainForm::SetCommandsEnabledWhileBusy(bool busy) {
  if (busy) {
    m_disabledWhileBusy.clear();
    for (const char* name : kBusyLocked) {
      QAction* a = Action(QString::fromLatin1(name));
      if (a && a->isEnabled()) {
        a->setEnabled(false);
        m_disabledWhileBusy.append(a);
      }
    }
  } else {
    for (QAction* a : m_disabledWhileBusy) a->setEnabled(true);
    m_disabledWhileBusy.clear();
  }
}

// The frame around a command. A call during another command is dropped, not queued; this matters
// because dialogs and ProcessEvents let the user act while a body runs. The body runs to its end
// before this returns, so it may capture locals of the caller by reference.
void TMainForm::RunCommand(const std::function<void()>& body, bool deferSort) {
  if (m_busy) return;
  m_busy = true;
  m_deferSort = deferSort;
  SetCommandsEnabledWhileBusy(true);
  body();
  SetCommandsEnabledWhileBusy(false);
  m_busy = false;
  m_deferSort = false;
  // Comes after m_deferSort is cleared, so that changes from here on sort at once.
  // ShowActiveButton follows because the command may have opened, emptied or closed the register.
  SettleList();
  ShowActiveButton();
  // The close comes last, with m_busy already false; otherwise closeEvent would only postpone it
  // again. The flag is cleared first so that one request leads to one close.
  if (m_closeRequested) {
    m_closeRequested = false;
    close();
  }
}

void TMainForm::NewFileButtonClick() {
  RunCommand([this] { (void)NewFileCommand(m_ref, m_reg, m_host); }, true);
}

// The file dialog is part of the command, so the other commands stay locked while it is open.
// Cancelling gives no path and leaves the register as it was.
void TMainForm::OpenFileButtonClick() {
  RunCommand(
      [this] {
        const auto path =
            m_dialogs.OpenFileName(this, QStringLiteral("Открыть"), DialogFolder(),
                                   QStringLiteral("Тиравен (*.diplom);;Файлы XML (*.xml)"));
        if (path) OpenChosenFile(*path, false);
      },
      true);
}

void TMainForm::ImportFromDBDFClick() {
  RunCommand(
      [this] {
        const auto path = m_dialogs.OpenFileName(this, QStringLiteral("Открыть"), DialogFolder(),
                                                 QStringLiteral("Тиравен (*.dpDB)"));
        if (path) OpenChosenFile(*path, true);
      },
      true);
}

// Chooses the import by the extension alone, in any letter case: "a.DPDB" is imported, everything
// else is opened as a register. The path is made absolute because its folder is remembered and
// used for reports.
void TMainForm::OpenFileFromCommandLine(const QString& path) {
  const QFileInfo file(path);
  const bool legacy = file.suffix().compare(QStringLiteral("dpDB"), Qt::CaseInsensitive) == 0;
  RunCommand(
      [this, absolute = file.absoluteFilePath(), legacy] { OpenChosenFile(absolute, legacy); },
      true);
}

// Shared by the open dialog, the import dialog and the command line; expects to run inside
// RunCommand. The file and report folder are set before the attempt, so they stay set even if
// opening fails.
void TMainForm::OpenChosenFile(const QString& path, bool legacy) {
  UserSettings::RememberRegister(m_settings, path);
  // Reports written under a fixed name land in the chosen file's folder.
  m_reg.ReportFolder = QFileInfo(path).absolutePath();
  if (legacy) {
    (void)ImportFromDBDFCommand(m_ref, m_reg, m_host, path);
    return;
  }
  RefillOutcome outcome;
  (void)OpenFileCommand(m_ref, m_reg, m_host, path, &outcome);
  // The command only records what happened in outcome; the wording is made here, and an empty text
  // means there is nothing to tell.
  if (const QString told = OutcomeTexts::AfterOpen(outcome); !told.isEmpty()) m_host.Message(told);
}

void TMainForm::SaveFileButtonClick() {
  RunCommand(
      [this] {
        // The checks, the comparison with the file on disk and the backup come before the
        // writing: the progress window is up for all of it.
        m_host.ShowProgress(QStringLiteral("Выполняется сохранение файла"));
        // Lets the progress window paint before the long work starts. A click on the window's
        // close button handled here is only noted, since m_busy is set.
        m_host.ProcessEvents();
        (void)SaveFileCommand(m_ref, m_reg, m_host);
        m_host.HideProgress();
      },
      true);
}

void TMainForm::CloseItButtonClick() {
  RunCommand([this] { CloseFileCommand(m_ref, m_reg, m_host); }, true);
}

void TMainForm::AddRecordButtonClick() {
  RunCommand([this] { m_records->AddRecordButtonClick(); });
}

void TMainForm::EditButtonClick() {
  // SelectedLine may show a message, so it is called inside the command, where the rest is locked.
  RunCommand([this] {
    const qsizetype line = SelectedLine();
    if (line < 0) return;
    m_records->EditButtonClick(line);
  });
}

void TMainForm::DeleteRecordButtonClick() {
  // The row is turned into a line before RecordUndo takes over, because rows change with the sort
  // order and lines do not.
  RunCommand([this] {
    const qsizetype line = SelectedLine();
    if (line < 0) return;
    m_records->DeleteRecordButtonClick(line);
  });
}

void TMainForm::UndoItClick() {
  RunCommand([this] { m_records->Undo(); });
}

void TMainForm::RedoItClick() {
  RunCommand([this] { m_records->Redo(); });
}

// Works on the chosen files and does not receive the open register, so it is available with or
// without one. The first file decides the remembered folder and the folder handed to the merge.
void TMainForm::ContactFilesButtonClick() {
  RunCommand([this] {
    const QStringList sources =
        m_dialogs.OpenFileNames(this, QStringLiteral("Объединить файлы..."), DialogFolder(),
                                QStringLiteral("Тиравен (*.diplom)"));
    if (sources.isEmpty()) return;
    UserSettings::RememberRegister(m_settings, sources.first());
    m_reg.ReportFolder = QFileInfo(sources.first()).absolutePath();
    MergeOutcome outcome;
    (void)ContactFilesCommand(m_ref, m_host, sources, m_reg.ReportFolder, &outcome);
    if (const QString told = OutcomeTexts::AfterMerge(outcome); !told.isEmpty())
      m_host.Message(told);
  });
}

void TMainForm::FileStatisticButtonClick() {
  RunCommand([this] { (void)FileStatisticCommand(m_ref, m_reg, m_host); });
}

void TMainForm::Export_to_XMLClick() {
  RunCommand([this] { ExportToXmlCommand(m_ref, m_reg, m_host); });
}

// Finds the next matching row and wraps round once. With matches in rows 2 and 6 of 10, repeated
// searches start at 0, 3 and 7 and give 2, 6 and, after the wrap, 2 again. It does not use
// RunCommand and so tests m_busy itself.
void TMainForm::SearchButtonClick() {
  if (m_busy) return;
  // Gives no value when the text has characters outside code page 1251; that case is treated like
  // an empty search box.
  const auto needle = ToCp1251(m_searchEdit->text());
  if (!needle || needle->isEmpty()) {
    // A text that cannot occur in the list matches nothing: the next search starts at the top.
    m_searchStart = 0;
    return;
  }
  // Hidden columns are left out, so a match is always in a column the user can see.
  std::array<bool, kRecordFieldCount> visible{};
  for (int column = 0; column < kRecordFieldCount; ++column)
    visible[static_cast<size_t>(column)] = !m_treeList1->isColumnHidden(column);
  RecordSearch search(*m_model, m_ref, *needle, visible);
  auto match = search.FindFrom(m_searchStart);
  if (!match) {
    m_searchStart = 0;
    match = search.FindFrom(0);
  }
  if (!match) return;
  FocusRow(match->row, match->column);
  m_treeList1->setFocus();
  // Continues below the row found, so a row with several matching cells is visited once per round.
  m_searchStart = FocusedRow() + 1;
}

// The settings object is borrowed and may be null; it has to live as long as the window, because
// closeEvent writes the column layout to it.
void TMainForm::SetUserSettings(QSettings* settings) {
  m_settings = settings;
  if (m_settings) m_columns->Restore(*m_settings);
}

QString TMainForm::DialogFolder() const {
  return UserSettings::DialogFolder(m_settings, m_ref.ProgramFolder);
}

QString TMainForm::PrintTitle() const {
  const QString name = QFileInfo(m_reg.CurrentFileName).fileName();
  return QStringLiteral("Список выданных документов: %1").arg(name);
}

void TMainForm::PreViewButtonClick() {
  if (m_busy || m_model->rowCount() == 0) return;
  QPrinter printer(QPrinter::HighResolution);
  RecordPrinter::SetUpPrinter(printer);
  // The lambda below holds this object by reference and the preview asks for a repaint when its
  // page settings change. Both it and the printer live until exec() returns.
  const RecordPrinter layout(*m_model, *m_treeList1->horizontalHeader(), PrintTitle());
  QPrintPreviewDialog preview(&printer, this);
  preview.setWindowTitle(QStringLiteral("Просмотр документа"));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [&layout](QPrinter* target) { layout.Print(*target); });
  preview.resize(size());
  preview.exec();
}

void TMainForm::PrintButtonClick() {
  if (m_busy || m_model->rowCount() == 0) return;
  QPrinter printer(QPrinter::HighResolution);
  // Set up before the dialog is created, so that the user starts from these settings and any
  // changes made there are kept for printing.
  RecordPrinter::SetUpPrinter(printer);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Печать"));
  if (dialog.exec() != QDialog::Accepted) return;
  RecordPrinter(*m_model, *m_treeList1->horizontalHeader(), PrintTitle()).Print(printer);
}

// Takes the same way as the window's close button, through closeEvent with its save question.
void TMainForm::CloseButtonClick() { close(); }

// RecordUndo is told of changed reference data only when the dialog reports a change; the
// specialities dialog below gives no result, so there it is told each time.
void TMainForm::SchoolItClick() {
  RunCommand([this] {
    if (RunSchoolLevelDialog(m_ref, m_host, this)) m_records->ReferenceDataChanged();
  });
}

void TMainForm::SpecialitiesItClick() {
  RunCommand([this] {
    RunSpecOptionsDialog(m_ref, m_host, this);
    m_records->ReferenceDataChanged();
  });
}

// Not run through RunCommand and not locked, so it can be opened while a command is handling
// events; the same holds for the manual.
void TMainForm::AboutItClick() {
  TAboutForm about(m_ref, m_host, this);
  about.exec();
}

// The .doc instruction has priority and goes to the host; the HTML manual is the fallback in the
// program's own window.
void TMainForm::ManualItClick() {
  const QString instruction = m_ref.FilesDir + QStringLiteral("/Инструкция.doc");
  if (QFileInfo::exists(instruction)) {
    m_host.OpenDocument(instruction);
    return;
  }
  const QString manual = m_ref.FilesDir + QStringLiteral("/Руководство.html");
  if (!QFileInfo::exists(manual)) {
    m_host.Message(QStringLiteral("Руководство пользователя не найдено в каталоге \"Files\"."));
    return;
  }
  // Created at the first use and then reused; later calls bring the same window to the front.
  if (!m_manual) m_manual = new TManualWindow(manual, this);
  m_manual->show();
  m_manual->raise();
  m_manual->activateWindow();
}

// The dialog gets the reference data, from which ApplyColumnVisibility then reads the choice;
// after a cancel the list is not touched.
void TMainForm::ColumnViewOptionsClick() {
  RunCommand([this] {
    TColumnOptionsForm dialog(m_ref, m_host, this);
    if (dialog.exec() == QDialog::Accepted) ApplyColumnVisibility();
  });
}

void TMainForm::RegisterCheckItClick() {
  RunCommand([this] { m_registerCheck->RegisterCheckItClick(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (m_busy) {
    // A command is processing events; close once it has ended.
    m_closeRequested = true;
    event->ignore();
    return;
  }
  // The close command with its save question. No does not cancel closing; only a save the
  // user asked for that failed keeps the window open, so the changes are not lost with it.
  m_busy = true;
  m_deferSort = true;  // the list ends empty: nothing to sort
  SetCommandsEnabledWhileBusy(true);
  // May show a question and so handle events; m_busy is already set, so no other command can start
  // meanwhile.
  const bool closed = CloseFileCommand(m_ref, m_reg, m_host);
  SetCommandsEnabledWhileBusy(false);
  m_busy = false;
  m_deferSort = false;
  if (!closed) {
    // The window stays, so the work at the end of RunCommand has to be done here as well.
    SettleList();
    ShowActiveButton();
    event->ignore();
    return;
  }
  // SettleList is not called on this path, so the postponed sort and the kept focus are dropped by
  // hand.
  m_sortPending = false;
  m_keptFocus.reset();
  ShowActiveButton();
  if (m_manual) m_manual->close();
  // Written only when the window really closes, so a refused close leaves the stored layout
  // unchanged.
  if (m_settings) m_columns->Save(*m_settings);
  event->accept();
}

// Starts the program and returns its exit code: 1 when the settings folders cannot be located, 2
// when a start check fails to load the reference data, 0 when that happens in a normal start, and
// otherwise the event loop's result.
int RunTiraven(QApplication& app, const StartOptions& options) {
  // QStandardPaths and QSettings find the per-user folders by these names. Message boxes take
  // their title from ProgramTitle(): a display name would be appended to every caption.
  SetApplicationNames();
  InstallRussianTranslations(app);
  QFont font = QApplication::font();  // the windows are laid out for an 8 pt font
  font.setPointSize(8);
  QApplication::setFont(font);
  std::unique_ptr<StartCheck> check;
  if (options.checkStart) check = std::make_unique<StartCheck>(app);
  // The host exists before the window, so it can report a failure to find the settings. Until
  // SetMainWindow is called it has no main window to centre its boxes on.
  GuiHost host;
  const Result<SettingsLocation> location = LocateSettings(QApplication::applicationDirPath());
  if (!location) {
    host.Message(location.error().message + MessageLineBreak() +
                 QStringLiteral("Дальнейшая работа невозможна!"));
    return 1;
  }
  // The data, the register and the settings are declared before the window and therefore destroyed
  // after it, as the window holds references and a pointer to them.
  ReferenceData ref(location->newFilesFolder, location->filesFolder);
  Register reg;
  // The user's own settings (the last folder, the list's columns), one file on every platform.
  QSettings settings(UserSettingsFile(), QSettings::IniFormat);
  // The host is passed twice because it fills two roles, the Host for messages and progress and
  // the FileDialogs for choosing files.
  TMainForm window(ref, reg, host, host);
  window.SetUserSettings(&settings);
  if (!window.FormCreate()) return check ? 2 : 0;
  // Made only after the reference data has loaded, so a start that ends early never creates the
  // progress window or the edit form.
  host.CreateWaitForm();
  window.Records()->CreateEditForm();
  window.show();
  // Once the loop runs: the unsaved work a crash left (not during a start check, which
  // answers every question and would set it aside), the file from the command line when no
  // register was recovered, then the end of a check.
  QTimer::singleShot(0, &window, [&] {
    if (!check) window.OfferRecovery();
    if (!options.fileToOpen.isEmpty() && !reg.FileIsOpen)
      window.OpenFileFromCommandLine(options.fileToOpen);
    if (check)
      check->Finish(SettingsFolderText(ref.FilesFolder()) + QLatin1Char('\n') +
                    QStringLiteral("Заголовок окна: ") + window.windowTitle());
  });
  return app.exec();
}
