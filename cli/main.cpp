#include <QCoreApplication>
#include <QStringList>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  return RunCli(args, QCoreApplication::applicationDirPath());
}
