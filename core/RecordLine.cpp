#include "core/RecordLine.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "core/FieldSeparators.h"

namespace {

// Field k of a line whose first `fields` fields end at ends[0], ends[1], …; a field past
// them is null, as a missing field is.
inline QByteArrayView FieldAt(const char* p, const qsizetype* ends, int fields, int k) {
  const qsizetype start = k == 0 ? 0 : ends[k - 1] + 1;
  return k < fields ? QByteArrayView(p + start, ends[k] - start) : QByteArrayView();
}

// All sixteen at once: each view is made once, with no filling of the result beforehand.
template <int... K>
RecordFieldViews FieldsAt(const char* p, const qsizetype* ends, int fields,
                          std::integer_sequence<int, K...>) {
  return RecordFieldViews{{{FieldAt(p, ends, fields, K)...}}};
}

}  // namespace

namespace {

// The scan of RecordFieldEnds, inline in the split.
Q_ALWAYS_INLINE int ScanFieldEnds(QByteArrayView line, qsizetype (&ends)[kRecordFieldCount]) {
  return ForEachFieldSeparator(line, [&](int k, qsizetype at) { ends[k] = at; });
}

}  // namespace

int RecordFieldEnds(QByteArrayView line, qsizetype (&ends)[kRecordFieldCount]) {
  return ScanFieldEnds(line, ends);
}

RecordFieldViews SplitRecordLineViews(QByteArrayView line) {
  const char* const p = line.data();
  const qsizetype n = line.size();
  // Where the fields end: at the first 16 separators, or at the line's end.
  qsizetype ends[kRecordFieldCount];
  const int found = ScanFieldEnds(line, ends);
  // Past the last separator, the fields end where the line ends (and past the first such
  // field, are null); the text after a sixteenth separator is dropped.
  for (int k = found; k < kRecordFieldCount; ++k) ends[k] = n;
  return FieldsAt(p, ends, std::min(found + 1, kRecordFieldCount),
                  std::make_integer_sequence<int, kRecordFieldCount>());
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
