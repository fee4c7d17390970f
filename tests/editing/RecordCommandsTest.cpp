/*
 * Exercises the add, edit and delete operations on an in-memory register, and the conversion
 * between dialog values and a stored record line. An operation changes RecordLines, DuplicateKeys
 * and Modified together, so the tests snapshot all three, expect Undo to restore them exactly and
 * a second Do to reach the same state as the first. Keys occur in two forms: loaded records carry
 * the school at the end, as in 0АБ~12345~~305, while operations write the short 0АБ~12345.
 */
#include <gtest/gtest.h>

#include <memory>

#include "editing/RecordCommands.h"
#include "tests/support/Fixtures.h"

namespace {

// Bars mark the field boundaries to keep the fixtures readable, so no value passed here may itself
// contain a bar.
RecordLine Line(const char* utf8WithBars) {
  QByteArray line = Cp(utf8WithBars);
  line.replace('|', kFieldSeparator);
  return line;
}

// A register with two records loaded from a file: their refill keys are sorted in.
Register LoadedRegister() {
  Register reg;
  // Without CreateLists the register counts as closed and an add is refused, as the closed
  // register further down shows.
  reg.CreateLists();
  reg.RecordLines = {
      Line("1|0|0|Иванов|Иван|Иванович|2002|2007|30.06.2007|АБ|12345|-|Экономика|-|Экономист|305"),
      Line("2|0|3|Петров|Пётр|Петрович|2001|2006|30.06.2006|ВГ|54321|КВ123|Право|-|Юрист|305"),
  };
  // Each key joins the type index, series, number and school of its record: 3, ВГ, 54321 and 305
  // give 3ВГ~54321~~305. Keep the keys in step with the lines above.
  reg.DuplicateKeys = {Cp("0АБ~12345~~305"), Cp("3ВГ~54321~~305")};
  return reg;
}

// Equality covers all three members and the order within both lists, so a key put back at another
// position fails the comparison.
struct Snapshot {
  QList<QByteArray> lines;
  QList<QByteArray> keys;
  bool modified;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const Register& reg) { return {reg.RecordLines, reg.DuplicateKeys, reg.Modified}; }

EntryValues Entry() {
  EntryValues v;
  v.typeIndex = 10;
  v.levelIndex = 1;
  v.regNum = "77";
  v.f = Cp("Сидорова");
  v.i = Cp("Анна");
  v.o = Cp("Олеговна");
  v.ser = Cp("ДЕ");
  v.num = "01234";
  v.issueDate = QDate(2007, 7, 1);
  v.start = "2002";
  v.stop = "2007";
  v.pasp = PaspUnsetBytes();
  v.spec = Cp("Физика");
  v.spz = "-";
  v.kw = Cp("Физик");
  return v;
}

TEST(BuildRecordLineTest, FieldsInRecordOrder) {
  EXPECT_EQ(
      BuildRecordLine(Entry(), "305"),
      Line("77|1|10|Сидорова|Анна|Олеговна|2002|2007|01.07.2007|ДЕ|01234|-|Физика|-|Физик|305"));
  // An empty passport is stored as a dash, and a year below 1000 is padded to four digits.
  EntryValues v = Entry();
  v.pasp = {};
  v.issueDate = QDate(987, 2, 3);
  EXPECT_EQ(SplitRecordLine(BuildRecordLine(v, "1"))[RecordField::Pasp], "-");
  EXPECT_EQ(SplitRecordLine(BuildRecordLine(v, "1"))[RecordField::Create], "03.02.0987");
  v.pasp = Cp("КВ 1234567");
  v.f = Cp("Ива\x0fнов\r\n");  // a separator or line break would split the record
  // The three control bytes each become one space, hence the two spaces at the end of the name,
  // and the later fields keep their places.
  const RecordFields fields = SplitRecordLine(BuildRecordLine(v, "1"));
  EXPECT_EQ(fields[RecordField::Pasp], Cp("КВ 1234567"));
  EXPECT_EQ(fields[RecordField::F], Cp("Ива нов  "));
  EXPECT_EQ(fields[RecordField::School], "1");
}

TEST(EntryFromRecordTest, FillsTheDialogFromAStoredRecord) {
  const RecordFields fields = SplitRecordLine(
      Line("1|0|3|Петров|Пётр|Петрович|2001|2006|30.06.2006|ВГ|54321|-|Право|-|Юрист|305"));
  // The 12 and 2 are the numbers of types and levels, which bound the accepted indexes; the date
  // is the fallback for an unreadable one.
  const RecordEntry entry = EntryFromRecord(fields, 12, 2, QDate(2007, 3, 1));
  EXPECT_FALSE(entry.dateUnreadable);
  EXPECT_EQ(entry.values.typeIndex, 3);
  EXPECT_EQ(entry.values.levelIndex, 0);
  EXPECT_EQ(entry.values.issueDate, QDate(2006, 6, 30));
  EXPECT_EQ(entry.values.pasp, PaspUnsetBytes());
  // Building the line again gives the stored line back.
  EXPECT_EQ(BuildRecordLine(entry.values, fields[RecordField::School]), JoinRecordLine(fields));
}

TEST(EntryFromRecordTest, UnreadableValues) {
  // With 12 types the last valid index is 11, so 12 gives -1, as do the negative, non-numeric,
  // empty and overflowing texts in the table. A date may drop leading zeros, but a day that does
  // not exist, a two-digit year or a trailing dot makes it unreadable.
  struct Case {
    const char* level;
    const char* type;
    const char* date;
    const char* pasp;
    int levelIndex;
    int typeIndex;
    bool dateUnreadable;
    const char* shownPasp;
  } cases[] = {
      {"1", "11", "1.3.2005", "", 1, 11, false, "Не установлен"},
      {"2", "12", "-", " ", -1, -1, true, "Не установлен"},
      {"x", "-1", "31.02.2005", "Не установлен", -1, -1, true, "Не установлен"},
      {"", "03", "30.06.06", "А1", -1, 3, true, "А1"},
      {"99999999999", "0", "30.06.2006.", "-", -1, 0, true, "Не установлен"},
  };
  for (const Case& c : cases) {
    RecordFields fields;
    fields[RecordField::Level] = c.level;
    fields[RecordField::DocType] = c.type;
    fields[RecordField::Create] = c.date;
    fields[RecordField::Pasp] = Cp(c.pasp);
    const RecordEntry entry = EntryFromRecord(fields, 12, 2, QDate(2007, 3, 1));
    SCOPED_TRACE(c.date);
    EXPECT_EQ(entry.values.levelIndex, c.levelIndex);
    EXPECT_EQ(entry.values.typeIndex, c.typeIndex);
    EXPECT_EQ(entry.dateUnreadable, c.dateUnreadable);
    if (c.dateUnreadable) {
      EXPECT_EQ(entry.values.issueDate, QDate(2007, 3, 1));
    }
    EXPECT_EQ(entry.values.pasp, Cp(c.shownPasp));
  }
}

TEST(RecordOperationTest, AddAppendsLineAndCommandKeyAndUndoes) {
  Register reg = LoadedRegister();
  const Snapshot before = Take(reg);
  const RecordLine line = BuildRecordLine(Entry(), "305");
  AddRecordOperation add(line);
  const auto change = add.Do(reg);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->kind, LineChange::Inserted);
  EXPECT_EQ(change->line, 2);
  EXPECT_EQ(reg.RecordLines.last(), line);
  // The new key goes to the end of the list, unsorted and without the school part.
  EXPECT_EQ(reg.DuplicateKeys.last(), Cp("10ДЕ~01234"));
  EXPECT_TRUE(reg.Modified);
  const Snapshot after = Take(reg);

