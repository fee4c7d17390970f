#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "core/RecordJournal.h"
#include "files/FileCommands.h"
#include "files/RegisterSafety.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/RecordStepScript.h"
#include "tests/support/ScriptedHost.h"

// A program killed after N record steps: the next start recovers exactly those N steps.
TEST(CrashRecovery, AKilledRunLeavesExactlyItsStepsToRecover) {
  for (const int steps : {0, 1, 5, 12}) {
    TempFolder dir;
    ReferenceData ref = MakeTestReference(dir.path());
    ASSERT_TRUE(QDir().mkpath(ref.FilesFolder()));
    const QString path = dir.file("2009.diplom");
    const QByteArray bytes = Cp("<Список выданных документов>\r\n") + Doc("0", "АА", "1", "2") +
                             "\r\n" + Doc("0", "АА", "2", "2") + "\r\n";
    WriteBytes(path, bytes);

    QProcess child;
    child.start(BinFolder() + QStringLiteral("/tiraven-step-driver"),
                {dir.path(), path, QString::number(steps)});
    ASSERT_TRUE(child.waitForStarted());
    while (!child.canReadLine()) ASSERT_TRUE(child.waitForReadyRead(20000)) << steps;
    ASSERT_EQ(child.readLine(), "ready\n");
    child.kill();  // SIGKILL: no destructor, no close, no unlock
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".lock"))) << "the crash left its lock";

    // What the steps make of the register, worked out here without any journal.
    Register expected;
    {
      ScriptedHost host;
      ReferenceData noJournal = MakeTestReference(dir.file("elsewhere"));
      ASSERT_TRUE(OpenFileCommand(noJournal, expected, host, path, nullptr, LockPolicy::None).ok());
      RecordStepScript script;
      for (int k = 1; k <= steps; ++k) script.Step(expected, host, k);
    }

    const QList<UnsavedWork> work = FindUnsavedWork(ref);
    if (steps == 0) {
      EXPECT_TRUE(work.isEmpty()) << "a run without steps leaves nothing to recover";
      continue;
    }
    ASSERT_EQ(work.size(), 1) << steps;
    EXPECT_EQ(work[0].steps, steps);
    Register reg;
    ScriptedHost host;
    ASSERT_TRUE(RecoverUnsavedChangesCommand(ref, reg, host, work[0].journalPath).ok())
        << host.messages.join(u'\n').toStdString();
    EXPECT_TRUE(host.confirmations.isEmpty()) << "the stale lock is taken over without asking";
    EXPECT_FALSE(reg.ReadOnly);
    EXPECT_EQ(reg.RecordLines, expected.RecordLines) << steps;
    EXPECT_EQ(reg.DuplicateKeys, expected.DuplicateKeys) << steps;
    EXPECT_TRUE(reg.Modified);
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

// A save that failed after the repair pass cleaned the records in memory, then a step on a
// cleaned record, then a crash: the journal holds the cleaned records, so the step applies.
TEST(CrashRecovery, StepsAfterAFailedSaveAreRecovered) {
  TempFolder dir;
  ReferenceData ref = MakeTestReference(dir.path());
  ASSERT_TRUE(QDir().mkpath(ref.FilesFolder()));
  const QString path = dir.file("r.diplom");
  const QByteArray unclean =
      Rec({"1", "0", "0", " Иванов", "Иван", "Иванович", "2002", "2007", "30.06.2007", "АА", "1",
           "-", "экономика", "-", "Экономист", "2"});
  WriteBytes(path, Cp("<Список выданных документов>\r\n") + unclean + "\r\n");
  const QByteArray edited = Doc("0", "АА", "1", "2");
  {
    Register reg;
    ScriptedHost host;
    ASSERT_TRUE(OpenFileCommand(ref, reg, host, path).ok());
    const WriteFailures failures{{{QStringLiteral("r.diplom"), 40}}};
    ASSERT_FALSE(SaveFileCommand(ref, reg, host, failures).ok());
    EditRecordOperation edit(0, reg.RecordLines[0], edited);
    ASSERT_TRUE(RunRecordStep(reg, edit, false, host));
    reg.Journal.reset();  // the crash: the journal stays on disk, the lock is left
    reg.Lock.reset();
  }
  const QList<UnsavedWork> work = FindUnsavedWork(ref);
  ASSERT_EQ(work.size(), 1);
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(RecoverUnsavedChangesCommand(ref, reg, host, work[0].journalPath).ok())
      << host.messages.join(u'\n').toStdString();
  EXPECT_EQ(reg.RecordLines, QList<QByteArray>{edited});
}
