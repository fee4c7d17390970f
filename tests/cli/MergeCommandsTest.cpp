/*
 * Checks how the tool turns legacy .dpDB files into registers, merges several sources into one and
 * writes its statistics report. The fixture gives each test its own folder with two registers, a
 * legacy file and a map from institution names to codes; the tests run commands there and compare
 * exit codes, messages and files. Names the classifier lacks are the thread through the conversion
 * tests: a map answers them, a listing collects them, and without an answer the conversion stops.
 * Refusals are checked by comparing the folder before and after.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "core/RegisterLock.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"

namespace {

// tiraven-cli on the sample Files, in `folder` as its current folder.
ToolRun RunIn(const QString& folder, const QStringList& arguments) {
  // The arguments go through unchanged: no --files option is added here.
  return RunTiravenCli(arguments, folder);
}

// Copies the sample files, so tests may change, move or lock them without touching the originals.
// The folder goes away with the fixture, and one test cannot see what another left.
class MergeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no test starts on an
    // incomplete folder.
    for (const char* name : {"a.diplom", "b.diplom", "c.dpDB"})
      ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("merge/") + QLatin1String(name)),
                              Path(QLatin1String(name))));
    // The sample classifier knows neither legacy name of c.dpDB.
    WriteBytes(Path(QStringLiteral("map.txt")),
               QStringLiteral("Неизвестный институт=1\nИнститут В=7\n").toUtf8());
  }
  // Full path of a name in the folder that Run makes current. The tool prints full paths, so this
  // is also the form its output is compared with.
  QString Path(const QString& name) const { return m_dir.filePath(name); }
  ToolRun Run(const QStringList& arguments) const { return RunIn(m_dir.path(), arguments); }

  QTemporaryDir m_dir;
};

TEST_F(MergeCommands, ConvertSavesTheRegisterAndMovesTheLegacyFileAside) {
  const QByteArray legacy = ReadBytes(Path(QStringLiteral("c.dpDB")));
  const ToolRun run = Run({QStringLiteral("--school-map"), QStringLiteral("map.txt"),
                           QStringLiteral("convert"), QStringLiteral("c.dpDB")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.trimmed(), Path(QStringLiteral("c.diplom")));
  // The bytes live on under the .temp name and the old name is gone, so the legacy file was moved
  // and not copied.
  EXPECT_EQ(ReadBytes(Path(QStringLiteral("c.dpDB.temp"))), legacy);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("c.dpDB"))));
  const QByteArray saved = ReadBytes(Path(QStringLiteral("c.diplom")));
  EXPECT_TRUE(saved.startsWith(Cp("<Список выданных документов>\r\n")));
  // The heading and two documents, each ended by CR LF.
  EXPECT_EQ(saved.count("\r\n"), 3);
  // The institution's code is the last value of a line. The map gives 1 to one name and 7 to the
  // other, so one line must end in each; the literals are split to keep the digit out of the hex
  // escape.
  EXPECT_TRUE(
      saved.contains("\x0f"
                     "1\r\n"));
  EXPECT_TRUE(
      saved.contains("\x0f"
                     "7\r\n"));
}

TEST_F(MergeCommands, ConvertAbortedAtTheQuestionSavesNothing) {
  const QByteArray legacy = ReadBytes(Path(QStringLiteral("c.dpDB")));
  // With no map, the unknown name becomes a question that nothing answers. Code 5 sets this apart
  // from an ordinary refusal, and the file stays in place under its old name.
  const ToolRun run = Run({QStringLiteral("convert"), QStringLiteral("c.dpDB")});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(run.err.contains(QStringLiteral("\"Неизвестный институт\"")))
      << run.err.toStdString();
  EXPECT_EQ(ReadBytes(Path(QStringLiteral("c.dpDB"))), legacy);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("c.diplom"))));
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("c.dpDB.temp"))));
}

// A register that already has the converted file's name is another register: the tool
// answers No to replacing it and changes nothing. Two legacy files that share the part of
// their names before the first "." meet this way, and so does a file without documents.
TEST_F(MergeCommands, ConvertNeverReplacesAnotherRegisterNorWritesAnEmptyOne) {
  const QString map = QStringLiteral("--school-map");
  const QString convert = QStringLiteral("convert");
  const QByteArray legacy = ReadBytes(Path(QStringLiteral("c.dpDB")));
  // Both names are cut at the first ".", so each would be converted to reg.diplom. The first
  // conversion creates that register; the second, among the cases below, finds it there.
  WriteBytes(Path(QStringLiteral("reg.2008.dpDB")), legacy);
  WriteBytes(Path(QStringLiteral("reg.2009.dpDB")), legacy);
  ToolRun run = Run({map, QStringLiteral("map.txt"), convert, QStringLiteral("reg.2008.dpDB")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // This file has an institution list but no documents, while the next one has no bytes at all.
  // Both must end in the same question.
  WriteBytes(Path(QStringLiteral("empty.dpDB")), Cp("~VUZ~\r\n1\x0fИнститут В\r\n"));
  WriteBytes(Path(QStringLiteral("empty.2.dpDB")), "");

  // Takes the name and bytes of every file in the folder, so a file created, removed or changed
  // makes two snapshots differ. Error.txt is left out, so these cases say nothing about that
  // report.
  auto snapshot = [&] {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
      if (name != QStringLiteral("Error.txt")) files.insert(name, ReadBytes(Path(name)));
    return files;
  };
  const struct {
    const char* file;
    const char* question;
  } cases[] = {
      {"reg.2009.dpDB", "reg.diplom\" уже существует. Заменить его?"},
      {"empty.dpDB", "не найдено ни одной записи"},
      {"empty.2.dpDB", "не найдено ни одной записи"},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, after the first conversion has already changed the folder.
    const auto before = snapshot();
    run = Run({map, QStringLiteral("map.txt"), convert, QString::fromUtf8(c.file)});
    EXPECT_EQ(run.exitCode, 1) << c.file << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.question))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral(" — Нет"))) << run.err.toStdString();
    EXPECT_EQ(snapshot(), before) << c.file;
  }
}

TEST_F(MergeCommands, ConvertRefusesWhenTheLegacyFileOrItsRegisterIsHeldElsewhere) {
  const QByteArray legacy = ReadBytes(Path(QStringLiteral("c.dpDB")));
  // Conversion touches two files, the one it reads and the one it creates, and a lock on either
  // must stop it. The register's name can be locked although no such file exists yet.
  for (const char* held : {"c.dpDB", "c.diplom"}) {
    // Declared inside the loop, so each round holds one lock and a refusal can be put down to that
    // file.
    RegisterLock other(Path(QString::fromLatin1(held)));
    ASSERT_EQ(other.TryLock().kind, LockAttempt::Taken);
    const ToolRun run = Run({QStringLiteral("--school-map"), QStringLiteral("map.txt"),
                             QStringLiteral("convert"), QStringLiteral("c.dpDB")});
    EXPECT_EQ(run.exitCode, 4) << held;
    EXPECT_TRUE(run.err.contains(QStringLiteral("уже открыт для изменения")))
        << held << run.err.toStdString();
    // The refusal has to come before anything is moved or written.
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("c.dpDB"))), legacy) << held;
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("c.diplom")))) << held;
  }
}

// --list-unknown names every institution the classifier lacks once, with its documents and
// dates, and writes nothing; the listing filled in with codes is a map that answers every
// question, the empty name's included.
TEST_F(MergeCommands, ListUnknownGivesAMapTemplateThatAnswersEveryQuestion) {
  // Two documents whose institution name is empty. The later date stands first in the file, so the
  // listing's order shows that dates are sorted, and by calendar rather than as text: 30.06.2000
  // comes before 01.07.2001.
  WriteBytes(Path(QStringLiteral("blank.dpDB")), Cp("~DIP~\r\n1\x0f\x0fА\x0f\x0f\x0f\x0f\x0f"
                                                    "01.07.2001\r\n2\x0f\x0fБ\x0f\x0f\x0f\x0f\x0f"
                                                    "30.06.2000\r\n"));
  const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
  const QString list = QStringLiteral("--list-unknown");
  // The result's name is still given with --list-unknown, though no result is written.
  ToolRun run = Run({QStringLiteral("merge"), list, QStringLiteral("out"), QStringLiteral("c.dpDB"),
                     QStringLiteral("blank.dpDB")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out,
            QStringLiteral("# Неизвестный институт: документов 1, даты выдачи: 28.06.2004\n"
                           "Неизвестный институт=\n"
                           "# Институт В: документов 1, даты выдачи: 29.06.2004\n"
                           "Институт В=\n"
                           "# (пустое название): документов 2, даты выдачи: "
                           "30.06.2000, 01.07.2001\n"
                           "=\n"));
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), before);

  // A line "=CODE" answers the empty name.
  QString map = run.out;
  // Only the lines that wait for a code end in "=", since the comment lines end in a date. The
  // last line, a bare "=", becomes "=7".
  map.replace(QStringLiteral("=\n"), QStringLiteral("=7\n"));
  WriteBytes(Path(QStringLiteral("filled.txt")), map.toUtf8());
  const QString useMap = QStringLiteral("--school-map");
  // Listing with the filled map still names the institution, because the classifier lacks it, but
  // now shows the code the map gives.
  run = Run({useMap, QStringLiteral("filled.txt"), QStringLiteral("convert"), list,
             QStringLiteral("blank.dpDB")});
  EXPECT_EQ(run.out, QStringLiteral("# (пустое название): документов 2, даты выдачи: "
                                    "30.06.2000, 01.07.2001\n=7\n"))
      << "codes the map gives are filled in";
  run = Run({useMap, QStringLiteral("filled.txt"), QStringLiteral("convert"),
             QStringLiteral("blank.dpDB")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Both documents got code 7 through the line for the empty name.
  EXPECT_EQ(ReadBytes(Path(QStringLiteral("blank.diplom")))
                .count("\x0f"
                       "7\r\n"),
            2);
}

TEST_F(MergeCommands, MergeExitCodes) {
  // c.dpDB holds one document twice; renumbered, it merges.
  QByteArray legacy = ReadBytes(Path(QStringLiteral("c.dpDB")));
  // Changes only the last document numbered 42 to 43, which leaves the other as it was. The 4
  // bytes replaced are the two separators and the two digits, so the length stays the same.
  legacy.replace(legacy.lastIndexOf("\x0f"
                                    "42\x0f"),
                 4,
                 "\x0f"
                 "43\x0f");
  WriteBytes(Path(QStringLiteral("d.dpDB")), legacy);
  const QString map = QStringLiteral("--school-map");
  ToolRun run = Run({map, QStringLiteral("map.txt"), QStringLiteral("merge"), QStringLiteral("out"),
                     QStringLiteral("a.diplom"), QStringLiteral("d.dpDB")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.trimmed(), Path(QStringLiteral("out.diplom")));
  EXPECT_EQ(ReadBytes(Path(QStringLiteral("out.diplom"))).count("\r\n"), 4);

  // These two registers cannot be merged as they are: the tool writes the report and no result,
  // not even a partial one.
  run = Run({QStringLiteral("merge"), QStringLiteral("out2"), QStringLiteral("a.diplom"),
             QStringLiteral("b.diplom")});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("Error.txt"))));
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out2.diplom"))));

  const QByteArray a = ReadBytes(Path(QStringLiteral("a.diplom")));
  // The name "a" stands for a.diplom, which is also a source, so the merge would overwrite its own
  // input. It is refused with 1 and the source keeps its bytes.
  run = Run({QStringLiteral("merge"), QStringLiteral("a"), QStringLiteral("a.diplom"),
             QStringLiteral("b.diplom")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("отличное от имени файла-источника")));
  EXPECT_EQ(ReadBytes(Path(QStringLiteral("a.diplom"))), a);

  // One source is too few; this is refused as wrong usage.
  run = Run({QStringLiteral("merge"), QStringLiteral("x"), QStringLiteral("a.diplom")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Укажите не менее двух файлов")));
}

TEST_F(MergeCommands, StatsWritesTheReportIntoTheCurrentFolder) {
  const ToolRun run = Run({QStringLiteral("stats"), QStringLiteral("a.diplom")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The report's name is "_", the whole file name with its extension, and ".txt".
  const QString report = Path(QStringLiteral("_a.diplom.txt"));
  EXPECT_EQ(run.out.trimmed(), report);
  const QByteArray text = ReadBytes(report);
  EXPECT_TRUE(text.contains(Cp("Всего записей: 2\r\n")));
  EXPECT_TRUE(text.endsWith(Cp("Электронная почта: _________________\r\n")));

  EXPECT_EQ(Run({QStringLiteral("stats"), QStringLiteral("missing.diplom")}).exitCode, 4);
}

}  // namespace

// One document standing many times gives a report of thousands of lines: the tool names the
// file and shows its first 100 lines with the count of the rest; the file holds them all.
TEST(CliReports, ALongReportIsNamedAndShownInPart) {
  QTemporaryDir dir;
  QByteArray many = Cp("<Список выданных документов>\r\n");
  const QByteArray record =
      Cp("1\x0f"
         "0\x0f"
         "0\x0fИванов\x0fИван\x0f-\x0f"
         "2002\x0f"
         "2007\x0f"
         "30.06.2007\x0fАБ\x0f"
         "1\x0f-\x0f"
         "Экономика\x0f-\x0fЭкономист\x0f"
         "7\r\n");
  // Twenty equal records make nineteen errors, since the first one has nothing before it to
  // repeat.
  for (int i = 0; i < 20; ++i) many += record;
  WriteBytes(dir.filePath(QStringLiteral("many.diplom")), many);
  // A merge needs at least two sources; this empty one meets that rule without adding a record.
  WriteBytes(dir.filePath(QStringLiteral("other.diplom")), QByteArray());
  const ToolRun run =
      RunIn(dir.path(), {QStringLiteral("merge"), QStringLiteral("out"),
                         QStringLiteral("many.diplom"), QStringLiteral("other.diplom")});
  EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
  const QString report = dir.filePath(QStringLiteral("Error.txt"));
  // 19 errors, each listing the 20 records in 8 lines, under a heading of 3 lines.
  const qsizetype lines = 3 + 19 * (1 + 20 * 8);
  EXPECT_EQ(ReadBytes(report).count("\r\n"), lines);
  const QStringList err = run.err.split(QLatin1Char('\n'));
  // The path stands on a line of its own, and the places of the other lines are counted from it.
  const qsizetype at = err.indexOf(report);
  ASSERT_GE(at, 0) << run.err.toStdString();
  // Must hold before err[at + 101] is read, as indexing past the end of the list is not allowed.
  ASSERT_GT(err.size(), at + 101);
  EXPECT_EQ(err[at + 1], QStringLiteral("Внимание: невозможно объединить файлы!"));
  // Lines at + 1 to at + 100 are the part shown, so the next one tells of the remaining 2962.
  EXPECT_EQ(err[at + 101], QStringLiteral("… и еще строк: %1 (отчет полностью — в файле \"%2\")")
                               .arg(lines - 100)
                               .arg(report));
}
