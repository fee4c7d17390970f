#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <memory>

#include "core/Result.h"

// For tests: writes that fail as a full disk would. The write of a listed file name fails once
// that many bytes have been handed to it. A command takes one and gives it to each of its
// writers, so one seam serves every write of every command.
struct WriteFailures {
  QHash<QString, qint64> afterBytes;  // file name without its folder -> bytes
  // How many threads of its own a command's writing may start before the system refuses the
  // next one, as a system out of threads would; -1: as many as it asks for.
  int threadsAllowed = -1;
  // The free room of the disk a command writes to, as the system would tell it; -1: as it tells.
  qint64 roomAvailable = -1;
  // Whether the disk gives temporary files names (as where the system cannot leave them
  // without one); false: as it does.
  bool namedTemporaryFiles = false;
  // The bytes after which the write of `path` fails; -1 (never) when its name is not listed.
  qint64 For(const QString& path) const { return afterBytes.value(QFileInfo(path).fileName(), -1); }
};

// Writes a file that replaces another without ever leaving it partial: the content goes to a
// temporary file in the same folder, is flushed and renamed over the target on Commit().
// Until then, and whenever anything fails, the target keeps its previous content. Lines are
// written with CR LF.
//
// Given a path, the writer replaces the file a symbolic link there points to (the caller has
// resolved the path it means). Given a folder and a fixed file name (a report, an export, a
// backup), it replaces the name itself: a link planted under that name is replaced by the new
// file and never followed, so nothing is written outside `folder`.
class SafeFileWriter {
 public:
  explicit SafeFileWriter(QString path);
  SafeFileWriter(const QString& folder, const QString& fileName);
  ~SafeFileWriter();  // an uncommitted writer discards its temporary file

  Status Open();
  void Write(QByteArrayView bytes);
  void WriteLine(QByteArrayView line);  // the line, then CR LF
  // The pieces one after another, as Write of each would write them, in few system calls and
  // without a copy: for many pieces that lie apart in memory.
  void WriteGathered(const QByteArrayView* pieces, qsizetype count);
  // Flushes, checks what was written and renames over the target.
  Status Commit();

  const QString& path() const { return m_path; }

  // For large files: the operating system is asked to start writing the content to the disk
  // every few MiB as it comes, so that Commit's flush to disk has little left to wait for.
  // Commit still flushes everything.
  void SetEarlyWriteback(bool on) { m_earlyWriteback = on; }
  // For large files whose size is about known: room for `bytes` bytes is set aside at once
  // where the file system allows it, which makes the writes cheaper. Commit cuts the file to
  // what was written (also where the room could be set aside only in part, or not at all).
  void SetAside(qint64 bytes);
  // The open file's native handle, for a thread that asks for the writeback itself
  // (StartWritingToDisk) while the writes go on here; -1 when none is open.
  int Handle() const;
  // With early writeback, the disk is asked to take the content in steps of this many bytes.
  static constexpr qint64 kWritebackStep = qint64{8} << 20;

  // For tests: the write fails once this many bytes have been handed to it, as a full disk
  // would. Negative (the default) means never.
  void SetFailAfterBytes(qint64 bytes) { m_failAfter = bytes; }

 private:
  void FlushBuffer();
  void WriteToFile(const char* data, qint64 size);
  void Written(qint64 size);
  void Discard();
  Status CommitOverName();

  QString m_path;
  bool m_fixedName = false;
  QString m_nameProblem;  // why a fixed name cannot be used; empty when it can
  std::unique_ptr<QFileDevice> m_file;
  QByteArray m_buffer;
  qint64 m_handed = 0;
  qint64 m_failAfter = -1;
  bool m_earlyWriteback = false;
  bool m_setAside = false;  // the file may be longer than what was written
  qint64 m_inFile = 0;         // bytes handed to the file
  qint64 m_writebackFrom = 0;  // bytes before this were already sent on to the disk
  bool m_failed = false;
  QString m_failure;
};

// Writes the whole content as one file, safely.
Status WriteFileSafely(const QString& path, QByteArrayView content);
// The same under a fixed name in `folder`, never through a link planted there.
Status WriteFixedNameFile(const QString& folder, const QString& fileName, QByteArrayView content);

// The file a register path names: the target of a symbolic link (followed to its end), else
// the path itself. Saving and backing up work on this, so that a link stays a link to the
// saved register.
QString ResolvedRegisterPath(const QString& path);
