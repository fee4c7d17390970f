/*
 * Starts the command line: the application object is created first because the arguments and the
 * program's folder are read from it, and RunCli's result becomes the exit code.
 */
#include <QCoreApplication>
#include <QStringList>

#include "cli/Cli.h"
#include "reference/SettingsLocation.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SetApplicationNames();
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  return RunCli(args, QCoreApplication::applicationDirPath(), CliEnd::ExitProcess);
}
