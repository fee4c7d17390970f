/*
 * Runs record operations on the register, writes each successful step to its journal while there
 * is one, and makes the steps again from journal entries. RunRecordStep changes the register first
 * and journals afterwards, so a refused step leaves no entry. Undo and redo entries refer to an
 * operation by its entry number, which ReplayRecordSteps resolves by counting entries from 1.
 * Snapshots replace the whole content where such a reference is not possible.
 */
#include "editing/RecordSteps.h"

#include <QDir>
#include <QHash>
#include <memory>

#include "core/Host.h"

namespace {

// Appends to the register's journal. A journal that cannot be written is removed, so that
// it never offers part of the work, and the user is told that the safety net is gone.
std::optional<qint64> Append(Register& reg, Host& host, const QList<JournalEntry>& entries) {
  if (!reg.Journal) return std::nullopt;
  Result<qint64> first = reg.Journal->Append(entries);
  if (first) return *first;
  reg.Journal->Clear();
  // With the pointer reset, later calls return at the first test, so the user sees the message
  // once and further steps go unrecorded.
  reg.Journal.reset();
  host.Message(QStringLiteral("Несохранённые изменения больше не записываются в журнал "
                              "восстановления: %1\nСохраните файл, чтобы их не потерять.")
                   .arg(first.error().message));
  return std::nullopt;
}

Error NotApplied(qsizetype index, const QString& why) {
  return Error{ErrorKind::Input,
               QStringLiteral("запись %1 журнала не применяется: %2").arg(index + 1).arg(why)};
}

std::optional<qsizetype> Index(const QByteArray& text) {
  bool ok = false;
  const qsizetype value = text.toLongLong(&ok);
  if (!ok || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<LineChange> RunRecordStep(Register& reg, RecordOperation& operation, bool undo,
                                        Host& host) {
  const std::optional<LineChange> change = undo ? operation.Undo(reg) : operation.Do(reg);
  if (!change || !reg.Journal) return change;
  // The generation must match as well, since entry 3 of an earlier journal may be something quite
  // different in this one. An operation that fails this test after having been journaled before
  // gets a snapshot instead.
  const bool known =
      operation.journalEntry > 0 && operation.journalGeneration == reg.Journal->Generation();
  if (known) {
    (void)Append(reg, host,
                 {{undo ? QByteArray("undo") : QByteArray("redo"),
                   {QByteArray::number(operation.journalEntry)}}});
  } else if (!undo && operation.journalEntry == 0) {
    // A failed Append resets reg.Journal but returns no number, so the pointer is still set inside
    // this branch.
    if (const std::optional<qint64> n = Append(reg, host, {operation.JournalRecord()})) {
      operation.journalEntry = *n;
      operation.journalGeneration = reg.Journal->Generation();
    }
  } else {
    (void)Append(reg, host, SnapshotEntries(reg));
  }
  return change;
}

QList<JournalEntry> SnapshotEntries(const Register& reg) {
  QList<JournalEntry> entries;
  entries.reserve(reg.RecordLines.size() + reg.DuplicateKeys.size() + 1);
  entries.append(JournalEntry{
      "snapshot",
      {QByteArray::number(reg.RecordLines.size()), QByteArray::number(reg.DuplicateKeys.size())}});
  for (const QByteArray& line : reg.RecordLines) entries.append(JournalEntry{"line", {line}});
  for (const QByteArray& key : reg.DuplicateKeys) entries.append(JournalEntry{"key", {key}});
  return entries;
}

void JournalSnapshot(Register& reg, Host& host) { (void)Append(reg, host, SnapshotEntries(reg)); }

bool DropCutSnapshot(QList<JournalEntry>& entries) {
  qsizetype at = entries.size() - 1;
  while (at >= 0 && (entries[at].tag == "line" || entries[at].tag == "key")) --at;
  if (at < 0 || entries[at].tag != "snapshot" || entries[at].fields.size() != 2) return false;
  const std::optional<qsizetype> lines = Index(entries[at].fields[0]);
  const std::optional<qsizetype> keys = Index(entries[at].fields[1]);
  // If 3 lines and 2 keys are announced at index 6 of 10 entries, only 3 entries follow; 5 is more
  // than 3, so the list is cut back to 6 entries, header included.
  if (!lines || !keys || *lines + *keys <= entries.size() - at - 1) return false;
  entries.resize(at);
  return true;
}

Status ReplayRecordSteps(Register& reg, const QList<JournalEntry>& entries) {
  // The operations by the number of the entry that first made them, for undo and redo.
  QHash<qint64, std::shared_ptr<RecordOperation>> made;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    const qsizetype n = e.fields.size();
    std::shared_ptr<RecordOperation> operation;
    bool undo = false;
    if (e.tag == "add" && n == 1) {
      operation = std::make_shared<AddRecordOperation>(e.fields[0]);
    } else if (e.tag == "edit" && n == 3 && Index(e.fields[0])) {
      operation =
          std::make_shared<EditRecordOperation>(*Index(e.fields[0]), e.fields[1], e.fields[2]);
    } else if (e.tag == "delete" && n == 2 && Index(e.fields[0])) {
      operation = std::make_shared<DeleteRecordOperation>(*Index(e.fields[0]), e.fields[1]);
    } else if ((e.tag == "undo" || e.tag == "redo") && n == 1 && Index(e.fields[0])) {
      // The same object is used again because Undo needs the positions and keys that its Do noted.
      operation = made.value(*Index(e.fields[0]));
      if (!operation)
        return NotApplied(i, QStringLiteral("нет действия, на которое она ссылается"));
      undo = e.tag == "undo";
    } else if (e.tag == "snapshot" && n == 2 && Index(e.fields[0]) && Index(e.fields[1])) {
      const qsizetype lines = *Index(e.fields[0]);
      const qsizetype keys = *Index(e.fields[1]);
      // Tested before the parts are read, so that the subscripts below stay within the list.
      if (lines + keys > entries.size() - i - 1)
        return NotApplied(i, QStringLiteral("записи файла оборваны"));
      QList<QByteArray> newLines;
      QList<QByteArray> newKeys;
      newLines.reserve(lines);
      newKeys.reserve(keys);
      for (qsizetype k = 0; k < lines + keys; ++k) {
        const JournalEntry& part = entries[i + 1 + k];
        const QByteArray tag = k < lines ? QByteArray("line") : QByteArray("key");
        if (part.tag != tag || part.fields.size() != 1)
          return NotApplied(i + 1 + k, QStringLiteral("неполный снимок записей"));
        (k < lines ? newLines : newKeys).append(part.fields[0]);
      }
      // Assigned only after each part has passed its test, so a faulty snapshot replaces neither
      // list.
      reg.RecordLines = std::move(newLines);
      reg.DuplicateKeys = std::move(newKeys);
      reg.Modified = true;
      // Skips the parts, while the loop's own step passes the header: a snapshot at index 4 with 5
      // parts continues at index 10. The parts thus count in the entry numbers.
      i += lines + keys;
      continue;
    } else {
      return NotApplied(i, QStringLiteral("неизвестное или неполное действие"));
    }
    const std::optional<LineChange> change = undo ? operation->Undo(reg) : operation->Do(reg);
    if (!change)
      return NotApplied(i, QStringLiteral("записи файла не совпадают с записанными в журнал"));
    // Only first entries are entered: after "add" as entry 1 and "undo" as entry 2, a redo still
    // refers to 1.
    if (e.tag != "undo" && e.tag != "redo") made.insert(i + 1, operation);
  }
  return Status::Ok();
}
