/*
 * Runs the built command-line tool as a child process, blocks until it ends, and hands its exit
 * code and decoded output to the test.
 */
#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "tests/support/Fixtures.h"

ToolRun RunTiravenCli(const QStringList& arguments, const QString& workingFolder) {
  QProcess process;
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  process.start(BinFolder() + QStringLiteral("/tiraven-cli"), arguments);
  ToolRun run;
  if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
    ADD_FAILURE() << "tiraven-cli did not run: " << process.errorString().toStdString();
    process.kill();
    process.waitForFinished();
    return run;
  }
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  // After a crash the exit code means nothing, so run keeps its initial -1 while the output is
  // still collected.
  if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}
