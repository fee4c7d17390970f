/*
 * Turns failures to read, write or parse a file into short Russian reasons for the user. The state
 * of the path is examined as well as the reported error, because a missing folder or a directory
 * in the file's place explains more than a general open failure. ReadBlocker and WriteBlocker do
 * that examination and return an empty string when they find nothing. The reason functions combine
 * it with the error codes and end in a general "busy or unavailable" text.
 */
#include "core/FileErrors.h"

#include <QDir>
#include <QFileInfo>

#include "core/TextFile.h"

namespace {

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// What the folder and the name of a file to be written say against writing it.
QString WriteBlocker(const QString& path) {
  // The order decides the wording: a missing folder would also fail isDir and isWritable, so
  // existence is tested first. The file's own permission is asked only if it exists, since a new
  // file needs just a writable folder.
  const QFileInfo target(path);
  const QFileInfo folder(target.absolutePath());
  if (!folder.exists())
    return QStringLiteral("папка \"%1\" не найдена").arg(Shown(folder.filePath()));
  if (!folder.isDir())
    return QStringLiteral("\"%1\" не является папкой").arg(Shown(folder.filePath()));
  if (target.isDir()) return QStringLiteral("на месте файла находится папка");
  if (target.exists() && !target.isFile() && !target.isSymLink())
    return QStringLiteral("на месте файла находится устройство или канал");
  if (!folder.isWritable())
    return QStringLiteral("нет прав на запись в папку \"%1\"").arg(Shown(folder.filePath()));
  if (target.exists() && !target.isWritable()) return QStringLiteral("нет прав на запись файла");
  return {};
}

}  // namespace

// A folder is also not a regular file, so it is tested before isFile to get its own wording.
QString ReadBlocker(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("файл не найден");
  if (info.isDir()) return QStringLiteral("это папка, а не файл");
  if (!info.isFile()) return QStringLiteral("это не обычный файл, а устройство или канал");
  return {};
}

// The path is checked before the open because opening a pipe can block until a writer appears. On
// success the caller's file is left open for reading.
Status OpenForReading(QFile& file) {
  const QString path = file.fileName();
  if (const QString blocker = ReadBlocker(path); !blocker.isEmpty())
    return Error{ErrorKind::Io, ReadErrorText(path, blocker)};
  if (!file.open(QIODevice::ReadOnly))
    return Error{ErrorKind::Io, ReadErrorText(path, ReadFailureReason(path, file))};
  return Status::Ok();
}

// The path is examined again, as the file may have disappeared since it was opened. The error in
// `file` must still be the one from the failure.
QString ReadFailureReason(const QString& path, const QFileDevice& file) {
  if (const QString blocker = ReadBlocker(path); !blocker.isEmpty()) return blocker;
  if (file.error() == QFileDevice::PermissionsError || !QFileInfo(path).isReadable())
    return QStringLiteral("нет прав на чтение файла");
  if (file.error() == QFileDevice::ReadError) return QStringLiteral("ошибка чтения с диска");
  return QStringLiteral("файл занят другой программой или недоступен");
}

// A full disk is reported first: WriteBlocker looks at existence, kind and permissions, not at
// free space.
QString WriteFailureReason(const QString& path, const QFileDevice& file) {
  if (file.error() == QFileDevice::ResourceError)
    return QStringLiteral("недостаточно места на диске");
  if (const QString blocker = WriteBlocker(path); !blocker.isEmpty()) return blocker;
  if (file.error() == QFileDevice::PermissionsError)
    return QStringLiteral("нет прав на запись файла");
  if (file.error() == QFileDevice::WriteError) return QStringLiteral("ошибка записи на диск");
  return QStringLiteral("файл занят другой программой или недоступен");
}

// The same order for operations that report a std::error_code. Comparing with std::errc matches by
// meaning, so the platform's own codes are recognized too.
QString WriteFailureReason(const QString& path, const std::error_code& error) {
  if (error == std::errc::no_space_on_device) return QStringLiteral("недостаточно места на диске");
  if (const QString blocker = WriteBlocker(path); !blocker.isEmpty()) return blocker;
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return QStringLiteral("нет прав на запись файла");
  if (error == std::errc::is_a_directory) return QStringLiteral("на месте файла находится папка");
  if (error == std::errc::read_only_file_system)
    return QStringLiteral("диск доступен только для чтения");
  return QStringLiteral("файл занят другой программой или недоступен");
}

// Meant for a reader that has already failed; the position is where it stopped, for example
// "документ XML обрывается (строка 12, позиция 5)".
QString XmlFailureReason(const QXmlStreamReader& xml) {
  QString what;
  switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
      what = QStringLiteral("документ XML обрывается");
      break;
    case QXmlStreamReader::NotWellFormedError:
    case QXmlStreamReader::UnexpectedElementError:
      what = QStringLiteral("нарушена разметка XML");
      break;
    default:
      what = QStringLiteral("документ XML не удаётся прочитать");
      break;
  }
  return QStringLiteral("%1 (строка %2, позиция %3)")
      .arg(what)
      .arg(xml.lineNumber())
      .arg(xml.columnNumber());
}
