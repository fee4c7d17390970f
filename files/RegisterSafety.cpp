/*
 * Keeps a register's file and its unsaved steps from being lost to other programs or a crash. An
 * open goes through BeginOpenRegister, then the caller fills the records and calls StartJournal. A
 * save calls PrepareSaveTarget, writes, and passes the lock it got on to SavedAs. Recovery opens
 * the register named in a left journal and replays the steps over it. The steps share their state
 * through reg: Lock, ReadOnly, Opened, CurrentFileName and Journal.
 */
#include "files/RegisterSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/RecordJournal.h"
#include "core/RegisterLock.h"
#include "editing/RecordCommands.h"
#include "editing/RecordSteps.h"
#include "files/FileCommands.h"

namespace {

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The state that a journal whose base is a snapshot starts from: the file named, locked, no
// records yet.
Status OpenForSnapshot(const ReferenceData& ref, Register& reg, Host& host, const QString& path) {
  if (Status s = BeginOpenRegister(reg, host, path, LockPolicy::AskHost); !s) return s;
  // Closes the change that BeginOpenRegister announced, so that the replay can announce its own.
  Q_EMIT reg.RecordsChanged();
  StartJournal(ref, reg);
  return Status::Ok();
}

// Back to the no-file state without the save question: a register that the journal did not
// fit is given up whole, with its new journal.
void CloseDiscarding(const ReferenceData& ref, Register& reg, Host& host) {
  reg.Modified = false;
  if (reg.Journal) reg.Journal->Clear();
  (void)CloseFileCommand(ref, reg, host);
}

// The message is shown here and also returned, so a caller need not show it again. An empty
// asidePath leaves out the sentence about the kept journal.
Error Refused(Host& host, const QString& text, const QString& asidePath) {
  QString message = QStringLiteral("Несохранённые изменения не восстановлены: %1").arg(text);
  if (!asidePath.isEmpty())
    message += QStringLiteral("\nЖурнал изменений сохранён в файле \"%1\".").arg(Shown(asidePath));
  host.Message(message);
  return Error{ErrorKind::Input, message};
}

}  // namespace

Status BeginOpenRegister(Register& reg, Host& host, const QString& path, LockPolicy policy) {
  Q_EMIT reg.RecordsAboutToChange();
  reg.Reset();
  if (Status s = LockRegisterFile(reg, host, path, policy); !s) {
    Q_EMIT reg.RecordsChanged();
    return s;
  }
  // Lists and name are set only once the lock is settled, so a refusal leaves the register just as
  // Reset made it.
  reg.CreateLists();
  reg.CurrentFileName = path;
  return Status::Ok();
}

Status LockRegisterFile(Register& reg, Host& host, const QString& path, LockPolicy policy) {
  // The earlier lock and read-only mark go first, so neither survives a return with an Error.
  reg.Lock.reset();
  reg.ReadOnly = false;
  if (policy == LockPolicy::None) {
    reg.ReadOnly = true;
    return Status::Ok();
  }
  // The lock stays local until it is taken; on the other outcomes it is dropped on return and
  // reg.Lock stays empty.
  auto lock = std::make_shared<RegisterLock>(path);
  const LockAttempt attempt = lock->TryLock();
  switch (attempt.kind) {
    case LockAttempt::Taken:
      reg.Lock = std::move(lock);
      return Status::Ok();
    case LockAttempt::Held: {
      const QString held = LockHeldText(path, attempt.holder);
      if (policy == LockPolicy::Refuse) {
        const QString text = held + QStringLiteral("\nФайл не изменён.");
        host.Message(text);
        return Error{ErrorKind::Io, text};
      }
      if (!host.Confirm(held + QStringLiteral("\nОткрыть файл только для чтения?")))
        return Error{ErrorKind::Input, held};
      reg.ReadOnly = true;
      return Status::Ok();
    }
    case LockAttempt::Failed:
      break;
  }
  // No lock can be made where the file lies (a read-only folder): it can be read, not saved.
  if (policy == LockPolicy::Refuse) {
    host.Message(attempt.message);
    return Error{ErrorKind::Io, attempt.message};
  }
  host.Message(attempt.message + QStringLiteral("\nФайл открывается только для чтения."));
  reg.ReadOnly = true;
  return Status::Ok();
}

