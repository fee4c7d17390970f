/*
 * Checks the XML exchange in both directions: record lines written to an Export_ file in
 * Windows-1251, and such files read back into record lines. The export is held against a stored
 * file and against slower equivalents: a byte-by-byte escape, the careful path, and a single
 * thread. Import tests mostly take one valid document, replace a piece of it and look at the
 * records, the messages and the returned Status. Registers are filled in memory by OpenRegister,
 * so the path given to them serves to name the export.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/Cp1251.h"
#include "files/FileCommands.h"
#include "files/XmlExport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/ScriptedHost.h"

namespace {

// The two records of the golden export (see fixtures/files/make-golden.py).
QList<QByteArray> GoldenRecords() {
  // The first record is plain. The second gathers the awkward values: characters to escape in the
  // attribute and in an element, an apostrophe, a "-" passport and school code 99, which the test
  // reference lacks.
  return {Rec({"1/07", "0", "0", "Петров", "Пётр", "Петрович", "2002", "2007", "30.06.2007", "АБ",
               "20451", "МР1234567", "Экономика", "-", "Экономист", "2"}),
          Rec({"2\"<&>", "1", "2", "O'Брайен", "Анна", "-", "2005", "2007", "01.07.2007", "ВГ",
               "77", "-", "Право & <экономика>", "-", "Магистр", "99"})};
}

Register OpenRegister(const QString& path, QList<QByteArray> lines) {
  Register reg;
  reg.CreateLists();
  reg.CurrentFileName = path;
  reg.RecordLines = std::move(lines);
  return reg;
}

// The file to import is passed as the register's CurrentFileName. Starting from a new Register
// lets a test import twice into the same variable without the first records staying behind.
Status Import(const ReferenceData& ref, const QString& path, Register& reg, ScriptedHost& host) {
  reg = Register();
  reg.CreateLists();
  reg.CurrentFileName = path;
  return ImportXmlFile(ref, reg, host);
}

const char* kHead = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

QByteArray OneDocument(const char* inner) {
  // Both values go into one arg call, so a percent sign and digit inside the inner text isn't
  // taken for a placeholder. Cp turns the whole into Windows-1251, as the declaration in kHead
  // says.
  return Cp(QStringLiteral("%1<diploms>\r\n  <diplom RegNum=\"7\">%2</diplom>\r\n</diploms>\r\n")
                .arg(QString::fromUtf8(kHead), QString::fromUtf8(inner)));
}

// Tests replace or remove pieces of this text literally, such as "<Num>1</Num>" or
// "<Level>Высшее". After a change here those replacements would silently do nothing.
const char* const kAllFields =
    "<Level>Высшее</Level><DocType>Диплом</DocType><F>Ф</F><I>И</I><O>О</O><Start>2000</Start>"
    "<Stop>2005</Stop><Create>01.07.2005</Create><Ser>АБ</Ser><Num>1</Num><Pasp>-</Pasp>"
    "<Spec>С</Spec><Spz>-</Spz><Kw>К</Kw><School>Колледж</School>";

// The one-document file in UTF-8 with its declaration saying so.
QByteArray Utf8Document() {
  // Cuts off the Windows-1251 declaration, which would contradict the UTF-8 bytes. kHead is plain
  // ASCII, so its length in the source equals its length in the encoded document.
  return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
         FromCp1251(OneDocument(kAllFields).mid(qsizetype(strlen(kHead)))).toUtf8();
}

}  // namespace

TEST(XmlExport, LayoutEscapesAndNamesMatchTheGoldenFile) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  const Register reg = OpenRegister(dir.file("golden.diplom"), GoldenRecords());
  const Result<QString> path = ExportXmlFile(ref, reg);
  ASSERT_TRUE(path.ok()) << path.error().message.toStdString();
  EXPECT_EQ(*path, dir.file("Export_golden.xml"));
  // Compared as bytes, so the encoding, the indentation and the CR LF line ends count as well as
  // the text.
  EXPECT_EQ(ReadBytes(*path), ReadBytes(FixturePath(QStringLiteral("files/Export_golden.xml"))));
}

TEST(XmlExport, EmptyRegisterAndFileNaming) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  const Register reg = OpenRegister(dir.file("vuz.2009.diplom"), {});
  ScriptedHost host;
  ExportToXmlCommand(ref, reg, host);
  // The name is cut at its first dot: "vuz.2009.diplom" gives "Export_vuz.xml". An empty register
  // still gives a well-formed file with its root element.
  EXPECT_EQ(ReadBytes(dir.file("Export_vuz.xml")),
            QByteArray(kHead) + "<diploms>\r\n</diploms>\r\n");
  EXPECT_EQ(host.messages,
            QStringList{QStringLiteral("Сформирован файл \"%1\"").arg(dir.file("Export_vuz.xml"))});
  // The prefix is added even to a name that already has it, so exporting a register opened from an
  // export doesn't write over that file.
  EXPECT_EQ(ExportPathFor(dir.file("Export_2009.xml")), dir.file("Export_Export_2009.xml"));
}

// A record the export cannot write (a position or code that names nothing, or a control
// character that would make the file unreadable) ends it with the message and the record and
// field named; an earlier export stays whole.
TEST(XmlExport, BadRecordFailsAndLeavesAnEarlierExportWhole) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  // The name the export of r.diplom would take, so a failure that had already replaced the target
  // would show.
  WriteBytes(dir.file("Export_r.xml"), "earlier export");
  const auto withField = [](RecordField field, const QByteArray& value) {
    RecordFields f = SplitRecordLine(GoldenRecords()[0]);
    f[field] = value;
    return JoinRecordLine(f);
  };
  // A tab is refused in RegNum but allowed in an element: RegNum is an attribute, and an XML
  // parser turns a tab there into a space. "]]>" is refused because XML forbids it in text. The
  // codes in the messages are decimal, so \x1f is reported as 31.
  const struct {
    QByteArray bad;
    const char* named;
  } cases[] = {
      {withField(RecordField::Level, "-1"), "Запись 2: уровень образования"},
      {withField(RecordField::DocType, "3"), "Запись 2: уровень образования"},
      {withField(RecordField::School, "x"), "Запись 2: уровень образования"},
      {withField(RecordField::F, "Пет\x01ров"),
       "Запись 2 (регистрационный номер \"1/07\"): поле F"},
      {withField(RecordField::Spec, "a\r\nb"),
       "Запись 2 (регистрационный номер \"1/07\"): поле Spec"},
      {withField(RecordField::Pasp, "\x1f"), "поле Pasp содержит управляющий символ с кодом 31"},
      {withField(RecordField::RegNum, "1\t2"), "поле RegNum содержит управляющий символ с кодом 9"},
      {withField(RecordField::Kw, "a]]>b"), "поле Kw содержит недопустимое в XML сочетание знаков"},
  };
  for (const auto& c : cases) {
    // The good record comes first, so the export already has output when it meets the bad one.
    // Messages count records from 1, hence "Запись 2" for index 1.
    const Register reg = OpenRegister(dir.file("r.diplom"), {GoldenRecords()[0], c.bad});
    ScriptedHost host;
    ExportToXmlCommand(ref, reg, host);
    ASSERT_EQ(host.messages.size(), 1);
    const QStringList lines = host.messages[0].split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("Ошибка!! Экспорт не выполнен"));
    EXPECT_TRUE(host.messages[0].contains(QString::fromUtf8(c.named)))
        << host.messages[0].toStdString();
    EXPECT_EQ(ReadBytes(dir.file("Export_r.xml")), "earlier export");
  }
}

namespace {
// The escape as a plain loop over the bytes: what the one-pass escape must give.
QByteArray PlainEscape(QByteArrayView text, bool attribute) {
  // A quote matters in an attribute alone: a"<b becomes a&quot;&lt;b there and a"&lt;b in an
  // element. ">" stays as it is in both.
  QByteArray out;
  for (const char c : text) {
    if (c == '&')
      out.append("&amp;");
    else if (c == '<')
      out.append("&lt;");
    else if (attribute && c == '"')
      out.append("&quot;");
    else
      out.append(c);
  }
  return out;
}
}  // namespace

// The escape that copies clean runs whole gives what escaping byte by byte gives.
TEST(XmlExport, EscapeEqualsThePlainOne) {
  // A fixed seed makes the same 20000 texts on each run, so a failure can be repeated.
  unsigned seed = 99;
  // Three of the nine characters need escaping, so clean runs are short and often broken. Я is the
  // byte 0xFF in Windows-1251, which is negative where char is signed.
  const QByteArray alphabet = Cp("a&<\">]Я\t ");
  for (int i = 0; i < 20000; ++i) {
    QByteArray text;
    seed = seed * 1103515245u + 12345u;
    // The high bits are used because the low bits of such a generator repeat quickly. Lengths run
    // from 0 to 11, so the empty text is covered.
    const int length = static_cast<int>((seed >> 16) % 12);
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      text.append(alphabet[static_cast<qsizetype>((seed >> 16) % alphabet.size())]);
    }
    for (const bool attribute : {false, true})
      ASSERT_EQ(XmlEscape(text, attribute), PlainEscape(text, attribute)) << text.toStdString();
  }
}

// The quick path that copies plain records whole writes what the careful path writes, and
// refuses what it refuses with the same message, for every byte the export escapes or checks
// at either end of every field, for names that need escaping or cannot be written, for
// positions and codes that name nothing, and for lines short, long and cut off.
TEST(XmlExport, QuickPathEqualsTheCarefulOne) {
  ReferenceData ref = MakeTestReference();
  // Added names of both kinds: some need escaping, others hold "]]>" or a control character.
  // Records reach levels and types by position and schools by code, which the lists further down
  // try one by one.
  ref.EducationLevels.append({3, Cp("Среднее & <профессиональное>")});
  ref.EducationLevels.append({4, Cp("Курсы ]]> ")});
  ref.DocumentTypes.append({4, Cp("Справка\x01")});
  QList<TSchoolInfo> schools = ref.Schools();
  schools.append({7, 7, QDate(2000, 1, 1), Cp("Институт \"Дом & сад\"")});
  schools.append({8, 8, QDate(2000, 1, 1), Cp("Школа\tискусств")});
  ref.SetSchools(schools);

  const QByteArray base = GoldenRecords()[0];
  QList<QByteArray> lines = GoldenRecords();
  const auto with = [&](RecordField field, const QByteArray& value) {
    RecordFields f = SplitRecordLine(base);
    f[field] = value;
    return JoinRecordLine(f);
  };
  // Each mark is put before a field's value, after it and in its place, since a check working on
  // blocks of bytes is likeliest to miss the ends. "]" and "]]" stand beside "]]>" to catch a
  // check that stops too early.
  for (const char* mark :
       {"&", "<", ">", "\"", "]", "]]>", "]]", "\t", "\x01", "\r", "\x1f", " ", "\x7f", "\xff"}) {
    for (int k = 0; k < kRecordFieldCount; ++k) {
      const QByteArray value = SplitRecordLine(base)[k];
      lines.append(with(RecordField(k), mark + value));
      lines.append(with(RecordField(k), value + mark));
      lines.append(with(RecordField(k), mark));
    }
    lines.append(base + "\x0f" + mark);  // after the last field: dropped
  }
  // "-" alone means an unset passport and is exported as a text. The near misses check that both
  // paths draw that line in the same place.
  for (const char* pasp : {"", "-", " ", "--", "- ", "&"})
    lines.append(with(RecordField::Pasp, pasp));
  for (const char* level : {"2", "3", "4", "-1", "", "x", "01"})
    lines.append(with(RecordField::Level, level));
  for (const char* type : {"2", "3", "4", "99999999999"})
    lines.append(with(RecordField::DocType, type));
  // 2147483648 and -2147483649 lie just outside a 32-bit int on either side. The space before 3
  // and the empty value test that both paths read numbers alike.
  for (const char* school : {"1", "7", "8", "99", "-1", "2147483648", "-2147483649", " 3", ""})
    lines.append(with(RecordField::School, school));
  // Lines cut just below, at and just above 16 and 32 bytes, and an empty one, so fields are
  // missing or end in mid-value.
  for (qsizetype cut : {0, 1, 15, 16, 17, 31, 32, 33}) lines.append(base.left(cut));
  lines.append(QByteArray(40, '\x0f') + "1");
  for (qsizetype length = 0; length <= 70; ++length) {  // every way a value is copied
    QByteArray value;
    for (qsizetype k = 0; k < length; ++k) value.append(char('a' + k % 26));
    lines.append(with(RecordField::Spec, value));
    // Checked against the text itself, not merely path against path, as both could be wrong alike.
    // The following Spz tag is included to show that copying the value leaves what comes after it
    // intact.
    const Result<QByteArray> element = ExportRecordElement(ref, lines.last(), 0);
    ASSERT_TRUE(element.ok());
    EXPECT_TRUE(element->contains("\r\n    <Spec>" + value + "</Spec>\r\n    <Spz>")) << length;
  }
  lines.append(with(RecordField::Spec, QByteArray(300, 'a') + "&"));
  lines.append(with(RecordField::Spec, QByteArray(300, 'a')));

  int quick = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const Result<QByteArray> careful = ExportRecordElement(ref, lines[i], i, false);
    const Result<QByteArray> fast = ExportRecordElement(ref, lines[i], i, true);
    ASSERT_EQ(fast.ok(), careful.ok()) << i;
    if (careful.ok()) {
      ASSERT_EQ(*fast, *careful) << i;
      ++quick;
    } else {
      ASSERT_EQ(fast.error().message, careful.error().message) << i;
    }
  }
  // Counts the lines both paths exported. Without it the test would pass even if the two refused
  // everything.
  EXPECT_GT(quick, lines.size() / 3);  // the table is not all refusals
}

// Records formatted by several threads at once give the file one thread gives, and the first
// record that cannot be exported is the one named, wherever the threads' shares begin.
TEST(XmlExport, ParallelExportEqualsTheSerialOne) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  // 16385 records: the last block holds one record, fewer than the threads.
  for (const int count : {16385, 30000}) {
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i) lines.append(GoldenRecords()[i % 2]);
    const Register reg = OpenRegister(dir.file("r.diplom"), lines);
    QList<QByteArray> files;
    for (const int threads : {1, 3}) {
      ASSERT_TRUE(ExportXmlFile(ref, reg, threads).ok());
      // Read at once, because the next pass writes to the same path.
      files.append(ReadBytes(dir.file("Export_r.xml")));
    }
    EXPECT_EQ(files[0], files[1]) << count;
    // The space in the pattern keeps the root tag "<diploms>" out of the count.
    EXPECT_EQ(files[1].count("<diplom "), count);
  }
  QList<QByteArray> lines;
  for (int i = 0; i < 30000; ++i) lines.append(GoldenRecords()[i % 2]);
  // What the last successful export above left on disk; the failing exports must leave it
  // unchanged.
  QList<QByteArray> files{ReadBytes(dir.file("Export_r.xml"))};

  RecordFields bad = SplitRecordLine(GoldenRecords()[0]);
  bad[RecordField::Level] = "-1";
  // With several threads, the one working near the end may meet index 29999 before another reaches
  // 25000. The error must still name the earlier record, index 25000, which is number 25001.
  lines[25000] = lines[29999] = JoinRecordLine(bad);
  const Register badReg = OpenRegister(dir.file("r.diplom"), lines);
  for (const int threads : {1, 3}) {
    const Result<QString> result = ExportXmlFile(ref, badReg, threads);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.startsWith(QStringLiteral("Запись 25001:")))
        << threads << result.error().message.toStdString();
  }
  EXPECT_EQ(ReadBytes(dir.file("Export_r.xml")), files[0]);
}

TEST(XmlImport, RoundTripGivesTheRecordsBack) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  const QList<QByteArray> records = GoldenRecords();
  const Result<QString> path = ExportXmlFile(ref, OpenRegister(dir.file("r.diplom"), records));
  ASSERT_TRUE(path.ok());
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(Import(ref, *path, reg, host).ok());
  // School code 99 passes both ways without a message, unlike an unknown level or type, which
  // warns on import.
  EXPECT_TRUE(host.messages.isEmpty());
  QList<QByteArray> expected = records;
  RecordFields second = SplitRecordLine(expected[1]);
  second[RecordField::Pasp] = Cp("Не установлен");  // an unset passport comes back as the text
  second[RecordField::School] = "-1";               // an institution the classifier lacks
  expected[1] = JoinRecordLine(second);
  EXPECT_EQ(reg.RecordLines, expected);

  // A tab inside an element and a "]]" or "]>" come back as they were.
  RecordFields odd = SplitRecordLine(records[0]);
  // The space in "]] >" keeps it from being the forbidden "]]>", so the export has to accept this
  // value.
  odd[RecordField::Spec] = Cp("Право\tи ]] > ]> экономика");
  const Result<QString> oddPath =
      ExportXmlFile(ref, OpenRegister(dir.file("odd.diplom"), {JoinRecordLine(odd)}));
  ASSERT_TRUE(oddPath.ok());
  ASSERT_TRUE(Import(ref, *oddPath, reg, host).ok());
  EXPECT_EQ(reg.RecordLines, QList<QByteArray>{JoinRecordLine(odd)});
}

TEST(XmlImport, FieldsInAnyOrderFirstOfANameAndOtherContentIgnored) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  WriteBytes(
      dir.file("a.xml"),
      OneDocument("<!-- c --><School>Колледж</School><Extra><F>no</F></Extra>"
                  "<Kw>К</Kw><Spz>-</Spz><Spec>С</Spec><Pasp>P</Pasp><Num>1</Num><Ser>АБ</Ser>"
                  "<Create>x</Create><Stop>s</Stop><Start>t</Start><O>О</O><I>И</I><F>Ф</F>"
                  "<F>second</F><DocType>Диплом с отличием</DocType><Level>Магистратура</Level>"));
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(Import(ref, dir.file("a.xml"), reg, host).ok());
  // The record follows the register's field order, not the file's. The F inside Extra isn't a
  // child of diplom and is passed over, and the first of the two direct ones wins. Dates and years
  // are taken as plain text: "t", "s" and "x" go through unchecked.
  EXPECT_EQ(reg.RecordLines, (QList<QByteArray>{Rec({"7", "1", "2", "Ф", "И", "О", "t", "s", "x",
                                                     "АБ", "1", "P", "С", "-", "К", "3"})}));
}

// A field's text includes the text of elements inside it, down to the depth limit.
TEST(XmlImport, TextOfElementsInsideAFieldIsPartOfIt) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  // Exactly at the limit of 32: diploms, diplom, F and b make 4 levels, and the 28 nested elements
  // fill the rest. One more would be refused.
  const QByteArray nested = QByteArray("<a>").repeated(28) + "и" + QByteArray("</a>").repeated(28);
  WriteBytes(dir.file("a.xml"),
             OneDocument(
                 QByteArray(kAllFields).replace("<F>Ф", "<F>Ф<b>" + nested + "</b>о").constData()));
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(Import(ref, dir.file("a.xml"), reg, host).ok());
  EXPECT_EQ(SplitRecordLine(reg.RecordLines.value(0))[RecordField::F], Cp("Фио"));
}

TEST(XmlImport, UnknownLevelAndTypeWarnAndGiveMinusOne) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  QString inner = QString::fromUtf8(kAllFields);
  // Differs from the known name in its first letter's case alone, so the lookup must be
  // case-sensitive.
  inner.replace(QStringLiteral("<Level>Высшее"), QStringLiteral("<Level>высшее"));
  inner.replace(QStringLiteral("<DocType>Диплом<"), QStringLiteral("<DocType>Аттестат<"));
  WriteBytes(dir.file("a.xml"), OneDocument(inner.toUtf8().constData()));
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(Import(ref, dir.file("a.xml"), reg, host).ok());
  ASSERT_EQ(host.messages.size(), 2);
  EXPECT_TRUE(host.messages[0].contains(QStringLiteral("\"высшее\"")));
  EXPECT_TRUE(host.messages[1].contains(QStringLiteral("\"Аттестат\"")));
  const RecordFields f = SplitRecordLine(reg.RecordLines.value(0));
  // The record is kept with -1 in place of the position. The export refuses a level of -1, so such
  // a record can be read in but not written out again as it stands.
  EXPECT_EQ(f[RecordField::Level], "-1");
  EXPECT_EQ(f[RecordField::DocType], "-1");
}

TEST(XmlImport, UnusableFilesAreRefusedWithoutRecords) {
  TempFolder dir;
  const ReferenceData ref = MakeTestReference();
  // The cases below alter this valid document. Cutting 5 bytes removes "ms>" and the final CR LF,
  // leaving the closing root tag unfinished.
  const QByteArray good = OneDocument(kAllFields);
  QString noNum = QString::fromUtf8(kAllFields);
  noNum.remove(QStringLiteral("<Num>1</Num>"));
  // The 100000 opening tags of the deep cases are never closed, yet the expected reason is the
  // nesting: the limit has to stop the reading before the missing ends are noticed.
  struct Case {
    const char* what;
    // The three bytes put into the UTF-8 document form one valid character that Windows-1251 has
    // no code for. The reference &#10; becomes a line feed once parsed, which would cut a record
    // line in two.
    QByteArray content;
    // A fragment the error message must contain, so that a file refused for some other reason
    // fails the test.
    const char* reason;
  } cases[] = {
      {"not well-formed", good.left(good.size() - 5), "XML"},
      {"mismatched tags", Cp("<diploms><diplom RegNum=\"1\"></diploms>"), "XML"},
      {"empty file", QByteArray(), "XML"},
      {"no diploms", QByteArray(kHead) + "<other/>", "diploms"},
      {"doctype",
       QByteArray(kHead) + "<!DOCTYPE diploms SYSTEM \"http://example.invalid/x.dtd\"><diploms/>",
       "DOCTYPE"},
      {"internal entity", QByteArray(kHead) + "<!DOCTYPE diploms [<!ENTITY e \"x\">]><diploms/>",
       "DOCTYPE"},
      {"missing field", OneDocument(noNum.toUtf8().constData()), "Num"},
      {"missing RegNum",
       QByteArray(kHead) + Cp(QStringLiteral("<diploms><diplom>%1</diplom></diploms>")
                                  .arg(QString::fromUtf8(kAllFields))),
       "RegNum"},
      {"comment child", Cp("<diploms><!-- x --></diploms>"), "diploms"},
      {"other element child", Cp("<diploms><note/></diploms>"), "note"},
      {"text child", Cp("<diploms>text</diploms>"), "diploms"},
      {"not Windows-1251", Utf8Document().replace("<F>", "<F>\xe4\xb8\xad"), "Windows-1251"},
      {"line break in a field", OneDocument(kAllFields).replace("<F>", "<F>a&#10;"), "F"},
      // Nesting that once overflowed the stack, inside a field and inside an unknown element.
      {"deep field",
       OneDocument(kAllFields).replace("<F>", "<F>" + QByteArray("<a>").repeated(100000)),
       "вложены глубже 32"},
      {"deep unknown element",
       OneDocument(kAllFields).replace("<F>", "<X>" + QByteArray("<a>").repeated(100000)),
       "вложены глубже 32"},
      {"long field", OneDocument(kAllFields).replace("<F>", "<F>" + QByteArray(1 << 20, 'a')),
       "поле F длиннее"},
  };
  for (const Case& c : cases) {
    WriteBytes(dir.file("bad.xml"), c.content);
    Register reg;
    ScriptedHost host;
    const Status s = Import(ref, dir.file("bad.xml"), reg, host);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_TRUE(s.error().message.contains(QStringLiteral("bad.xml"))) << c.what;
    EXPECT_TRUE(s.error().message.contains(QString::fromUtf8(c.reason)))
        << c.what << ": " << s.error().message.toStdString();
    // A refusal must leave no records behind, even where the fault comes after valid fields.
    EXPECT_TRUE(reg.RecordLines.isEmpty()) << c.what;
  }
  // A UTF-8 file whose characters Windows-1251 holds is read.
  WriteBytes(dir.file("utf8.xml"), Utf8Document());
  Register reg;
  ScriptedHost host;
  ASSERT_TRUE(Import(ref, dir.file("utf8.xml"), reg, host).ok());
  // Shows that the UTF-8 case above was refused for its one character and not for its encoding.
  EXPECT_EQ(reg.RecordLines.size(), 1);
}
