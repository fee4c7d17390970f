/*
 * Runs ImportFromDBDFCommand on files in a temporary folder and checks what it leaves in the
 * register, on the scripted host and on disk. A successful import fills the register and, if keys
 * repeat, writes the report and has the host open it. A failed one leaves the register closed, and
 * an abort stays silent while an unreadable file is reported in a message.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/TextFile.h"
#include "files/LegacyImport.h"
#include "tests/merge/ReferenceFixture.h"
#include "tests/support/RegisterWatcher.h"
#include "tests/support/ScriptedHost.h"

namespace {

// Runs each test in a fresh folder, the register's report folder, where "Error.txt" lands.
class LegacyImport : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.ReportFolder = m_dir.path();
    // The caption shows only the part of this name before the first dot, "old", while messages
    // give the file name in full.
    m_source = m_dir.filePath(QStringLiteral("old.2008.dpDB"));
    // A failed assertion here keeps the test body from running without its source file.
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("legacy/sample.dpDB")), m_source));
  }

  QString ErrorTxt() const { return m_dir.filePath(QStringLiteral("Error.txt")); }

  QTemporaryDir m_dir;
  QString m_source;
  ReferenceData ref = MakeTestReference();
  ScriptedHost host;
  Register reg;
  // Declared after reg because members are built in order of declaration and the watcher is given
  // the register.
  RegisterWatcher seen{reg};
};

TEST_F(LegacyImport, OpensTheConvertedRegisterAndReportsRepeats) {
  host.schoolAnswers = {101, 100, 200};
  // Set beforehand so that the false below proves the command clears the flag.
  reg.Modified = true;
  ASSERT_TRUE(ImportFromDBDFCommand(ref, reg, host, m_source).ok());

  EXPECT_TRUE(reg.FileIsOpen);
  EXPECT_FALSE(reg.Modified);
  EXPECT_EQ(reg.CurrentFileName, m_source);
  EXPECT_EQ(reg.RecordLines,
            SplitLines(ReadBytes(FixturePath(QStringLiteral("legacy/sample.records")))));
  // One key per record with repeats included, hence 9 keys for 9 records.
  EXPECT_EQ(reg.DuplicateKeys.size(), 9);
  EXPECT_EQ(seen.caption, QStringLiteral("Тиравен - \"old\""));
  EXPECT_EQ(seen.status, QStringLiteral("Записей: 9"));
  // Compared byte for byte, including the first line, which the duplicate list itself does not
  // hold.
  EXPECT_EQ(ReadBytes(ErrorTxt()),
            ReadBytes(FixturePath(QStringLiteral("legacy/sample.Error.txt"))));
  EXPECT_EQ(host.openedDocuments, QStringList({ErrorTxt()}));
  EXPECT_GE(seen.recordsChanged, 1);
  EXPECT_TRUE(QFile::exists(m_source)) << "the import writes nothing";
}

TEST_F(LegacyImport, WithoutRepeatsNoReportIsWritten) {
  // Ten separators put the key 1 in field 10. Its name is in the classifier, so nothing is asked,
  // and a single record cannot repeat.
  WriteBytes(m_source, Cp("~VUZ~\r\n1\x0fИнститут В\r\n~DIP~\r\nA\x0f\x0f\x0f\x0f\x0f\x0f\x0f"
                          "\x0f\x0f\x0f"
                          "1\r\n"));
  ASSERT_TRUE(ImportFromDBDFCommand(ref, reg, host, m_source).ok());
  EXPECT_EQ(reg.RecordLines.size(), 1);
  EXPECT_FALSE(QFile::exists(ErrorTxt()));
  EXPECT_TRUE(host.openedDocuments.isEmpty());
  EXPECT_TRUE(host.schoolQuestions.isEmpty());
}

TEST_F(LegacyImport, FileWithoutDocumentSectionOpensEmptyWithAMessage) {
  // The first line is not a tag, so reading ends there and the ~DIP~ after it goes unseen. The
  // command still succeeds, and the message tells the user why the register is empty.
  WriteBytes(m_source, Cp("Список документов\r\n~DIP~\r\n1\r\n"));
  ASSERT_TRUE(ImportFromDBDFCommand(ref, reg, host, m_source).ok());
  EXPECT_TRUE(reg.FileIsOpen);
  EXPECT_TRUE(reg.RecordLines.isEmpty());
  EXPECT_EQ(seen.status, QStringLiteral("Записей: 0"));
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.messages[0].contains(QStringLiteral("old.2008.dpDB")))
      << host.messages[0].toStdString();
}

// "Прервать" and an unreadable file leave no register open: a half-imported register saved
// afterwards would move the legacy file aside for an empty one.
TEST_F(LegacyImport, AbortOrUnreadableFileLeavesNoFileOpen) {
  host.schoolAnswers = {101};  // then "Прервать" at the second unknown name
  // A filled status beforehand makes the empty one below show that the abort resets it.
  seen.status = QStringLiteral("stale");
  Status s = ImportFromDBDFCommand(ref, reg, host, m_source);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Aborted);
  EXPECT_FALSE(reg.FileIsOpen);
  EXPECT_TRUE(reg.CurrentFileName.isEmpty());
  EXPECT_TRUE(reg.RecordLines.isEmpty());
  EXPECT_EQ(seen.caption, QStringLiteral("Тиравен"));
  EXPECT_EQ(seen.status, QString());
  EXPECT_FALSE(QFile::exists(ErrorTxt()));
  EXPECT_TRUE(host.messages.isEmpty()) << "the user chose to abort; nothing more to say";

  // A second host keeps the message count and progress state apart from the aborted run, while the
  // register is reused as that run left it.
  ScriptedHost other;
  s = ImportFromDBDFCommand(ref, reg, other, m_dir.filePath(QStringLiteral("missing.dpDB")));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_FALSE(reg.FileIsOpen);
  ASSERT_EQ(other.messages.size(), 1);
  EXPECT_TRUE(other.messages[0].contains(QStringLiteral("missing.dpDB")));
  EXPECT_FALSE(other.progressVisible);
}

}  // namespace