void StartJournal(const ReferenceData& ref, Register& reg) {
  // Dropped before the checks, so a register that gets no journal does not keep the previous one.
  reg.Journal.reset();
  if (reg.ReadOnly || reg.CurrentFileName.isEmpty() || !QFileInfo(ref.FilesFolder()).isDir())
    return;
  const QString path = JournalPathFor(ref.FilesFolder(), reg.CurrentFileName);
  if (QFileInfo::exists(path)) (void)SetJournalAside(path);
  // The header copies reg.Opened as the journal's base, so the fingerprint must be set before this
  // call. Where the base is not known, recovery accepts the journal only if its first entry is a
  // snapshot.
  reg.Journal =
      std::make_shared<RecordJournal>(path, JournalHeader{reg.CurrentFileName, reg.Opened});
}

QString ChangedOnDiskQuestion(const QString& path) {
  return QStringLiteral(
             "Файл \"%1\" изменён на диске после того, как он был открыт или сохранён "
             "(другой программой, копированием или восстановлением копии).\n"
             "Заменить его записями, открытыми в программе?")
      .arg(Shown(path));
}

Status PrepareSaveTarget(Register& reg, Host& host, const QString& target,
                         std::shared_ptr<RegisterLock>& targetLock) {
  // A null targetLock after success means no new lock was taken, and SavedAs then keeps the one
  // reg already holds.
  targetLock.reset();
  if (target == reg.CurrentFileName) {
    if (CompareWithDisk(reg.Opened, target) == DiskChange::Changed &&
        !host.Confirm(ChangedOnDiskQuestion(target)))
      return Error{ErrorKind::Aborted,
                   QStringLiteral("Файл \"%1\" не сохранен").arg(Shown(target))};
    return Status::Ok();
  }
  auto lock = std::make_shared<RegisterLock>(target);
  const LockAttempt attempt = lock->TryLock();
  if (attempt.kind == LockAttempt::Held) {
    const QString text =
        LockHeldText(target, attempt.holder) + QStringLiteral("\nФайл не сохранен.");
    host.Message(text);
    return Error{ErrorKind::Io, text};
  }
  // A target folder without room for a lock will not take the register either; the save
  // itself reports that.
  if (attempt.kind == LockAttempt::Taken) targetLock = std::move(lock);
  return Status::Ok();
}

void SavedAs(const ReferenceData& ref, Register& reg, const QString& target,
             const QByteArray& hashHex, std::shared_ptr<RegisterLock> targetLock) {
  if (targetLock) reg.Lock = std::move(targetLock);
  // The fingerprint and the name must both be in place before StartJournal, which derives the
  // journal's path and base from them. The old journal is cleared while reg still points to it,
  // since its steps are now in the saved file.
  reg.Opened = FingerprintWithHash(target, hashHex);
  if (reg.Journal) reg.Journal->Clear();
  reg.CurrentFileName = target;
  StartJournal(ref, reg);
}

QList<UnsavedWork> FindUnsavedWork(const ReferenceData& ref) {
  QList<UnsavedWork> found;
  for (const QString& path : JournalFilesIn(ref.FilesFolder())) {
    UnsavedWork work;
    work.journalPath = path;
    if (const Result<JournalContent> content = ReadJournal(path)) {
      work.registerPath = content->header.registerPath;
      // The journal of a register that a running program has open is that program's.
      if (RegisterLock::LiveHolder(work.registerPath)) continue;
      // Entries tagged "line" or "key" are not counted as actions: a snapshot followed by two
      // lines and a key gives 1.
      for (const JournalEntry& e : content->entries)
        if (e.tag != "line" && e.tag != "key") ++work.steps;
    }
    // An unreadable journal is listed too, with no register path and 0 steps.
    found.append(work);
  }
  return found;
}

QString RecoveryQuestion(const UnsavedWork& work) {
  const QString name = work.registerPath.isEmpty() ? QFileInfo(work.journalPath).fileName()
                                                   : Shown(work.registerPath);
  return QStringLiteral(
             "Работа с файлом \"%1\" была прервана, изменения не сохранены (записано действий: "
             "%2).\nВосстановить несохранённые изменения?")
      .arg(name)
      .arg(work.steps);
}