  ASSERT_TRUE(add.Undo(reg));
  EXPECT_EQ(Take(reg), before);
  ASSERT_TRUE(add.Do(reg));
  EXPECT_EQ(Take(reg), after);
}

TEST(RecordOperationTest, EditReplacesTheRecordsKeyInEitherForm) {
  // A short key of the record takes precedence and is replaced where it stands, leaving the long
  // one alone. Otherwise the long key is replaced in place, and with neither present the new key
  // is appended. The new key has the short form in all three cases.
  struct Case {
    const char* name;
    QList<QByteArray> keys;
    QList<QByteArray> keysAfter;
  } cases[] = {
      {"refill key",
       {Cp("0АБ~12345~~305"), Cp("3ВГ~54321~~305")},
       {Cp("0АБ~99999"), Cp("3ВГ~54321~~305")}},
      {"command key first",
       {Cp("0АБ~12345~~305"), Cp("3ВГ~54321~~305"), Cp("0АБ~12345")},
       {Cp("0АБ~12345~~305"), Cp("3ВГ~54321~~305"), Cp("0АБ~99999")}},
      {"no key", {Cp("3ВГ~54321~~305")}, {Cp("3ВГ~54321~~305"), Cp("0АБ~99999")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Register reg = LoadedRegister();
    reg.DuplicateKeys = c.keys;
    const Snapshot before = Take(reg);
    RecordFields fields = SplitRecordLine(reg.RecordLines[0]);
    fields[RecordField::Num] = "99999";
    const RecordLine newLine = JoinRecordLine(fields);
    EditRecordOperation edit(0, reg.RecordLines[0], newLine);
    const auto change = edit.Do(reg);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, LineChange::Replaced);
    EXPECT_EQ(reg.RecordLines[0], newLine);
    EXPECT_EQ(reg.DuplicateKeys, c.keysAfter);
    EXPECT_TRUE(reg.Modified);
    const Snapshot after = Take(reg);
    ASSERT_TRUE(edit.Undo(reg));
    EXPECT_EQ(Take(reg), before);
    ASSERT_TRUE(edit.Do(reg));
    EXPECT_EQ(Take(reg), after);
  }
}

// Each operation has to find the key the previous one left: the add writes 10ДЕ~01234, the edit
// turns it into 10ДЕ~55555 and the delete removes that. A key left behind would get a later entry
// with the same type, series and number refused as a duplicate.
TEST(RecordOperationTest, EditOfAnAddedRecordThenDeleteLeavesNoKey) {
  Register reg = LoadedRegister();
  AddRecordOperation add(BuildRecordLine(Entry(), "305"));
  ASSERT_TRUE(add.Do(reg));
  EntryValues corrected = Entry();
  corrected.num = "55555";
  const RecordLine newLine = BuildRecordLine(corrected, "305");
  EditRecordOperation edit(2, reg.RecordLines[2], newLine);
  ASSERT_TRUE(edit.Do(reg));
  EXPECT_EQ(reg.DuplicateKeys.count(Cp("10ДЕ~55555")), 1);
  EXPECT_EQ(reg.DuplicateKeys.count(Cp("10ДЕ~01234")), 0);
  DeleteRecordOperation del(2, newLine);
  ASSERT_TRUE(del.Do(reg));
  EXPECT_EQ(reg.DuplicateKeys, LoadedRegister().DuplicateKeys);
}

TEST(RecordOperationTest, DeleteOfALoadedRecordRemovesItsRefillKey) {
  Register reg = LoadedRegister();
  const Snapshot before = Take(reg);
  DeleteRecordOperation del(1, reg.RecordLines[1]);
  const auto change = del.Do(reg);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->kind, LineChange::Removed);
  EXPECT_EQ(change->line, 1);
  EXPECT_EQ(reg.RecordLines.size(), 1);
  EXPECT_EQ(reg.DuplicateKeys, QList<QByteArray>{Cp("0АБ~12345~~305")});
  EXPECT_TRUE(reg.Modified);
  const Snapshot after = Take(reg);
  ASSERT_TRUE(del.Undo(reg));
  EXPECT_EQ(Take(reg), before);
  ASSERT_TRUE(del.Do(reg));
  EXPECT_EQ(Take(reg), after);
}

