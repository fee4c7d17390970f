/*
 * Checks the in-memory look-ups of ReferenceData and the two text helpers NormalizeText and
 * FilterNameChar. The tests fill a ReferenceData from literal or random rows and compare its
 * answers with written values or with a slow, plain model: Scan for the institution rows,
 * NormalizeByRule for the text cleaning. Row order is part of the data, because repeated codes,
 * names and dates are settled by position. The random tests use fixed seeds, so a failing round
 * number points to the same input on the next run.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"

namespace {

// A text that does not fit the format gives a null QDate and no failure, so a mistyped literal
// would quietly turn into an undated row. Day and month need two digits here: "1.9.2005" would not
// do.
QDate D(const char* text) { return QDate::fromString(QString::fromLatin1(text), u"dd.MM.yyyy"); }

// Rows are written as brace lists, so the field order carries the meaning: {5, 10, ...} is code 5
// in group 10. Rows of one group are the successive names of one institution.
struct Row {
  qint32 code;
  qint32 group;
  const char* validFrom;
  const char* name;
};

// Keeps the rows in the order given, on which the first-row and tie expectations below depend. The
// rows come in through SetSchools, so nothing has to exist under the folder path.
ReferenceData MakeRef(std::initializer_list<Row> rows) {
  ReferenceData ref(QStringLiteral("/nowhere"));
  QList<TSchoolInfo> schools;
  for (const Row& r : rows)
    schools.append(TSchoolInfo{r.code, r.group, D(r.validFrom), Cp(r.name)});
  ref.SetSchools(schools);
  return ref;
}

// The look-ups as plain scans of the rows in file order, for comparison with the index.
struct Scan {
  // Bound by reference, so the list must stay alive and unchanged while the scan is in use. The
  // random test therefore calls SetSchools again only after its last question to the scan.
  const QList<TSchoolInfo>& rows;

  QByteArray Name(qint32 code) const {
    for (const auto& r : rows)
      if (r.Code == code) return r.Name;
    return Cp("Нет в классификаторе.");
  }
  // Compares bytes exactly, and the first row carrying the name decides. The -1 for a miss can
  // also be a real code, since the random test draws codes from -2 upwards.
  qint32 Code(const QByteArray& name) const {
    for (const auto& r : rows)
      if (r.Name == name) return r.Code;
    return -1;
  }
  // The first row with the code fixes both the start and the group; later rows with the same code
  // are not looked at. The period runs to the next start within that group, or to 01.01.2100 if
  // there is none before it. A row starting on 05.05.2150 thus gets an end that lies before its
  // start.
  std::optional<SchoolPeriod> Period(qint32 code) const {
    for (const auto& found : rows) {
      if (found.Code != code) continue;
      SchoolPeriod p{found.ValidFrom, QDate(2100, 1, 1)};
      // p.end only shrinks, so the loop finds the earliest later start whatever the row order.
      // Rows sharing the start date itself do not end the period, because the comparison is
      // strict.
      for (const auto& r : rows)
        if (r.GroupCode == found.GroupCode && r.ValidFrom > p.start && r.ValidFrom < p.end)
          p.end = r.ValidFrom;
      return p;
    }
    return std::nullopt;
  }
  // Goes from the code to its group, then to the group's row with the latest start strictly before
  // the date. The answer can therefore be another code than the one asked for: with 5 from 1990
  // and 6 from 01.09.2005 in one group, asking for 5 in 2010 gives 6.
  qint32 OnDate(qint32 code, QDate date) const {
    for (const auto& found : rows) {
      if (found.Code != code) continue;
      // Acts as a lower bound: a row must start after 29.12.1899 to be picked. The strict
      // comparison with candidate also keeps the first of several rows with equal dates.
      QDate candidate(1899, 12, 29);
      qint32 result = -1;
      for (const auto& r : rows)
        if (r.GroupCode == found.GroupCode && r.ValidFrom < date && r.ValidFrom > candidate) {
          candidate = r.ValidFrom;
          result = r.Code;
        }
      // Returns even when the result is still -1. A later row with the same code in another group
      // is not tried.
      return result;
    }
    return -1;
  }
  // Gives row positions, not codes, so that rows sharing a code stay distinct. At most one row per
  // group is left.
  QList<qsizetype> InForce(QDate date) const {
    QList<bool> kept(rows.size());
    // Written as "not later than", so a row counts from its starting day on, unlike in OnDate. It
    // also keeps rows with a null date, which Qt orders before valid dates.
    for (qsizetype i = 0; i < rows.size(); ++i) kept[i] = !(rows[i].ValidFrom > date);
    // Within a group a later start wins, and for equal starts the later row. Clearing kept during
    // the loop does not upset the result: the winning row is beaten by no other, so it stays and
    // removes the rest of its group.
    for (qsizetype i = 0; i < rows.size(); ++i)
      for (qsizetype j = 0; j < rows.size(); ++j)
        if (i != j && kept[i] && kept[j] && rows[i].GroupCode == rows[j].GroupCode &&
            (rows[j].ValidFrom > rows[i].ValidFrom ||
             (rows[j].ValidFrom == rows[i].ValidFrom && j > i)))
          kept[i] = false;
    QList<qsizetype> result;
    for (qsizetype i = 0; i < rows.size(); ++i)
      if (kept[i]) result.append(i);
    return result;
  }
};

// Keeps the row order, so comparing with a literal list also checks the order of the answer.
QList<qint32> CodesOf(const QList<TSchoolInfo>& rows) {
  QList<qint32> codes;
  for (const auto& r : rows) codes.append(r.Code);
  return codes;
}

// Each look-up has its own form of "not found": a fixed text for the name, an empty optional for
// the period and -1 for codes.
TEST(SchoolLookups, UnknownCodes) {
  const ReferenceData ref = MakeRef({{1, 1, "01.01.1990", "Первый институт"}});
  EXPECT_EQ(ref.GetSchoolName(7), Cp("Нет в классификаторе."));
  EXPECT_FALSE(ref.GetSchoolPeriod(7).has_value());
  EXPECT_EQ(ref.GetSchoolOnDate(7, D("01.01.2000")), -1);
  EXPECT_EQ(ref.GetSchoolCode(Cp("Второй институт")), -1);
  EXPECT_EQ(ref.GetSchoolCode(Cp("первый институт")), -1);  // exact comparison
  EXPECT_EQ(ref.GetSchoolCode(Cp("Первый институт")), 1);
}

TEST(SchoolLookups, RepeatedCodeUsesItsFirstRow) {
  const ReferenceData ref = MakeRef({
      {5, 10, "01.01.1990", "Старое имя"},
      {6, 10, "01.09.2005", "Новое имя"},
      {5, 20, "01.01.2001", "Чужое имя"},
      {7, 20, "01.01.2003", "Имя другой группы"},
  });
  EXPECT_EQ(ref.GetSchoolName(5), Cp("Старое имя"));
  const auto period = ref.GetSchoolPeriod(5);
  ASSERT_TRUE(period);
  EXPECT_EQ(period->start, D("01.01.1990"));
  EXPECT_EQ(period->end, D("01.09.2005"));  // from group 10, not 20
  // Code 5 leads to group 10, whose latest start before 2010 is that of code 6. Group 20 would
  // have given 7.
  EXPECT_EQ(ref.GetSchoolOnDate(5, D("01.01.2010")), 6);
  // The same name twice: the first row's code.
  const ReferenceData twice =
      MakeRef({{3, 3, "01.01.1990", "Одно имя"}, {4, 4, "01.01.1990", "Одно имя"}});
  EXPECT_EQ(twice.GetSchoolCode(Cp("Одно имя")), 3);
}

TEST(SchoolLookups, NameChangedOnFirstSeptember2005) {
  const ReferenceData ref = MakeRef({
      {1, 1, "01.01.1990", "Институт"},
      {2, 1, "01.09.2005", "Университет"},
      {3, 1, "01.01.2100", "Академия будущего"},
      {4, 1, "05.05.2150", "Дальнее будущее"},
  });
  const auto oldPeriod = ref.GetSchoolPeriod(1);
  const auto newPeriod = ref.GetSchoolPeriod(2);
  ASSERT_TRUE(oldPeriod && newPeriod);
  EXPECT_EQ(oldPeriod->start, D("01.01.1990"));
  EXPECT_EQ(oldPeriod->end, D("01.09.2005"));
  EXPECT_EQ(newPeriod->start, D("01.09.2005"));
  EXPECT_EQ(newPeriod->end, OpenPeriodEnd());  // rows from 01.01.2100 on never end a period
  // The row starts in 2150 but its end is still the common open end, so callers cannot count on
  // end being later than start.
  EXPECT_EQ(ref.GetSchoolPeriod(4)->end, OpenPeriodEnd());
  // The four codes share group 1, so asking through any of them must give the same answer.
  for (qint32 code : {1, 2, 3, 4}) {
    EXPECT_EQ(ref.GetSchoolOnDate(code, D("01.09.2005")), 1) << code;  // strictly before
    EXPECT_EQ(ref.GetSchoolOnDate(code, D("02.09.2005")), 2) << code;
    EXPECT_EQ(ref.GetSchoolOnDate(code, D("01.01.1990")), -1) << code;  // before the first name
  }
  EXPECT_EQ(CodesOf(ref.SchoolsInForceOn(D("31.08.2005"))), QList<qint32>{1});
  // On 01.09.2005 itself this look-up already gives 2 while GetSchoolOnDate still gives 1. The two
  // treat the boundary day differently, and both behaviours are fixed here.
  EXPECT_EQ(CodesOf(ref.SchoolsInForceOn(D("01.09.2005"))), QList<qint32>{2});  // on the day
}

TEST(SchoolLookups, EqualDatesTieDifferently) {
  const ReferenceData ref = MakeRef({
      {1, 1, "01.01.1995", "Первый из равных"},
      {2, 1, "01.01.1995", "Второй из равных"},
      {3, 3, "01.01.2010", "Открыт позже"},
      {4, 4, "01.01.1980", "Другой"},
  });
  // Asked about code 2, the look-up still answers 1, since both rows start on 01.01.1995 and the
  // first is kept.
  EXPECT_EQ(ref.GetSchoolOnDate(2, D("01.06.2000")), 1);  // the first of equal dates
  // Here the last of the equal rows wins, so group 1 gives 2. Group 3 starts only in 2010 and is
  // absent.
  EXPECT_EQ(CodesOf(ref.SchoolsInForceOn(D("01.06.2000"))), (QList<qint32>{2, 4}));
  // The group opened later has no row in force before it opens.
  EXPECT_EQ(CodesOf(ref.SchoolsInForceOn(D("01.06.1985"))), QList<qint32>{4});
}

TEST(SchoolLookups, DatesBeforeTheCandidateStartAreNeverChosen) {
  const ReferenceData ref =
      MakeRef({{1, 1, "01.01.1800", "Очень старый"}, {2, 1, "01.01.1950", "Новее"}});
  // The 1800 row does start before 1900, but it lies below the lower bound of 29.12.1899, so the
  // answer is -1 and not 1.
  EXPECT_EQ(ref.GetSchoolOnDate(1, D("01.01.1900")), -1);
  EXPECT_EQ(ref.GetSchoolOnDate(1, D("01.01.1960")), 2);
}

// The index answers exactly as the scan does, over classifiers full of repeated codes,
// shared dates, far dates and names, and also after a row was replaced or rows were added.
TEST(SchoolLookups, IndexAgreesWithScanOnRandomClassifiers) {
  // The fixed seed makes the rounds repeatable. Adding or removing one draw changes the rows of
  // later rounds.
  QRandomGenerator random(20051);
  // Dates on both sides of the rules' limits: 29.12.1899 is still refused by the on-date look-up
  // and 30.12.1899 is the first accepted; 01.01.2100 is the open end. The null date checks that
  // index and scan order it alike.
  const QDate dates[] = {D("01.01.1850"), D("29.12.1899"), D("30.12.1899"),
                         D("01.01.1990"), D("01.09.2005"), D("02.09.2005"),
                         D("01.01.2100"), D("01.01.2200"), QDate()};
  const int dateCount = static_cast<int>(std::size(dates));
  for (int round = 0; round < 200; ++round) {
    ReferenceData ref(QStringLiteral("/nowhere"));
    QList<TSchoolInfo> rows;
    // The upper bound is exclusive, so there are 0 to 39 rows and the empty classifier is covered
    // too.
    const int rowCount = random.bounded(0, 40);
    for (int i = 0; i < rowCount; ++i) {
      TSchoolInfo row;
      // Seventeen possible codes, -2 to 14, and six groups make repeats frequent. The code -1 can
      // occur, so a found row may look like a miss; index and scan must still agree.
      row.Code = random.bounded(-2, 15);
      row.GroupCode = random.bounded(0, 6);
      row.ValidFrom = random.bounded(3) == 0 ? dates[random.bounded(dateCount)]
                                             : D("01.01.1990").addDays(random.bounded(0, 9000));
      // Names run from N0 to N11, while the check below asks up to N12, which is a sure miss.
      row.Name = QByteArray("N") + QByteArray::number(random.bounded(0, 12));
      rows.append(row);
    }
    ref.SetSchools(rows);
    // Every fourth round first indexes other rows, then replaces one: no answer is stale.
    if (round % 4 == 0 && !rows.isEmpty()) {
      QList<TSchoolInfo> other = rows;
      other[0].Code = 100;
      other[0].Name = "Old";
      ReferenceData stale(QStringLiteral("/nowhere"));
      stale.SetSchools(other);
      // Both lists have the same length and differ only in row 0, so a row count alone could not
      // show that the rows changed.
      stale.SetSchools(rows);
      // The checks that follow then run on a copied ReferenceData, so copying is tested as well.
      ref = stale;
    }
    const Scan scan{ref.Schools()};
    // The range goes beyond the drawn codes: -3, 15 and 16 are in no row.
    for (qint32 code = -3; code <= 16; ++code) {
      ASSERT_EQ(ref.GetSchoolName(code), scan.Name(code)) << round;
      const auto period = ref.GetSchoolPeriod(code);
      const auto expected = scan.Period(code);
      ASSERT_EQ(period.has_value(), expected.has_value()) << round;
      if (period) {
        ASSERT_EQ(period->start, expected->start) << round << ' ' << code;
        ASSERT_EQ(period->end, expected->end) << round << ' ' << code;
      }
      // The nine listed dates come first, then three random ones.
      for (int k = 0; k < 12; ++k) {
        const QDate date = k < dateCount ? dates[k] : D("01.01.1990").addDays(random.bounded(9000));
        ASSERT_EQ(ref.GetSchoolOnDate(code, date), scan.OnDate(code, date))
            << round << ' ' << code << ' ' << date.toString().toStdString();
      }
    }
    for (int n = 0; n < 13; ++n) {
      const QByteArray name = QByteArray("N") + QByteArray::number(n);
      ASSERT_EQ(ref.GetSchoolCode(name), scan.Code(name)) << round;
    }
    for (int k = 0; k < 12; ++k) {
      const QDate date = k < dateCount ? dates[k] : D("01.01.1990").addDays(random.bounded(9000));
      const QList<TSchoolInfo> inForce = ref.SchoolsInForceOn(date);
      const QList<qsizetype> expected = scan.InForce(date);
      ASSERT_EQ(inForce.size(), expected.size()) << round;
      for (qsizetype i = 0; i < expected.size(); ++i) {
        // The scan gives positions, so this takes the expected row itself. Comparing by index also
        // checks that the answer keeps row order.
        const TSchoolInfo& want = ref.Schools()[expected[i]];
        ASSERT_EQ(inForce[i].Code, want.Code);
        ASSERT_EQ(inForce[i].Name, want.Name);
        ASSERT_EQ(inForce[i].ValidFrom, want.ValidFrom);
      }
    }
    // Rows added after the index was built are seen.
    rows.append(TSchoolInfo{99, 0, D("01.01.2001"), "Added"});
    // Code 99 and the name "Added" lie outside the drawn values, so no earlier row can hide the
    // new one under the first-row rule.
    ref.SetSchools(rows);
    EXPECT_EQ(ref.GetSchoolName(99), QByteArray("Added"));
    EXPECT_EQ(ref.GetSchoolCode("Added"), 99);
  }
}

// Ids count from 1 while the look-ups work with positions from 0, so mixing up the two shows. The
// levels carry ids 7 and 3 for the same reason: position 1 is the entry with id 3.
ReferenceData WithTypes(std::initializer_list<const char*> names) {
  ReferenceData ref(QStringLiteral("/nowhere"));
  qint32 id = 1;
  for (const char* n : names) ref.DocumentTypes.append(TClassifier{id++, Cp(n)});
  ref.EducationLevels.append(TClassifier{7, Cp("Высшее")});
  ref.EducationLevels.append(TClassifier{3, Cp("Магистратура")});
  return ref;
}

TEST(DocTypeLookups, IndexByNameNumberAndOlderName) {
  const ReferenceData ref = WithTypes({"Диплом", "Дубликат", "Диплом с отличием", "Справка"});
  // A current name gives its position; otherwise a number without sign, spaces or leading zero is
  // taken as it stands, here up to 20; otherwise an older name has a fixed position. The rest
  // falls back to 0, which is also the first type's position. The result may exceed the list: "5"
  // gives 5 though there are four names.
  const struct {
    const char* text;
    int index;
  } cases[] = {
      {"Справка", 3},
      {"справка", 0},
      {"5", 5},
      {"0", 0},
      {"9", 9},
      {"10", 10},
      {"19", 19},
      {"30", 0},
      {"1a", 0},
      {"20", 20},
      {"05", 0},
      {"21", 0},
      {" 5", 0},
      {"5 ", 0},
      {"+5", 0},
      {"", 0},
      {"Диплом аспиранта", 8},
      {"Диплом магистра", 10},
      {"Дубликат диплома", 1},
      {"Диплом с отличием", 2},
      {"Что-то иное", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ref.GetDocTypeIndex(Cp(c.text)), c.index) << c.text;

  // A current name wins over the older meaning of the same text.
  const ReferenceData renamed = WithTypes({"А", "Б", "В", "Г", "Дубликат диплома"});
  // With the list above the same text gave 1 as an older name; here it is the fifth current name,
  // hence 4.
  EXPECT_EQ(renamed.GetDocTypeIndex(Cp("Дубликат диплома")), 4);
}

TEST(DocTypeLookups, NamesNeverReadOutsideTheArray) {
  const ReferenceData ref = WithTypes({"Диплом", "Дубликат", "Диплом с отличием"});
  EXPECT_EQ(ref.GetDocTypeName(Cp("2")), Cp("Диплом с отличием"));
  EXPECT_EQ(ref.GetDocTypeName(Cp("Непонятно")), Cp("Диплом"));        // position 0
  EXPECT_EQ(ref.GetDocTypeName(Cp("Диплом магистра")), QByteArray());  // 10: beyond the end
  EXPECT_EQ(ref.GetDocTypeName(Cp("20")), QByteArray());
  EXPECT_EQ(WithTypes({}).GetDocTypeName(Cp("0")), QByteArray());

  // These two take a position and return a value that tests false when out of range, whereas
  // GetDocTypeName takes text and returns empty bytes.
  EXPECT_EQ(ref.DocTypeName(0), Cp("Диплом"));
  EXPECT_EQ(ref.DocTypeName(2), Cp("Диплом с отличием"));
  EXPECT_FALSE(ref.DocTypeName(3));
  EXPECT_FALSE(ref.DocTypeName(-1));
  EXPECT_EQ(ref.LevelName(1), Cp("Магистратура"));
  EXPECT_FALSE(ref.LevelName(2));
  EXPECT_FALSE(ref.LevelName(-1));
}

TEST(StrictLookups, WarnWithTheFieldAndValue) {
  const ReferenceData ref = WithTypes({"Диплом", "Дубликат"});
  ScriptedHost host;
  EXPECT_EQ(ref.FindDocTypeIndex(Cp("Дубликат"), host), 1);
  EXPECT_EQ(ref.FindLevelIndex(Cp("Магистратура"), host), 1);
  // Checked before the failing look-ups, so the two messages counted below can only come from
  // those.
  EXPECT_TRUE(host.messages.isEmpty());

  EXPECT_EQ(ref.FindDocTypeIndex(Cp("дубликат"), host), -1);  // letter case counts
  EXPECT_EQ(ref.FindLevelIndex(Cp("1"), host), -1);           // no numbers here
  ASSERT_EQ(host.messages.size(), 2);
  EXPECT_EQ(
      host.messages[0],
      QStringLiteral("Внимание!\n\rОбнаружен документ с некорректным полем \"Тип "
                     "документа\"\n\r(значение = \"дубликат\")\n\rПроверьте загружаемый файл"));
  EXPECT_EQ(host.messages[1],
            QStringLiteral("Внимание!\n\rОбнаружен документ с некорректным полем \"Уровень "
                           "образования\"\n\r(значение = \"1\")\n\rПроверьте загружаемый файл"));
}

// The cleaning done step by step: each pattern's first character deleted at its first
// occurrence while it occurs.
QByteArray NormalizeByRule(QByteArray text, bool capitalise) {
  if (text.isEmpty() || text == "-") return text;
  // The order matters. Single marks go first because removing one can join two spaces: "a / b"
  // becomes "a  b", which the last pattern reduces to "a b". For " ," and " ." the space is
  // deleted and the mark stays.
  for (const char* pattern : {"/", "\"", "!", ":", " ,", " .", "  "}) {
    // Searches from the start again after each deletion, because a deletion can form a new match
    // further left. In "a   ," the match is at 3, and once that space is gone the next one is at
    // 2. Each pass shortens the text, so the loop ends.
    for (qsizetype at = text.indexOf(pattern); at >= 0; at = text.indexOf(pattern))
      text.remove(at, 1);
  }
  if (text.isEmpty()) return text;
  // Runs of spaces are already reduced to one, so removing a single space at each end is enough.
  if (text.startsWith(' ')) text.remove(0, 1);
  if (text.isEmpty()) return text;
  if (text.endsWith(' ')) text.chop(1);
  if (text.isEmpty()) return text;
  if (capitalise) {
    // Lowering comes first, since it would undo the capital. Only the first character of the whole
    // text is raised, not that of each word.
    text = Cp1251Lower(text);
    text[0] = Cp1251Upper(text[0]);
  }
  return text;
}

TEST(NormalizeText, Examples) {
  const struct {
    const char* in;
    bool capitalise;
    const char* out;
  } cases[] = {
      {"-", true, "-"},
      {"", true, ""},
      {"  иванов  ", true, "Иванов"},
      {"экономика / управление", true, "Экономика управление"},
      {"a ,b .c", false, "a,b.c"},
      {"     ", false, ""},
      {"\"Мир\": труд! май/", false, "Мир труд май"},
      {"a   ,  b", false, "a, b"},
      {"ЁЛКА ЎЗБЕК ІНШЫ", true, "Ёлка ўзбек іншы"},
      {"ёж", true, "Ёж"},
      {"1-й курс, д'Артаньян", true, "1-й курс, д'артаньян"},
      {"/", true, ""},
      {" - ", false, "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeText(Cp(c.in), c.capitalise), Cp(c.out)) << c.in;
}

TEST(NormalizeText, AgreesWithTheStepByStepRule) {
  QRandomGenerator random(7);
  // Made mostly of the characters the rules act on, so that short random texts often contain
  // adjoining and overlapping patterns.
  const QByteArray alphabet = Cp(" ,./\"!:-aЯя");
  for (int round = 0; round < 5000; ++round) {
    QByteArray text;
    const int length = random.bounded(0, 14);
    for (int i = 0; i < length; ++i) text.append(alphabet[random.bounded(alphabet.size())]);
    const bool capitalise = round % 2 == 0;
    ASSERT_EQ(NormalizeText(text, capitalise), NormalizeByRule(text, capitalise))
        << text.toStdString();
  }
}

// The function returns the character itself when allowed and '\0' when refused.
TEST(FilterNameChar, AllowsOnlyLettersSpaceApostropheAndHyphen) {
  for (const char* allowed : {"ё", "Ё", "І", "і", "Ў", "ў", "-", "'", " ", "Q", "z", "А", "я"}) {
    const char c = Cp(allowed)[0];
    EXPECT_EQ(FilterNameChar(c), c) << allowed;
  }
  for (const char* refused : {"7", "0", "ї", "Ї", "\t", "_", ".", "№", "«"})
    EXPECT_EQ(FilterNameChar(Cp(refused)[0]), '\0') << refused;
  int allowedCount = 0;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // The zero byte is left out because its refusal, '\0', equals the input and would count as
    // allowed.
    if (FilterNameChar(c) == c && c != '\0') ++allowedCount;
    if (b < 32) {
      EXPECT_EQ(FilterNameChar(c), '\0') << b;
    }
  }
  // 52 Latin letters, 66 Russian ones with Ё and ё, the four letters І, і, Ў, ў, and space,
  // apostrophe and hyphen: 52 + 66 + 4 + 3 = 125. The count catches a stray character that the
  // samples above do not name.
  EXPECT_EQ(allowedCount, 125);
}

}  // namespace
