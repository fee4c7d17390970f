#include <gtest/gtest.h>

#include "core/TextFile.h"
#include "editing/RecordCommands.h"
#include "files/FileCommands.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/ScriptedHost.h"

// A register whose lines point into a mapping of its file: the save renames a new file over
// the mapped one, the undo history keeps lines of the old file, and the mapping goes only
// when the register is closed and no copy shares it.
TEST(MappedRegister, SaveUndoAndCloseKeepEveryLineValid) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference(dir.path());
  Register reg = RegisterIn(dir.path());
  ScriptedHost host;
  const QString path = dir.file("r.diplom");
  const QByteArray header = Cp("<Список выданных документов>");
  const QList<QByteArray> records = {Doc("0", "А", "1", "3"), Doc("0", "Б", "2", "3"),
                                     Doc("0", "В", "3", "3")};
  WriteBytes(path, header + "\r\n" + records.join("\r\n") + "\r\n");
  const qsizetype before = FileMapping::LiveCount();
  ASSERT_TRUE(OpenFileCommand(ref, reg, host, path).ok());
  ASSERT_EQ(reg.RecordLines, records);
#ifndef Q_OS_WIN
  ASSERT_EQ(reg.FileMappings.size(), 1u);
  EXPECT_TRUE(reg.FileMappings[0]->Holds(reg.RecordLines[1]));
#endif

  auto removal = std::make_unique<DeleteRecordOperation>(1, reg.RecordLines[1]);
  ASSERT_TRUE(removal->Do(reg));
  ASSERT_TRUE(SaveFileCommand(ref, reg, host).ok());
  EXPECT_EQ(ReadBytes(path), header + "\r\n" + records[0] + "\r\n" + records[2] + "\r\n");
  EXPECT_EQ(reg.RecordLines, (QList<QByteArray>{records[0], records[2]}));
  ASSERT_TRUE(removal->Undo(reg));
  EXPECT_EQ(reg.RecordLines, records);
  ASSERT_TRUE(removal->Do(reg));

  // Closed while the undo history still holds a line of the first file.
  reg.Reset();
  EXPECT_TRUE(reg.FileMappings.empty());
  Register other = RegisterIn(dir.path());
  ASSERT_TRUE(OpenFileCommand(ref, other, host, path).ok());
  EXPECT_EQ(other.RecordLines, (QList<QByteArray>{records[0], records[2]}));
  // The line the history keeps is still the first file's line.
  EXPECT_TRUE(removal->JournalRecord().fields.contains(records[1]));
  removal.reset();
  other.Reset();
  ASSERT_TRUE(ReadWholeFileMapped(path));  // finds both earlier mappings unshared
  EXPECT_EQ(FileMapping::LiveCount(), before);
}
