#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "core/Result.h"
#include "reference/SpecList.h"
#include "reference/SpecWorkbook.h"

// The logic of the speciality editor: the rows of the speciality list while the editor is
// open, the workbook's cells they are picked from, and the rules for adding, filling and
// checking rows. Rows keep the order in which they were added; the window shows them in any
// order and writes them in the order it shows.
class SpecOptions {
 public:
  // The picker's text before a choice, and the one entry of a picker without choices.
  static QByteArray ChoicePrompt();  // "Выбор..."
  static QByteArray NoChoice();      // "-"

  // Opening: the rows of the list file (a missing file is a new, empty list), then the
  // workbook. Each failure is added to `problems` as the message the user sees; a list file
  // that cannot be read leaves the grid empty, a workbook that cannot be read leaves the
  // pickers empty.
  void Open(const QString& specListPath, const QString& filesFolder, QStringList& problems);

  QList<SpecRow>& Rows() { return m_rows; }
  const QList<SpecRow>& Rows() const { return m_rows; }
  const SpecSheet& Sheet() const { return m_sheet; }
  void SetSheet(SpecSheet sheet) { m_sheet = std::move(sheet); }

  // The speciality picker's entries, in workbook order.
  QList<QByteArray> SpecialityPicker() const;
  // The specialisation picker for a row: the specialisations of its code (a specialisation's
  // code first cut back to its speciality's), or the single entry "-" when there are none.
  QList<QByteArray> SpecialisationPicker(qsizetype row) const;

  // A speciality picked from the workbook: a new row with its code, name and qualification,
  // and specialisation "-" when it has none. Returns the new row's index.
  qsizetype AddSpeciality(QByteArrayView entry);
  // A specialisation picked for a row: its code and name, its qualification added to the
  // row's with "; " unless it equals the whole current text. "-" and the prompt do nothing.
  void ApplySpecialisation(qsizetype row, QByteArrayView entry);

  // The code of the next speciality added by hand: "K1-" and one more than the largest
  // number among the codes "K1…" (read from their 4th character), at least three digits.
  // Codes whose remainder is not a number are passed over.
  QByteArray NextHandMadeCode() const;
  // A speciality added by hand; the name as typed. Returns the new row's index, or an Input
  // error for a name that the list file cannot hold (empty names are the caller's to skip).
  Result<qsizetype> AddHandMadeSpeciality(QStringView name);

  void RemoveRow(qsizetype row);

  // Whether a typed cell text can stand in a field of the list file: no "~", no line break,
  // only characters Windows-1251 holds.
  static bool IsStorableCellText(QStringView text);
  // Sets an editable field (specialisation or qualification) from a typed text; false when
  // the text cannot be stored.
  bool SetSpecialisation(qsizetype row, QStringView text);
  bool SetQualification(qsizetype row, QStringView text);

  // When the list file existed but could not be read at opening, the question to ask before
  // OK replaces it, since its rows are not in the grid.
  std::optional<QString> ReplaceUnreadListQuestion() const;

  // OK's check: every row needs a qualification ("-" counts). The message when one has none.
  Status CheckQualifications() const;
  // OK: the check, then the list file written safely from the rows in `order` (row indices;
  // every row once).
  Status Write(const QString& specListPath, const QList<qsizetype>& order) const;

 private:
  QList<SpecRow> m_rows;
  SpecSheet m_sheet;
  QString m_unreadList;  // the list file that could not be read at opening
};
