#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <optional>

#include "core/RecordJournal.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "editing/RecordValidation.h"

// The record line of an accepted entry. `school` is the institution code as stored: the
// installation's code for a new record, the record's own for a corrected one. An unset
// passport number ("Не установлен" or empty) is stored as "-".
RecordLine BuildRecordLine(const EntryValues& values, QByteArrayView school);

// The dialog's values for correcting a stored record. A date of issue that does not read as
// dd.mm.yyyy gives `defaultDate` and sets `dateUnreadable`. A type or level that is not a
// position of its classifier gives -1 (nothing selected).
struct RecordEntry {
  EntryValues values;
  bool dateUnreadable = false;
};
RecordEntry EntryFromRecord(const RecordFields& fields, int typeCount, int levelCount,
                            const QDate& defaultDate);

// A date of issue as stored, dd.mm.yyyy (a one-digit day or month is read too); invalid when
// the text is not a real date.
QDate ReadIssueDate(QByteArrayView text);
QByteArray IssueDateText(const QDate& date);

// The two keys by which DuplicateKeys may name a stored record: the command form (made by add
// and edit) and the refill form (made when the file was loaded or saved).
QByteArray RecordCommandKey(const RecordFields& fields);
QByteArray RecordRefillKey(const RecordFields& fields);

// Where a record operation changed RecordLines, for a view over the lines to follow.
struct LineChange {
  enum Kind { Inserted, Replaced, Removed };
  Kind kind = Inserted;
  qsizetype line = 0;
};

// One change of the open register made by the add, edit or delete command, kept so that it
// can be taken back and made again exactly: RecordLines, DuplicateKeys and Modified return to
// the state before Do(), and Do() after Undo() gives the state after the first Do(). Do() and
// Undo() check that the register is in the state they expect and change nothing otherwise
// (std::nullopt).
class RecordOperation {
 public:
  virtual ~RecordOperation() = default;
  virtual std::optional<LineChange> Do(Register& reg) = 0;
  virtual std::optional<LineChange> Undo(Register& reg) = 0;
  // The journal entry from which the operation is made again, on the register as it was
  // before its first Do.
  virtual JournalEntry JournalRecord() const = 0;

  // The journal entry that recorded the first Do: the journal's generation and the entry's
  // number (0 while it is in no journal).
  quint64 journalGeneration = 0;
  qint64 journalEntry = 0;
};

// Appends a new record line and its command-form key.
class AddRecordOperation final : public RecordOperation {
 public:
  explicit AddRecordOperation(RecordLine line);
  std::optional<LineChange> Do(Register& reg) override;
  std::optional<LineChange> Undo(Register& reg) override;
  JournalEntry JournalRecord() const override;

 private:
  RecordLine m_line;
  QByteArray m_key;
  qsizetype m_lineIndex = -1;
  qsizetype m_keyIndex = -1;
  bool m_wasModified = false;
};

// Replaces the line at a position by the corrected line. The record's old key (command form,
// else refill form) is replaced by the new command-form key; without an old key the new one is
// appended.
class EditRecordOperation final : public RecordOperation {
 public:
  EditRecordOperation(qsizetype lineIndex, RecordLine oldLine, RecordLine newLine);
  std::optional<LineChange> Do(Register& reg) override;
  std::optional<LineChange> Undo(Register& reg) override;
  JournalEntry JournalRecord() const override;

 private:
  qsizetype m_lineIndex;
  RecordLine m_oldLine;
  RecordLine m_newLine;
  QByteArray m_newKey;
  QByteArray m_replacedKey;  // the old key the new one took the place of, if any
  qsizetype m_keyIndex = -1;
  bool m_keyAppended = false;
  bool m_wasModified = false;
};

// Removes the line at a position and the record's key (command form, else refill form) when
// DuplicateKeys holds one.
class DeleteRecordOperation final : public RecordOperation {
 public:
  DeleteRecordOperation(qsizetype lineIndex, RecordLine line);
  std::optional<LineChange> Do(Register& reg) override;
  std::optional<LineChange> Undo(Register& reg) override;
  JournalEntry JournalRecord() const override;

 private:
  qsizetype m_lineIndex;
  RecordLine m_line;
  QByteArray m_removedKey;
  qsizetype m_keyIndex = -1;
  bool m_done = false;
  bool m_wasModified = false;
};

// The position of the first key naming the stored record: its command-form key, else its
// refill-form key; -1 if neither is there.
qsizetype FindRecordKey(const QList<QByteArray>& keys, const RecordFields& fields);

// The confirmation text of the delete command.
QString DeleteConfirmationText();
// "Записей: " and the number of records.
QString RecordCountText(qsizetype count);
