#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "core/FileFingerprint.h"

class RecordJournal;
class RegisterLock;

#include "core/TextFile.h"

struct RefillMemo;  // files/DiplomFile.cpp

// The data of the open register: its record lines in file order, the duplicate-detection
// keys, the full path of the open file and the two flags; and what keeps it safe: the lock of
// its file while it is open for changing, what the file held when it was read or last saved,
// and the journal of its unsaved record steps.
struct RegisterData {
  // The mappings of the files whose bytes the record lines share (ReadRecordLines). Lines and
  // copies of them stay valid without them; a mapping is released once neither the register
  // nor any copy shares it. First, so that it goes last, after every list that shares it.
  std::vector<std::shared_ptr<const FileMapping>> FileMappings;
  QList<QByteArray> RecordLines;
  QList<QByteArray> DuplicateKeys;
  QString CurrentFileName;
  bool Modified = false;
  bool FileIsOpen = false;
  // What the reader found in the open file: the encoding it was written in (the save writes
  // Windows-1251 and says so), and whether it yielded no record although it is not an empty
  // register (it held other lines, or it is a legacy file without documents): a save that
  // would put an empty register in its place asks first.
  TextEncoding FileEncoding = TextEncoding::Cp1251;
  bool FileHeldNoRecords = false;
  // What the last refill found, kept so that the next refill over nearly the same lines (the
  // save's, after the repair pass) redoes only the lines that changed. Only the refill reads it.
  std::shared_ptr<const RefillMemo> LastRefill;

  // Where reports under a fixed name are written ("Error.txt", the statistics report): the
  // folder of the file the user last chose, or the command-line caller's folder. Set by the
  // window's file commands and the command-line tool; the no-file state keeps it. It starts as
  // the folder the process was started in.
  QString ReportFolder = QDir::currentPath();

  // Opened for reading only: another program holds the file, or the caller only reads.
  bool ReadOnly = false;
  std::shared_ptr<RegisterLock> Lock;
  FileFingerprint Opened;
  std::shared_ptr<RecordJournal> Journal;

  // The full path of a report named `fileName` in ReportFolder.
  QString ReportPath(const QString& fileName) const {
    return QDir(ReportFolder).filePath(fileName);
  }

  // Creates both lists empty and marks them as existing.
  void CreateLists() {
    RecordLines.clear();
    DuplicateKeys.clear();
    LastRefill.reset();
    FileMappings.clear();
    FileIsOpen = true;
  }
  // Frees both lists and clears the flags and the file name: the no-file state. The lock is
  // released; the journal's file stays where it is (the close command clears it).
  void Reset() {
    RecordLines = {};
    DuplicateKeys = {};
    CurrentFileName.clear();
    Modified = false;
    FileIsOpen = false;
    FileEncoding = TextEncoding::Cp1251;
    FileHeldNoRecords = false;
    ReadOnly = false;
    Lock.reset();
    Opened = {};
    Journal.reset();
    LastRefill.reset();
    FileMappings.clear();
  }
};

// The open register document. One instance is owned by the application (or a test) and passed
// by reference to every command.
//
// What the commands tell the views goes out as this object's signals: the record list resets
// itself around RecordsAboutToChange/RecordsChanged, the status bar shows StatusChanged and
// the window's caption follows CaptionChanged. Commands emit them; nothing answers them.
// Copying a register copies its data only; connections stay with the object they were made on.
struct Register : public QObject, public RegisterData {
  Q_OBJECT

 public:
  Register() = default;
  Register(const Register& other) : QObject(), RegisterData(other) {}
  Register& operator=(const Register& other) {
    RegisterData::operator=(other);
    return *this;
  }
  ~Register() override = default;

 Q_SIGNALS:
  // RecordLines is about to change shape (lines removed, the list rebuilt) and has changed.
  // A view over RecordLines drops its rows on the first and rebuilds them on the second.
  void RecordsAboutToChange();
  void RecordsChanged();
  // The text of the status bar's first panel: the record count, or empty.
  void StatusChanged(const QString& text);
  // The main window's caption ("Тиравен", or "Тиравен - " and the short name in quotes).
  void CaptionChanged(const QString& caption);
};
