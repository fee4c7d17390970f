#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

#include "core/Result.h"

// The cells A..C of the speciality workbook's first worksheet, rows 1..L, where L is the row
// of the worksheet's last used cell. Texts are Windows-1251; numbers are held as a user reads
// them (an integer without ".0"). Owned by the speciality editor for as long as it is open.
struct SpecSheet {
  enum Column { A = 0, B = 1, C = 2 };
  using Row = std::array<QByteArray, 3>;

  QList<Row> Cells;          // rows 1..L, index 0 is row 1
  int SpecSheetLastRow = 0;  // L; 0 for a worksheet without any value
  // Things the reader changed on the way in (characters Windows-1251 cannot hold); the
  // editor tells the user once.
  QStringList Warnings;

  // How many rows the operations look at: rows 1..L-1, and row 1 alone when L is 1.
  qsizetype UsedRowCount() const;
};

// The workbook's own name in the settings folder and the forms it may take.
inline constexpr const char* kSpecWorkbookOwnName = "spec.xls";

// The workbook of the settings folder: Files/VUZspec.xls, or VUZspec.xlsx or VUZspec.ods
// when there is no .xls. The path of the first that exists; the .xls path when none does.
QString SpecWorkbookPath(const QString& filesFolder);

// Reads the first worksheet of the settings folder's workbook. A workbook that is missing,
// unreadable, corrupt or not a workbook gives an Io error naming the file.
Result<SpecSheet> ReadSpecSheet(const QString& filesFolder);
// The same for one file; the form is chosen by the file's content, not its name.
Result<SpecSheet> ReadSpecWorkbook(const QString& path);

// Speciality entries of the used rows, in row order, duplicates kept: a 10-character code
// gives code + "      | " + name, a 13-character code with "-" as 11th character gives
// code + " | " + name.
QList<QByteArray> SpecialityChoices(const SpecSheet& sheet);
// Specialisation entries of `code`: every used row whose code is longer than `code` and
// starts with `code` and a space, as code + "      | " + name.
QList<QByteArray> SpecialisationChoices(const SpecSheet& sheet, QByteArrayView code);
// The code of an entry: the text before the first "| " without its trailing spaces.
QByteArray ChoiceCode(QByteArrayView entry);
