#include "files/SharedSlice.h"

QByteArray SharedSlice(const QByteArray& whole, qsizetype pos, qsizetype len) {
  QByteArray& source = const_cast<QByteArray&>(whole);  // only the header is read
  QByteArray::DataPointer& d = source.data_ptr();
  if (!d.d_ptr() || len == 0) return whole.sliced(pos, len);
  d.d_ptr()->ref();
  return QByteArray(QByteArray::DataPointer(d.d_ptr(), d.data() + pos, len));
}
