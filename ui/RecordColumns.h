#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class ReferenceData;

// The record list's 16 columns: captions, design widths and the text each one shows for a
// record line. Column k shows field k of the line; columns 1, 2, 15 show classifier names and
// column 11 shows "Не установлен" for an unset passport number.
namespace RecordColumns {

inline constexpr int kCount = 16;

QString Caption(int column);
int DesignWidth(int column);
// The caption of the column's box in the column visibility dialog.
QString LongCaption(int column);

// The Windows-1251 text shown in `column` for a record whose field of that column is
// `field`. Never reads outside the classifier arrays; an unusable position or code shows as
// an empty level or type and "Нет в классификаторе." for the institution.
QByteArray FieldText(const ReferenceData& ref, int column, QByteArrayView field);
// The text shown in `column` for a whole record line.
QByteArray LineText(const ReferenceData& ref, QByteArrayView line, int column);

}  // namespace RecordColumns
