#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/TextFile.h"

// The open register: its record lines in file order, the duplicate-detection keys, the full
// path of the open file and the two flags. One instance is owned by the application (or a
// test) and passed by reference to every command.
struct Register {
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

  // Creates both lists empty and marks them as existing.
  void CreateLists() {
    RecordLines.clear();
    DuplicateKeys.clear();
    FileIsOpen = true;
  }
  // Frees both lists and clears the flags and the file name: the no-file state.
  void Reset() {
    RecordLines = {};
    DuplicateKeys = {};
    CurrentFileName.clear();
    Modified = false;
    FileIsOpen = false;
    FileEncoding = TextEncoding::Cp1251;
    FileHeldNoRecords = false;
  }
};
