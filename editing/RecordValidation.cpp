/*
 * Decides whether the texts of an entered document record may be stored. ValidateEntry drives the
 * rest: it looks up the type and level names, runs CheckYears and CheckNumber, turns a problem
 * into its message, and last searches the register's keys through FindDuplicateKey. The first
 * failed check ends the run, so later steps can rely on the earlier ones. Neither the register nor
 * the reference data is changed.
 */
#include "editing/RecordValidation.h"

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"

namespace {

QByteArray Bytes(const QString& text) { return ToCp1251(text).value_or(QByteArray()); }

// The name of a classifier entry at a position, or empty when the position is outside.
QByteArray NameAt(const QList<TClassifier>& list, int position) {
  // A list with nothing selected gives -1; the empty name then makes ValidateEntry report the
  // entry as Incomplete.
  if (position < 0 || position >= list.size()) return {};
  return list[position].Name;
}

EntryCheck Refuse(const QString& message, EntryField focus) {
  return {EntryCheck::Refused, message, focus};
}

}  // namespace

QString PaspUnsetText() { return QStringLiteral("Не установлен"); }
QByteArray PaspUnsetBytes() {
  static const QByteArray bytes = Bytes(PaspUnsetText());
  return bytes;
}

int YearValue(QByteArrayView text) {
  // Four digits, the usual year, read directly; anything else as toInt reads it.
  if (text.size() == 4 && IsNumericText(text))
    return ((text[0] - '0') * 10 + (text[1] - '0')) * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  bool ok = false;
  const int value = text.toInt(&ok);
  // Text that is no number gives 0, which lies below the limits in CheckYears, so such years are
  // not compared.
  return ok ? value : 0;
}

bool IsNumericText(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

QByteArray CapitaliseName(QByteArrayView text) {
  // Lowering everything first loses capitals inside the text: "ИВАНОВ-ПЕТРОВ" becomes
  // "Иванов-петров".
  QByteArray out = Cp1251Lower(text);
  if (!out.isEmpty()) out[0] = Cp1251Upper(out[0]);
  return out;
}

bool IsDuplicateTypeName(QByteArrayView typeName) {
  static const QByteArray duplicateWord = Bytes(QStringLiteral("Дубликат"));
  return typeName.contains(duplicateWord);
}

YearProblem CheckYears(QByteArrayView start, QByteArrayView stop, int issueYear,
                       QByteArrayView typeName) {
  return CheckYears(YearValue(start), YearValue(stop), issueYear, IsDuplicateTypeName(typeName));
}

YearProblem CheckYears(int startYear, int stopYear, int issueYear, bool duplicateType) {
  // Outside these limits nothing is compared: 1985 to 1980 passes. Inside them equal years pass,
  // so 1995, 1995 and issue in 1995 give None, while 1996 to 1995 gives EntryAfterCompletion.
  if (startYear < 1986 || stopYear < 1991 || duplicateType) return YearProblem::None;
  if (startYear > stopYear) return YearProblem::EntryAfterCompletion;
  if (issueYear < stopYear) return YearProblem::IssueBeforeCompletion;
  return YearProblem::None;
}

QString YearProblemMessage(YearProblem problem) {
  switch (problem) {
    case YearProblem::None:
      break;
    case YearProblem::EntryAfterCompletion:
      return QStringLiteral("Дата окончания должна быть больше даты начала обучения ");
    case YearProblem::IssueBeforeCompletion:
      return QStringLiteral("Дата выдачи диплома должна быть больше даты окончания");
  }
  return {};
}

NumberProblem CheckNumber(QByteArrayView num) {
  // Digits are tested first, so "12a" and an empty text are NotNumeric, while "1234" is TooShort
  // and "12345" passes.
  if (!IsNumericText(num)) return NumberProblem::NotNumeric;
  if (num.size() < kMinNumberLength) return NumberProblem::TooShort;
  return NumberProblem::None;
}

QString NumberProblemMessage(NumberProblem problem) {
  switch (problem) {
    case NumberProblem::None:
      break;
    case NumberProblem::NotNumeric:
      return QStringLiteral("Номер документа должен быть числовым значением!");
    case NumberProblem::TooShort:
      return QStringLiteral("Номер документа слишком короткий!");
  }
  return {};
}

qsizetype FindDuplicateKey(const QList<QByteArray>& keys, QByteArrayView candidate) {
  const qsizetype n = candidate.size();
  for (qsizetype k = 0; k < keys.size(); ++k) {
    const QByteArray& key = keys[k];
    if (key.size() < n || !key.startsWith(candidate)) continue;
    if (key.size() == n) return k;
    // For the candidate "1AB~12345" (n = 9) the key "1AB~12345~~77" matches, but "1AB~123456~~77"
    // does not, as key[9] is '6'. The size test keeps key[n + 1] inside the key.
    if (key.size() >= n + 2 && key[n] == '~' && key[n + 1] == '~') return k;
  }
  return -1;
}

EntryCheck ValidateEntry(const ReferenceData& ref, const Register& reg, const EntryValues& v,
                         const EditState& edit) {
  const QByteArray typeName = NameAt(ref.DocumentTypes, v.typeIndex);
  const QByteArray levelName = NameAt(ref.EducationLevels, v.levelIndex);
  for (const QByteArray* text : {&typeName, &levelName, &v.regNum, &v.f, &v.i, &v.o, &v.ser, &v.num,
                                 &v.start, &v.stop, &v.pasp, &v.spec, &v.spz, &v.kw}) {
    if (text->isEmpty()) return {EntryCheck::Incomplete, {}, EntryField::DType};
  }

  // The register file's reader skips every line that begins with "<", so a registration
  // number starting with it would be saved and then lost on the next open.
  if (v.regNum.startsWith('<'))
    return Refuse(QStringLiteral("Регистрационный номер не может начинаться с символа \"<\""),
                  EntryField::RegNo);

  // An invalid QDate has the year 0, so within the year limits a missing issue date is refused as
  // IssueBeforeCompletion.
  if (const YearProblem years = CheckYears(v.start, v.stop, v.issueDate.year(), typeName);
      years != YearProblem::None)
    return Refuse(YearProblemMessage(years), EntryField::YearEnd);
  if (const NumberProblem number = CheckNumber(v.num); number != NumberProblem::None)
    return Refuse(NumberProblemMessage(number), EntryField::DNum);

  // The record being corrected may have its own key in DuplicateKeys and would be refused because
  // of it, so an unchanged type, series and number skip the search. A new record never matches:
  // its EditedTypeIndex is -1, and a typeIndex of -1 has already ended as Incomplete.
  if (v.typeIndex == edit.EditedTypeIndex && v.ser == edit.EditedSeries &&
      v.num == edit.EditedNumber)
    return {};

  if (!reg.FileIsOpen) return {};
  const QByteArray candidate = CommandKey(QByteArray::number(v.typeIndex), v.ser, v.num);
  if (FindDuplicateKey(reg.DuplicateKeys, candidate) >= 0)
    return Refuse(
        QStringLiteral("Документ такого типа с таким номером и серией уже присутствует в списке"),
        EntryField::DNum);
  return {};
}
