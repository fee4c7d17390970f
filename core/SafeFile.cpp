#include "core/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#include "core/FileErrors.h"
#include "core/Platform.h"
#include "core/TextFile.h"

namespace {
constexpr qsizetype kBufferSize = 1 << 20;

// A fixed name is one file name: no folder part, nothing that leaves the folder.
QString FixedNameProblem(const QString& fileName) {
  if (fileName.isEmpty() || fileName == QStringLiteral(".") || fileName == QStringLiteral("..") ||
      fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
    return QStringLiteral("недопустимое имя файла");
  return {};
}
}  // namespace

SafeFileWriter::SafeFileWriter(QString path) : m_path(std::move(path)) {}

SafeFileWriter::SafeFileWriter(const QString& folder, const QString& fileName)
    : m_path(QDir(folder).filePath(fileName)),
      m_fixedName(true),
      m_nameProblem(FixedNameProblem(fileName)) {}

SafeFileWriter::~SafeFileWriter() { Discard(); }

void SafeFileWriter::Discard() {
  if (auto* save = qobject_cast<QSaveFile*>(m_file.get())) save->cancelWriting();
  m_file.reset();  // a temporary file removes itself
}

Status SafeFileWriter::Open() {
  if (!m_nameProblem.isEmpty()) return Error{ErrorKind::Io, WriteErrorText(m_path, m_nameProblem)};
  if (m_fixedName) {
    // A new file of a name no one else has, in the folder itself; it replaces the name only on
    // Commit. QSaveFile would follow a link planted under the name.
    const QFileInfo info(m_path);
    auto file = std::make_unique<QTemporaryFile>(
        info.dir().filePath(info.fileName() + QStringLiteral(".XXXXXX")));
    if (!file->open())
      return Error{ErrorKind::Io, WriteErrorText(m_path, WriteFailureReason(m_path, *file))};
    // The file it replaces keeps its permissions; a new one is readable by all.
    file->setPermissions(info.isFile() && !info.isSymLink()
                             ? info.permissions()
                             : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    m_file = std::move(file);
  } else {
    auto file = std::make_unique<QSaveFile>(m_path);
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly))
      return Error{ErrorKind::Io, WriteErrorText(m_path, WriteFailureReason(m_path, *file))};
    m_file = std::move(file);
  }
  m_buffer.reserve(kBufferSize);
  return Status::Ok();
}

int SafeFileWriter::Handle() const { return m_file ? m_file->handle() : -1; }

void SafeFileWriter::SetAside(qint64 bytes) {
  if (!m_file || m_failed || m_inFile > 0 || !m_buffer.isEmpty() || bytes <= 0) return;
  // Even a refusal may leave part of the room (a file system that ran out of it midway), so
  // Commit cuts the file either way; the part given back at once leaves the disk's room to the
  // other files written meanwhile (the report, the journal), as without room asked for.
  if (!SetAsideFileSpace(m_file->handle(), bytes)) (void)m_file->resize(0);
  m_setAside = true;
}

void SafeFileWriter::FlushBuffer() {
  if (m_failed || !m_file || m_buffer.isEmpty()) return;
  WriteToFile(m_buffer.constData(), m_buffer.size());
  m_buffer.clear();
}

void SafeFileWriter::WriteToFile(const char* data, qint64 size) {
  if (m_file->write(data, size) != size) {
    m_failed = true;
    m_failure = WriteFailureReason(m_path, *m_file);
    return;
  }
  Written(size);
}

void SafeFileWriter::Written(qint64 size) {
  m_inFile += size;
  if (!m_earlyWriteback || m_inFile - m_writebackFrom < kWritebackStep) return;
  // The device's own buffer goes to the operating system first, so the whole range is there.
  // A refusal only means the final flush does all the work.
  if (m_file->flush()) StartWritingToDisk(*m_file, m_writebackFrom, m_inFile - m_writebackFrom);
  m_writebackFrom = m_inFile;
}

void SafeFileWriter::Write(QByteArrayView bytes) {
  if (m_failed || !m_file) return;
  if (m_failAfter >= 0 && m_handed + bytes.size() > m_failAfter) {
    m_failed = true;
    m_failure = QStringLiteral("недостаточно места на диске");
    return;
  }
  m_handed += bytes.size();
  if (bytes.size() >= kBufferSize / 4) {
    // Large pieces go straight to the file, without a copy through the buffer.
    FlushBuffer();
    if (!m_failed) WriteToFile(bytes.data(), bytes.size());
    return;
  }
  m_buffer.append(bytes);
  if (m_buffer.size() >= kBufferSize) FlushBuffer();
}

