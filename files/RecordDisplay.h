#pragma once

#include <QByteArrayView>
#include <QString>

#include "core/RecordLine.h"
#include "reference/ReferenceData.h"

// The texts the record list shows for one record line: column k shows field k, except the
// level and type names (columns 1 and 2), the passport text (11) and the institution name (15).
// A level or type that is not a number or not a position in its classifier, and an institution
// code that is not a number or not in the classifier, show kMissingClassifierText.

inline constexpr const char* kMissingClassifierTextUtf8 = "Нет в классификаторе.";
inline constexpr const char* kPaspUnsetTextUtf8 = "Не установлен";

// The Windows-1251 text of one column (0..15); empty for a column outside that range.
QByteArray RecordColumnBytes(const ReferenceData& ref, QByteArrayView line, int column);
// The same, decoded for display.
QString RecordColumnText(const ReferenceData& ref, QByteArrayView line, int column);
inline QString RecordColumnText(const ReferenceData& ref, QByteArrayView line, RecordField field) {
  return RecordColumnText(ref, line, FieldIndex(field));
}
