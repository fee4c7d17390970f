// The add, edit and delete commands of the main window, with their undo history, driven
// through the real record entry dialog.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>

#include "core/Register.h"
#include "editing/RecordCommands.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/EditDiplomUnit.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"
#include "ui/RecordUndo.h"
#include "core/RecordJournal.h"
#include "editing/RecordSteps.h"
#include "files/FileCommands.h"
#include "tests/support/ScriptedHost.h"

namespace {

using DialogStep = std::function<void(TEditDiplomForm&)>;

// Answers every showing of the entry dialog with the next step of a queue.
class DialogScript : public QObject {
 public:
  // The filter sees the form's events before the form does. The form must exist already and
  // outlive the use of m_form.
  explicit DialogScript(TEditDiplomForm& form) : m_form(form) { form.installEventFilter(this); }
  std::deque<DialogStep> steps;
  // Counts the openings of the dialog. Tests compare it with the number they expect, and the timer
  // below uses it to tell one opening from the next.
  int shown = 0;
  bool stuck = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &m_form && event->type() == QEvent::Show) {
      ++shown;
      // The Show event arrives while the form is still being opened. Running the step from the
      // event loop lets its clicks act on a dialog that is fully open. With this object as
      // context, the call is dropped if the script is destroyed first.
      QTimer::singleShot(0, this, [this] {
        // The offscreen platform does not activate a dialog over an active window by itself.
        m_form.activateWindow();
        QApplication::setActiveWindow(&m_form);
        if (!QTest::qWaitForWindowActive(&m_form)) qWarning("entry dialog not active");
        // An opening without a step is cancelled, so a dialog that appears more often than the
        // test planned ends instead of waiting for input.
        if (steps.empty()) {
          m_form.CancelButton->click();
          return;
        }
        // The step leaves the queue before it runs. If it makes the dialog open again, the next
        // opening then finds the next step and not this one.
        DialogStep step = std::move(steps.front());
        steps.pop_front();
        // If the form is visible after the step but shown has grown, it is a newer opening with a
        // step of its own and must not be cancelled here.
        const int showing = shown;
        step(m_form);
        // A step that left the dialog open by mistake would hang the test: close it.
        if (m_form.isVisible() && shown == showing) {
          stuck = true;
          m_form.CancelButton->click();
        }
      });
    }
    // The event is only observed; returning true would keep the form from handling it.
    return false;
  }

 private:
  TEditDiplomForm& m_form;
};

void TypeKeys(const QString& text) {
  for (const QChar c : text) {
    // The focused widget is looked up for each character, so the keys go where a user's keys would
    // go, without the test naming the field.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  }
}
// Enter goes to the widget that has the focus at this moment; in the entry dialog that moves the
// focus along the chain or presses the OK button.
void Enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

// A new document typed with the keyboard alone, field by field along the Enter chain.
DialogStep TypeDocument(const QString& regNum, const QString& surname, const QString& number) {
  // The texts are captured by value because the step runs later, after the arguments are gone. The
  // form parameter has no name, since the step works through the focus alone.
  return [=](TEditDiplomForm&) {
    // The dialog opens with the focus on the registration number.
    const QStringList typed = {
        regNum,
        surname,
        QStringLiteral("ПЁТР"),
        QStringLiteral("ИВАНОВИЧ"),
        QStringLiteral("АБ"),
        number,
        {},  // date of issue: the default 01.03.2007
        {},  // years: as they are
        {},
        {},  // passport: unset
        QStringLiteral("Право"),
        QStringLiteral("-"),
        QStringLiteral("Юрист"),
    };
    // The thirteen texts follow the chain from the registration number to the qualification; type
    // and level come earlier and keep their values. An empty text types nothing, and Enter then
    // leaves the field as it was.
    for (const QString& text : typed) {
      TypeKeys(text);
      Enter();
    }
    Enter();  // on the OK button
  };
}

DialogStep Cancel() {
  return [](TEditDiplomForm& form) { form.CancelButton->click(); };
}

const char* const kSpecFile = "1-24~Право~-~Юрист\r\n";

// A copy of the register's state that the commands change. The lists compare by order as well, so
// an undo must put a line and its key back in their old places, and the Modified flag must match
// too.
struct Snapshot {
  QList<QByteArray> lines;
  QList<QByteArray> keys;
  bool modified = false;
  bool operator==(const Snapshot&) const = default;
};

}  // namespace

