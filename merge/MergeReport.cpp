#include "merge/MergeReport.h"

#include <QDir>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "files/dpDB.h"
#include "reference/ReferenceData.h"

namespace {

QByteArray T(const char* utf8) { return ToCp1251ForDisplay(QString::fromUtf8(utf8)); }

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
  out += T("Внимание: невозможно объединить файлы!") + crlf;
  out += T("Имеются дубликаты записей") + crlf;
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
    out += T("  Ошибка № ") + QByteArray::number(k + 1) + ':' + crlf;
    for (qsizetype i = 0; i < fields.size(); ++i) {
      const RecordFields& f = fields[i];
      if (f[DocType] != typeCode || f[Ser] != key.ser || f[Num] != key.num) continue;
      const QByteArray pasp = f[Pasp] == "-" ? T("не установлен") : f[Pasp];
      out += four + T("Файл ") + Quoted(paths[i]) + crlf;
      out += five + T("запись ") + f[RegNum] + ", " + TypeName(ref, f[DocType]) + T(" на имя ") +
             f[F] + ' ' + f[I] + ' ' + f[O] + T(" (личн.номер ") + pasp + ')' + crlf;
      out += five + T("серия ") + f[Ser] + T(" номер ") + f[Num] + T(" выдан ") + f[Create] + crlf;
      out += five + T("специальность ") + Quoted(f[Spec]) + crlf;
      out += five + T("специализация ") + Quoted(f[Spz]) + crlf;
      out += five + T("квалификация ") + Quoted(f[Kw]) + crlf;
      out += five + T("учебное заведение ") + Quoted(SchoolName(ref, f[School])) + crlf;
      out += crlf;
    }
  }
  return out;
}
