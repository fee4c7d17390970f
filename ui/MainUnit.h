#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

class FileDialogs;
class GuiHost;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSettings;
class QTableView;
class RecordListLayout;
class RecordModel;
class RecordUndo;
class TRegisterCheckUnit;
class ReferenceData;
struct Register;

// The main window: menu, tool bar, the record list over RecordModel and the status bar. It
// owns the window's controls, the list model and the search position; the register, the
// reference data, the Host and the file dialogs belong to the caller. Every slot gathers the
// command's input and calls the core command; while one runs, the other file and record
// commands are disabled, and closing the window waits for it to end.
class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  TMainForm(ReferenceData& ref, Register& reg, GuiHost& host, FileDialogs& dialogs,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  // The window's creation: the about box (when `showAbout`), the reference data, the
  // visibility of the columns, then the no-file state. False when the program must end.
  bool FormCreate(bool showAbout = true);
  // The enabling rules of the three states: no file, a file with no rows, a file with rows;
  // a register opened read-only has its changing and saving commands disabled.
  void ShowActiveButton();
  // At start-up: offers to recover the unsaved changes that a program which ended without
  // saving left in its journals; a declined journal is set aside.
  void OfferRecovery();

  // Status panels 0 (record count) and 1 (the focused row).
  void SetStatusPanel(int panel, const QString& text);
  QString StatusPanel(int panel) const;

  // Around changes of Register::RecordLines' shape (through the Host).
  void BeginRecordsChange();
  void EndRecordsChange();
  // Sorts a list left in file order by a running command and brings the focus back to the
  // record it was on; the Host calls it before every question or message.
  void SettleList();
  // Shows and hides the list's columns as ReferenceData::ColumnVisible says.
  void ApplyColumnVisibility();

  // Controls by their names: menu entries and commands ("SaveIt", "SearchButton", ...).
  QAction* Action(const QString& name) const;
  QList<QAction*> Actions() const;
  QTableView* TreeList1() const { return m_treeList1; }
  RecordModel* Model() const { return m_model; }
  RecordListLayout* Columns() const { return m_columns; }
  // The record commands, the record entry dialog and the undo history.
  RecordUndo* Records() const { return m_records; }
  QLineEdit* SearchEdit() const { return m_searchEdit; }
  QMenu* ListPopupMenu() const { return m_popup; }
  int SearchStart() const { return m_searchStart; }
  bool IsBusy() const { return m_busy; }
  // The focused row's display position, or -1.
  int FocusedRow() const;
  // Focuses the row at a display position and scrolls it into view.
  void FocusRow(int row, int column = -1);

  // The command handlers.
  void NewFileButtonClick();
  void OpenFileButtonClick();
  void ImportFromDBDFClick();
  // A file named on the command line (a double-click in the file manager): opened as if
  // chosen in the Open dialog; a .dpDB file goes through the legacy import.
  void OpenFileFromCommandLine(const QString& path);
  void SaveFileButtonClick();
  void CloseItButtonClick();
  void AddRecordButtonClick();
  void EditButtonClick();
  void DeleteRecordButtonClick();
  void UndoItClick();
  void RedoItClick();
  void ContactFilesButtonClick();
  void FileStatisticButtonClick();
  void Export_to_XMLClick();
  void SearchButtonClick();
  void PreViewButtonClick();
  void PrintButtonClick();
  void CloseButtonClick();
  void SchoolItClick();
  void SpecialitiesItClick();
  void AboutItClick();
  void ManualItClick();
  void ColumnViewOptionsClick();
  // "Сервис → Проверка реестра": the check panel docked under the list.
  void RegisterCheckItClick();
  TRegisterCheckUnit* RegisterCheck() const { return m_registerCheck; }

  // The per-user settings the window remembers things in (not owned); none: nothing is kept.
  void SetUserSettings(QSettings* settings);
  // The folder the file dialogs start in.
  QString DialogFolder() const;

  // The register's name printed above the list.
  QString PrintTitle() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* AddAction(const QString& name, const QString& text, const QString& hint);
  void BuildMenus();
  // The menu "Правка" with the undo history's actions, before "Формирование".
  void BuildEditMenu();
  void BuildToolBar();
  void BuildList();
  void BuildStatusBar();
  // Runs one command: refuses while another runs, disables the commands meanwhile, applies
  // the enabling rules afterwards and carries out a close the user asked for meanwhile. With
  // `deferSort` (the file commands, which rebuild the lines more than once) the list is
  // sorted once at the end instead of after every change.
  void RunCommand(const std::function<void()>& body, bool deferSort = false);
  void SetCommandsEnabledWhileBusy(bool busy);
  void OnCurrentRowChanged(int row);
  // The record commands act on the focused row: a list with rows always has one.
  void EnsureFocusedRow();
  // The line of the row the clerk sees selected; with none, says "Выберите запись" and -1.
  qsizetype SelectedLine();
  // The file commands' work once the file is chosen: open, or import a .dpDB file.
  void OpenChosenFile(const QString& path, bool legacy);

  ReferenceData& m_ref;
  Register& m_reg;
  GuiHost& m_host;
  FileDialogs& m_dialogs;

  RecordModel* m_model = nullptr;
  RecordUndo* m_records = nullptr;
  TRegisterCheckUnit* m_registerCheck = nullptr;
  QTableView* m_treeList1 = nullptr;
  QLineEdit* m_searchEdit = nullptr;
  QMenu* m_popup = nullptr;
  QMenu* m_formatMenu = nullptr;
  QLabel* m_panels[2] = {nullptr, nullptr};
  QPointer<QWidget> m_manual;
  QSettings* m_settings = nullptr;
  RecordListLayout* m_columns = nullptr;
  QList<QAction*> m_actions;
  QList<QAction*> m_disabledWhileBusy;

  int m_searchStart = 0;
  bool m_busy = false;
  bool m_deferSort = false;
  bool m_sortPending = false;
  bool m_closeRequested = false;
  // The record focused before the lines were rebuilt (same file, same number of lines).
  struct KeptFocus {
    QString file;
    qsizetype line;
    int rows;
    int column;
  };
  std::optional<KeptFocus> m_keptFocus;
  bool m_changingRecords = false;
};

// What the command line asks of the program's start.
struct StartOptions {
  QString fileToOpen;  // opened once the window is shown; empty for none
  // Answers every dialog with its default button and quits once the window is shown (and the
  // file opened), printing the settings folder and the window's caption: the installation
  // check.
  bool checkStart = false;
};

// Starts the program in its start-up order and runs the message loop; returns the exit code.
int RunTiraven(QApplication& app, const StartOptions& options = {});
