/*
 * Checks the rules that decide whether a dialog entry may become a record. ValidateEntry takes the
 * reference lists, the register with its duplicate keys, the entry and the state of a record under
 * correction, and answers Accept, Incomplete without a message, or Refused with a message and the
 * field to focus. Most tests start from one entry known to be valid and spoil a single value, so
 * the verdict can be traced to that value. The name capitalisation and year parsing helpers are
 * tested on their own at the end.
 */
#include <gtest/gtest.h>

#include "core/Cp1251.h"
#include "editing/RecordValidation.h"
#include "reference/ReferenceData.h"
#include "tests/support/Fixtures.h"

namespace {

// Twelve document types (position 1 is a duplicate type) and two levels.
ReferenceData MakeReference() {
  ReferenceData ref;
  // The first value runs from 100 to 111 while positions run from 0 to 11, so code that confused
  // it with the list position would be noticed.
  for (int k = 0; k < 12; ++k)
    ref.DocumentTypes.append({k + 100, Cp("Тип ") + QByteArray::number(k)});
  ref.DocumentTypes[0].Name = Cp("Диплом о высшем образовании");
  ref.DocumentTypes[1].Name = Cp("Дубликат диплома");
  ref.EducationLevels = {{1, Cp("Высшее")}, {2, Cp("Среднее специальное")}};
  return ref;
}

// This entry has to pass every check against an empty key list; otherwise the tests that change
// one field would fail for an unrelated reason.
EntryValues ValidEntry() {
  EntryValues v;
  v.typeIndex = 0;
  v.levelIndex = 0;
  v.regNum = "17";
  v.f = Cp("Иванов");
  v.i = Cp("Иван");
  v.o = Cp("Иванович");
  v.ser = Cp("АБ");
  v.num = "12345";
  v.issueDate = QDate(2007, 6, 30);
  v.start = "2002";
  v.stop = "2007";
  v.pasp = PaspUnsetBytes();
  v.spec = Cp("Экономика");
  v.spz = "-";
  v.kw = Cp("Экономист");
  return v;
}

Register OpenRegister(QList<QByteArray> keys = {}) {
  Register reg;
  reg.CreateLists();
  reg.DuplicateKeys = std::move(keys);
  return reg;
}

class RecordValidationTest : public ::testing::Test {
 protected:
  // The default EditState stands for a new entry, with no record under correction.
  EntryCheck Check(const EntryValues& v, const Register& reg, const EditState& edit = {}) {
    return ValidateEntry(ref, reg, v, edit);
  }
  ReferenceData ref = MakeReference();
};

TEST_F(RecordValidationTest, AnEmptyRequiredFieldDoesNothing) {
  const Register reg = OpenRegister();
  // The unspoiled entry is checked first, so each Incomplete below can only come from the field
  // that was cleared.
  ASSERT_EQ(Check(ValidEntry(), reg).verdict, EntryCheck::Accept);
  using Field = QByteArray EntryValues::*;
  // Passport and specialisation are in the list too: an absent value has to be entered as the
  // unset text or a dash, not left empty.
  for (Field field :
       {&EntryValues::regNum, &EntryValues::f, &EntryValues::i, &EntryValues::o, &EntryValues::ser,
        &EntryValues::num, &EntryValues::start, &EntryValues::stop, &EntryValues::pasp,
        &EntryValues::spec, &EntryValues::spz, &EntryValues::kw}) {
    EntryValues v = ValidEntry();
    v.*field = {};
    const EntryCheck check = Check(v, reg);
    EXPECT_EQ(check.verdict, EntryCheck::Incomplete);
    EXPECT_TRUE(check.message.isEmpty());
  }
  EntryValues noType = ValidEntry();
  noType.typeIndex = -1;
  EXPECT_EQ(Check(noType, reg).verdict, EntryCheck::Incomplete);
  EntryValues noLevel = ValidEntry();
  noLevel.levelIndex = 5;  // beyond the levels: the list shows nothing
  EXPECT_EQ(Check(noLevel, reg).verdict, EntryCheck::Incomplete);
}

TEST_F(RecordValidationTest, YearChecks) {
  const QString endBeforeStart =
      QStringLiteral("Дата окончания должна быть больше даты начала обучения ");
  const QString issuedBeforeEnd =
      QStringLiteral("Дата выдачи диплома должна быть больше даты окончания");
  // Two rules are tested, both comparing years only. The start may not be later than the end,
  // unless the type is a duplicate or the start is before 1986; the issue year may not be earlier
  // than the end, unless the end is before 1991. With an end of 2007, issue on 1 January 2007
  // passes and issue one day earlier is refused.
  struct Case {
    const char* start;
    const char* stop;
    QDate issued;
    int type;
    QString message;  // empty: accepted
  } cases[] = {
      {"2003", "2002", QDate(2007, 6, 30), 0, endBeforeStart},
      {"2002", "2002", QDate(2007, 6, 30), 0, {}},  // equal years pass
      {"2003", "2002", QDate(2007, 6, 30), 1, {}},  // a duplicate type skips them
      {"1985", "1980", QDate(2007, 6, 30), 0, {}},  // entry before 1986 skips them
      {"-", "1980", QDate(2007, 6, 30), 0, {}},     // not a number counts as 0
      {"1986", "1990", QDate(1980, 1, 1), 0, {}},   // completion before 1991
      {"2002", "2007", QDate(2007, 1, 1), 0, {}},   // issued in the year of completion
      {"2002", "2007", QDate(2006, 12, 31), 0, issuedBeforeEnd},
      {"2009", "2007", QDate(2006, 12, 31), 0, endBeforeStart},  // the first check wins
  };
  const Register reg = OpenRegister();
  for (const Case& c : cases) {
    EntryValues v = ValidEntry();
    v.start = c.start;
    v.stop = c.stop;
    v.issueDate = c.issued;
    v.typeIndex = c.type;
    const EntryCheck check = Check(v, reg);
    SCOPED_TRACE(std::string(c.start) + "/" + c.stop);
    if (c.message.isEmpty()) {
      EXPECT_EQ(check.verdict, EntryCheck::Accept);
    } else {
      EXPECT_EQ(check.verdict, EntryCheck::Refused);
      EXPECT_EQ(check.message, c.message);
      EXPECT_EQ(check.focus, EntryField::YearEnd);
    }
  }
}

// A registration number that begins with "<" would be skipped by the reader after saving.
TEST_F(RecordValidationTest, RegistrationNumberMayNotBeginWithTheCommentMark) {
  const Register reg = OpenRegister();
  // Only the very first character matters, and leading spaces are not trimmed before the test, so
  // a space ahead of the mark is accepted.
  const std::pair<const char*, bool> cases[] = {
      {"<17", true}, {"<", true}, {"17<", false}, {" <17", false}};
  for (const auto& [regNum, refused] : cases) {
    EntryValues v = ValidEntry();
    v.regNum = regNum;
    const EntryCheck check = Check(v, reg);
    SCOPED_TRACE(regNum);
    EXPECT_EQ(check.verdict, refused ? EntryCheck::Refused : EntryCheck::Accept);
    if (refused) {
      EXPECT_EQ(check.message,
                QStringLiteral("Регистрационный номер не может начинаться с символа \"<\""));
      EXPECT_EQ(check.focus, EntryField::RegNo);
    }
  }
}

TEST_F(RecordValidationTest, NumberChecks) {
  const QString notNumeric = QStringLiteral("Номер документа должен быть числовым значением!");
  const QString tooShort = QStringLiteral("Номер документа слишком короткий!");
  // Length is counted in characters, not taken from the value: 01234 has five digits and passes,
  // while 1234 is refused. Signs and inner spaces count as non-numeric, so a plain integer parse,
  // which takes a leading sign, would not be enough.
  const std::pair<const char*, QString> cases[] = {
      {"01234", {}},         {"1234567", {}},        {"1234", tooShort},     {"0", tooShort},
      {"12a45", notNumeric}, {"+12345", notNumeric}, {"-12345", notNumeric}, {"12 45", notNumeric},
  };
  const Register reg = OpenRegister();
  for (const auto& [num, message] : cases) {
    EntryValues v = ValidEntry();
    v.num = num;
    const EntryCheck check = Check(v, reg);
    SCOPED_TRACE(num);
    if (message.isEmpty()) {
      EXPECT_EQ(check.verdict, EntryCheck::Accept);
    } else {
      EXPECT_EQ(check.message, message);
      EXPECT_EQ(check.focus, EntryField::DNum);
    }
  }
}

TEST_F(RecordValidationTest, DuplicateTestMatchesCommandAndRefillKeys) {
  const QString duplicate =
      QStringLiteral("Документ такого типа с таким номером и серией уже присутствует в списке");
  // The entry gives the key 10АБ~12345. A stored key matches when it is equal to that, or when it
  // continues with a double tilde and whatever follows. A bare prefix test would wrongly match
  // 123456, and a substring search would wrongly match type 110.
  struct Case {
    QByteArray key;
    int type;
    bool refused;
  } cases[] = {
      {Cp("10АБ~12345"), 10, true},         // a document added since the file was opened
      {Cp("10АБ~12345"), 1, false},         // the same series and number under another type
      {Cp("10АБ~12345~~305"), 10, true},    // a document of the opened file
      {Cp("10АБ~12345~~"), 10, true},       // its institution field was empty
      {Cp("10АБ~123456~~305"), 10, false},  // a longer number
      {Cp("10АБ~12345~305"), 10, false},    // not the refill form
      {Cp("10аб~12345"), 10, false},        // letter case counts
      {Cp("110АБ~12345"), 10, false},
  };
  for (const Case& c : cases) {
    // The key under test stands second, so the search has to go past a key that does not match.
    const Register reg = OpenRegister({Cp("3ВВ~99999"), c.key});
    EntryValues v = ValidEntry();
    v.typeIndex = c.type;
    const EntryCheck check = Check(v, reg);
    SCOPED_TRACE(FromCp1251(c.key).toStdString());
    EXPECT_EQ(check.verdict, c.refused ? EntryCheck::Refused : EntryCheck::Accept);
    if (c.refused) {
      EXPECT_EQ(check.message, duplicate);
      EXPECT_EQ(check.focus, EntryField::DNum);
    }
  }
}

TEST_F(RecordValidationTest, TheRecordUnderCorrectionIsNotItsOwnDuplicate) {
  const Register reg = OpenRegister({Cp("0АБ~12345~~305"), Cp("0АБ~54321")});
  // EditState holds the type, series and number the record had before correction. When the entry
  // still has all three, the key found in the list is the record's own and is ignored; once one of
  // them changes, the usual duplicate test applies.
  const EditState editing{0, Cp("АБ"), "12345"};
  EXPECT_EQ(Check(ValidEntry(), reg, editing).verdict, EntryCheck::Accept);

  EntryValues renumbered = ValidEntry();
  renumbered.num = "54321";  // the number of another record
  EXPECT_EQ(Check(renumbered, reg, editing).verdict, EntryCheck::Refused);

  // The same-record rule still comes after the number checks.
  const EditState shortNumber{0, Cp("АБ"), "1234"};
  EntryValues v = ValidEntry();
  v.num = "1234";
  EXPECT_EQ(Check(v, reg, shortNumber).message,
            QStringLiteral("Номер документа слишком короткий!"));
}

TEST_F(RecordValidationTest, WithoutAnOpenFileThereIsNoDuplicateTest) {
  Register reg;
  // This key equals the one the valid entry produces, so acceptance shows that the test is skipped
  // while CreateLists has not been called.
  reg.DuplicateKeys = {Cp("0АБ~12345")};
  EXPECT_EQ(Check(ValidEntry(), reg).verdict, EntryCheck::Accept);
}

TEST(CapitaliseNameTest, LowersAllButTheFirstCharacter) {
  // Only the first character is raised, even if it is a hyphen, so the second half of a double
  // name ends up in lower case. The letters ё, і and ў lie outside the continuous А to я block of
  // code page 1251, so a fixed offset between cases does not cover them.
  const std::pair<const char*, const char*> cases[] = {
      {"ИВАНОВ", "Иванов"},
      {"д'артаньян", "Д'артаньян"},
      {"ИВАНОВА-ПЕТРОВА", "Иванова-петрова"},
      {"ёЛКИН", "Ёлкин"},
      {"іВАН", "Іван"},
      {"ўЛАС", "Ўлас"},
      {"-ИВАН", "-иван"},
      {"", ""},
      {"o'NEIL", "O'neil"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CapitaliseName(Cp(in)), Cp(out)) << in;
}

}  // namespace

TEST(YearValueTest, ReadsAYearAsTheNumberParserDoes) {
  // Four digits are read directly; everything else goes through toInt: both must agree.
  for (const char* text : {"2007", "0199", "1986", "9999", "0000", "199", "19a3", " 1993", "1993 ",
                           "+199", "-199", "20071", "", "-", "１９９３"}) {
    bool ok = false;
    const int parsed = QByteArrayView(text).toInt(&ok);
    EXPECT_EQ(YearValue(text), ok ? parsed : 0) << text;
  }
}
