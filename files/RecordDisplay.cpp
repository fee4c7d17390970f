#include "files/RecordDisplay.h"

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "files/DiplomFile.h"

namespace {
QByteArray Cp(const char* utf8) { return ToCp1251(QString::fromUtf8(utf8)).value_or(QByteArray()); }
}  // namespace

QByteArray RecordColumnBytes(const ReferenceData& ref, QByteArrayView line, int column) {
  if (column < 0 || column >= kRecordFieldCount) return {};
  const RecordFieldViews f = SplitRecordLineViews(line);
  switch (column) {
    case Level:
      return LevelNameOf(ref, f[Level]).value_or(Cp(kMissingClassifierTextUtf8));
    case DocType:
      return DocTypeNameOf(ref, f[DocType]).value_or(Cp(kMissingClassifierTextUtf8));
    case Pasp:
      return IsPaspUnset(f[Pasp]) ? Cp(kPaspUnsetTextUtf8) : f[Pasp].toByteArray();
    case School: {
      const std::optional<qint64> code = ParseDecimal(f[School]);
      if (!code || *code < INT32_MIN || *code > INT32_MAX) return Cp(kMissingClassifierTextUtf8);
      return ref.GetSchoolName(static_cast<qint32>(*code));
    }
    default:
      return f[column].toByteArray();
  }
}

QString RecordColumnText(const ReferenceData& ref, QByteArrayView line, int column) {
  return FromCp1251(RecordColumnBytes(ref, line, column));
}
