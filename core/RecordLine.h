#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>

// One document of the register: 16 Windows-1251 fields joined by the character 15.
// Record lines are kept as the exact bytes of the file, so a line read and written unchanged
// stays byte-identical.
using RecordLine = QByteArray;

// The 16 fields of a record, in line order. Also the columns of the record list.
enum class RecordField : int {
  RegNum = 0,
  Level = 1,
  DocType = 2,
  F = 3,
  I = 4,
  O = 5,
  Start = 6,
  Stop = 7,
  Create = 8,
  Ser = 9,
  Num = 10,
  Pasp = 11,
  Spec = 12,
  Spz = 13,
  Kw = 14,
  School = 15,
};

// The number of fields of a record line and of columns of the record list.
inline constexpr int kRecordFieldCount = 16;
inline constexpr char kFieldSeparator = '\x0f';

// A field's position in the line (and its column in the list).
constexpr int FieldIndex(RecordField field) { return static_cast<int>(field); }

// One value per field, indexed by RecordField or by position.
template <typename T>
struct PerField : std::array<T, kRecordFieldCount> {
  using std::array<T, kRecordFieldCount>::operator[];
  T& operator[](RecordField field) { return (*this)[static_cast<size_t>(field)]; }
  const T& operator[](RecordField field) const { return (*this)[static_cast<size_t>(field)]; }
};

using RecordFields = PerField<QByteArray>;
// Views into a line that the caller keeps alive; no allocation per field.
using RecordFieldViews = PerField<QByteArrayView>;

// Splits a line into its 16 fields. Missing trailing fields are empty. A line with more than
// 15 separators ends with `School` at the 16th separator: the text after it is dropped, so
// a line joined again never holds more than 16 fields.
RecordFields SplitRecordLine(QByteArrayView line);
RecordFieldViews SplitRecordLineViews(QByteArrayView line);

// Where the line's first 16 separators are, in `ends` (all of them when it has fewer); how
// many there are. The split's own scan, for passes that need only some fields' places.
int RecordFieldEnds(QByteArrayView line, qsizetype (&ends)[kRecordFieldCount]);

// Joins 16 fields with one separator between neighbours.
RecordLine JoinRecordLine(const RecordFields& fields);

// Duplicate-detection keys: DocType + Ser + "~" + Num (command form), followed by
// "~~" + School in the refill form.
QByteArray CommandKey(QByteArrayView docType, QByteArrayView ser, QByteArrayView num);
QByteArray RefillKey(QByteArrayView docType, QByteArrayView ser, QByteArrayView num,
                     QByteArrayView school);

// True when the passport field means "unset": empty, "-" or a single space.
bool IsPaspUnset(QByteArrayView pasp);
