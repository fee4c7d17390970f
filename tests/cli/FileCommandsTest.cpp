/*
 * Drives the command-line tool from outside and judges it by its exit code, its two output streams
 * and the bytes it leaves on disk. A test builds registers in memory, writes them into a temporary
 * program folder, runs a command with that folder as the current one, then reads the files back.
 * The tests share no state, since each makes its own folder, but steps within a test build on one
 * another: a second run often takes the output of the first. Exit code 0 means success here, 1 a
 * refused request or unusable content, 3 repeated documents and 4 a file that cannot be read,
 * written or locked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "core/RecordJournal.h"
#include "core/RecordLine.h"
#include "core/RegisterLock.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"

namespace {

// Gives the full path of a name in the folder. RunCli makes the same folder current, so a bare
// name among the arguments and In() with that name mean the same file.
QString In(const TempProgramFolder& folder, const char* name) {
  return folder.file(QString::fromUtf8(name));
}

using CliRun = ToolRun;

// Runs tiraven-cli on the sample classifiers with `folder` as its current folder.
CliRun RunCli(const TempProgramFolder& folder, const QStringList& args) {
  // The --files option goes before the command, so `args` starts with the command's own name.
  return RunTiravenCli(QStringList{QStringLiteral("--files"), folder.files()} + args,
                       folder.path());
}

// A record of the sample classifiers: level 0, type 0, institution `school`, finished 2007.
QByteArray Record(const char* num, const char* school, const char* surname = "Иванов") {
  RecordFields f;
  // Sixteen values in the order of the record's fields; a new field needs a value here, or the
  // loop below reads past the end. The first value stays "1", so two records made with different
  // `num` still share it, and check does not count that as a repeat.
  const char* utf8[] = {"1",          "0",  "0", surname, "Иван",      "-", "2002",      "2007",
                        "30.06.2007", "АБ", num, "-",     "Экономика", "-", "Экономист", school};
  for (int k = 0; k < kRecordFieldCount; ++k) f[k] = Cp(utf8[k]);
  return JoinRecordLine(f);
}

// Joins lines into the bytes of a register, each ended by CR LF. With `header` false the heading
// line is left out, which lets a test see whether the tool rewrote the file, because save puts the
// heading in.
QByteArray Register(const QList<QByteArray>& lines, bool header = true) {
  QByteArray out = header ? Cp("<Список выданных документов>\r\n") : QByteArray();
  for (const QByteArray& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

TEST(CliFileCommands, CheckCountsRecordsAndReportsRepeats) {
  TempProgramFolder folder;
  WriteBytes(In(folder, "clean.diplom"), Register({Record("1", "7"), Record("2", "7")}));
  CliRun run = RunCli(folder, {QStringLiteral("check"), QStringLiteral("clean.diplom")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("Записей: 2\n"));
  // The report belongs to failed checks only, so a clean register must not leave one behind.
  EXPECT_FALSE(QFile::exists(In(folder, "Error.txt")));

  // No heading this time, yet the count is again 2: the heading is neither needed nor counted as a
  // record.
  WriteBytes(In(folder, "twice.diplom"), Register({Record("1", "7"), Record("1", "7")}, false));
  run = RunCli(folder, {QStringLiteral("check"), In(folder, "twice.diplom")});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, QStringLiteral("Записей: 2\n"));
  EXPECT_TRUE(run.err.contains(QStringLiteral("серия: АБ, номер: 1"))) << run.err.toStdString();
  EXPECT_TRUE(ReadBytes(In(folder, "Error.txt")).startsWith(Cp("Обнаружены записи")));
  // The register was written without a heading, so even a rewrite that changed no record would
  // show up here.
  EXPECT_EQ(ReadBytes(In(folder, "twice.diplom")),
            Register({Record("1", "7"), Record("1", "7")}, false))
      << "check never writes the register";
}

TEST(CliFileCommands, SaveWritesTheRegisterAndItsBackup) {
  TempProgramFolder folder;
  // The slash between the two surnames is there to be cleaned up: save turns " / " into one space.
  // With the missing heading this gives two differences between the old and the new bytes, so the
  // backup cannot be mistaken for the saved file.
  const QByteArray original = Register({Record("1", "7", "Петров / Сидоров")}, false);
  WriteBytes(In(folder, "r.diplom"), original);
  const CliRun run = RunCli(folder, {QStringLiteral("save"), QStringLiteral("r.diplom")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The argument was a bare name, but the message gives the full path.
  EXPECT_EQ(run.out, QStringLiteral("Файл \"%1\" сохранен\n").arg(In(folder, "r.diplom")));
  EXPECT_EQ(ReadBytes(In(folder, "r.diplom")), Register({Record("1", "7", "Петров Сидоров")}));
  EXPECT_EQ(ReadBytes(In(folder, "r.diplom.temp")), original);
  // The process ends with its lock given back and no journal left.
  EXPECT_FALSE(QFile::exists(In(folder, "r.diplom.lock")));
  // Journals are looked for in the Files folder, not beside the register.
  EXPECT_TRUE(JournalFilesIn(folder.files()).isEmpty());
}

TEST(CliFileCommands, ExportThenSaveTheExport) {
  TempProgramFolder folder;
  WriteBytes(In(folder, "r.diplom"), Register({Record("1", "7"), Record("2", "7")}));
  CliRun run = RunCli(folder, {QStringLiteral("export"), QStringLiteral("r.diplom")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("Сформирован файл \"%1\"\n").arg(In(folder, "Export_r.xml")));
  const QByteArray xml = ReadBytes(In(folder, "Export_r.xml"));
  EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<diploms>\r\n"));
  // The record holds "-" in this place; the export writes it out as words.
  EXPECT_TRUE(xml.contains(Cp("    <Pasp>Не установлен</Pasp>\r\n")));

  run = RunCli(folder, {QStringLiteral("save"), QStringLiteral("Export_r.xml")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  QByteArray expected = Register({Record("1", "7"), Record("2", "7")});
  // The words stay when the export is saved as a register, so the round trip is not exact. The
  // pattern includes the following field, so of the three "-" values in a record only the one
  // before "Экономика" is replaced.
  expected.replace(Cp("\x0f-\x0f"
                      "Экономика"),
                   Cp("\x0fНе установлен\x0f"
                      "Экономика"));
  EXPECT_EQ(ReadBytes(In(folder, "Export_r.diplom")), expected);
  // Saving an XML file writes a .diplom beside it and must leave the XML itself as it was.
  EXPECT_EQ(ReadBytes(In(folder, "Export_r.xml")), xml);
}

TEST(CliFileCommands, FailuresGiveTheirExitCodes) {
  TempProgramFolder folder;
  // The element has only a RegNum, and the error has to name what is lacking: the case below looks
  // for "Level".
  WriteBytes(In(folder, "bad.xml"), "<diploms><diplom RegNum=\"1\"/></diploms>");
  WriteBytes(In(folder, "r.diplom"), Register({Record("1", "7")}));
  // A line of just three values with -1 as the second: it can be loaded, but not exported. The
  // literal is split because a hex escape takes in every hex digit after it, so "\x0f0" would be
  // one character.
  WriteBytes(In(folder, "odd.diplom"), Register({Cp("1\x0f-1\x0f"
                                                    "0")}));
  // `message` is a piece of the text expected on standard error. Wrong arguments and bad content
  // end with 1, while a file that is not there ends with 4.
  const struct {
    QStringList args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{QStringLiteral("check")}, 1, "Использование"},
      {{QStringLiteral("check"), QStringLiteral("a"), QStringLiteral("b")}, 1, "Использование"},
      {{QStringLiteral("check"), QStringLiteral("missing.diplom")}, 4, "missing.diplom"},
      {{QStringLiteral("save"), QStringLiteral("missing.diplom")}, 4, "missing.diplom"},
      {{QStringLiteral("check"), QStringLiteral("bad.xml")}, 1, "Level"},
      {{QStringLiteral("export"), QStringLiteral("odd.diplom")}, 1, "Ошибка!! Экспорт не выполнен"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(folder, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
  }
  // A folder stands where the export goes: the file cannot be written.
  QDir(folder.path()).mkdir(QStringLiteral("blocked"));
  // The export is written beside its register, not into the current folder, so the folder has to
  // be blocked/Export_r.xml for the copy blocked/r.diplom.
  QDir(In(folder, "blocked")).mkdir(QStringLiteral("Export_r.xml"));
  QFile::copy(In(folder, "r.diplom"), In(folder, "blocked/r.diplom"));
  const CliRun run = RunCli(folder, {QStringLiteral("export"), QStringLiteral("blocked/r.diplom")});
  EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
}

// A file that holds lines but no record is not saved over as an empty register: the question
// is answered No, the tool exits 1 and the file is as it was.
TEST(CliFileCommands, SaveKeepsAFileThatHeldNoRecord) {
  TempProgramFolder folder;
  const QByteArray content = Cp("<Реестр>\r\n<не записи>\r\n");
  WriteBytes(In(folder, "r.diplom"), content);
  const CliRun run = RunCli(folder, {QStringLiteral("save"), QStringLiteral("r.diplom")});
  EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("не найдено ни одной записи")) &&
              run.err.contains(QStringLiteral("? — Нет")))
      << run.err.toStdString();
  EXPECT_EQ(ReadBytes(In(folder, "r.diplom")), content);
  // The listing shows that no backup, lock file or report was left either.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.diplom")});
}

TEST(CliFileCommands, ARegisterOpenElsewhereIsReadButNotSaved) {
  TempProgramFolder folder;
  const QByteArray bytes = Register({Record("1", "7"), Record("2", "7")});
  WriteBytes(In(folder, "held.diplom"), bytes);
  // This process holds the lock until the test ends, so every run below meets a register that is
  // in use.
  RegisterLock other(In(folder, "held.diplom"));
  ASSERT_EQ(other.TryLock().kind, LockAttempt::Taken);

  // Export and stats do write files of their own, but they only read the register, so the lock
  // does not stop them.
  for (const char* command : {"check", "stats", "export"}) {
    const CliRun run =
        RunCli(folder, {QString::fromLatin1(command), QStringLiteral("held.diplom")});
    EXPECT_EQ(run.exitCode, 0) << command << run.err.toStdString();
  }
  const CliRun run = RunCli(folder, {QStringLiteral("save"), QStringLiteral("held.diplom")});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_TRUE(run.err.contains(QStringLiteral("уже открыт для изменения")))
      << run.err.toStdString();
  EXPECT_EQ(ReadBytes(In(folder, "held.diplom")), bytes);
  // The refusal must come before the backup step, or a failed save would leave a stray copy.
  EXPECT_FALSE(QFile::exists(In(folder, "held.diplom.temp")));
}

// A pipe or a folder given as a register, or a pipe as the map file, is refused at once with
// the file's name and what it is; nothing waits for a writer that never comes.
TEST(CliFileCommands, PipesAndFoldersAreRefusedWithoutWaiting) {
#ifndef Q_OS_UNIX
  GTEST_SKIP() << "pipes need a Unix file system here";
#endif
  TempProgramFolder folder;
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // so here. A tool that opened the file before looking at its kind would hang.
  ASSERT_EQ(::mkfifo(QFile::encodeName(In(folder, "pipe.diplom")).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(In(folder, "map.txt")).constData(), 0600), 0);
  QDir(folder.path()).mkdir(QStringLiteral("folder.diplom"));
  WriteBytes(In(folder, "r.diplom"), Register({Record("1", "7")}));
  // The last case pairs a good register with a pipe as the map, so the message has to name map.txt
  // and not the register.
  const struct {
    QStringList args;
    const char* file;
    const char* reason;
  } cases[] = {
      {{QStringLiteral("check"), QStringLiteral("pipe.diplom")}, "pipe.diplom", "не обычный файл"},
      {{QStringLiteral("save"), QStringLiteral("pipe.diplom")}, "pipe.diplom", "не обычный файл"},
      {{QStringLiteral("check"), QStringLiteral("folder.diplom")}, "folder.diplom", "это папка"},
      {{QStringLiteral("--school-map"), QStringLiteral("map.txt"), QStringLiteral("check"),
        QStringLiteral("r.diplom")},
       "map.txt",
       "не обычный файл"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(folder, c.args);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.file)) &&
                run.err.contains(QString::fromUtf8(c.reason)))
        << run.err.toStdString();
  }
}
