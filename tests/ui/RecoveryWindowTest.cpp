/*
 * Runs the main window against a real register file in a temporary directory, with its questions
 * answered by a TestGuiHost. init writes a file of two records and builds the window on it without
 * opening it. The recovery tests first let LeaveUnsavedWork add a third record through a separate
 * Register, then call OfferRecovery and check the window, the register and the journal files left
 * on disk. The read-only test instead holds a RegisterLock on the file while the window opens it.
 */
#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "core/RecordJournal.h"
#include "core/Register.h"
#include "core/RegisterLock.h"
#include "editing/RecordSteps.h"
#include "files/FileCommands.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"

// The window's side of the safety net: the start-up offer to recover unsaved changes, and a
// register opened read-only because another program holds it.
class RecoveryWindowTest : public QObject {
  Q_OBJECT

 private:
  // The argument goes into the eleventh field, after the series АБ. The first field is 1 in each
  // record built here, so the records differ only in that later number.
  QByteArray Record(const char* number) {
    return RecordOf({"1", "0", "0", "Петров", "Пётр", "Петрович", "2001", "2006", "30.06.2006",
                     "АБ", number, "-", "", "", "", "305"});
  }
  // A program that added a record and died without saving.
  void LeaveUnsavedWork() {
    // This register is separate from m_reg and goes out of scope unsaved when the helper returns.
    // The added record then exists only in the journal, while the file at m_path still holds two.
    Register reg;
    ScriptedHost host;
    QVERIFY(OpenFileCommand(*m_ref, reg, host, m_path).ok());
    AddRecordOperation add(Record("3"));
    QVERIFY(RunRecordStep(reg, add, false, host));
  }
  bool Enabled(const char* name) {
    return m_window->Action(QString::fromLatin1(name))->isEnabled();
  }

 private Q_SLOTS:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_ref = std::make_unique<ReferenceData>(m_dir->path());
    FillReference(*m_ref);
    QVERIFY(QDir().mkpath(m_ref->FilesFolder()));
    m_path = m_dir->filePath(QStringLiteral("2009.diplom"));
    WriteBytes(m_path,
               W("<Список выданных документов>\r\n") + Record("1") + "\r\n" + Record("2") + "\r\n");
    m_reg = Register();
    m_host = std::make_unique<TestGuiHost>();
    m_window = std::make_unique<TMainForm>(*m_ref, m_reg, *m_host, *m_host);
    m_window->ShowActiveButton();
  }
  void cleanup() {
    // The window goes first because it was built on the host, the register and the reference data.
    // The directory goes last, after the objects that work on files inside it.
    m_window.reset();
    m_host.reset();
    m_reg = Register();
    m_dir.reset();
  }

  void acceptedOfferOpensTheRegisterWithTheStepsUnsaved() {
    LeaveUnsavedWork();
    m_host->confirmAnswers = {true};
    m_window->OfferRecovery();
    QCOMPARE(m_host->confirmations.size(), 1);
    QVERIFY(
        m_host->confirmations[0].endsWith(QStringLiteral("Восстановить несохранённые изменения?")));
    QVERIFY(m_host->confirmations[0].contains(QDir::toNativeSeparators(m_path)));
    // Two records come from the file and the third from the journal.
    QCOMPARE(m_window->Model()->rowCount(), 3);
    QVERIFY(m_reg.Modified);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Тиравен - \"2009\""));
    QCOMPARE(m_window->StatusPanel(0), QStringLiteral("Записей: 3"));
    for (const char* name : {"SaveIt", "AddIt", "EditIt", "DelIt", "CloseIt"})
      QVERIFY(Enabled(name));
    QVERIFY(!Enabled("OpenIt"));
    // Closing without saving gives the steps up: nothing is offered at the next start.
    m_host->confirmAnswers = {false};
    m_window->CloseItButtonClick();
    QVERIFY(JournalFilesIn(m_ref->FilesFolder()).isEmpty());
  }

  void declinedOfferKeepsTheJournalAsideAndAsksNoMore() {
    LeaveUnsavedWork();
    // No answer is queued, and TestGuiHost::Confirm returns false on an empty queue, so this call
    // declines the offer.
    m_window->OfferRecovery();
    QCOMPARE(m_host->confirmations.size(), 1);
    QVERIFY(!m_reg.FileIsOpen);
    QVERIFY(Enabled("OpenIt"));
    QVERIFY(JournalFilesIn(m_ref->FilesFolder()).isEmpty());
    // The journal is still on disk, but JournalFilesIn no longer lists it. That is why the second
    // OfferRecovery below asks nothing and the count of confirmations stays at 1.
    QCOMPARE(QDir(JournalFolder(m_ref->FilesFolder())).entryList(QDir::Files).size(), 1);
    m_window->OfferRecovery();
    QCOMPARE(m_host->confirmations.size(), 1);
  }

  void damagedJournalIsRefusedWithAMessage() {
    LeaveUnsavedWork();
    const QString journal = JournalFilesIn(m_ref->FilesFolder()).value(0);
    QByteArray bytes = ReadBytes(journal);
    // Changes one byte near the end and keeps the length. The replacement is x, or y where the
    // byte already is x, so the content differs whatever stood there.
    bytes[bytes.size() - 20] = bytes[bytes.size() - 20] == 'x' ? 'y' : 'x';
    WriteBytes(journal, bytes);
    m_host->confirmAnswers = {true};
    m_window->OfferRecovery();
    QCOMPARE(m_host->messages.size(), 1);
    QVERIFY(
        m_host->messages[0].startsWith(QStringLiteral("Несохранённые изменения не восстановлены")));
    QVERIFY(!m_reg.FileIsOpen);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Тиравен"));
    QVERIFY(Enabled("OpenIt"));
  }

  void registerHeldElsewhereOpensReadOnly() {
    // Must stay alive until the end of the test, since it stands for the other program holding the
    // register.
    RegisterLock other(m_path);
    QCOMPARE(other.TryLock().kind, LockAttempt::Taken);
    m_host->openAnswers = {m_path};
    m_host->confirmAnswers = {true};
    m_window->OpenFileButtonClick();
    QCOMPARE(m_host->confirmations.size(), 1);
    QVERIFY(m_host->confirmations[0].contains(QStringLiteral("только для чтения?")));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Тиравен - \"2009\" (только для чтения)"));
    QCOMPARE(m_window->Model()->rowCount(), 2);
    for (const char* name : {"SaveIt", "AddIt", "EditIt", "DelIt"}) QVERIFY(!Enabled(name));
    for (const char* name : {"CloseIt", "StatIt", "Export_to_XML", "PrintIt", "SearchButton"})
      QVERIFY(Enabled(name));
    m_window->CloseItButtonClick();
    // Still the one question from opening: closing a read-only register asks nothing about saving.
    QVERIFY(m_host->confirmations.size() == 1);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Тиравен"));
  }

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<ReferenceData> m_ref;
  QString m_path;
  Register m_reg;
  std::unique_ptr<TestGuiHost> m_host;
  std::unique_ptr<TMainForm> m_window;
};

QTEST_MAIN(RecoveryWindowTest)
#include "RecoveryWindowTest.moc"
