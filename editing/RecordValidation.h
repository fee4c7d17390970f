#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>

#include "core/RecordLine.h"
#include "core/Register.h"

class ReferenceData;

// The entry controls of the record entry dialog, in the order Enter moves through them.
enum class EntryField {
  DType,
  EduLevel,
  RegNo,
  F,
  I,
  O,
  DSeria,
  DNum,
  IssDate,
  YearBegin,
  YearEnd,
  Pasport,
  SName,
  Specialization,
  Kw,
};

// What the record entry dialog holds, as Windows-1251 texts. The type and level are the item
// indexes of their lists (-1 when nothing is selected).
struct EntryValues {
  int typeIndex = -1;
  int levelIndex = -1;
  QByteArray regNum;
  QByteArray f;
  QByteArray i;
  QByteArray o;
  QByteArray ser;
  QByteArray num;
  QDate issueDate;
  QByteArray start;
  QByteArray stop;
  QByteArray pasp;
  QByteArray spec;
  QByteArray spz;
  QByteArray kw;
};

// Which record the dialog is correcting: its type index, series and number as they were when
// the dialog opened. A new record has the type index -1 and empty texts.
struct EditState {
  int EditedTypeIndex = -1;
  QByteArray EditedSeries;
  QByteArray EditedNumber;
};

// The outcome of pressing OK.
struct EntryCheck {
  enum Verdict {
    Accept,      // the entry may be stored
    Incomplete,  // a required field is empty: nothing happens, no message
    Refused,     // `message` is shown and `focus` receives the focus
  };
  Verdict verdict = Accept;
  QString message;
  EntryField focus = EntryField::DType;
};

// The longest series and number the entry fields take.
inline constexpr qsizetype kMaxSeriesLength = 6;
inline constexpr qsizetype kMaxNumberLength = 7;
inline constexpr qsizetype kMinNumberLength = 5;

// The year checks of the OK button. They apply only when the year of entry is at least 1986,
// the year of completion at least 1991 and the type's name holds no "Дубликат".
enum class YearProblem {
  None,
  EntryAfterCompletion,   // the year of entry is later than the year of completion
  IssueBeforeCompletion,  // the date of issue lies in a year before the year of completion
};
YearProblem CheckYears(QByteArrayView start, QByteArrayView stop, int issueYear,
                       QByteArrayView typeName);
// The same over years already read (YearValue) and whether the type is a «Дубликат».
YearProblem CheckYears(int startYear, int stopYear, int issueYear, bool duplicateType);
// The message of a year problem (empty for None).
QString YearProblemMessage(YearProblem problem);

// The number check of the OK button: digits only, at least kMinNumberLength of them.
enum class NumberProblem { None, NotNumeric, TooShort };
NumberProblem CheckNumber(QByteArrayView num);
QString NumberProblemMessage(NumberProblem problem);

// True when a document type's name marks a duplicate: it holds "Дубликат" (case counts).
bool IsDuplicateTypeName(QByteArrayView typeName);

// The text shown in the passport field while no personal number is set.
QString PaspUnsetText();
QByteArray PaspUnsetBytes();

// Runs the checks of the OK button in their fixed order: required fields, years, the number,
// the same record, the duplicate test against reg.DuplicateKeys (skipped when no file is open).
EntryCheck ValidateEntry(const ReferenceData& ref, const Register& reg, const EntryValues& values,
                         const EditState& edit);

// The position of the first key that names the document of `candidate` (a command-form key):
// a key equal to it, or a refill-form key that begins with it followed by "~~". -1 if none.
qsizetype FindDuplicateKey(const QList<QByteArray>& keys, QByteArrayView candidate);

// A holder's name as stored: the whole text in lower case, then its first character in upper
// case, by the Windows-1251 case rules. An empty text stays empty.
QByteArray CapitaliseName(QByteArrayView text);

// The whole number a year field holds, or 0 when it holds none.
int YearValue(QByteArrayView text);
// True when a document number is one or more decimal digits and nothing else.
bool IsNumericText(QByteArrayView text);
