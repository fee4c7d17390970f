#pragma once

#include <QList>
#include <optional>

#include "core/RecordJournal.h"
#include "core/Register.h"
#include "core/Result.h"
#include "editing/RecordCommands.h"

class Host;

// Record steps of the open register and their journal: every step that changed the register
// (a record added, corrected or deleted, a step undone or made again, the records of an
// import) goes into Register::Journal at once, so that the unsaved work survives a crash;
// and the same steps made again from a journal read back.

// Do (or, with `undo`, Undo) of one operation; when it changed the register, the step is
// journaled. A first Do is journaled as the operation itself; an undo or redo as a reference
// to it; a step of an operation from an earlier journal (one cleared by a save since) as a
// snapshot of the records it leaves.
std::optional<LineChange> RunRecordStep(Register& reg, RecordOperation& operation, bool undo,
                                        Host& host);

// The register's records and keys, as the entries of a snapshot.
QList<JournalEntry> SnapshotEntries(const Register& reg);
// Journals the register's whole content (the result of an import).
void JournalSnapshot(Register& reg, Host& host);
// Drops a snapshot that a crash cut short at the end of the journal (it holds fewer records
// than it announces, and nothing else follows them), with what follows it; true when it did.
bool DropCutSnapshot(QList<JournalEntry>& entries);

// Makes the journaled steps again on a register that holds the journal's base. On the first
// entry that does not fit (damaged fields, a record not where the step found it) nothing
// more is done and an error names the entry; the register may then hold part of the steps,
// so the caller discards it.
Status ReplayRecordSteps(Register& reg, const QList<JournalEntry>& entries);
