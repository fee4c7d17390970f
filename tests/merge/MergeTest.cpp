/*
 * Exercises the merge of several registers, current and legacy, into one result file. A run first
 * collects a key of type, series, number and institution for the documents of the sources. If keys
 * repeat, it stops with Error.txt and writes no result; otherwise a second pass writes the
 * documents in source order, turning legacy ones into register lines on the way. The fixture gives
 * each test its own folder, reference data and scripted host, which supplies the answers and
 * records the messages, prompts and progress that the tests check afterwards. Failure tests put an
 * earlier result in place first, so that its survival can be checked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "core/RegisterLock.h"
#include "core/TextFile.h"
#include "merge/Contact.h"
#include "merge/MergeCommand.h"
#include "tests/merge/ReferenceFixture.h"
#include "tests/support/ScriptedHost.h"

namespace {

// A register line of type `type`, series `ser`, number `num` at `school`.
QByteArray Line(const char* regNum, const char* type, const char* ser, const char* num,
                const char* school) {
  // Cp is applied to the values that hold Cyrillic text. The remaining ones, the type, number and
  // institution among them, are plain ASCII, whose bytes are the same in Windows-1251. The
  // parameters cover the whole repetition key, so two calls that differ in regNum alone give a
  // repetition.
  RecordFields f;
  f[RecordField::RegNum] = regNum;
  f[RecordField::Level] = "0";
  f[RecordField::DocType] = type;
  f[RecordField::F] = Cp("Фамилия");
  f[RecordField::I] = Cp("Имя");
  f[RecordField::O] = Cp("Отчество");
  f[RecordField::Start] = "2000";
  f[RecordField::Stop] = "2005";
  f[RecordField::Create] = "30.06.2005";
  f[RecordField::Ser] = Cp(ser);
  f[RecordField::Num] = num;
  f[RecordField::Pasp] = "-";
  f[RecordField::Spec] = Cp("Экономика");
  f[RecordField::Spz] = "-";
  f[RecordField::Kw] = Cp("Экономист");
  f[RecordField::School] = school;
  return JoinRecordLine(f);
}

// The last record gets its CRLF too, so a comparison with Result() also requires the merged file
// to end with a line end. An empty list gives an empty file.
QByteArray Lines(const QList<QByteArray>& lines) {
  QByteArray out;
  for (const QByteArray& l : lines) out += l + "\r\n";
  return out;
}

// Each test works in a fresh folder: the sources are there, and it is the merge's folder,
// where "Error.txt" and a result named without a folder land.
class Merge : public ::testing::Test {
 protected:
  // Replaces a file of the same name, which lets a test change a source between two runs.
  QString Put(const QString& name, const QByteArray& content) {
    WriteBytes(m_dir.filePath(name), content);
    return m_dir.filePath(name);
  }
  // QFile::copy does not overwrite, so a fixture has to be copied before anything else takes its
  // name in the folder. The case of the name is kept, which matters for sources such as "c.dpDB".
  QString Fixture(const QString& name) {
    QFile::copy(FixturePath(QStringLiteral("merge/") + name), m_dir.filePath(name));
    return m_dir.filePath(name);
  }
  // Queues one answer per run for the question about the result name. The host is not reset
  // between runs, so after a second call its messages and prompts cover both. Tests that need
  // separate counts use a local ScriptedHost instead.
  Status Run(const QStringList& files, const QString& answer) {
    host.inputAnswers.push_back(answer);
    return ContactFilesCommand(ref, host, files, m_dir.path());
  }
  // The answer "out" leads here: the merge adds the extension ".diplom" and places a name without
  // a folder in m_dir.
  QByteArray Result() const { return ReadBytes(m_dir.filePath(QStringLiteral("out.diplom"))); }
  bool ResultExists() const { return QFile::exists(m_dir.filePath(QStringLiteral("out.diplom"))); }
  // The report, with the sources named as in the folder.
  QByteArray ErrorTxt() const {
    // The golden reports cannot contain the temporary folder, whose name changes with each run, so
    // the prefix is cut out before comparing.
    return ReadBytes(m_dir.filePath(QStringLiteral("Error.txt"))).replace(FolderPrefix(), "");
  }
  QByteArray FolderPrefix() const { return (m_dir.path() + QLatin1Char('/')).toLocal8Bit(); }

  // The folder is deleted with its contents when the fixture object is destroyed at the end of the
  // test.
  QTemporaryDir m_dir;
  // A copy per test, so a test may extend the classifier without affecting the others.
  ReferenceData ref = MakeTestReference();
  ScriptedHost host;
};

TEST_F(Merge, WritesAllDocumentsInFileOrderWithoutHeader) {
  const QString a = Fixture(QStringLiteral("a.diplom"));
  // Same type, series and number as a.diplom's r1, at another institution: no repetition.
  const QString b = Put(QStringLiteral("b.diplom"),
                        "<header>\r\n\r\n" + Lines({Line("b1", "2", "АБ", "12345", "16")}));
  // A legacy document equal to a register document but for the institution part.
  const QString c =
      Put(QStringLiteral("c.DPDB"), Cp("~VUZ~\r\n1\x0fИнститут В\r\n~DIP~\r\n") +
                                        Cp("L1\x0f"
                                           "Диплом с отличием\x0f\x0f\x0f\x0f\x0f\x0f\x0fАБ\x0f"
                                           "12345\x0f"
                                           "1\r\n"));
  // All three sources hold a document of type 2, series "АБ", number 12345. Only the institution
  // keeps them apart, so a key without it would make this run fail. The extension "DPDB" in
  // capitals must still be taken as legacy.
  ASSERT_TRUE(Run({a, b, c}, QStringLiteral("out")).ok());

  const QList<QByteArray> aLines = SplitLines(ReadBytes(a));
  // The expected conversion of the legacy line: type 2 is the position of "Диплом с отличием" in
  // the reference, and 200 is the institution "Институт В", reached through entry 1 of the ~VUZ~
  // table. Level "0" and passport "-" are filled in by the conversion. The fields not set here
  // stay empty.
  RecordFields legacy;
  legacy[RecordField::RegNum] = "L1";
  legacy[RecordField::Level] = "0";
  legacy[RecordField::DocType] = "2";
  legacy[RecordField::Ser] = Cp("АБ");
  legacy[RecordField::Num] = "12345";
  legacy[RecordField::Pasp] = "-";
  legacy[RecordField::School] = "200";
  EXPECT_EQ(Result(), Lines({aLines[1], aLines[2], Line("b1", "2", "АБ", "12345", "16"),
                             JoinRecordLine(legacy)}));
  EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Error.txt"))));
  EXPECT_TRUE(host.messages.isEmpty()) << "no message reports success";
  EXPECT_EQ(host.progressTexts, QStringList({QStringLiteral("Выполняется объединение файлов")}));
  // The window must be closed at the end, wherever the position stopped. With three files the key
  // pass gives 0, 3 and 6, and the step of 8 gives 14. The writing pass then adds 0, 3 and 6 in
  // turn to the running position: 14, 17, 23.
  EXPECT_FALSE(host.progressVisible);
  // Key pass i × 10 ÷ 3, then 8 more, then the writing pass adds b × 10 ÷ 3 to the position.
  EXPECT_EQ(host.progressPositions, QList<int>({0, 3, 6, 14, 14, 17, 23}));
  EXPECT_EQ(host.inputPrompts,
            QStringList({QStringLiteral("Объединение файлов|Имя результирующего файла|")}));
}

// Sources with CR line ends and in UTF-8 give the same lines; the result is Windows-1251.
TEST_F(Merge, SourcesWithOtherLineEndsAndUtf8AreReadLikeOthers) {
  const QByteArray one = Line("1", "2", "АБ", "1", "16");
  const QByteArray two = Line("2", "2", "АБ", "2", "16");
  QByteArray crOnly = Lines({one});
  crOnly.replace("\r\n", "\r");
  const QString a = Put(QStringLiteral("a.diplom"), Cp("<Список>\r") + crOnly + crOnly);
  const QString b =
      Put(QStringLiteral("b.diplom"), "\xEF\xBB\xBF" + FromCp1251(Lines({two})).toUtf8());
  // The single record appears twice in a.diplom. The run can fail on this only if a lone CR is
  // taken as a line end; otherwise the file would be one long line with nothing to repeat.
  ASSERT_FALSE(Run({a, b}, QStringLiteral("out")).ok()) << "the CR-only file's repeat is seen";
  Put(QStringLiteral("a.diplom"), Cp("<Список>\r") + crOnly);
  ASSERT_TRUE(Run({a, b}, QStringLiteral("out")).ok());
  EXPECT_EQ(Result(), Lines({one, two}));
  // One message in total for both runs, the one that names the UTF-8 source.
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.messages[0].contains(QStringLiteral("b.diplom")) &&
              host.messages[0].contains(QStringLiteral("UTF-8")))
      << host.messages[0].toStdString();
}

TEST_F(Merge, RepeatsBetweenTwoRegistersBlockItWithTheGoldenReport) {
  const QString a = Fixture(QStringLiteral("a.diplom"));
  const QString b = Fixture(QStringLiteral("b.diplom"));
  // Placed before the run so that the test can tell an untouched result from one that was emptied
  // or replaced.
  WriteBytes(m_dir.filePath(QStringLiteral("out.diplom")), "earlier result");
  const Status s = Run({a, b}, QStringLiteral("out"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Duplicates);
  EXPECT_EQ(ErrorTxt(), ReadBytes(FixturePath(QStringLiteral("merge/ab.Error.txt"))));
  // The report is opened for the user exactly once, and by its absolute path.
  EXPECT_EQ(host.openedDocuments,
            QStringList({QDir(m_dir.path()).absoluteFilePath(QStringLiteral("Error.txt"))}));
  EXPECT_EQ(Result(), "earlier result") << "no result is written";
  EXPECT_FALSE(host.progressVisible);
}

TEST_F(Merge, RepeatedLegacyDocumentIsReportedWithoutPassportAndByClassifierName) {
  const QString c = Fixture(QStringLiteral("c.dpDB"));
  const QString d = Put(QStringLiteral("d.diplom"), Lines({Line("x", "0", "А", "1", "1")}));
  ASSERT_FALSE(Run({c, d}, QStringLiteral("out")).ok());
  EXPECT_EQ(ErrorTxt(), ReadBytes(FixturePath(QStringLiteral("merge/c.Error.txt"))));
  // Repeats are found in the key pass, before anything is written. The user is therefore not asked
  // about institutions for a merge that is then refused.
  EXPECT_TRUE(host.schoolQuestions.isEmpty()) << "no question while collecting";
}

// Every record beyond the first with the same key counts as one error, and each error block lists
// all records with that key. Three equal records in three files thus give 2 errors with 3 record
// blocks each, 6 blocks in the report.
TEST_F(Merge, RepeatCounting) {
  struct Case {
    const char* what;
    QList<QList<QByteArray>> files;
    int errors;
    int recordBlocks;  // per error block
  } cases[] = {
      {"within one file",
       {{Line("1", "2", "АБ", "1", "15"), Line("2", "2", "АБ", "1", "15")},
        {Line("3", "2", "АБ", "2", "15")}},
       1,
       2},
      {"in three files",
       {{Line("1", "2", "АБ", "1", "15")},
        {Line("2", "2", "АБ", "1", "15")},
        {Line("3", "2", "АБ", "1", "15")}},
       2,
       3},
      {"a two-digit type code",
       {{Line("1", "10", "АБ", "1", "15")}, {Line("2", "10", "АБ", "1", "15")}},
       1,
       2},
  };
  for (const Case& c : cases) {
    ScriptedHost h;
    QStringList names;
    for (qsizetype i = 0; i < c.files.size(); ++i)
      names << Put(QStringLiteral("f%1.diplom").arg(i), Lines(c.files[i]));
    h.inputAnswers.push_back(QStringLiteral("out"));
    ASSERT_EQ(ContactFilesCommand(ref, h, names, m_dir.path()).error().kind, ErrorKind::Duplicates)
        << c.what;
    // fromLatin1 maps each byte to the character of the same code, so the \x escapes below match
    // the Windows-1251 bytes of the report directly.
    const QString report = QString::fromLatin1(ErrorTxt());  // only the counts matter here
    const QString errorLine = QStringLiteral("  \xce\xf8\xe8\xe1\xea\xe0 \xb9 %1:\r\n");
    EXPECT_TRUE(report.contains(errorLine.arg(c.errors))) << c.what;
    // Errors are numbered from 1, so finding number n but not n + 1 fixes the count at exactly n.
    EXPECT_FALSE(report.contains(errorLine.arg(c.errors + 1))) << c.what;
    EXPECT_EQ(report.count(QStringLiteral("    \xd4\xe0\xe9\xeb \"")), c.errors * c.recordBlocks)
        << c.what;
    // The cases share one folder, so a result written by any earlier case would show up here too.
    EXPECT_FALSE(ResultExists()) << c.what;
  }
}

// Types 21 and beyond are not type 0 in the merge key: documents of different types with the
// same series and number are no repetition.
TEST_F(Merge, TypePositionsBeyond20KeepTheirType) {
  // The reference starts with 11 types, so this adds "Тип 11" to "Тип 29" at the positions of the
  // same number. All of them get the id 100, which means that only the position can tell them
  // apart.
  while (ref.DocumentTypes.size() < 30)
    ref.DocumentTypes.append(
        TClassifier{100, Cp("Тип ") + QByteArray::number(ref.DocumentTypes.size())});
  const QString a = Put(QStringLiteral("a.diplom"), Lines({Line("1", "0", "АБ", "1", "15")}));
  const QString b =
      Put(QStringLiteral("b.diplom"),
          Lines({Line("2", "25", "АБ", "1", "15"), Line("3", "26", "АБ", "1", "15")}));
  // Types 0, 25 and 26 share series, number and institution. If the key reduced 25 or 26 to 0,
  // this run would report a repetition.
  EXPECT_TRUE(Run({a, b}, QStringLiteral("out")).ok());

  // The same type beyond 20 twice is a repetition, and its records are listed.
  const QString c = Put(QStringLiteral("c.diplom"), Lines({Line("4", "25", "АБ", "1", "15")}));
  host.inputAnswers.push_back(QStringLiteral("out2"));
  ASSERT_EQ(ContactFilesCommand(ref, host, {b, c}, m_dir.path()).error().kind,
            ErrorKind::Duplicates);
  const QByteArray report = ErrorTxt();
  // One repetition, listed with its two records: one from b.diplom and one from c.diplom.
  EXPECT_EQ(report.count(Cp("    Файл ")), 2);
  EXPECT_TRUE(report.contains(Cp("запись 2, Тип 25 на имя")));
}

TEST_F(Merge, TooManyRepeatsAreCappedAt102) {
  QList<QByteArray> first, second;
  for (int i = 0; i < 150; ++i) {
    // The temporary QByteArray lives until the end of the full statement, so the pointer from
    // constData() stays valid while Line reads it.
    first << Line("a", "0", "АА", QByteArray::number(1000 + i).constData(), "15");
    second << Line("b", "0", "АА", QByteArray::number(1000 + i).constData(), "15");
  }
  const QString a = Put(QStringLiteral("a.diplom"), Lines(first));
  const QString b = Put(QStringLiteral("b.diplom"), Lines(second));
  // The files share 150 keys, with numbers 1000 to 1149. The report stops after error 102, whose
  // number is 1000 + 101 = 1101.
  ASSERT_FALSE(Run({a, b}, QStringLiteral("out")).ok());
  EXPECT_EQ(host.messages, QStringList({QStringLiteral(
                               "Слишком много ошибок (более 100)\n\rПродолжение невозможно!!")}));
  const QString report = QString::fromLatin1(ErrorTxt());
  EXPECT_TRUE(report.contains(QStringLiteral(" 102:\r\n")));
  EXPECT_FALSE(report.contains(QStringLiteral(" 103:\r\n")));
  // The kept keys are the first 102 in sorted order: numbers 1000..1101.
  EXPECT_TRUE(report.contains(QStringLiteral(" 1101 ")));
  EXPECT_FALSE(report.contains(QStringLiteral(" 1102 ")));
  EXPECT_FALSE(ResultExists());
}

TEST_F(Merge, CommandRefusesItsInput) {
  const QString a = Fixture(QStringLiteral("a.diplom"));
  const QString c = Fixture(QStringLiteral("c.dpDB"));
  // The folder has to exist for the path "sub/../a" to lead back to the source.
  QDir().mkpath(m_dir.filePath(QStringLiteral("sub")));
  // A dismissed question (nullopt) and an empty name are refused alike. The last three answers all
  // lead to a.diplom once the extension is added: as a bare name, through a detour and as a full
  // path. In the first case the name is acceptable, so the refusal comes from the file count
  // alone.
  const struct {
    QStringList files;
    std::optional<QString> answer;
    const char* message;
  } cases[] = {
      {{a}, QStringLiteral("out"), "Укажите не менее двух файлов для объединения..."},
      {{a, c}, std::nullopt, "Не указано имя файла..."},
      {{a, c}, QString(), "Не указано имя файла..."},
      {{a, c}, QStringLiteral("a"), "Укажите имя файла, отличное от имени файла-источника..."},
      {{a, c},
       QStringLiteral("sub/../a"),
       "Укажите имя файла, отличное от имени файла-источника..."},
      {{a, c},
       m_dir.filePath(QStringLiteral("a")),
       "Укажите имя файла, отличное от имени файла-источника..."},
  };
  const QByteArray before = ReadBytes(a);
  for (const auto& c : cases) {
    ScriptedHost h;
    h.inputAnswers.push_back(c.answer);
    const Status s = ContactFilesCommand(ref, h, c.files, m_dir.path());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::Input);
    EXPECT_EQ(h.messages, QStringList({QString::fromUtf8(c.message)}));
    // The refusal must come before the merge starts, so no progress text may appear.
    EXPECT_TRUE(h.progressTexts.isEmpty());
  }
  EXPECT_EQ(ReadBytes(a), before);
  // A link to a source is the source too.
  ASSERT_TRUE(QFile::link(a, m_dir.filePath(QStringLiteral("link.diplom"))));
  // The name "link.diplom" differs from each source, so comparing path texts would accept it. The
  // link has to be resolved to find that writing there would replace a.diplom.
  ScriptedHost h;
  h.inputAnswers.push_back(QStringLiteral("link"));
  EXPECT_EQ(ContactFilesCommand(ref, h, {a, c}, m_dir.path()).error().kind, ErrorKind::Input);
}

TEST_F(Merge, UnknownLegacyNameIsAskedOncePerMerge) {
  // Builds a legacy file whose two institution entries differ only in case; document A refers to
  // entry 1 and B to entry 2. The string literals are split after "\x0f" because a hex escape
  // takes in all hex digits that follow, so "\x0f1" would be read as a single escape.
  auto legacy = [](const char* first, const char* second, bool emptyLine) {
    return Cp("~VUZ~\r\n1\x0fНеизвестный\r\n2\x0fнеизвестный\r\n~DIP~\r\n") + "A" +
           QByteArray(9, '\x0f') + first +
           "\x0f"
           "1\r\n" +
           (emptyLine ? "\r\n" : "") +  // an empty document line: a document of empty fields
           "B" + QByteArray(9, '\x0f') + second +
           "\x0f"
           "2\r\n";
  };
  const QString a = Put(QStringLiteral("a.dpDB"), legacy("1", "2", true));
  const QString b = Put(QStringLiteral("b.dpDB"), legacy("3", "4", false));
  // Gives the empty name a different answer, 300, so the lines below show which question decided
  // each document.
  host.schoolAnswer = [](const ReferenceData&, const SchoolQuestion& q) -> std::optional<qint32> {
    return q.oldSchoolName.isEmpty() ? 300 : 200;
  };
  ASSERT_TRUE(Run({a, b}, QStringLiteral("out")).ok());
  ASSERT_EQ(host.schoolQuestions.size(), 2);  // the name (case ignored) and the empty name
  EXPECT_EQ(host.schoolQuestions[0].oldSchoolName, Cp("Неизвестный"));
  EXPECT_EQ(host.schoolQuestions[0].issueDate, std::nullopt) << "the merge passes no date";
  EXPECT_TRUE(host.schoolQuestions[0].issueDateText.isEmpty());
  const QList<QByteArray> lines = SplitLines(Result());
  // Three documents from a.dpDB, including the one from the empty line, then two from b.dpDB. Both
  // files use the same unknown name, yet it was asked about once, so the answer has to outlive the
  // file in which it was given.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(SplitRecordLine(lines[0])[RecordField::School], "200");
  EXPECT_EQ(SplitRecordLine(lines[1])[RecordField::School], "300");
  // A register line has 16 fields and therefore 15 separators. The document from the empty line
  // must still be a full record.
  EXPECT_EQ(lines[1].count('\x0f'), 15);
  EXPECT_EQ(SplitRecordLine(lines[4])[RecordField::School], "200");
}

// "Прервать" skips the rest of that legacy file; the merge goes on and then says which file
// lost how many documents.
TEST_F(Merge, AbortedLegacyFileIsNamedWithItsLostDocuments) {
  const QString reg = Put(QStringLiteral("r.diplom"), Lines({Line("1", "0", "А", "1", "100")}));
  // Document A uses the known "Институт В"; B uses the unknown name and raises the question. C
  // refers to the known institution again but comes after the abort, so it is lost with B, which
  // makes 2 documents.
  const QString legacy =
      Put(QStringLiteral("old.dpDB"), Cp("~VUZ~\r\n1\x0fИнститут В\r\n2\x0fНеизвестный\r\n~DIP~\r\n"
                                         "A\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f"
                                         "1\x0f"
                                         "1\r\n"
                                         "B\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f"
                                         "2\x0f"
                                         "2\r\n"
                                         "C\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f"
                                         "3\x0f"
                                         "1\r\n"));
  // No schoolAnswer is set, and the question ends as "Прервать". The merge still counts as a
  // success, and the loss is reported by message only.
  ASSERT_TRUE(Run({legacy, reg}, QStringLiteral("out")).ok());
  const QList<QByteArray> lines = SplitLines(Result());
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(SplitRecordLine(lines[0])[RecordField::RegNum], "A");
  EXPECT_EQ(lines[1], Line("1", "0", "А", "1", "100"));
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_EQ(host.messages[0],
            QStringLiteral("Файл \"%1\" записан не полностью (выбрано \"Прервать\"):\n"
                           "из файла \"%2\" не записано документов: 2")
                .arg(QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("out.diplom"))),
                     QDir::toNativeSeparators(legacy)));
}

TEST_F(Merge, LegacyFileWithoutDocumentSectionIsNamed) {
  const QString reg = Put(QStringLiteral("r.diplom"), Lines({Line("1", "0", "А", "1", "100")}));
  // A register saved under the legacy extension: its first line is no tag.
  const QString legacy = Put(QStringLiteral("renamed.dpDB"), ReadBytes(reg));
  ASSERT_TRUE(Run({reg, legacy}, QStringLiteral("out")).ok());
  EXPECT_EQ(Result(), Lines({Line("1", "0", "А", "1", "100")}));
  EXPECT_EQ(host.messages, QStringList({QStringLiteral("В файле \"%1\" не найден раздел документов "
                                                       "~DIP~: документы из него не записаны")
                                            .arg(QDir::toNativeSeparators(legacy))}));
}

TEST_F(Merge, UnreadableSourceLeavesNoResult) {
  const QString a = Fixture(QStringLiteral("a.diplom"));
  WriteBytes(m_dir.filePath(QStringLiteral("out.diplom")), "earlier result");
  // The unreadable source comes second, so the failure happens after a.diplom has already been
  // handled.
  const Status s = Run({a, QStringLiteral("missing.diplom")}, QStringLiteral("out"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.messages[0].contains(QStringLiteral("missing.diplom")));
  EXPECT_EQ(Result(), "earlier result");
  // The pattern "out*" would also match a temporary file named after the result.
  EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("out*")}, QDir::Files),
            QStringList({QStringLiteral("out.diplom")}))
      << "no temporary file left behind";
  EXPECT_FALSE(host.progressVisible);
}

TEST_F(Merge, FailedWriteLeavesTheEarlierResult) {
  const QString a = Fixture(QStringLiteral("a.diplom"));
  // Repeats type, series and number of a document in a.diplom but at another institution, so the
  // merge passes the repetition check and reaches the writing that is meant to fail.
  const QString b = Put(QStringLiteral("b.diplom"), Lines({Line("b1", "2", "АБ", "12345", "16")}));
  const QString out = m_dir.filePath(QStringLiteral("out.diplom"));
  WriteBytes(out, "earlier result");

  // TContact is used directly because the failure must be set on the object before Merge. Here the
  // result path is passed complete, with folder and extension.
  TContact contact(ref, host, m_dir.path());
  contact.SetWriteFailures({{{QStringLiteral("out.diplom"), 100}}});  // within the first source
  const Status s = contact.Merge({a, b}, out);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_EQ(host.messages.size(), 1);
  EXPECT_EQ(Result(), "earlier result");
  EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("out*")}, QDir::Files),
            QStringList({QStringLiteral("out.diplom")}));

  // A result in a folder that does not exist cannot be created.
  ScriptedHost h;
  h.inputAnswers.push_back(QStringLiteral("no/such/folder/out"));
  // Both ways of failing, while writing and when creating the file, give an Io error and exactly
  // one message.
  EXPECT_EQ(ContactFilesCommand(ref, h, {a, b}, m_dir.path()).error().kind, ErrorKind::Io);
  EXPECT_EQ(h.messages.size(), 1);
  EXPECT_FALSE(h.progressVisible);
}

}  // namespace

TEST_F(Merge, AResultNameThatIsARegisterOpenElsewhereIsRefused) {
  const QString a = Fixture(QStringLiteral("a.diplom"));
  // The series "ЯЯ" keeps this record from repeating one in a.diplom, so the lock is what stops
  // the first run.
  const QString b = Put(QStringLiteral("b.diplom"), Lines({Line("b1", "2", "ЯЯ", "1", "16")}));
  const QString out = Put(QStringLiteral("out.diplom"), "someone's register\r\n");
  // Stands for another holder of the register. The lock must be held before the merge starts and
  // last until Unlock below.
  RegisterLock other(out);
  ASSERT_EQ(other.TryLock().kind, LockAttempt::Taken);
  const Status s = Run({a, b}, QStringLiteral("out"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
  EXPECT_TRUE(host.messages.last().contains(QStringLiteral("уже открыт для изменения")));
  EXPECT_EQ(Result(), "someone's register\r\n");
  other.Unlock();
  // The same merge succeeds once the lock is gone and may then replace the existing register. This
  // also shows that the refused run left nothing behind that blocks the name.
  EXPECT_TRUE(Run({a, b}, QStringLiteral("out")).ok());
}
