#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "core/Result.h"

// One entry of the installation's speciality list and one line of its file: four
// Windows-1251 texts, "-" for a field without a value.
struct SpecRow {
  QByteArray Code;
  QByteArray Speciality;
  QByteArray Specialisation;
  QByteArray Qualification;  // several names joined by "; "

  friend bool operator==(const SpecRow&, const SpecRow&) = default;
};

// The rows of the list file's content, in file order: each non-empty line is cut at its
// first three "~"; a missing separator leaves its field empty and the rest of the line goes
// to the qualification, which may itself hold "~". Empty fields become "-".
QList<SpecRow> ParseSpecList(QByteArrayView content);

// Reads the list file (ReferenceData::SettingsPath("spec.xml")); Io when it cannot be read.
Result<QList<SpecRow>> ReadSpecList(const QString& path);

// The file content for `rows`: Code unchanged, the three names through NormalizeText with
// capitals, "~" between the fields, CR LF after every line. A row that would not read back
// as written is refused with an Input error naming the row and the field: a line break in
// any field, or "~" in any field but the last (the qualification takes the rest of its
// line, so "~" there reads back unchanged).
Result<QByteArray> FormatSpecList(const QList<SpecRow>& rows);

// Writes the list file whole through the safe writer, replacing the previous one.
Status WriteSpecList(const QString& path, const QList<SpecRow>& rows);
