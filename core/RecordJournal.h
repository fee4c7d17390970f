#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/FileFingerprint.h"
#include "core/Result.h"

class QFile;

// One entry of the journal: a tag and its fields, bytes kept exactly (record lines stay
// Windows-1251).
struct JournalEntry {
  QByteArray tag;
  QList<QByteArray> fields;
};

// What a journal applies to: the register's full path and, when its record steps start from
// the file as it lies on disk, the fingerprint of that file. A journal whose first entry is
// a whole snapshot of the records does not need the file's content (`base.known` false).
struct JournalHeader {
  QString registerPath;
  FileFingerprint base;
};

// The journal of unsaved record steps of one open register, beside the per-user settings.
// Text, one entry a line, every line ending with the CRC-32 of the line, numbered from 1 after
// the header; fields separated by TAB, with "%", TAB, CR and LF inside a field written as
// %25, %09, %0D, %0A, so record lines keep their bytes. The file is created by the first
// entry, every entry is flushed to disk at once, and Clear() removes the file. Owns the open
// file while it lives; destroying it leaves the file on disk (that is what a crash leaves).
class RecordJournal {
 public:
  RecordJournal(QString path, JournalHeader header);
  ~RecordJournal();
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  // Appends entries in one write and flushes; the number of the first, or an Io error.
  Result<qint64> Append(const QList<JournalEntry>& entries);
  // Removes the journal file; the next entry starts a new one with the same header.
  void Clear();

  const QString& Path() const { return m_path; }
  const JournalHeader& Header() const { return m_header; }
  qint64 EntryCount() const { return m_count; }
  // Changes with every Clear(), so that a step written into an earlier journal is known.
  quint64 Generation() const { return m_generation; }
  // Continues an existing journal file of `count` entries (after recovery).
  void ContinueFrom(qint64 count);

 private:
  QString m_path;
  JournalHeader m_header;
  std::unique_ptr<QFile> m_file;
  qint64 m_count = 0;
  quint64 m_generation;
};

// A journal read back: its header and entries. `cutTail` is set when the last line was cut
// short (the write was interrupted) and left out.
struct JournalContent {
  JournalHeader header;
  QList<JournalEntry> entries;
  bool cutTail = false;
};
// Reads and checks a journal. A damaged line, a wrong number or a foreign header gives an
// error that says which line and why.
Result<JournalContent> ReadJournal(const QString& path);

// The folder of the journals under the settings folder, and one register's journal in it:
// the register's file name and a hash of its full path, so that two registers of one name
// in different folders have their own journals.
QString JournalFolder(const QString& settingsFolder);
QString JournalPathFor(const QString& settingsFolder, const QString& registerPath);
// The journals left in the folder, oldest first.
QStringList JournalFilesIn(const QString& settingsFolder);
// Renames a journal that is not to be applied out of the way (".aside", then ".aside2", ...),
// so that it is kept but not offered again; the new path, or empty when it could not be moved.
QString SetJournalAside(const QString& path);

// CRC-32 (IEEE 802.3) of bytes.
quint32 Crc32(QByteArrayView bytes);
