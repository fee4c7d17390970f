#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "core/Result.h"

// Reading Windows-1251 text files line by line. Lines end with CR LF or LF alone; the line
// end is not part of the line. A last line without a line end is still a line; a file that
// ends with a line end has no empty line after it.

// Files larger than this are refused rather than read into memory.
inline constexpr qint64 kMaxTextFileSize = qint64{4} * 1024 * 1024 * 1024;

// The whole file's bytes, or an Io error naming the file and the reason.
Result<QByteArray> ReadWholeFile(const QString& path, qint64 maxSize = kMaxTextFileSize);

// Calls `onLine(QByteArrayView line)` for every line of `content`; the views point into it.
template <typename OnLine>
void ForEachLine(QByteArrayView content, OnLine&& onLine) {
  qsizetype start = 0;
  const qsizetype n = content.size();
  while (start < n) {
    qsizetype end = content.indexOf('\n', start);
    const qsizetype next = end < 0 ? n : end + 1;
    if (end < 0) end = n;
    qsizetype stop = end;
    if (stop > start && content[stop - 1] == '\r') --stop;
    onLine(content.sliced(start, stop - start));
    start = next;
  }
}

// All lines of `content` as separate byte arrays.
QList<QByteArray> SplitLines(QByteArrayView content);

// All lines of a file.
Result<QList<QByteArray>> ReadTextLines(const QString& path);

// The Russian text of an I/O failure: "Не удалось прочитать файл "…": reason".
QString ReadErrorText(const QString& path, const QString& reason);
QString WriteErrorText(const QString& path, const QString& reason);
