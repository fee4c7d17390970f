#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>
#include <memory>

#include "core/Result.h"

// Writes a file that replaces another without ever leaving it partial: the content goes to a
// temporary file in the same folder, is flushed and renamed over the target on Commit().
// Until then, and whenever anything fails, the target keeps its previous content. Lines are
// written with CR LF.
class SafeFileWriter {
 public:
  explicit SafeFileWriter(QString path);
  ~SafeFileWriter();  // an uncommitted writer discards its temporary file

  Status Open();
  void Write(QByteArrayView bytes);
  void WriteLine(QByteArrayView line);  // the line, then CR LF
  // Flushes, checks what was written and renames over the target.
  Status Commit();

  const QString& path() const { return m_path; }

  // For tests: the write fails once this many bytes have been handed to it, as a full disk
  // would. Negative (the default) means never.
  void SetFailAfterBytes(qint64 bytes) { m_failAfter = bytes; }

 private:
  void FlushBuffer();

  QString m_path;
  std::unique_ptr<QSaveFile> m_file;
  QByteArray m_buffer;
  qint64 m_handed = 0;
  qint64 m_failAfter = -1;
  bool m_failed = false;
  QString m_failure;
};

// Writes the whole content as one file, safely.
Status WriteFileSafely(const QString& path, QByteArrayView content);
