#include "core/SafeFile.h"

#include "core/TextFile.h"

namespace {
constexpr qsizetype kBufferSize = 1 << 20;
}

SafeFileWriter::SafeFileWriter(QString path) : m_path(std::move(path)) {}

SafeFileWriter::~SafeFileWriter() {
  if (m_file) m_file->cancelWriting();
}

Status SafeFileWriter::Open() {
  m_file = std::make_unique<QSaveFile>(m_path);
  m_file->setDirectWriteFallback(false);
  if (!m_file->open(QIODevice::WriteOnly)) {
    const QString reason = m_file->errorString();
    m_file.reset();
    return Error{ErrorKind::Io, WriteErrorText(m_path, reason)};
  }
  m_buffer.reserve(kBufferSize);
  return Status::Ok();
}

void SafeFileWriter::FlushBuffer() {
  if (m_failed || !m_file || m_buffer.isEmpty()) return;
  if (m_file->write(m_buffer) != m_buffer.size()) {
    m_failed = true;
    m_failure = m_file->errorString();
  }
  m_buffer.clear();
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
    if (!m_failed && m_file->write(bytes.data(), bytes.size()) != bytes.size()) {
      m_failed = true;
      m_failure = m_file->errorString();
    }
    return;
  }
  m_buffer.append(bytes);
  if (m_buffer.size() >= kBufferSize) FlushBuffer();
}

void SafeFileWriter::WriteLine(QByteArrayView line) {
  Write(line);
  Write("\r\n");
}

Status SafeFileWriter::Commit() {
  if (!m_file) return Error{ErrorKind::Io, WriteErrorText(m_path, QStringLiteral("файл не открыт"))};
  FlushBuffer();
  if (!m_failed && m_file->size() != m_handed) {
    m_failed = true;
    m_failure = QStringLiteral("записано не всё содержимое");
  }
  if (m_failed) {
    m_file->cancelWriting();
    m_file.reset();
    return Error{ErrorKind::Io, WriteErrorText(m_path, m_failure)};
  }
  if (!m_file->commit()) {
    const QString reason = m_file->errorString();
    m_file.reset();
    return Error{ErrorKind::Io, WriteErrorText(m_path, reason)};
  }
  m_file.reset();
  return Status::Ok();
}

Status WriteFileSafely(const QString& path, QByteArrayView content) {
  SafeFileWriter writer(path);
  if (Status s = writer.Open(); !s) return s;
  writer.Write(content);
  return writer.Commit();
}
