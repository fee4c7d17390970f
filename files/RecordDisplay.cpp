/*
 * Turns one field of a stored record line into the text a user sees. The line is split into views,
 * fields that need a name or a fixed text are replaced, and the rest are copied out. The bytes
 * stay Windows-1251 until RecordColumnText decodes them.
 */
#include "files/RecordDisplay.h"

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "files/DiplomFile.h"

QByteArray RecordColumnBytes(const ReferenceData& ref, QByteArrayView line, int column) {
  if (column < 0 || column >= kRecordFieldCount) return {};
  const RecordFieldViews f = SplitRecordLineViews(line);
  switch (column) {
    case FieldIndex(RecordField::Level):
      return LevelNameOf(ref, f[RecordField::Level])
          .value_or(Cp1251Text(kMissingClassifierTextUtf8));
    case FieldIndex(RecordField::DocType):
      return DocTypeNameOf(ref, f[RecordField::DocType])
          .value_or(Cp1251Text(kMissingClassifierTextUtf8));
    case FieldIndex(RecordField::Pasp):
      return IsPaspUnset(f[RecordField::Pasp]) ? Cp1251Text(kPaspUnsetTextUtf8)
                                               : f[RecordField::Pasp].toByteArray();
    case FieldIndex(RecordField::School): {
      const std::optional<qint64> code = ParseDecimal(f[RecordField::School]);
      // The range is checked before the cast: 4294967297 would otherwise wrap to 1 and show
      // another institution's name.
      if (!code || *code < INT32_MIN || *code > INT32_MAX)
        return Cp1251Text(kMissingClassifierTextUtf8);
      return ref.GetSchoolName(static_cast<qint32>(*code));
    }
    default:
      return f[column].toByteArray();
  }
}

QString RecordColumnText(const ReferenceData& ref, QByteArrayView line, int column) {
  return FromCp1251(RecordColumnBytes(ref, line, column));
}