// The index decides, not the content: removing the first copy would leave Петров before Иванов and
// fail the comparison. Only one of the two equal keys may go, since the remaining line still needs
// its own.
TEST(RecordOperationTest, DeleteOfOneOfTwoIdenticalLinesRemovesTheChosenOne) {
  Register reg = LoadedRegister();
  reg.RecordLines.append(reg.RecordLines[0]);
  reg.DuplicateKeys = {Cp("0АБ~12345~~305"), Cp("0АБ~12345~~305"), Cp("3ВГ~54321~~305")};
  DeleteRecordOperation del(2, reg.RecordLines[2]);
  ASSERT_TRUE(del.Do(reg));
  EXPECT_EQ(reg.RecordLines, LoadedRegister().RecordLines);
  EXPECT_EQ(reg.DuplicateKeys.count(Cp("0АБ~12345~~305")), 1);
}

TEST(RecordOperationTest, OperationsRefuseARegisterThatHasMovedOn) {
  Register reg = LoadedRegister();
  DeleteRecordOperation staleDelete(0, Line("не та строка"));
  EXPECT_FALSE(staleDelete.Do(reg));
  EXPECT_FALSE(staleDelete.Undo(reg));
  EditRecordOperation outside(5, reg.RecordLines[0], reg.RecordLines[0]);
  EXPECT_FALSE(outside.Do(reg));

  AddRecordOperation add(BuildRecordLine(Entry(), "305"));
  ASSERT_TRUE(add.Do(reg));
  reg.RecordLines.append(reg.RecordLines[0]);  // something else changed the lines since
  // The added line is no longer the last one, so the undo must refuse, and the snapshot proves
  // that refusing changes nothing.
  const Snapshot changed = Take(reg);
  EXPECT_FALSE(add.Undo(reg));
  EXPECT_EQ(Take(reg), changed);

  Register closed;
  EXPECT_FALSE(AddRecordOperation(BuildRecordLine(Entry(), "1")).Do(closed));
  EXPECT_TRUE(closed.RecordLines.isEmpty());
}

// The flag to restore is captured at each Do, not when the operation is built: the same object
// gives back true after the first run and false after the second.
TEST(RecordOperationTest, UndoRestoresModifiedAsItWas) {
  Register reg = LoadedRegister();
  reg.Modified = true;
  DeleteRecordOperation del(0, reg.RecordLines[0]);
  ASSERT_TRUE(del.Do(reg));
  ASSERT_TRUE(del.Undo(reg));
  EXPECT_TRUE(reg.Modified);
  reg.Modified = false;
  ASSERT_TRUE(del.Do(reg));
  ASSERT_TRUE(del.Undo(reg));
  EXPECT_FALSE(reg.Modified);
}

TEST(RecordCommandTextsTest, Texts) {
  EXPECT_EQ(DeleteConfirmationText(),
            QStringLiteral("Удаленную запись можно вернуть командой \"Правка\" - "
                           "\"Отменить\" (Ctrl+Z) до сохранения или закрытия файла.\n\r"
                           "Вы действительно хотите удалить текущую запись?"));
  EXPECT_EQ(RecordCountText(3), QStringLiteral("Записей: 3"));
}

}  // namespace
