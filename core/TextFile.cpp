#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ReadErrorText(const QString& path, const QString& reason) {
  return QStringLiteral("Не удалось прочитать файл \"%1\": %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

QString WriteErrorText(const QString& path, const QString& reason) {
  return QStringLiteral("Не удалось записать файл \"%1\": %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

Result<QByteArray> ReadWholeFile(const QString& path, qint64 maxSize) {
  QFile file(path);
  if (!QFileInfo(path).isFile())
    return Error{ErrorKind::Io, ReadErrorText(path, QStringLiteral("файл не найден"))};
  if (!file.open(QIODevice::ReadOnly))
    return Error{ErrorKind::Io, ReadErrorText(path, file.errorString())};
  const qint64 size = file.size();
  if (size > maxSize)
    return Error{ErrorKind::Io, ReadErrorText(path, QStringLiteral("файл слишком велик"))};
  QByteArray content = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return Error{ErrorKind::Io, ReadErrorText(path, file.errorString())};
  return content;
}

QList<QByteArray> SplitLines(QByteArrayView content) {
  QList<QByteArray> lines;
  ForEachLine(content, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
  return lines;
}

Result<QList<QByteArray>> ReadTextLines(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  return SplitLines(*content);
}
