#include "merge/MergeReport.h"

#include <QDir>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "files/dpDB.h"
#include "reference/ReferenceData.h"

namespace {

QByteArray Quoted(QByteArrayView text) { return '"' + text.toByteArray() + '"'; }

// The type name of a record's DocType: the classifier's name at that position; the stored
// text itself when it is no position of the classifier.
QByteArray TypeName(const ReferenceData& ref, QByteArrayView docType) {
  bool ok = false;
  const int position = docType.toInt(&ok);
  if (ok) {
    if (auto name = ref.DocTypeName(position)) return *name;
  }
  return docType.toByteArray();
}

QByteArray SchoolName(const ReferenceData& ref, QByteArrayView school) {
  bool ok = false;
  const qint32 code = school.toInt(&ok);
  return ref.GetSchoolName(ok ? code : -1);
}

}  // namespace

QByteArray MergeErrorReportText(const ReferenceData& ref, const QList<RepeatedKey>& keys,
                                const QList<RepeatedRecord>& records) {
  const QByteArray crlf = "\r\n";
  QByteArray out;
  out += Cp1251Text("Внимание: невозможно объединить файлы!") + crlf;
  out += Cp1251Text("Имеются дубликаты записей") + crlf;
  out += crlf;

  // Split every record once; the blocks walk them again per key.
  QList<RecordFields> fields;
  QList<QByteArray> paths;
  fields.reserve(records.size());
  for (const RepeatedRecord& r : records) {
    fields.append(SplitRecordLine(r.recordLine));
    paths.append(ToCp1251ForDisplay(QDir::toNativeSeparators(r.path)));
  }

  const QByteArray four(4, ' ');
  const QByteArray five(5, ' ');
  for (qsizetype k = 0; k < keys.size(); ++k) {
    const RepeatedKey& key = keys[k];
    const QByteArray typeCode = QByteArray::number(key.typeCode);
    out += Cp1251Text("  Ошибка № ") + QByteArray::number(k + 1) + ':' + crlf;
    for (qsizetype i = 0; i < fields.size(); ++i) {
      const RecordFields& f = fields[i];
      if (f[RecordField::DocType] != typeCode || f[RecordField::Ser] != key.ser ||
          f[RecordField::Num] != key.num)
        continue;
      const QByteArray pasp =
          f[RecordField::Pasp] == "-" ? Cp1251Text("не установлен") : f[RecordField::Pasp];
      out += four + Cp1251Text("Файл ") + Quoted(paths[i]) + crlf;
      out += five + Cp1251Text("запись ") + f[RecordField::RegNum] + ", " +
             TypeName(ref, f[RecordField::DocType]) + Cp1251Text(" на имя ") + f[RecordField::F] +
             ' ' + f[RecordField::I] + ' ' + f[RecordField::O] + Cp1251Text(" (личн.номер ") +
             pasp + ')' + crlf;
      out += five + Cp1251Text("серия ") + f[RecordField::Ser] + Cp1251Text(" номер ") +
             f[RecordField::Num] + Cp1251Text(" выдан ") + f[RecordField::Create] + crlf;
      out += five + Cp1251Text("специальность ") + Quoted(f[RecordField::Spec]) + crlf;
      out += five + Cp1251Text("специализация ") + Quoted(f[RecordField::Spz]) + crlf;
      out += five + Cp1251Text("квалификация ") + Quoted(f[RecordField::Kw]) + crlf;
      out += five + Cp1251Text("учебное заведение ") +
             Quoted(SchoolName(ref, f[RecordField::School])) + crlf;
      out += crlf;
    }
  }
  return out;
}
