#include "merge/MergeReport.h"

#include <QDir>
#include <QHash>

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

// Type, series and number joined by the field separator, which none of them holds.
QByteArray KeyOf(QByteArrayView type, QByteArrayView ser, QByteArrayView num) {
  QByteArray key;
  key.reserve(type.size() + ser.size() + num.size() + 2);
  key.append(type).append(kFieldSeparator).append(ser).append(kFieldSeparator).append(num);
  return key;
}

QByteArray SchoolName(const ReferenceData& ref, QByteArrayView school) {
  bool ok = false;
  const qint32 code = school.toInt(&ok);
  return ref.GetSchoolName(ok ? code : -1);
}

}  // namespace

void WriteMergeErrorReport(const ReferenceData& ref, const QList<RepeatedKey>& keys,
                           const QList<RepeatedRecord>& records,
                           const std::function<void(QByteArrayView)>& write) {
  const QByteArray crlf = "\r\n";
  write(Cp1251Text("Внимание: невозможно объединить файлы!") + crlf);
  write(Cp1251Text("Имеются дубликаты записей") + crlf);
  write(crlf);

  // Each record's block is made once, and the records are found by type, series and number:
  // a document that stands N times is listed under as many as 102 errors, so the report can
  // be a hundred times the size of the records it names.
  const QByteArray four(4, ' ');
  const QByteArray five(5, ' ');
  QList<QByteArray> blocks;
  QHash<QByteArray, QList<qsizetype>> recordsOfKey;
  blocks.reserve(records.size());
  for (const RepeatedRecord& r : records) {
    const RecordFields f = SplitRecordLine(r.recordLine);
    const QByteArray pasp =
        f[RecordField::Pasp] == "-" ? Cp1251Text("не установлен") : f[RecordField::Pasp];
    QByteArray block;
    block += four + Cp1251Text("Файл ") +
             Quoted(ToCp1251ForDisplay(QDir::toNativeSeparators(r.path))) + crlf;
    block += five + Cp1251Text("запись ") + f[RecordField::RegNum] + ", " +
             TypeName(ref, f[RecordField::DocType]) + Cp1251Text(" на имя ") + f[RecordField::F] +
             ' ' + f[RecordField::I] + ' ' + f[RecordField::O] + Cp1251Text(" (личн.номер ") +
             pasp + ')' + crlf;
    block += five + Cp1251Text("серия ") + f[RecordField::Ser] + Cp1251Text(" номер ") +
             f[RecordField::Num] + Cp1251Text(" выдан ") + f[RecordField::Create] + crlf;
    block += five + Cp1251Text("специальность ") + Quoted(f[RecordField::Spec]) + crlf;
    block += five + Cp1251Text("специализация ") + Quoted(f[RecordField::Spz]) + crlf;
    block += five + Cp1251Text("квалификация ") + Quoted(f[RecordField::Kw]) + crlf;
    block += five + Cp1251Text("учебное заведение ") +
             Quoted(SchoolName(ref, f[RecordField::School])) + crlf;
    block += crlf;
    recordsOfKey[KeyOf(f[RecordField::DocType], f[RecordField::Ser], f[RecordField::Num])].append(
        blocks.size());
    blocks.append(std::move(block));
  }

  for (qsizetype k = 0; k < keys.size(); ++k) {
    const RepeatedKey& key = keys[k];
    write(Cp1251Text("  Ошибка № ") + QByteArray::number(k + 1) + ':' + crlf);
    const auto found =
        recordsOfKey.constFind(KeyOf(QByteArray::number(key.typeCode), key.ser, key.num));
    if (found == recordsOfKey.constEnd()) continue;
    for (const qsizetype i : *found) write(blocks[i]);
  }
}
