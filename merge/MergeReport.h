#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>

class ReferenceData;

// A repeated merge key with the parts it was built from (the institution part is not
// needed by the report).
struct RepeatedKey {
  QByteArray key;
  int typeCode = 0;
  QByteArray ser;
  QByteArray num;
};

// A document whose key is repeated: the source file it stands in and its record line.
struct RepeatedRecord {
  QString path;
  QByteArray recordLine;  // 16 fields
};

// Writes the merge's "Error.txt" (Windows-1251, CR LF) through `write`, piece by piece: the
// heading, then one numbered error block per repeated key listing every collected document of
// that type, series and number. The whole text is never held at once.
void WriteMergeErrorReport(const ReferenceData& ref, const QList<RepeatedKey>& keys,
                           const QList<RepeatedRecord>& records,
                           const std::function<void(QByteArrayView)>& write);
