#pragma once

#include <QByteArray>
#include <QList>
#include <utility>
#include <vector>

// QByteArrays holding parts of one buffer without copying them: each shares the buffer (one
// reference more) and points into it, as QByteArray itself does after a removal at the front.
// Any change to a slice or to the whole detaches it first, so none ever sees another's changes.
// A slice is not followed by a terminating zero. Used to hold the lines of a large file, or
// many small keys, in one allocation instead of one per line.

// Bytes [pos, pos + len) of `whole`.
QByteArray SharedSlice(const QByteArray& whole, qsizetype pos, qsizetype len);

// Writes the slices (pos, len) of `whole` to out[0], out[1], … (already sized), taking all their
// references at once; `out` may be written by several threads for disjoint ranges.
class SliceMaker {
 public:
  // Takes `count` references on whole's buffer for the slices to come.
  SliceMaker(const QByteArray& whole, qsizetype count);
  // Exactly `count` calls in all, from any threads.
  QByteArray Make(qsizetype pos, qsizetype len) const;

 private:
  const QByteArray& m_whole;
  QTypedArrayData<char>* m_header = nullptr;
  char* m_data = nullptr;
};
