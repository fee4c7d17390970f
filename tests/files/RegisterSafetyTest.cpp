/*
 * Drives the open, save, close, import and recovery commands against real files to check that no
 * unsaved work or foreign change is lost. A Register takes a lock on opening and starts a journal
 * at its first record step; saving or closing removes the journal. A crash is played by letting
 * the Register go out of scope without either command, which frees the lock but leaves the journal
 * for FindUnsavedWork and RecoverUnsavedChangesCommand. Questions and messages go to a
 * ScriptedHost, which replies from confirmAnswers and keeps what it was asked and told.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/RecordJournal.h"
#include "core/RegisterLock.h"
#include "files/FileCommands.h"
#include "files/LegacyImport.h"
#include "files/RegisterSafety.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/RecordStepScript.h"
#include "tests/support/RegisterWatcher.h"
#include "tests/support/ScriptedHost.h"

namespace {

// The last line ends with CR LF too, so an empty list gives the header line alone.
QByteArray RegisterBytes(const QList<QByteArray>& lines) {
  QByteArray out = Cp("<Список выданных документов>\r\n");
  for (const QByteArray& l : lines) out += l + "\r\n";
  return out;
}

// A program folder with a settings folder (where the journals go) and a register of two
// records.
struct Folder {
  // Must stay the first member: ref and path are initialised from it in declaration order, and it
  // is destroyed after them.
  TempFolder dir;
  ReferenceData ref = MakeTestReference(dir.path());
  QString path = dir.file("2009.diplom");
  QByteArray bytes = RegisterBytes({Doc("0", "АА", "1", "2"), Doc("0", "АА", "2", "2")});
  Folder() {
    // Created here because a file can't be written into a folder that doesn't exist.
    QDir().mkpath(ref.FilesFolder());
    WriteBytes(path, bytes);
  }
  QStringList Journals() const { return JournalFilesIn(ref.FilesFolder()); }
};

// What a program leaves when it dies with unsaved steps: the journal, and no close.
void RunAndCrash(Folder& f, int steps) {
  // Destroyed on return without a close. That releases the lock, so a later recovery in the same
  // process can open the file for changing.
  Register reg;
  ScriptedHost host;
  // A failed ASSERT leaves this helper but not the test that called it, so callers check for the
  // journal themselves.
  ASSERT_TRUE(OpenFileCommand(f.ref, reg, host, f.path).ok());
  RecordStepScript script;
  for (int k = 1; k <= steps; ++k) script.Step(reg, host, k);
}

// The register after the script, made without any journal.
Register Expected(Folder& f, int steps) {
  Register reg;
  ScriptedHost host;
  ReferenceData noJournal = MakeTestReference(f.dir.file("elsewhere"));
  // LockPolicy::None lets this run read the file while the recovered register under test still
  // holds its lock. The checks are EXPECT because ASSERT can't be used in a function that returns
  // a value.
  EXPECT_TRUE(OpenFileCommand(noJournal, reg, host, f.path, nullptr, LockPolicy::None).ok());
  EXPECT_FALSE(reg.Journal);
  RecordStepScript script;
  for (int k = 1; k <= steps; ++k) script.Step(reg, host, k);
  return reg;
}

}  // namespace

TEST(RegisterLocking, ASecondOpeningOffersReadOnlyOrNothing) {
  Folder f;
  Register first;
  ScriptedHost firstHost;
  ASSERT_TRUE(OpenFileCommand(f.ref, first, firstHost, f.path).ok());
  EXPECT_FALSE(first.ReadOnly);
  EXPECT_TRUE(first.Lock);

  // "Not at all": nothing is opened.
  Register refused;
  ScriptedHost refusedHost;
  // No answer is queued, and the host then declines, so the command fails after asking once.
  EXPECT_FALSE(OpenFileCommand(f.ref, refused, refusedHost, f.path).ok());
  EXPECT_FALSE(refused.FileIsOpen);
  ASSERT_EQ(refusedHost.confirmations.size(), 1);
  const QString question = refusedHost.confirmations[0];
  EXPECT_TRUE(question.contains(QStringLiteral("уже открыт для изменения")))
      << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("Открыть файл только для чтения?")));

  // Read-only: the records are there, the caption says so, and nothing can be saved.
  Register second;
  // Attached before the opening so that it hears the caption set during it.
  RegisterWatcher secondSeen(second);
  ScriptedHost secondHost;
  secondHost.confirmAnswers = {true};
  ASSERT_TRUE(OpenFileCommand(f.ref, second, secondHost, f.path).ok());
  EXPECT_TRUE(second.ReadOnly);
  EXPECT_EQ(second.RecordLines.size(), 2);
  EXPECT_EQ(secondSeen.caption, QStringLiteral("Тиравен - \"2009\" (только для чтения)"));
  EXPECT_FALSE(second.Journal);
  // Set by hand, so the failed save can't be put down to there being nothing to save.
  second.Modified = true;
  EXPECT_FALSE(SaveFileCommand(f.ref, second, secondHost).ok());
  EXPECT_TRUE(secondHost.messages.last().contains(QStringLiteral("только для чтения")));
  EXPECT_EQ(ReadBytes(f.path), f.bytes);
  // A save that goes through leaves the replaced content in .temp, so its absence shows the
  // refusal came before the disk was touched.
  EXPECT_FALSE(QFileInfo::exists(f.path + QStringLiteral(".temp")));

  // Once the first closes, the file is free for changing again.
  ASSERT_TRUE(CloseFileCommand(f.ref, first, firstHost));
  Register third;
  ScriptedHost thirdHost;
  // The read-only second register is still open here; it holds no lock and so doesn't stand in the
  // way.
  ASSERT_TRUE(OpenFileCommand(f.ref, third, thirdHost, f.path).ok());
  EXPECT_FALSE(third.ReadOnly);
  EXPECT_TRUE(thirdHost.confirmations.isEmpty());
}

TEST(RegisterLocking, ReadingOnlyTakesNoLock) {
  Folder f;
  Register holder;
  ScriptedHost host;
  ASSERT_TRUE(OpenFileCommand(f.ref, holder, host, f.path).ok());
  Register reader;
  ScriptedHost readerHost;
  // The holder still has the file locked, yet None asks nothing. In exchange the register comes up
  // read-only.
  ASSERT_TRUE(OpenFileCommand(f.ref, reader, readerHost, f.path, nullptr, LockPolicy::None).ok());
  EXPECT_TRUE(readerHost.confirmations.isEmpty());
  EXPECT_TRUE(reader.ReadOnly);
  EXPECT_FALSE(reader.Lock);
  // The one that refuses says who holds the file.
  Register refusing;
  ScriptedHost refusingHost;
  // The default policy would ask about reading only; Refuse fails with an Io error and a message
  // instead, without a question.
  const Status s =
      OpenFileCommand(f.ref, refusing, refusingHost, f.path, nullptr, LockPolicy::Refuse);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_TRUE(refusingHost.confirmations.isEmpty());
  EXPECT_TRUE(refusingHost.messages.join(u'\n').contains(QStringLiteral("уже открыт")));
}

TEST(ChangedOnDisk, SaveAsksAndNoLeavesDiskAndRegisterAsTheyAre) {
  Folder f;
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(OpenFileCommand(f.ref, reg, host, f.path).ok());
  AddRecordOperation add(Doc("0", "ББ", "3", "2"));
  ASSERT_TRUE(RunRecordStep(reg, add, false, host));
  const QList<QByteArray> lines = reg.RecordLines;
  const QList<QByteArray> keys = reg.DuplicateKeys;

  // Someone restores a copy of the register with other records meanwhile.
  const QByteArray theirs = RegisterBytes({Doc("0", "ЯЯ", "9", "2")});
  WriteBytes(f.path, theirs);
  // Cleared so that the exact comparison below covers the questions of this save alone.
  host.confirmations.clear();
  EXPECT_FALSE(SaveFileCommand(f.ref, reg, host).ok());
  EXPECT_EQ(host.confirmations, QStringList{ChangedOnDiskQuestion(f.path)});
  EXPECT_EQ(ReadBytes(f.path), theirs);
  EXPECT_FALSE(QFileInfo::exists(f.path + QStringLiteral(".temp")));
  EXPECT_EQ(reg.RecordLines, lines);
  EXPECT_EQ(reg.DuplicateKeys, keys);
  EXPECT_TRUE(reg.Modified);
  EXPECT_FALSE(f.Journals().isEmpty()) << "the unsaved step is still journaled";

  // Yes overwrites; after that the saved file is what the next save compares with.
  host.confirmAnswers = {true};
  ASSERT_TRUE(SaveFileCommand(f.ref, reg, host).ok());
  // The overwritten content is kept in .temp, so even a yes doesn't destroy the other records.
  EXPECT_EQ(ReadBytes(f.path + QStringLiteral(".temp")), theirs);
  EXPECT_TRUE(ReadBytes(f.path).contains(Cp("ББ")));
  host.confirmations.clear();
  ASSERT_TRUE(SaveFileCommand(f.ref, reg, host).ok());
  EXPECT_TRUE(host.confirmations.isEmpty());
}

TEST(ChangedOnDisk, TheSameContentWrittenAgainIsNoChange) {
  Folder f;
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(OpenFileCommand(f.ref, reg, host, f.path).ok());
  QFile file(f.path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Only the date moves, a day ahead: ReadWrite without truncation keeps the bytes. A check by
  // date alone would ask here, and with no answer queued the save would fail.
  ASSERT_TRUE(
      file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
  file.close();
  ASSERT_TRUE(SaveFileCommand(f.ref, reg, host).ok()) << host.messages.join(u'\n').toStdString();
  EXPECT_TRUE(host.confirmations.isEmpty());
}

TEST(Journal, SaveOrCloseWithoutSavingClearsIt) {
  for (const bool save : {true, false}) {
    Folder f;
    Register reg;
    ScriptedHost host;
    ASSERT_TRUE(OpenFileCommand(f.ref, reg, host, f.path).ok());
    EXPECT_TRUE(f.Journals().isEmpty()) << "opening alone journals nothing";
    RecordStepScript script;
    script.Step(reg, host, 1);
    ASSERT_EQ(f.Journals().size(), 1);
    // The journal's path follows from the settings folder and the register's path, so one register
    // has one journal.
    EXPECT_EQ(f.Journals()[0], JournalPathFor(f.ref.FilesFolder(), f.path));
    if (save) {
      ASSERT_TRUE(SaveFileCommand(f.ref, reg, host).ok());
    } else {
      // The no answers the question whether to save. Closing still succeeds, and since the user
      // gave the steps up, the journal goes with them.
      host.confirmAnswers = {false};
      ASSERT_TRUE(CloseFileCommand(f.ref, reg, host));
      EXPECT_EQ(ReadBytes(f.path), f.bytes);
    }
    EXPECT_TRUE(f.Journals().isEmpty()) << save;
    if (save) {
      // Steps after a save start a journal over the saved file.
      script.Step(reg, host, 2);
      EXPECT_EQ(f.Journals().size(), 1);
    }
  }
}

TEST(Recovery, ReplaysTheStepsOnTheRegisterLeavingItModifiedAndUnsaved) {
  for (const int steps : {1, 6, 13}) {
    Folder f;
    RunAndCrash(f, steps);
    const QList<UnsavedWork> work = FindUnsavedWork(f.ref);
    ASSERT_EQ(work.size(), 1) << steps;
    EXPECT_EQ(work[0].registerPath, f.path);
    EXPECT_TRUE(RecoveryQuestion(work[0]).endsWith(
        QStringLiteral("Восстановить несохранённые изменения?")));

    Register reg;
    ScriptedHost host;
    ASSERT_TRUE(RecoverUnsavedChangesCommand(f.ref, reg, host, work[0].journalPath).ok())
        << host.messages.join(u'\n').toStdString();
    // Compared with a run that made the same numbered steps without a journal, so the replay is
    // checked against the operations themselves.
    const Register expected = Expected(f, steps);
    EXPECT_EQ(reg.RecordLines, expected.RecordLines) << steps;
    EXPECT_EQ(reg.DuplicateKeys, expected.DuplicateKeys) << steps;
    EXPECT_TRUE(reg.Modified);
    EXPECT_FALSE(reg.ReadOnly);
    EXPECT_EQ(ReadBytes(f.path), f.bytes) << "nothing is saved by the recovery";
    // The journal goes on: a second crash loses nothing either.
    EXPECT_EQ(f.Journals().size(), 1);
    AddRecordOperation more(Doc("0", "ЖЖ", "77", "2"));
    ASSERT_TRUE(RunRecordStep(reg, more, false, host));
    const QList<QByteArray> afterMore = reg.RecordLines;
    // The second crash: the recovered register is dropped without a close, which frees its lock.
    // The file still holds the two original records, so for 6 steps the journal must now yield
    // those 6 and the added record.
    reg = Register();
    Register again;
    ASSERT_TRUE(RecoverUnsavedChangesCommand(f.ref, again, host, f.Journals()[0]).ok());
    EXPECT_EQ(again.RecordLines, afterMore);
  }
}

TEST(Recovery, ImportedRecordsComeBackWithoutTheirSource) {
  Folder f;
  const QString source = f.dir.file("old.dpDB");
  // A copy, because the test deletes the source later.
  ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("legacy/sample.dpDB")), source));
  QList<QByteArray> lines;
  QList<QByteArray> keys;
  {
    Register reg;
    ScriptedHost host;
    host.schoolAnswer = [](const ReferenceData&, const SchoolQuestion&) { return 3; };
    ASSERT_TRUE(ImportFromDBDFCommand(f.ref, reg, host, source).ok());
    ASSERT_FALSE(reg.RecordLines.isEmpty());
    RecordStepScript script;
    // One step after the import, so the journal has to bring back both the imported records and a
    // change made on top of them.
    script.Step(reg, host, 1);
    lines = reg.RecordLines;
    keys = reg.DuplicateKeys;
  }
  // The answers given during the conversion are not asked again.
  QFile::remove(source);
  Register reg;
  ScriptedHost host;
  ASSERT_EQ(FindUnsavedWork(f.ref).size(), 1);
  ASSERT_TRUE(RecoverUnsavedChangesCommand(f.ref, reg, host, f.Journals()[0]).ok())
      << host.messages.join(u'\n').toStdString();
  EXPECT_TRUE(host.schoolQuestions.isEmpty());
  EXPECT_EQ(reg.CurrentFileName, source);
  EXPECT_EQ(reg.RecordLines, lines);
  EXPECT_EQ(reg.DuplicateKeys, keys);
}

TEST(Recovery, AJournalThatDoesNotApplyIsSetAsideAndReported) {
  const struct {
    const char* name;
    std::function<void(Folder&, const QString& journal)> spoil;
    const char* says;
  } cases[] = {
      {"a damaged line",
       [](Folder&, const QString& journal) {
         // Two Windows-1251 bytes replaced by two others: the journal keeps its length, and the
         // damage shows in the content alone.
         WriteBytes(journal, ReadBytes(journal).replace(Cp("ББ"), Cp("ВВ")));
       },
       "повреждён"},
      {"the register changed since",
       [](Folder& f, const QString&) {
         WriteBytes(f.path, RegisterBytes({Doc("0", "Я", "9", "2")}));
       },
       "изменился"},
      {"a step that no longer fits",
       [](Folder&, const QString& journal) {
         // A well-formed entry deleting a record that is not there.
         RecordJournal j(journal, ReadJournal(journal)->header);
         // Numbers the new entry after those already there, so the journal reads as whole and the
         // failure comes from the step itself.
         j.ContinueFrom(ReadJournal(journal)->entries.size());
         ASSERT_TRUE(j.Append({{"delete", {"0", "нет такой"}}}).ok());
       },
       "не применяется"},
  };
  for (const auto& c : cases) {
    Folder f;
    {
      Register reg;
      ScriptedHost host;
      ASSERT_TRUE(OpenFileCommand(f.ref, reg, host, f.path).ok());
      AddRecordOperation add(Doc("0", "ББ", "3", "2"));
      ASSERT_TRUE(RunRecordStep(reg, add, false, host));
    }
    const QString journal = f.Journals().value(0);
    c.spoil(f, journal);
    // Taken after the spoiling, so the .aside file is compared with the journal exactly as the
    // recovery met it.
    const QByteArray journalBytes = ReadBytes(journal);
    const QByteArray registerBytes = ReadBytes(f.path);
    Register reg;
    ScriptedHost host;
    EXPECT_FALSE(RecoverUnsavedChangesCommand(f.ref, reg, host, journal).ok()) << c.name;
    ASSERT_FALSE(host.messages.isEmpty()) << c.name;
    const QString message = host.messages.last();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Несохранённые изменения не восстановлены")));
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << c.name << message.toStdString();
    // In the third case the first entry, adding ББ, fits and the second doesn't; the register must
    // still not stay open with the first one applied.
    EXPECT_FALSE(reg.FileIsOpen) << c.name << ": nothing applied in part";
    EXPECT_TRUE(f.Journals().isEmpty()) << c.name << ": not offered again";
    EXPECT_EQ(ReadBytes(journal + QStringLiteral(".aside")), journalBytes) << c.name;
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(journal + QStringLiteral(".aside"))));
    EXPECT_EQ(ReadBytes(f.path), registerBytes);
  }
}

TEST(Recovery, TheJournalOfARegisterOpenElsewhereIsNotOffered) {
  Folder f;
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(OpenFileCommand(f.ref, reg, host, f.path).ok());
  AddRecordOperation add(Doc("0", "ББ", "3", "2"));
  ASSERT_TRUE(RunRecordStep(reg, add, false, host));
  // The register is alive and locked, so its journal is work in progress, not leftovers; offering
  // it would let a second program replay steps still being made.
  EXPECT_TRUE(FindUnsavedWork(f.ref).isEmpty());
  EXPECT_EQ(f.Journals().size(), 1);
}

TEST(Journal, AJournalThatCannotBeWrittenIsDroppedWholeAndSaidSo) {
  Folder f;
  // A plain file in the folder's place makes writing a journal fail. Opening isn't affected, since
  // it journals nothing.
  WriteBytes(JournalFolder(f.ref.FilesFolder()), "a file where the folder should be");
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(OpenFileCommand(f.ref, reg, host, f.path).ok());
  RecordStepScript script;
  // This step meets the failure, gives the message and drops the journal, as one with a missing
  // step couldn't be replayed. The second step then has no journal to fail on, hence one message.
  script.Step(reg, host, 1);
  script.Step(reg, host, 2);
  EXPECT_EQ(reg.RecordLines.size(), 4) << "the steps themselves are made";
  EXPECT_FALSE(reg.Journal);
  ASSERT_EQ(host.messages.size(), 1) << "told once";
  EXPECT_TRUE(host.messages[0].contains(QStringLiteral("не записываются в журнал")));
  EXPECT_TRUE(FindUnsavedWork(f.ref).isEmpty());
}

TEST(Recovery, AStepCutShortByAPowerCutIsLeftOutAndSaidSo) {
  Folder f;
  RunAndCrash(f, 2);
  const QString journal = f.Journals().value(0);
  QByteArray bytes = ReadBytes(journal);
  bytes.chop(5);  // the last step's line was being written
  WriteBytes(journal, bytes);
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(RecoverUnsavedChangesCommand(f.ref, reg, host, journal).ok());
  // An unfinished last line costs that step alone: two steps were made and one comes back. A
  // complete line with wrong content, as in the damaged case above, rejects the whole journal.
  EXPECT_EQ(reg.RecordLines, Expected(f, 1).RecordLines);
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_TRUE(host.messages.last().contains(QStringLiteral("не было записано полностью")));
}
