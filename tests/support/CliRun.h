#pragma once

#include <QString>
#include <QStringList>

// What a run of the built tiraven-cli printed and returned.
struct ToolRun {
  int exitCode = -1;  // -1 when it did not start, did not finish or crashed
  QString out;        // standard output, UTF-8
  QString err;        // standard error, UTF-8
};

// Runs the built tiraven-cli with `arguments`, in `workingFolder` (the test's own when empty).
ToolRun RunTiravenCli(const QStringList& arguments, const QString& workingFolder = {});
