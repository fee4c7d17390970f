#include "files/SharedSlice.h"

namespace {
QByteArray::DataPointer& PointerOf(const QByteArray& whole) {
  return const_cast<QByteArray&>(whole).data_ptr();  // only read, never changed
}
}  // namespace

QByteArray SharedSlice(const QByteArray& whole, qsizetype pos, qsizetype len) {
  QByteArray::DataPointer& d = PointerOf(whole);
  if (!d.d_ptr() || len == 0) return whole.sliced(pos, len);
  d.d_ptr()->ref();
  return QByteArray(QByteArray::DataPointer(d.d_ptr(), d.data() + pos, len));
}

SliceMaker::SliceMaker(const QByteArray& whole, qsizetype count) : m_whole(whole) {
  QByteArray::DataPointer& d = PointerOf(whole);
  // The reference count is an int: beyond a safe margin every slice is a copy instead.
  if (!d.d_ptr() || count <= 0 || count > (qsizetype{1} << 30)) return;
  m_header = d.d_ptr();
  m_data = d.data();
  m_header->ref_.fetchAndAddRelaxed(static_cast<int>(count));
}

QByteArray SliceMaker::Make(qsizetype pos, qsizetype len) const {
  if (!m_header) return m_whole.sliced(pos, len);
  return QByteArray(QByteArray::DataPointer(m_header, m_data + pos, len));
}
