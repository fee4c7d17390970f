#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "core/Host.h"
#include "core/Register.h"
#include "core/Result.h"
#include "reference/ReferenceData.h"

class RegisterLock;

// What keeps a register safe around the file commands: the lock of an open register, the
// question before a save overwrites a file that someone else changed, and the journal of
// unsaved record steps with the recovery after a crash.

// How an opening command treats the lock of the register file.
enum class LockPolicy {
  None,     // reading only (check, export, statistics): no lock, the register is read-only
  AskHost,  // the window: when another program holds it, offer to open it read-only
  Refuse,   // the command-line tool: when another program holds it, refuse
};

// Takes the lock of `path` for reg as the policy says; sets reg.Lock or reg.ReadOnly. An
// Error (already told, or declined by the user) when the file is not to be opened.
Status LockRegisterFile(Register& reg, Host& host, const QString& path, LockPolicy policy);

// The start of every command that makes a register the open one: the view is told that the
// records change, the register is emptied, the file's lock taken as `policy` says, the lists
// created and the file named. On an Error (told, or declined by the user) the register is in
// the no-file state and the view has been told so; otherwise the caller fills the lists and
// emits RecordsChanged.
Status BeginOpenRegister(Register& reg, Host& host, const QString& path, LockPolicy policy);

// Starts the journal of the open register (after it was read, created or saved): in the
// journal folder under the settings folder, applying to reg.Opened. A journal file left
// under that name is first set aside, never overwritten. A read-only register, or one whose
// settings folder does not exist, has no journal.
void StartJournal(const ReferenceData& ref, Register& reg);

// Before a save writes `target`. When `target` is the open file and it changed on disk
// since it was read or saved, asks whether to overwrite it: No gives an Aborted error and
// leaves everything as it is. When `target` is another file (a register saved beside an
// opened XML export or a converted legacy file), takes its lock into `targetLock`; an Io
// error, after telling the user, when another program holds it.
Status PrepareSaveTarget(Register& reg, Host& host, const QString& target,
                         std::shared_ptr<RegisterLock>& targetLock);
// After a save wrote `target` whose content hashed to `hashHex`: the register now stands
// for that file, holds its lock, and its journal starts again empty.
void SavedAs(const ReferenceData& ref, Register& reg, const QString& target,
             const QByteArray& hashHex, std::shared_ptr<RegisterLock> targetLock);
// The text of the save's question about a file changed on disk.
QString ChangedOnDiskQuestion(const QString& path);

// A journal left by a program that ended without saving.
struct UnsavedWork {
  QString journalPath;
  QString registerPath;  // empty when the journal cannot be read
  qsizetype steps = 0;
};
// The journals in the settings folder whose register no running program holds.
QList<UnsavedWork> FindUnsavedWork(const ReferenceData& ref);
// The start-up question: "… Восстановить несохранённые изменения?"
QString RecoveryQuestion(const UnsavedWork& work);
// Opens the journal's register and makes its steps again, leaving it modified and unsaved.
// A journal that does not apply (damaged, or the register changed since) is set aside and
// reported; the program is then left with no file open.
Status RecoverUnsavedChangesCommand(const ReferenceData& ref, Register& reg, Host& host,
                                    const QString& journalPath);
// The user declined: the journal is kept aside and not offered again.
void DeclineUnsavedWork(const UnsavedWork& work);
