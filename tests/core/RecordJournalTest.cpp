/*
 * Exercises the journal as a file on disk: entries go in through RecordJournal::Append, come back
 * through ReadJournal, and in the last test are replayed into a Register. Most damage tests write
 * a good journal, change its bytes directly and check how the reader answers. Damage before the
 * end must be refused with a message, while a cut last line only costs the steps that were being
 * written. The remaining tests cover numbering after Clear, the naming of journals, the checksum
 * and a full disk.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/RecordJournal.h"
#include "core/Register.h"
#include "editing/RecordSteps.h"
#include "tests/support/Fixtures.h"

namespace {

// Gives equal values on every call, so a test can compare what was read with a fresh Header(). The
// Cyrillic path and the 123 ms in the time would show a loss in encoding or a rounding to seconds.
JournalHeader Header() {
  JournalHeader header;
  header.registerPath = QStringLiteral("/реестры/2009.diplom");
  header.base.known = true;
  header.base.size = 1234;
  header.base.modified = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
  header.base.hash = "0123456789abcdef0123456789abcdef01234567";
  return header;
}

// A journal of three entries whose record line holds every byte that needs care.
struct Written {
  QTemporaryDir dir;
  // Members are initialised in the order they are declared: dir must stand before path, and odd
  // before entries.
  QString path = dir.filePath(QStringLiteral("j.journal"));
  // Holds the field separator, a tab, CR LF, a lone CR, a byte 0xFF, and a literal %25 that must
  // not come back as a bare percent sign.
  QByteArray odd = Cp("Иванов\x0f") + "100%\tsure\r\nx\rz%25\xff";
  QList<JournalEntry> entries = {{"add", {odd}}, {"edit", {"3", "old", odd}}, {"undo", {"1"}}};
  Written() {
    RecordJournal journal(path, Header());
    EXPECT_EQ(*journal.Append({entries[0]}), 1);
    // The batch holds entries 2 and 3; the expected result is the number of its first entry, not
    // its last.
    EXPECT_EQ(*journal.Append({entries[1], entries[2]}), 2);
  }
};

}  // namespace

TEST(RecordJournal, EntriesAndHeaderComeBackByteForByte) {
  Written w;
  const Result<JournalContent> read = ReadJournal(w.path);
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // good result.
  ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
  EXPECT_EQ(read->header.registerPath, Header().registerPath);
  EXPECT_TRUE(read->header.base.SameContent(Header().base));
  EXPECT_EQ(read->header.base.modified, Header().base.modified);
  ASSERT_EQ(read->entries.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read->entries[i].tag, w.entries[i].tag);
    EXPECT_EQ(read->entries[i].fields, w.entries[i].fields);
  }
  EXPECT_FALSE(read->cutTail);
  // One line per entry: no record byte breaks a line.
  EXPECT_EQ(ReadBytes(w.path).count("\r\n"), 4);
}

TEST(RecordJournal, DamageIsFoundAndNamed) {
  const struct {
    const char* name;
    std::function<QByteArray(QByteArray)> damage;
    const char* says;
  } cases[] = {
      {"a changed byte", [](QByteArray b) { return b.replace("old", "olD"); }, "строке 3"},
      {"a lost line",
       [](QByteArray b) {
         const qsizetype second = b.indexOf('\n') + 1;
         return b.remove(second, b.indexOf('\n', second) + 1 - second);
       },
       "порядок"},
      {"no header", [](QByteArray b) { return b.mid(b.indexOf('\n') + 1); }, "строке 1"},
      {"not a journal", [](QByteArray) { return QByteArray("hello\r\n"); }, "строке 1"},
  };
  for (const auto& c : cases) {
    // A fresh journal for each case, so damage does not add up.
    Written w;
    WriteBytes(w.path, c.damage(ReadBytes(w.path)));
    const Result<JournalContent> read = ReadJournal(w.path);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_TRUE(read.error().message.contains(QString::fromUtf8(c.says)))
        << c.name << ": " << read.error().message.toStdString();
  }
}

TEST(RecordJournal, AnInterruptedLastWriteLeavesTheEarlierEntries) {
  Written w;
  QByteArray bytes = ReadBytes(w.path);
  // Takes the CR LF and five more bytes, so entry 3 is incomplete and entries 1 and 2 remain.
  bytes.chop(7);  // the last entry's line lost its end
  WriteBytes(w.path, bytes);
  const Result<JournalContent> read = ReadJournal(w.path);
  ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
  EXPECT_TRUE(read->cutTail);
  EXPECT_EQ(read->entries.size(), 2);
}

TEST(RecordJournal, ClearRemovesTheFileAndStartsAgain) {
  Written w;
  RecordJournal journal(w.path, Header());
  // The file already holds entries 1 to 3, so this new object must number its next one 4.
  journal.ContinueFrom(3);
  const quint64 generation = journal.Generation();
  EXPECT_EQ(*journal.Append({{"redo", {"1"}}}), 4);
  journal.Clear();
  EXPECT_FALSE(QFileInfo::exists(w.path));
  // A generation noted before Clear no longer matches afterwards, although entry numbers start
  // from 1 again.
  EXPECT_NE(journal.Generation(), generation);
  EXPECT_EQ(*journal.Append({{"add", {"x"}}}), 1);
  EXPECT_EQ(ReadJournal(w.path)->entries.size(), 1);
}

// Registers of the same name in different folders must not share a journal, yet the name stays
// recognisable at the start of the file name.
TEST(RecordJournal, NamedAfterTheRegisterAndItsFolder) {
  const QString a = JournalPathFor(QStringLiteral("/s"), QStringLiteral("/one/2009.diplom"));
  const QString b = JournalPathFor(QStringLiteral("/s"), QStringLiteral("/two/2009.diplom"));
  EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("2009.diplom.")));
  EXPECT_TRUE(a.endsWith(QStringLiteral(".journal")));
  EXPECT_NE(a, b);
  EXPECT_EQ(QFileInfo(a).path(), JournalFolder(QStringLiteral("/s")));
}

// The well-known check value of the common CRC-32; another polynomial or bit order would give a
// different number.
TEST(RecordJournal, Crc32OfTheCheckString) { EXPECT_EQ(Crc32("123456789"), 0xCBF43926u); }

// A full disk shows only when the entry is flushed: the entry is then not counted as written.
TEST(RecordJournal, AnEntryThatDoesNotReachTheDiskIsAFailure) {
  if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
  // On Linux this device can be opened, but writes to it fail for lack of space.
  RecordJournal journal(QStringLiteral("/dev/full"), Header());
  EXPECT_FALSE(journal.Append({{"add", {"line"}}}).ok());
}

// A snapshot being written when the program died ends the journal short: it is dropped as the
// cut last step, and the steps before it still replay.
TEST(RecordJournal, ASnapshotCutShortAtTheEndIsTheCutLastStep) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("j.journal"));
  {
    RecordJournal journal(path, Header());
    ASSERT_TRUE(journal.Append({{"snapshot", {"1", "0"}}, {"line", {"a"}}}).ok());
    ASSERT_TRUE(journal.Append({{"add", {"b"}}}).ok());
    // The first field matches the number of "line" entries that follow, here 2. This batch makes
    // entries 4 to 6, the ones the cuts below spoil.
    ASSERT_TRUE(journal.Append({{"snapshot", {"2", "0"}}, {"line", {"a"}}, {"line", {"b"}}}).ok());
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray whole = file.readAll();
  for (const int cut : {5, 0}) {  // inside the last line, and the last line's whole length
    QByteArray bytes = whole;
    // The search starts before the final CR LF, so it finds the end of the line before. A cut of 0
    // thus removes the whole last line and leaves a file with no broken line, where only the
    // snapshot's count shows that something is missing.
    bytes.chop(cut > 0 ? cut : bytes.size() - bytes.lastIndexOf('\n', bytes.size() - 3) - 1);
    file.resize(0);
    file.seek(0);
    file.write(bytes);
    // ReadJournal opens the path by itself and would not see bytes still in this object's buffer.
    file.flush();
    Result<JournalContent> content = ReadJournal(path);
    ASSERT_TRUE(content.ok()) << content.error().message.toStdString();
    EXPECT_TRUE(DropCutSnapshot(content->entries)) << cut;
    // Entry 6 is lost either way; dropping the unfinished snapshot removes 4 and 5 as well,
    // leaving 3.
    EXPECT_EQ(content->entries.size(), 3) << cut;
    Register reg;
    reg.CreateLists();
    const Status replayed = ReplayRecordSteps(reg, content->entries);
    ASSERT_TRUE(replayed.ok()) << replayed.error().message.toStdString();
    // The first snapshot gives "a" and the "add" after it gives "b", so nothing is lost with the
    // dropped snapshot.
    EXPECT_EQ(reg.RecordLines, (QList<QByteArray>{"a", "b"})) << cut;
  }
  // A whole journal is left as it is.
  QList<JournalEntry> entries{{"snapshot", {"1", "0"}}, {"line", {"a"}}};
  EXPECT_FALSE(DropCutSnapshot(entries));
}
