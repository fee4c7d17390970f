#pragma once

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QXmlStreamReader>
#include <system_error>

#include "core/Result.h"

// The reasons of file failures as a clerk reads them, in Russian: what the file system says
// of the file (it does not exist, it is a folder or a device, there is no permission, the disk
// is full), never the English text of Qt or of the operating system. The messages that carry
// them name the file (ReadErrorText, WriteErrorText in core/TextFile.h).

// Why `path` cannot be opened for reading, found without opening it: it does not exist, it
// is a folder, or it is not a regular file (a pipe or a device would block the program on
// opening or reading). Empty when it can be opened.
QString ReadBlocker(const QString& path);
// Opens `file` for reading once ReadBlocker finds nothing against it; the Io error names the
// file and the reason.
Status OpenForReading(QFile& file);

// The reason a read of `file` (named `path`) failed.
QString ReadFailureReason(const QString& path, const QFileDevice& file);
// The reason creating, writing or replacing `path` failed; `file` is the device that failed
// (its error tells a full disk from the rest).
QString WriteFailureReason(const QString& path, const QFileDevice& file);
// The same for a failure reported by the standard library's file system calls.
QString WriteFailureReason(const QString& path, const std::error_code& error);

// What is wrong with an XML document the reader refused, with the line and the position.
QString XmlFailureReason(const QXmlStreamReader& xml);
