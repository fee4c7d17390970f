/*
 * Holds the state of the speciality editor: the list's rows and the workbook cells they are filled
 * from. Open loads both; the pickers then turn cells into text entries, and a chosen entry comes
 * back as text whose code is looked up in the same cells to fill a row. Typed texts are checked
 * against what the list file can hold before they are stored. Write tests the qualifications, then
 * passes the rows to the list writer in the order the window gives.
 */
#include "reference/SpecOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include "core/Cp1251.h"

namespace {

// Serves both as a length and as the index of the first character after a speciality's code.
constexpr qsizetype kSpecialityCodeLength = 10;

bool ValidRow(const QList<SpecRow>& rows, qsizetype row) { return row >= 0 && row < rows.size(); }

// The number after "K1" and one more character, when that remainder is all digits.
std::optional<qint64> HandMadeNumber(QByteArrayView code) {
  // Four characters guarantee at least one digit after the skipped third one, which may be
  // anything: "K1-007" and "K1/007" both give 7.
  if (code.size() < 4 || code[0] != 'K' || code[1] != '1') return std::nullopt;
  const QByteArrayView rest = code.sliced(3);
  // Fifteen digits fit qint64 with room to spare, so neither the conversion nor the later + 1 can
  // overflow.
  if (rest.size() > 15) return std::nullopt;
  for (char c : rest)
    if (c < '0' || c > '9') return std::nullopt;
  return rest.toLongLong();
}

std::optional<QByteArray> StorableBytes(QStringView text) {
  if (!SpecOptions::IsStorableCellText(text)) return std::nullopt;
  return ToCp1251(text);
}

}  // namespace

QByteArray SpecOptions::ChoicePrompt() { return "\xC2\xFB\xE1\xEE\xF0..."; }  // "Выбор..."
QByteArray SpecOptions::NoChoice() { return "-"; }

void SpecOptions::Open(const QString& specListPath, const QString& filesFolder,
                       QStringList& problems) {
  if (QFileInfo::exists(specListPath)) {
    Result<QList<SpecRow>> rows = ReadSpecList(specListPath);
    if (rows) {
      m_rows.append(*rows);
    } else {
      // Kept so that ReplaceUnreadListQuestion can ask before saving replaces rows the user has
      // not seen.
      m_unreadList = specListPath;
      problems.append(rows.error().message);
    }
  }
  Result<SpecSheet> sheet = ReadSpecSheet(filesFolder);
  if (sheet) {
    m_sheet = std::move(*sheet);
    // Replaced characters are reported, but the sheet stays in use.
    if (!m_sheet.Warnings.isEmpty()) problems.append(m_sheet.Warnings.join(QLatin1Char('\n')));
  } else {
    m_sheet = SpecSheet{};
    problems.append(sheet.error().message +
                    QStringLiteral("\nСписок специальностей можно править, но выбор из книги "
                                   "специальностей недоступен."));
  }
}

QList<QByteArray> SpecOptions::SpecialityPicker() const { return SpecialityChoices(m_sheet); }

QList<QByteArray> SpecOptions::SpecialisationPicker(qsizetype row) const {
  if (!ValidRow(m_rows, row)) return {NoChoice()};
  QByteArray code = m_rows[row].Code;
  // "1234567890 01" is a specialisation's code and loses its last three characters to give
  // "1234567890"; "1234567890-12" is a speciality's own code and stays whole.
  if (code.size() > kSpecialityCodeLength && code[kSpecialityCodeLength] != '-') code.chop(3);
  QList<QByteArray> entries = SpecialisationChoices(m_sheet, code);
  // The result is never empty; AddSpeciality compares it with the single entry "-" to learn that
  // there are no specialisations.
  if (entries.isEmpty()) entries.append(NoChoice());
  return entries;
}

qsizetype SpecOptions::AddSpeciality(QByteArrayView entry) {
  m_rows.append(SpecRow{});
  // The row is added even when no cell matches the entry's code; its texts are then empty apart
  // from the specialisation, set below.
  const qsizetype index = m_rows.size() - 1;
  SpecRow& row = m_rows.last();
  const QByteArray code = ChoiceCode(entry);
  const qsizetype used = m_sheet.UsedRowCount();
  for (qsizetype r = 0; r < used; ++r) {
    const SpecSheet::Row& cells = m_sheet.Cells[r];
    // The search does not stop at a match, so if a code occurs twice the later row's cells win.
    if (cells[SpecSheet::A] != code) continue;
    row.Code = cells[SpecSheet::A];
    row.Speciality = cells[SpecSheet::B];
    row.Qualification = cells[SpecSheet::C];
  }
  // Must follow the loop, because the picker looks up the code just stored in the row. When there
  // are specialisations the field stays empty for one to be applied.
  if (SpecialisationPicker(index) == QList<QByteArray>{NoChoice()}) row.Specialisation = NoChoice();
  return index;
}

