#include "core/RecordLine.h"

RecordFieldViews SplitRecordLineViews(QByteArrayView line) {
  RecordFieldViews out{};
  qsizetype fieldStart = 0;
  int field = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == kFieldSeparator) {
      out[field] = line.sliced(fieldStart, i - fieldStart);
      fieldStart = i + 1;
      if (++field == kRecordFieldCount) return out;  // the rest is dropped
    }
  }
  out[field] = line.sliced(fieldStart);
  return out;
}

RecordFields SplitRecordLine(QByteArrayView line) {
  const RecordFieldViews views = SplitRecordLineViews(line);
  RecordFields out;
  for (int k = 0; k < kRecordFieldCount; ++k) out[k] = views[k].toByteArray();
  return out;
}

RecordLine JoinRecordLine(const RecordFields& fields) {
  qsizetype size = kRecordFieldCount - 1;
  for (const QByteArray& f : fields) size += f.size();
  RecordLine line;
  line.reserve(size);
  for (int k = 0; k < kRecordFieldCount; ++k) {
    if (k > 0) line.append(kFieldSeparator);
    line.append(fields[k]);
  }
  return line;
}

QByteArray CommandKey(QByteArrayView docType, QByteArrayView ser, QByteArrayView num) {
  QByteArray key;
  key.reserve(docType.size() + ser.size() + num.size() + 1);
  key.append(docType).append(ser).append('~').append(num);
  return key;
}

QByteArray RefillKey(QByteArrayView docType, QByteArrayView ser, QByteArrayView num,
                     QByteArrayView school) {
  QByteArray key;
  key.reserve(docType.size() + ser.size() + num.size() + school.size() + 3);
  key.append(docType).append(ser).append('~').append(num).append("~~").append(school);
  return key;
}

bool IsPaspUnset(QByteArrayView pasp) { return pasp.isEmpty() || pasp == "-" || pasp == " "; }