void SafeFileWriter::WriteGathered(const QByteArrayView* pieces, qsizetype count) {
  if (m_failed || !m_file) return;
  qint64 total = 0;
  for (qsizetype i = 0; i < count; ++i) total += pieces[i].size();
  if (m_failAfter >= 0 && m_handed + total > m_failAfter) {
    m_failed = true;
    m_failure = QStringLiteral("недостаточно места на диске");
    return;
  }
  m_handed += total;
  // What waits in the buffers goes first; the pieces go straight to the file's handle.
  FlushBuffer();
  if (m_failed) return;
  std::error_code error;
  if (!m_file->flush() || !::WriteGathered(*m_file, pieces, count, error)) {
    m_failed = true;
    m_failure = m_file->error() != QFileDevice::NoError ? WriteFailureReason(m_path, *m_file)
                                                         : WriteFailureReason(m_path, error);
    return;
  }
  Written(total);
}

void SafeFileWriter::WriteLine(QByteArrayView line) {
  Write(line);
  Write("\r\n");
}

Status SafeFileWriter::Commit() {
  if (!m_file)
    return Error{ErrorKind::Io, WriteErrorText(m_path, QStringLiteral("файл не открыт"))};
  FlushBuffer();
  // The room set aside beyond the content goes back.
  if (!m_failed && m_setAside && (!m_file->flush() || !m_file->resize(m_handed))) {
    m_failed = true;
    m_failure = WriteFailureReason(m_path, *m_file);
  }
  if (!m_failed && m_file->size() != m_handed) {
    m_failed = true;
    m_failure = QStringLiteral("записано не всё содержимое");
  }
  if (m_failed) {
    Discard();
    return Error{ErrorKind::Io, WriteErrorText(m_path, m_failure)};
  }
  if (m_fixedName) return CommitOverName();
  auto* save = static_cast<QSaveFile*>(m_file.get());
  // QSaveFile flushes the file to the disk before its rename, but goes on when that fails: a
  // flush that fails here stops the save with the target untouched.
  if (!save->flush() || !SyncToDisk(*save)) {
    const QString reason = WriteFailureReason(m_path, *save);
    Discard();
    return Error{ErrorKind::Io, WriteErrorText(m_path, reason)};
  }
  if (!save->commit()) {
    const QString reason = WriteFailureReason(m_path, *save);
    m_file.reset();
    return Error{ErrorKind::Io, WriteErrorText(m_path, reason)};
  }
  m_file.reset();
  return Status::Ok();
}

Status SafeFileWriter::CommitOverName() {
  auto* file = static_cast<QTemporaryFile*>(m_file.get());
  if (!file->flush() || !SyncToDisk(*file)) {
    const QString reason = WriteFailureReason(m_path, *file);
    Discard();
    return Error{ErrorKind::Io, WriteErrorText(m_path, reason)};
  }
  const QString temporary = file->fileName();
  file->close();
  // A rename replaces the directory entry: a link standing under the name is replaced itself.
  std::error_code error;
  std::filesystem::rename(QFileInfo(temporary).filesystemFilePath(),
                          QFileInfo(m_path).filesystemFilePath(), error);
  if (error) {
    Discard();
    return Error{ErrorKind::Io, WriteErrorText(m_path, WriteFailureReason(m_path, error))};
  }
  file->setAutoRemove(false);
  m_file.reset();
  return Status::Ok();
}

Status WriteFileSafely(const QString& path, QByteArrayView content) {
  SafeFileWriter writer(path);
  if (Status s = writer.Open(); !s) return s;
  writer.Write(content);
  return writer.Commit();
}

Status WriteFixedNameFile(const QString& folder, const QString& fileName, QByteArrayView content) {
  SafeFileWriter writer(folder, fileName);
  if (Status s = writer.Open(); !s) return s;
  writer.Write(content);
  return writer.Commit();
}

QString ResolvedRegisterPath(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString target = info.canonicalFilePath();
  return target.isEmpty() ? path : target;
}
