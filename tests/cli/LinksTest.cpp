/*
 * Plants a symbolic link under each name the tool is about to write, runs the command, and checks
 * that a plain file took the link's place and that the folder it pointed to is unchanged. Each
 * case runs twice, with the link's target present and absent, because writing through a link can
 * either overwrite a file or create one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/RecordLine.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"

namespace {

// Builds a record line in which only the document number varies, so equal `num` values make a
// repeated document.
QByteArray Record(const char* num) {
  RecordFields f;
  const char* utf8[] = {"1",          "0",  "0", "Иванов", "Иван",      "-", "2002",      "2007",
                        "30.06.2007", "АБ", num, "-",      "Экономика", "-", "Экономист", "7"};
  for (int k = 0; k < kRecordFieldCount; ++k) f[static_cast<RecordField>(k)] = Cp(utf8[k]);
  return JoinRecordLine(f);
}

}  // namespace

// Every file written under a fixed name (the repeated-document report, the export, the
// statistics report, the merge result, the backup) replaces a link planted under that name
// instead of writing where it points, whether its target exists or not.
TEST(CliLinks, FixedNamesNeverWriteThroughAPlantedLink) {
#ifndef Q_OS_UNIX
  GTEST_SKIP() << "symbolic links need a Unix file system here";
#endif
  const QByteArray header = Cp("<Список выданных документов>\r\n");
  const QByteArray clean = header + Record("1") + "\r\n" + Record("2") + "\r\n";
  const QByteArray twice = header + Record("1") + "\r\n" + Record("1") + "\r\n";
  // The two merges differ in their second source: other.diplom adds record 3 and yields a result,
  // while clean2.diplom repeats both records and yields the report.
  const struct {
    const char* planted;
    QStringList args;
  } cases[] = {
      {"Error.txt", {QStringLiteral("check"), QStringLiteral("twice.diplom")}},
      {"Export_clean.xml", {QStringLiteral("export"), QStringLiteral("clean.diplom")}},
      {"_clean.diplom.txt", {QStringLiteral("stats"), QStringLiteral("clean.diplom")}},
      {"out.diplom",
       {QStringLiteral("merge"), QStringLiteral("out"), QStringLiteral("clean.diplom"),
        QStringLiteral("other.diplom")}},
      {"Error.txt",
       {QStringLiteral("merge"), QStringLiteral("out"), QStringLiteral("clean.diplom"),
        QStringLiteral("clean2.diplom")}},
      {"clean.diplom.temp", {QStringLiteral("save"), QStringLiteral("clean.diplom")}},
  };
  for (const auto& c : cases) {
    for (const bool targetExists : {true, false}) {
      // A new folder for each run: the link could not be made if an earlier run had left a file
      // under that name.
      TempProgramFolder folder;
      QDir(folder.path()).mkdir(QStringLiteral("elsewhere"));
      const QString target = folder.file(QStringLiteral("elsewhere/target"));
      if (targetExists) WriteBytes(target, "not ours");
      WriteBytes(folder.file(QStringLiteral("clean.diplom")), clean);
      WriteBytes(folder.file(QStringLiteral("clean2.diplom")), clean);
      WriteBytes(folder.file(QStringLiteral("twice.diplom")), twice);
      WriteBytes(folder.file(QStringLiteral("other.diplom")), header + Record("3") + "\r\n");
      const QString planted = folder.file(QString::fromUtf8(c.planted));
      ASSERT_TRUE(QFile::link(target, planted));

      const ToolRun run = RunTiravenCli(
          QStringList{QStringLiteral("--files"), folder.files()} + c.args, folder.path());
      const std::string what =
          c.args.join(u' ').toStdString() + (targetExists ? "" : " (dangling)");
      // The commands end with different codes, some of them with 3 for repeats, so only -1 is
      // ruled out.
      EXPECT_NE(run.exitCode, -1) << what;
      EXPECT_FALSE(QFileInfo(planted).isSymLink()) << what << run.err.toStdString();
      EXPECT_TRUE(QFileInfo(planted).isFile()) << what;
      // The listing catches a file created through a dangling link; the comparison below catches
      // an existing target being overwritten.
      EXPECT_EQ(QDir(folder.file(QStringLiteral("elsewhere"))).entryList(QDir::Files),
                targetExists ? QStringList{QStringLiteral("target")} : QStringList{})
          << what;
      if (targetExists) {
        EXPECT_EQ(ReadBytes(target), "not ours") << what;
      }
    }
  }
}
