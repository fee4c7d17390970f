#pragma once

#include <QByteArray>

// A QByteArray holding bytes [pos, pos + len) of `whole` without copying them: it shares
// whole's buffer (one reference more) and points into it, as QByteArray itself does after a
// removal at the front. Any change to either array detaches it first, so neither ever sees the
// other's changes. The slice is not followed by a terminating zero. Used to hold the lines of
// a large file, or many small keys, in one allocation instead of one per line.
QByteArray SharedSlice(const QByteArray& whole, qsizetype pos, qsizetype len);