void DeclineUnsavedWork(const UnsavedWork& work) { (void)SetJournalAside(work.journalPath); }

Status RecoverUnsavedChangesCommand(const ReferenceData& ref, Register& reg, Host& host,
                                    const QString& journalPath) {
  Result<JournalContent> content = ReadJournal(journalPath);
  if (!content) return Refused(host, content.error().message, SetJournalAside(journalPath));
  // A snapshot being written when the program died is its last step, cut short.
  if (DropCutSnapshot(content->entries)) content->cutTail = true;
  const JournalHeader& header = content->header;
  const QString path = header.registerPath;
  // The journal leaves its place while it is applied; the register's new journal takes it.
  const QString aside = SetJournalAside(journalPath);
  // Without the move nothing is opened, and the journal stays where it was.
  if (aside.isEmpty())
    return Refused(host, QStringLiteral("журнал \"%1\" недоступен").arg(Shown(journalPath)), {});

  if (header.base.known) {
    if (!QFileInfo::exists(path))
      return Refused(host, QStringLiteral("файл \"%1\" не найден").arg(Shown(path)), aside);
    // An error that still leaves the file open does not end the recovery; the checks below decide
    // whether the steps fit.
    if (Status s = OpenFileCommand(ref, reg, host, path); !s && !reg.FileIsOpen)
      return Refused(host, s.error().message, aside);
    if (reg.ReadOnly) {
      CloseDiscarding(ref, reg, host);
      return Refused(host, QStringLiteral("файл \"%1\" открыт другой программой").arg(Shown(path)),
                     aside);
    }
    // The steps were made on the content recorded in the header; on other content they could
    // change the wrong records.
    if (!reg.Opened.SameContent(header.base)) {
      CloseDiscarding(ref, reg, host);
      return Refused(host,
                     QStringLiteral("файл \"%1\" изменился после того, как в нём были сделаны "
                                    "эти изменения")
                         .arg(Shown(path)),
                     aside);
    }
  } else {
    // With no known base the records must come from the journal itself. Dropping a cut snapshot
    // can empty the list, so that is tested before first().
    if (content->entries.isEmpty() || content->entries.first().tag != "snapshot")
      return Refused(host, QStringLiteral("в журнале нет исходных записей файла"), aside);
    if (Status s = OpenForSnapshot(ref, reg, host, path); !s)
      return Refused(host, s.error().message, aside);
  }
  // Reached read-only only from the snapshot branch, when the user agreed to open a locked file
  // for reading.
  if (reg.ReadOnly) {
    CloseDiscarding(ref, reg, host);
    return Refused(host, QStringLiteral("файл \"%1\" открыт другой программой").arg(Shown(path)),
                   aside);
  }

  Q_EMIT reg.RecordsAboutToChange();
  const Status replayed = ReplayRecordSteps(reg, content->entries);
  Q_EMIT reg.RecordsChanged();
  // After a failed replay the whole register is given up, so no partly recovered records stay
  // open.
  if (!replayed) {
    CloseDiscarding(ref, reg, host);
    return Refused(host, replayed.error().message, aside);
  }
  // The steps go into the register's own journal again, so that another crash loses nothing.
  if (reg.Journal) {
    // The set-aside file is removed only after its entries are in the new journal, so one copy is
    // on disk throughout. If the append fails, the recovered records stay open without a journal
    // and the set-aside file remains.
    if (Result<qint64> written = reg.Journal->Append(content->entries); !written) {
      host.Message(written.error().message);
      reg.Journal->Clear();
      reg.Journal.reset();
    } else {
      QFile::remove(aside);
    }
  }
  // The recovered steps are not in the register's file yet, so the register counts as unsaved.
  reg.Modified = true;
  Q_EMIT reg.StatusChanged(reg.RecordLines.isEmpty() ? QString()
                                                     : RecordCountText(reg.RecordLines.size()));
  // No read-only mark is passed, because read-only registers were refused above.
  Q_EMIT reg.CaptionChanged(CaptionText(FileBaseName(path)));
  if (content->cutTail)
    host.Message(QStringLiteral(
        "Последнее действие перед сбоем не было записано полностью и не восстановлено; "
        "остальные изменения восстановлены."));
  return Status::Ok();
}
