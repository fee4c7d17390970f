/*
 * Converts between the dialog's values and stored record lines, and changes the open register
 * through reversible add, edit and delete operations. An accepted entry becomes one joined line in
 * BuildRecordLine; EntryFromRecord goes the other way. Do tests the register, notes positions and
 * the old Modified flag, then changes RecordLines and DuplicateKeys. Undo relies on those notes,
 * so operations are to be undone latest first. The two lists need not be equally long, so line and
 * key positions are kept apart.
 */
#include "editing/RecordCommands.h"

namespace {

// A field of a record line can hold neither the field separator nor a line break; such a
// character would split the record, so it is stored as a space.
QByteArray FieldText(QByteArrayView text) {
  // Works on a copy and puts one space for each bad character, so the length is kept: a CR LF pair
  // becomes two spaces.
  QByteArray out = text.toByteArray();
  for (char& c : out)
    if (c == kFieldSeparator || c == '\r' || c == '\n') c = ' ';
  return out;
}

// A run of `minDigits` to `maxDigits` decimal digits as a number; -1 otherwise.
int DigitsValue(QByteArrayView text, qsizetype minDigits, qsizetype maxDigits) {
  // The lower limit refuses empty text, which would otherwise give 0. The callers' upper limit of
  // at most 9 digits keeps the value within int: 999999999 is below 2147483647.
  if (text.size() < minDigits || text.size() > maxDigits) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A classifier position stored as decimal text; -1 when it is not one or lies outside.
int PositionOf(QByteArrayView text, int count) {
  const int value = DigitsValue(text, 1, 9);
  // The -1 of unreadable text passes through this test unchanged. With a count of 5, "4" gives 4
  // and "5" gives -1.
  return value < count ? value : -1;
}

QByteArray Padded(int value, int width) {
  return QByteArray::number(value).rightJustified(width, '0');
}

}  // namespace

QDate ReadIssueDate(QByteArrayView text) {
  const qsizetype firstDot = text.indexOf('.');
  if (firstDot < 0) return {};
  const qsizetype secondDot = text.indexOf('.', firstDot + 1);
  if (secondDot < 0) return {};
  // One or two digits for the day and the month, exactly four for the year.
  const int day = DigitsValue(text.first(firstDot), 1, 2);
  // In "5.3.2024" the dots are at 1 and 3, so the month is the one character from position 2 and
  // the year starts at 4. A third dot would fall into the year text and fail its digit test.
  const int month = DigitsValue(text.sliced(firstDot + 1, secondDot - firstDot - 1), 1, 2);
  const int year = DigitsValue(text.sliced(secondDot + 1), 4, 4);
  // QDate accepts negative years, so without this test an unreadable year of -1 with a real day
  // and month would make a valid date.
  if (day < 0 || month < 0 || year < 0) return {};
  return QDate(year, month, day);  // invalid for a day or month out of range
}

QByteArray IssueDateText(const QDate& date) {
  if (!date.isValid()) return {};
  return Padded(date.day(), 2) + '.' + Padded(date.month(), 2) + '.' + Padded(date.year(), 4);
}

RecordLine BuildRecordLine(const EntryValues& v, QByteArrayView school) {
  RecordFields fields;
  fields[RecordField::RegNum] = FieldText(v.regNum);
  // An index of -1 is stored as "-1"; PositionOf refuses the minus sign and so gives -1 again on
  // reading.
  fields[RecordField::Level] = QByteArray::number(v.levelIndex);
  fields[RecordField::DocType] = QByteArray::number(v.typeIndex);
  fields[RecordField::F] = FieldText(v.f);
  fields[RecordField::I] = FieldText(v.i);
  fields[RecordField::O] = FieldText(v.o);
  fields[RecordField::Start] = FieldText(v.start);
  fields[RecordField::Stop] = FieldText(v.stop);
  fields[RecordField::Create] = IssueDateText(v.issueDate);
  fields[RecordField::Ser] = FieldText(v.ser);
  fields[RecordField::Num] = FieldText(v.num);
  fields[RecordField::Pasp] =
      (v.pasp.isEmpty() || v.pasp == PaspUnsetBytes()) ? QByteArray("-") : FieldText(v.pasp);
  fields[RecordField::Spec] = FieldText(v.spec);
  fields[RecordField::Spz] = FieldText(v.spz);
  fields[RecordField::Kw] = FieldText(v.kw);
  fields[RecordField::School] = FieldText(school);
  return JoinRecordLine(fields);
}

RecordEntry EntryFromRecord(const RecordFields& fields, int typeCount, int levelCount,
                            const QDate& defaultDate) {
  RecordEntry entry;
  EntryValues& v = entry.values;
  v.typeIndex = PositionOf(fields[RecordField::DocType], typeCount);
  v.levelIndex = PositionOf(fields[RecordField::Level], levelCount);
  v.regNum = fields[RecordField::RegNum];
  v.f = fields[RecordField::F];
  v.i = fields[RecordField::I];
  v.o = fields[RecordField::O];
  v.ser = fields[RecordField::Ser];
  v.num = fields[RecordField::Num];
  v.issueDate = ReadIssueDate(fields[RecordField::Create]);
  if (!v.issueDate.isValid()) {
    v.issueDate = defaultDate;
    entry.dateUnreadable = true;
  }
  v.start = fields[RecordField::Start];
  v.stop = fields[RecordField::Stop];
  v.pasp = IsPaspUnset(fields[RecordField::Pasp]) ? PaspUnsetBytes() : fields[RecordField::Pasp];
  v.spec = fields[RecordField::Spec];
  v.spz = fields[RecordField::Spz];
  v.kw = fields[RecordField::Kw];
  return entry;
}

QByteArray RecordCommandKey(const RecordFields& fields) {
  return CommandKey(fields[RecordField::DocType], fields[RecordField::Ser],
                    fields[RecordField::Num]);
}

QByteArray RecordRefillKey(const RecordFields& fields) {
  return RefillKey(fields[RecordField::DocType], fields[RecordField::Ser], fields[RecordField::Num],
                   fields[RecordField::School]);
}

qsizetype FindRecordKey(const QList<QByteArray>& keys, const RecordFields& fields) {
  // The whole list is searched for the command form first, so a command key at position 9 is taken
  // before a refill key at position 2.
  qsizetype found = keys.indexOf(RecordCommandKey(fields));
  if (found < 0) found = keys.indexOf(RecordRefillKey(fields));
  return found;
}

QString DeleteConfirmationText() {
  return QStringLiteral(
      "Удаленную запись можно вернуть командой \"Правка\" - \"Отменить\" (Ctrl+Z) до "
      "сохранения или закрытия файла.\n\rВы действительно хотите удалить текущую запись?");
}

QString RecordCountText(qsizetype count) {
  return QStringLiteral("Записей: ") + QString::number(count);
}

// The key is made from m_line because the parameter has already been moved from; m_line must
// therefore stay declared before m_key.
AddRecordOperation::AddRecordOperation(RecordLine line)
    : m_line(std::move(line)), m_key(RecordCommandKey(SplitRecordLine(m_line))) {}

std::optional<LineChange> AddRecordOperation::Do(Register& reg) {
  if (!reg.FileIsOpen) return std::nullopt;
  // The sizes before the append are the positions the new items get: with 10 lines and 8 keys they
  // are 10 and 8.
  m_lineIndex = reg.RecordLines.size();
  m_keyIndex = reg.DuplicateKeys.size();
  m_wasModified = reg.Modified;
  reg.RecordLines.append(m_line);
  reg.DuplicateKeys.append(m_key);
  reg.Modified = true;
  return LineChange{LineChange::Inserted, m_lineIndex};
}

std::optional<LineChange> AddRecordOperation::Undo(Register& reg) {
  // The added line and key must still be the last ones. A second Undo fails on the size test,
  // which also keeps the subscripts in range.
  if (m_lineIndex < 0 || reg.RecordLines.size() != m_lineIndex + 1 ||
      reg.RecordLines[m_lineIndex] != m_line || reg.DuplicateKeys.size() != m_keyIndex + 1 ||
      reg.DuplicateKeys[m_keyIndex] != m_key)
    return std::nullopt;
  reg.RecordLines.removeAt(m_lineIndex);
  reg.DuplicateKeys.removeAt(m_keyIndex);
  reg.Modified = m_wasModified;
  return LineChange{LineChange::Removed, m_lineIndex};
}

JournalEntry AddRecordOperation::JournalRecord() const { return {"add", {m_line}}; }

EditRecordOperation::EditRecordOperation(qsizetype lineIndex, RecordLine oldLine,
                                         RecordLine newLine)
    : m_lineIndex(lineIndex),
      m_oldLine(std::move(oldLine)),
      m_newLine(std::move(newLine)),
      m_newKey(RecordCommandKey(SplitRecordLine(m_newLine))) {}

std::optional<LineChange> EditRecordOperation::Do(Register& reg) {
  if (!reg.FileIsOpen || m_lineIndex < 0 || m_lineIndex >= reg.RecordLines.size() ||
      reg.RecordLines[m_lineIndex] != m_oldLine)
    return std::nullopt;
  m_wasModified = reg.Modified;
  reg.RecordLines[m_lineIndex] = m_newLine;
  m_keyIndex = FindRecordKey(reg.DuplicateKeys, SplitRecordLine(m_oldLine));
  m_keyAppended = m_keyIndex < 0;
  if (m_keyAppended) {
    m_keyIndex = reg.DuplicateKeys.size();
    reg.DuplicateKeys.append(m_newKey);
  } else {
    // The old key may be in either form, so its exact bytes are kept for Undo rather than made
    // again from the old line.
    m_replacedKey = reg.DuplicateKeys[m_keyIndex];
    reg.DuplicateKeys[m_keyIndex] = m_newKey;
  }
  reg.Modified = true;
  return LineChange{LineChange::Replaced, m_lineIndex};
}

std::optional<LineChange> EditRecordOperation::Undo(Register& reg) {
  // m_keyIndex is -1 until the first successful Do. An appended key must still be the last one, so
  // that taking it out moves no other key.
  if (m_keyIndex < 0 || m_lineIndex >= reg.RecordLines.size() ||
      reg.RecordLines[m_lineIndex] != m_newLine || m_keyIndex >= reg.DuplicateKeys.size() ||
      reg.DuplicateKeys[m_keyIndex] != m_newKey ||
      (m_keyAppended && m_keyIndex != reg.DuplicateKeys.size() - 1))
    return std::nullopt;
  reg.RecordLines[m_lineIndex] = m_oldLine;
  if (m_keyAppended)
    reg.DuplicateKeys.removeAt(m_keyIndex);
  else
    reg.DuplicateKeys[m_keyIndex] = m_replacedKey;
  reg.Modified = m_wasModified;
  return LineChange{LineChange::Replaced, m_lineIndex};
}

JournalEntry EditRecordOperation::JournalRecord() const {
  return {"edit", {QByteArray::number(m_lineIndex), m_oldLine, m_newLine}};
}

DeleteRecordOperation::DeleteRecordOperation(qsizetype lineIndex, RecordLine line)
    : m_lineIndex(lineIndex), m_line(std::move(line)) {}

std::optional<LineChange> DeleteRecordOperation::Do(Register& reg) {
  if (!reg.FileIsOpen || m_lineIndex < 0 || m_lineIndex >= reg.RecordLines.size() ||
      reg.RecordLines[m_lineIndex] != m_line)
    return std::nullopt;
  m_wasModified = reg.Modified;
  reg.RecordLines.removeAt(m_lineIndex);
  m_keyIndex = FindRecordKey(reg.DuplicateKeys, SplitRecordLine(m_line));
  if (m_keyIndex >= 0) {
    m_removedKey = reg.DuplicateKeys[m_keyIndex];
    reg.DuplicateKeys.removeAt(m_keyIndex);
  }
  m_done = true;
  reg.Modified = true;
  return LineChange{LineChange::Removed, m_lineIndex};
}

std::optional<LineChange> DeleteRecordOperation::Undo(Register& reg) {
  // The deleted line is not there to compare, so m_done stops a second Undo from inserting the
  // record twice. A position equal to the size is allowed: deleting index 9 of 10 lines leaves 9,
  // and the line goes back in at 9.
  if (!m_done || m_lineIndex > reg.RecordLines.size() || m_keyIndex > reg.DuplicateKeys.size())
    return std::nullopt;
  m_done = false;
  reg.RecordLines.insert(m_lineIndex, m_line);
  if (m_keyIndex >= 0) reg.DuplicateKeys.insert(m_keyIndex, m_removedKey);
  reg.Modified = m_wasModified;
  return LineChange{LineChange::Inserted, m_lineIndex};
}

JournalEntry DeleteRecordOperation::JournalRecord() const {
  return {"delete", {QByteArray::number(m_lineIndex), m_line}};
}