void SpecOptions::ApplySpecialisation(qsizetype row, QByteArrayView entry) {
  if (!ValidRow(m_rows, row) || entry == NoChoice() || entry == ChoicePrompt()) return;
  SpecRow& target = m_rows[row];
  const QByteArray code = ChoiceCode(entry);
  const qsizetype used = m_sheet.UsedRowCount();
  for (qsizetype r = 0; r < used; ++r) {
    const SpecSheet::Row& cells = m_sheet.Cells[r];
    if (cells[SpecSheet::A] != code) continue;
    // The row now carries the specialisation's longer code, which SpecialisationPicker cuts back
    // when the row's choices are wanted again.
    target.Code = cells[SpecSheet::A];
    target.Specialisation = cells[SpecSheet::B];
    const QByteArray& qualification = cells[SpecSheet::C];
    // A row with "X" that receives "Y" becomes "X; Y"; receiving "X" again would leave "X" as it
    // is.
    if (qualification.isEmpty() || qualification == target.Qualification) continue;
    if (target.Qualification.isEmpty())
      target.Qualification = qualification;
    else
      target.Qualification += "; " + qualification;
  }
}

QByteArray SpecOptions::NextHandMadeCode() const {
  qint64 largest = 0;
  for (const SpecRow& row : m_rows)
    if (const std::optional<qint64> n = HandMadeNumber(row.Code)) largest = qMax(largest, *n);
  // "K1-002" and "K1-007" lead to "K1-008", so gaps are not filled. Padding does not cut longer
  // numbers: after 999 comes "K1-1000".
  return "K1-" + QByteArray::number(largest + 1).rightJustified(3, '0');
}

Result<qsizetype> SpecOptions::AddHandMadeSpeciality(QStringView name) {
  const std::optional<QByteArray> bytes = StorableBytes(name);
  if (!bytes)
    return Error{ErrorKind::Input,
                 QStringLiteral("Название специальности не может содержать знак \"~\", перевод "
                                "строки и символы, которых нет в кодировке Windows-1251.")};
  // The code is worked out before the row joins the list. The "-" given as qualification lets the
  // row pass CheckQualifications.
  SpecRow row{NextHandMadeCode(), *bytes, NoChoice(), NoChoice()};
  m_rows.append(std::move(row));
  return m_rows.size() - 1;
}

void SpecOptions::RemoveRow(qsizetype row) {
  if (ValidRow(m_rows, row)) m_rows.removeAt(row);
}

// Checked as soon as a text is typed, since FormatSpecList refuses the whole list over one bad
// field. It is stricter there for "~", which the file would accept in a qualification. An empty
// text passes.
bool SpecOptions::IsStorableCellText(QStringView text) {
  for (QChar c : text)
    if (c == u'~' || c == u'\r' || c == u'\n' || !IsCp1251Representable(c)) return false;
  return true;
}

bool SpecOptions::SetSpecialisation(qsizetype row, QStringView text) {
  const std::optional<QByteArray> bytes = StorableBytes(text);
  if (!ValidRow(m_rows, row) || !bytes) return false;
  m_rows[row].Specialisation = *bytes;
  return true;
}

bool SpecOptions::SetQualification(qsizetype row, QStringView text) {
  const std::optional<QByteArray> bytes = StorableBytes(text);
  if (!ValidRow(m_rows, row) || !bytes) return false;
  // An empty text is stored and reported as success; it is CheckQualifications that later stops
  // the list from being written with it.
  m_rows[row].Qualification = *bytes;
  return true;
}

std::optional<QString> SpecOptions::ReplaceUnreadListQuestion() const {
  if (m_unreadList.isEmpty()) return std::nullopt;
  return QStringLiteral(
             "Файл \"%1\" не удалось прочитать при открытии, его строк нет в списке. "
             "Заменить его показанным списком?")
      .arg(QDir::toNativeSeparators(m_unreadList));
}

Status SpecOptions::CheckQualifications() const {
  for (const SpecRow& row : m_rows)
    if (row.Qualification.isEmpty())
      return Error{ErrorKind::Input, QStringLiteral("\"Квалификация\" должна быть указана для "
                                                    "всего списка специальностей!!")};
  return Status::Ok();
}

Status SpecOptions::Write(const QString& specListPath, const QList<qsizetype>& order) const {
  if (Status checked = CheckQualifications(); !checked) return checked;
  // An order that is not every row exactly once would lose rows: the rows' own order is
  // written instead.
  QList<bool> taken(m_rows.size(), false);
  // Equal length, valid indices and no repeats together prove that every row is present. For three
  // rows {2, 0, 1} passes, while {0, 0, 1} fails at its second item.
  bool permutation = order.size() == m_rows.size();
  for (qsizetype i : order) {
    if (!permutation) break;
    // ValidRow comes first because it guards the access to `taken`.
    permutation = ValidRow(m_rows, i) && !taken[i];
    if (permutation) taken[i] = true;
  }
  if (!permutation) return WriteSpecList(specListPath, m_rows);
  QList<SpecRow> rows;
  rows.reserve(order.size());
  for (qsizetype i : order) rows.append(m_rows[i]);
  return WriteSpecList(specListPath, rows);
}