// Each test runs the window's commands against a register of two records, while DialogScript plays
// the user in the entry dialog and TestGuiHost answers the questions. Steps and answers must be
// queued before the command, which returns when its dialogs are done. Results are read from the
// register, the model, the status panels and the undo history.
class TstRecordCommands : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<ReferenceData> m_ref;
  Register m_reg;
  std::unique_ptr<TestGuiHost> m_host;
  std::unique_ptr<TMainForm> m_window;
  // Refers to a form reached through the window, so it is made after that form and destroyed
  // before the window.
  std::unique_ptr<DialogScript> m_script;

  Snapshot Take() const { return {m_reg.RecordLines, m_reg.DuplicateKeys, m_reg.Modified}; }
  RecordUndo& Records() { return *m_window->Records(); }
  RecordModel& Model() { return *m_window->Model(); }

  // A register of two documents as a load leaves it: refill keys, sorted, not modified.
  void Open() {
    // The register is filled directly here, not by a command, so the two signals must enclose the
    // change for the list over it to follow.
    Q_EMIT m_reg.RecordsAboutToChange();
    m_reg.CreateLists();
    m_reg.CurrentFileName = m_dir.filePath(QStringLiteral("2007.diplom"));
    m_reg.RecordLines = {
        RecordOf({"1", "0", "0", "Андреев", "Олег", "Ильич", "2002", "2007", "30.06.2007", "ВГ",
                  "54321", "-", "Право", "-", "Юрист", "305"}),
        RecordOf({"2", "1", "0", "Борисова", "Анна", "Юрьевна", "2001", "2006", "30.06.2006", "ВГ",
                  "54322", "КВ7", "Право", "-", "Юрист", "999"}),
    };
    // A refill key holds type, series, number and institution. Both begin with 0, the type; the
    // level 1 of the second record has no part in the key.
    m_reg.DuplicateKeys = {W("0ВГ~54321~~305"), W("0ВГ~54322~~999")};
    m_reg.Modified = false;
    Q_EMIT m_reg.RecordsChanged();
    m_window->ShowActiveButton();
  }

  // A line is a position in RecordLines, a row a position in the sorted list. The two can differ,
  // so tests name the line and let the model find the row.
  void FocusLine(qsizetype line) { m_window->FocusRow(Model().RowOfLine(line)); }

 private Q_SLOTS:
  void init() {
    QDir(m_dir.path()).mkpath(QStringLiteral("Files"));
    m_ref = std::make_unique<ReferenceData>(m_dir.path());
    FillReference(*m_ref);
    m_ref->InstitutionCode = 305;
    m_ref->IssueYear = 2007;
    QFile spec(m_ref->SettingsPath(QStringLiteral("spec.xml")));
    QVERIFY(spec.open(QIODevice::WriteOnly));
    spec.write(W(kSpecFile));
    // Closing writes the buffered bytes to disk before the entry dialog is built and reads the
    // file.
    spec.close();
    m_reg = Register();
    m_host = std::make_unique<TestGuiHost>();
    m_window = std::make_unique<TMainForm>(*m_ref, m_reg, *m_host, *m_host);
    // EditForm() needs an existing form, and the script attaches to it on the next line, before a
    // command can open it.
    Records().CreateEditForm();
    m_script = std::make_unique<DialogScript>(Records().EditForm());
    m_window->show();
    // The keyboard tests depend on the focus and on shortcuts, and both need an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    Open();
  }
  void cleanup() {
    QVERIFY2(!m_script->stuck, "a dialog step left the entry dialog open");
    // Taken apart in reverse order of use: the script refers to the window's form, and the window
    // was given the host.
    m_script.reset();
    m_window.reset();
    m_host.reset();
  }

  void addThreeByKeyboardThenCancel() {
    const Snapshot before = Take();
    // After an accepted entry the add command opens the dialog again until it is cancelled, so the
    // queue must end with a cancel.
    m_script->steps = {
        TypeDocument(QStringLiteral("101"), QStringLiteral("ИВАНОВ"), QStringLiteral("0000101")),
        [](TEditDiplomForm& form) {
          // The second entry keeps the first's type, level, years and date, with empty names.
          QVERIFY(form.F_Edit->text().isEmpty());
          QVERIFY(form.DNum_Edit->text().isEmpty());
          QCOMPARE(form.PasportEdit->text(), QStringLiteral("Не установлен"));
          QCOMPARE(form.YearEnd_CB->currentText(), QStringLiteral("2007"));
          QCOMPARE(form.IssDate_C->date(), QDate(2007, 3, 1));
          // TypeDocument returns a step, which is called at once here, so the checks above and the
          // typing share one opening.
          TypeDocument(QStringLiteral("102"), QStringLiteral("ПЕТРОВ"),
                       QStringLiteral("0000102"))(form);
        },
        TypeDocument(QStringLiteral("103"), QStringLiteral("СИДОРОВ"), QStringLiteral("0000103")),
        Cancel(),
    };
    m_window->AddRecordButtonClick();
    // Three accepted entries and the final cancel make four openings.
    QCOMPARE(m_script->shown, 4);
    QVERIFY(m_host->messages.isEmpty());
    QCOMPARE(m_reg.RecordLines.size(), 5);
    QCOMPARE(Model().rowCount(), 5);
    QCOMPARE(m_reg.RecordLines.mid(0, 2), before.lines);
    // The names were typed in capitals and are stored capitalised. The date is the default that
    // Enter passed over, the unset passport is "-", and 305 comes from InstitutionCode.
    QCOMPARE(m_reg.RecordLines[2],
             RecordOf({"101", "0", "0", "Иванов", "Пётр", "Иванович", "2002", "2007", "01.03.2007",
                       "АБ", "0000101", "-", "Право", "-", "Юрист", "305"}));
    // Keys made by the add command stop after the number, unlike the refill keys of Open(), which
    // go on with the institution.
    QCOMPARE(m_reg.DuplicateKeys.mid(2),
             (QList<QByteArray>{W("0АБ~0000101"), W("0АБ~0000102"), W("0АБ~0000103")}));
    QVERIFY(m_reg.Modified);
    QCOMPARE(m_window->StatusPanel(0), QStringLiteral("Записей: 5"));
    QCOMPARE(Model().LineIndexOfRow(m_window->FocusedRow()), 4);  // the last one added

    // Each record is one step of the history.
    QCOMPARE(Records().UndoStack()->count(), 3);
    // One undo takes back the last record alone: 5 becomes 4, and the two others added in the same
    // session stay.
    Records().UndoAction()->trigger();
    QCOMPARE(m_reg.RecordLines.size(), 4);
    QCOMPARE(m_window->StatusPanel(0), QStringLiteral("Записей: 4"));
  }

  void addThenCancelAtOnceChangesNothing() {
    const Snapshot before = Take();
    m_script->steps = {Cancel()};
    m_window->AddRecordButtonClick();
    // The snapshot includes Modified, so a cancelled addition must not mark the file as changed. A
    // cancelled edit does mark it; see cancelledEditStillMarksTheFileChanged.
    QCOMPARE(Take(), before);
    QVERIFY(!Records().UndoAction()->isEnabled());
  }

  void theSameDocumentCannotBeAddedTwice() {
    // The opened file's own document (refill key) and one added before (command key).
    m_script->steps = {
        [](TEditDiplomForm& form) {
          // Type 0, this series and this number belong to the first record of Open(), whose key
          // also carries the institution. The check must find it in that longer form.
          form.DSeria_Edit->setText(QStringLiteral("ВГ"));
          form.DNum_Edit->setText(QStringLiteral("54321"));
          form.RegNo_Edit->setText(QStringLiteral("9"));
          for (QLineEdit* e : {form.F_Edit, form.I_Edit, form.O_Edit})
            e->setText(QStringLiteral("А"));
          form.SName_CB->setEditText(QStringLiteral("Право"));
          form.Specialization_CB->setEditText(QStringLiteral("-"));
          form.Kw_CB->setEditText(QStringLiteral("Юрист"));
          form.AddDiplomButton->click();
          QVERIFY(form.isVisible());
          // The refusal left the dialog open with its other values, so a new number alone makes
          // the entry acceptable. The total becomes 2 + 1 = 3.
          form.DNum_Edit->setText(QStringLiteral("54329"));
          form.AddDiplomButton->click();
        },
        Cancel(),
    };
    m_window->AddRecordButtonClick();
    QCOMPARE(m_host->messages,
             QStringList{QStringLiteral(
                 "Документ такого типа с таким номером и серией уже присутствует в списке")});
    QCOMPARE(m_reg.RecordLines.size(), 3);
  }

  void editKeepsTheRecordsInstitution() {
    // The record carries 305. Both the name in the dialog and the saved line must follow the
    // record and not this setting, or an edit would move the document to another institution.
    m_ref->InstitutionCode = 306;  // the installation's code changed since
    const Snapshot before = Take();
    FocusLine(0);
    m_script->steps = {[](TEditDiplomForm& form) {
      QCOMPARE(form.SchoolNameLabel->text(), QStringLiteral("Северный университет"));
      QCOMPARE(form.PasportEdit->text(), QStringLiteral("Не установлен"));
      form.DNum_Edit->setText(QStringLiteral("54399"));
      form.AddDiplomButton->click();
    }};
    m_window->EditButtonClick();
    QCOMPARE(m_reg.RecordLines[0],
             RecordOf({"1", "0", "0", "Андреев", "Олег", "Ильич", "2002", "2007", "30.06.2007",
                       "ВГ", "54399", "-", "Право", "-", "Юрист", "305"}));
    // The record's refill key gave way to its new key.
    QCOMPARE(m_reg.DuplicateKeys, (QList<QByteArray>{W("0ВГ~54399"), W("0ВГ~54322~~999")}));
    QVERIFY(m_reg.Modified);
    QCOMPARE(Model().LineIndexOfRow(m_window->FocusedRow()), 0);
    const Snapshot after = Take();

    Records().UndoAction()->trigger();
    // The snapshot was taken with Modified false, so the undo restores the flag along with the
    // line and the longer key.
    QCOMPARE(Take(), before);
    Records().RedoAction()->trigger();
    QCOMPARE(Take(), after);
  }

  void editAndDeleteOfARecordWhoseInstitutionIsUnknown() {
    FocusLine(1);  // institution 999 is not in the classifier
    m_script->steps = {[](TEditDiplomForm& form) {
      QCOMPARE(form.SchoolNameLabel->text(), QStringLiteral("Нет в классификаторе."));
      QCOMPARE(form.PasportEdit->text(), QStringLiteral("КВ7"));
      form.F_Edit->setText(QStringLiteral("Борисова-Ким"));
      form.AddDiplomButton->click();
    }};
    m_window->EditButtonClick();
    // The changed surname is saved although the classifier has no entry for 999, and the code
    // itself is kept as it was.
    QCOMPARE(SplitRecordLine(m_reg.RecordLines[1])[RecordField::F], W("Борисова-Ким"));
    QCOMPARE(SplitRecordLine(m_reg.RecordLines[1])[RecordField::School], QByteArray("999"));

    FocusLine(1);
    m_host->confirmAnswers = {true};
    m_window->DeleteRecordButtonClick();
    QCOMPARE(m_reg.RecordLines.size(), 1);
    // The edit had already replaced the second record's refill key by a short one, so the deletion
    // must find the key in that form. Only the first record's key is left.
    QCOMPARE(m_reg.DuplicateKeys, QList<QByteArray>{W("0ВГ~54321~~305")});
    QCOMPARE(m_window->StatusPanel(0), QStringLiteral("Записей: 1"));
  }

  void cancelledEditStillMarksTheFileChanged() {
    const Snapshot before = Take();
    FocusLine(0);
    m_script->steps = {Cancel()};
    m_window->EditButtonClick();
    QCOMPARE(m_reg.RecordLines, before.lines);
    QCOMPARE(m_reg.DuplicateKeys, before.keys);
    // The flag is set although lines and keys are the same, and no step is added to the history,
    // so there is no undo that could clear it.
    QVERIFY(m_reg.Modified);
    QCOMPARE(Records().UndoStack()->count(), 0);
  }

  void editActsOnTheFocusedRowsLineInAnySortOrder() {
    Model().sort(3, Qt::DescendingOrder);  // Борисова above Андреев
    m_window->FocusRow(0);
    QCOMPARE(Model().LineIndexOfRow(0), 1);
    m_script->steps = {[](TEditDiplomForm& form) {
      QCOMPARE(form.F_Edit->text(), QStringLiteral("Борисова"));
      form.I_Edit->setText(QStringLiteral("Мария"));
      form.AddDiplomButton->click();
    }};
    m_window->EditButtonClick();
    QCOMPARE(SplitRecordLine(m_reg.RecordLines[1])[RecordField::I], W("Мария"));
    QCOMPARE(SplitRecordLine(m_reg.RecordLines[0])[RecordField::I], W("Олег"));
  }

  // A corrected record that sorts elsewhere moves there with the focus and the status text,
  // and moves back when the correction is undone.
  void theFocusFollowsAnEditedRecordToItsSortedPlace() {
    FocusLine(0);  // "Ильич", above "Юрьевна" in the patronymic order
    QCOMPARE(m_window->FocusedRow(), 0);
    m_script->steps = {[](TEditDiplomForm& form) {
      // The new patronymic sorts after the other record's, so the row changes from 0 to 1 while
      // the line index stays 0.
      form.O_Edit->setText(QStringLiteral("Яковлевич"));
      form.AddDiplomButton->click();
    }};
    m_window->EditButtonClick();
    QCOMPARE(Model().LineIndexOfRow(m_window->FocusedRow()), 0);
    QCOMPARE(m_window->FocusedRow(), 1);
    // The status text counts from 1, so row 1 is announced as record 2.
    QCOMPARE(m_window->StatusPanel(1), QStringLiteral("Выбрана запись 2"));
    m_window->UndoItClick();
    QCOMPARE(Model().LineIndexOfRow(m_window->FocusedRow()), 0);
    QCOMPARE(m_window->FocusedRow(), 0);
    QCOMPARE(m_window->StatusPanel(1), QStringLiteral("Выбрана запись 1"));
  }

  void deleteAnsweredNoThenYes() {
    const Snapshot before = Take();
    FocusLine(0);
    // The host takes its answers from this list. After a No the records, the keys and the Modified
    // flag must all be as before.
    m_host->confirmAnswers = {false};
    m_window->DeleteRecordButtonClick();
    QCOMPARE(m_host->confirmations,
             QStringList{DeleteConfirmationText()});
    // The text names the undo that brings the record back, instead of denying it.
    QVERIFY(m_host->confirmations[0].contains(QStringLiteral("Ctrl+Z")));
    QCOMPARE(Take(), before);

    m_host->confirmAnswers = {true};
    m_window->DeleteRecordButtonClick();
    QCOMPARE(m_reg.RecordLines, before.lines.mid(1));
    QCOMPARE(m_reg.DuplicateKeys, QList<QByteArray>{W("0ВГ~54322~~999")});
    QCOMPARE(Model().rowCount(), 1);
    QVERIFY(m_reg.Modified);

    Records().UndoAction()->trigger();
    QCOMPARE(Take(), before);
    QCOMPARE(Model().rowCount(), 2);
    QCOMPARE(Model().LineIndexOfRow(m_window->FocusedRow()), 0);  // the restored record
  }

  void deletingTheLastRecordsDisablesEditAndDelete() {
    // One answer for each of the two deletions. The second deletion sets no focus itself, so it
    // relies on the first one leaving the focus on the remaining record.
    m_host->confirmAnswers = {true, true};
    FocusLine(0);
    m_window->DeleteRecordButtonClick();
    m_window->DeleteRecordButtonClick();
    QCOMPARE(Model().rowCount(), 0);
    QVERIFY(!m_window->Action(QStringLiteral("EditIt"))->isEnabled());
    QVERIFY(!m_window->Action(QStringLiteral("DelIt"))->isEnabled());
    QCOMPARE(m_window->StatusPanel(0), QStringLiteral("Записей: 0"));
    // The undo brings back one record, and with a record to act on, editing must be possible
    // again.
    m_window->UndoItClick();
    QVERIFY(m_window->Action(QStringLiteral("EditIt"))->isEnabled());
  }

  void undoAndRedoRoundTrip() {
    const Snapshot start = Take();
    // The first two steps serve the add command, one entry and the cancel that ends it; the third
    // serves the edit command.
    m_script->steps = {
        TypeDocument(QStringLiteral("101"), QStringLiteral("ИВАНОВ"), QStringLiteral("10101")),
        Cancel(),
        [](TEditDiplomForm& form) {
          form.DNum_Edit->setText(QStringLiteral("10102"));
          form.AddDiplomButton->click();
        },
    };
    m_window->AddRecordButtonClick();
    FocusLine(2);
    m_window->EditButtonClick();  // the record just added gets a new number
    FocusLine(0);
    m_host->confirmAnswers = {true};
    m_window->DeleteRecordButtonClick();
    const Snapshot end = Take();
    QCOMPARE(end.lines.size(), 2);
    QCOMPARE(end.keys, (QList<QByteArray>{W("0ВГ~54322~~999"), W("0АБ~10102")}));

    QMenu* edit = m_window->findChild<QMenu*>(QStringLiteral("EditMenuIt"));
    QVERIFY(edit);
    QCOMPARE(edit->title(), QStringLiteral("&Правка"));
    QCOMPARE(Records().UndoAction()->text(), QStringLiteral("&Отменить"));
    QCOMPARE(Records().UndoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(Records().RedoAction()->text(), QStringLiteral("По&вторить"));
    QCOMPARE(Records().RedoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));

    // Ctrl+Z and Ctrl+Y in the record list.
    QApplication::setActiveWindow(m_window.get());
    m_window->TreeList1()->setFocus();
    // The history holds three steps: the addition, the edit and the deletion. The cancelled
    // opening added none.
    for (int k = 0; k < 3; ++k) {
      QVERIFY(Records().UndoAction()->isEnabled());
      QTest::keyClick(m_window->TreeList1(), Qt::Key_Z, Qt::ControlModifier);
    }
    QVERIFY(!Records().UndoAction()->isEnabled());
    // After all three undos the state equals the beginning in full, including Modified, which was
    // false at the start.
    QCOMPARE(Take(), start);
    QCOMPARE(Model().rowCount(), 2);
    for (int k = 0; k < 3; ++k)
      QTest::keyClick(m_window->TreeList1(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Take(), end);
    QCOMPARE(Model().rowCount(), 2);

    // A new step after undoing drops the steps that were undone.
    m_window->UndoItClick();
    // The undone deletion is waiting to be redone; the next deletion must discard it.
    QVERIFY(Records().RedoAction()->isEnabled());
    m_host->confirmAnswers = {true};
    FocusLine(0);
    m_window->DeleteRecordButtonClick();
    QVERIFY(!Records().RedoAction()->isEnabled());
  }

  // Open a register, add three documents with the keyboard, correct one, delete one, undo
  // the delete, save and open the file again: exactly those records come back.
  void aSessionSurvivesSavingAndReopening() {
    // The register filled by Open() has no file on disk, so it is closed first and the test loads
    // one it has written itself.
    m_window->CloseItButtonClick();
    const QString path = m_dir.filePath(QStringLiteral("session.diplom"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The header line comes first and is followed by one record per line, in the code page of the
    // program and with CR LF at the end.
    file.write(W("<Список выданных документов>\r\n"));
    file.write(RecordOf({"1", "0", "0", "Андреев", "Олег", "Ильич", "2002", "2007", "30.06.2007",
                         "ВГ", "54321", "-", "Право", "-", "Юрист", "305"}) +
               "\r\n");
    file.close();
    m_host->openAnswers = {path};
    m_window->OpenFileButtonClick();
    QCOMPARE(m_reg.RecordLines.size(), 1);

    m_script->steps = {
        TypeDocument(QStringLiteral("101"), QStringLiteral("ИВАНОВ"), QStringLiteral("10101")),
        TypeDocument(QStringLiteral("102"), QStringLiteral("ПЕТРОВ"), QStringLiteral("10102")),
        TypeDocument(QStringLiteral("103"), QStringLiteral("СИДОРОВ"), QStringLiteral("10103")),
        Cancel(),
        [](TEditDiplomForm& form) {  // the correction
          form.O_Edit->setText(QStringLiteral("Сергеевич"));
          form.AddDiplomButton->click();
        },
    };
    m_window->AddRecordButtonClick();
    FocusLine(2);
    m_window->EditButtonClick();
    FocusLine(3);
    m_host->confirmAnswers = {true};
    m_window->DeleteRecordButtonClick();
    m_window->DeleteRecordButtonClick();  // answered No: the queue is empty
    // One record from the file and three added make four; the confirmed deletion leaves three, and
    // the undo below restores the fourth.
    QCOMPARE(m_reg.RecordLines.size(), 3);
    Records().UndoAction()->trigger();
    const QList<QByteArray> expected = m_reg.RecordLines;
    QCOMPARE(expected.size(), 4);
    QCOMPARE(SplitRecordLine(expected[2])[RecordField::O], W("Сергеевич"));

    m_window->SaveFileButtonClick();
    QVERIFY(!m_reg.Modified);
    QVERIFY(!Records().UndoAction()->isEnabled());  // saving rebuilt the keys
    m_window->CloseItButtonClick();
    QVERIFY(m_reg.RecordLines.isEmpty());
    m_host->openAnswers = {path};
    m_window->OpenFileButtonClick();
    // expected was copied before saving, so this compares the reloaded file with what the window
    // held then, in content and in order.
    QCOMPARE(m_reg.RecordLines, expected);
    QCOMPARE(Model().rowCount(), 4);
  }

  // Every step made in the window is in the register's journal: replayed on the file as it
  // lies on disk, the journal gives the window's records and keys exactly.
  void windowStepsGoIntoTheJournal() {
    m_window->CloseItButtonClick();
    const QString path = m_dir.filePath(QStringLiteral("journaled.diplom"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(W("<Список выданных документов>\r\n"));
    file.write(RecordOf({"1", "0", "0", "Андреев", "Олег", "Ильич", "2002", "2007", "30.06.2007",
                         "ВГ", "54321", "-", "Право", "-", "Юрист", "305"}) +
               "\r\n");
    file.close();
    m_host->openAnswers = {path};
    m_window->OpenFileButtonClick();
    m_script->steps = {
        TypeDocument(QStringLiteral("101"), QStringLiteral("ИВАНОВ"), QStringLiteral("10101")),
        TypeDocument(QStringLiteral("102"), QStringLiteral("ПЕТРОВ"), QStringLiteral("10102")),
        Cancel(),
        [](TEditDiplomForm& form) {
          form.O_Edit->setText(QStringLiteral("Сергеевич"));
          form.AddDiplomButton->click();
        },
    };
    m_window->AddRecordButtonClick();
    FocusLine(1);
    m_window->EditButtonClick();
    FocusLine(2);
    m_host->confirmAnswers = {true};
    m_window->DeleteRecordButtonClick();
    m_window->UndoItClick();
    m_window->UndoItClick();
    // The two undos took back the deletion and then the edit; this repeats the edit, so all three
    // records are present again.
    m_window->RedoItClick();
    QCOMPARE(m_reg.RecordLines.size(), 3);

    const QStringList journals = JournalFilesIn(m_ref->FilesFolder());
    QCOMPARE(journals.size(), 1);
    const Result<JournalContent> journal = ReadJournal(journals[0]);
    QVERIFY(journal.ok());
    // Two additions, an edit, a deletion, two undos and a redo make seven. Undo and redo are
    // entries of their own; they do not remove earlier ones.
    QCOMPARE(journal->entries.size(), 7);
    Register replayed;
    ScriptedHost host;
    // The file has not been saved since it was loaded, so it still holds one record and the rest
    // must come from the journal. The window has the file open at this point, and LockPolicy::None
    // is passed for this second opening.
    QVERIFY(OpenFileCommand(*m_ref, replayed, host, path, nullptr, LockPolicy::None).ok());
    QVERIFY(ReplayRecordSteps(replayed, journal->entries).ok());
    QCOMPARE(replayed.RecordLines, m_reg.RecordLines);
    QCOMPARE(replayed.DuplicateKeys, m_reg.DuplicateKeys);

    m_window->SaveFileButtonClick();
    // After a save the file itself holds the steps, so no journal may be left to be replayed on
    // top of it.
    QVERIFY(JournalFilesIn(m_ref->FilesFolder()).isEmpty());
  }

  // The steps work on any list over the register: the list's model follows, the row of the
  // added record is asked to be focused and the register announces the new record count.
  void stepsNeedOnlyAListAndItsModel() {
    Register reg;
    reg.CreateLists();
    RecordModel model(*m_ref, reg);
    QTableView list;
    list.setModel(&model);
    TestGuiHost host;
    // Declared after the register, the host, the model and the list it is given, so it is
    // destroyed before them. No main window takes part.
    RecordUndo steps(*m_ref, reg, host, model, list);
    QSignalSpy focus(&steps, &RecordUndo::FocusRowRequested);
    QSignalSpy status(&reg, &Register::StatusChanged);
    AddRecordOperation add(RecordOf({"1", "0", "0", "Волков"}));
    // The second argument selects the direction: false carries the operation out and true takes it
    // back, with the same operation object for both.
    QVERIFY(steps.Apply(add, false));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(focus.size(), 1);
    // The signal carries a row of the list; the added record is the only one, so it is row 0.
    QCOMPARE(focus.first().first().toInt(), 0);
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.first().first().toString(), QStringLiteral("Записей: 1"));
    QVERIFY(steps.Apply(add, true));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(status.last().first().toString(), QStringLiteral("Записей: 0"));
  }

  void closingTheFileClearsTheHistory() {
    m_host->confirmAnswers = {true};
    FocusLine(0);
    m_window->DeleteRecordButtonClick();
    QVERIFY(Records().UndoAction()->isEnabled());
    m_window->CloseItButtonClick();
    QVERIFY(!Records().UndoAction()->isEnabled());
    // A disabled action could still leave steps behind. Steps of a closed file would refer to
    // lines that are gone, so the count must be zero.
    QCOMPARE(Records().UndoStack()->count(), 0);
    m_window->UndoItClick();  // nothing to undo: nothing happens
    QVERIFY(m_reg.RecordLines.isEmpty());
  }
};

QTEST_MAIN(TstRecordCommands)
#include "tst_recordcommands.moc"
