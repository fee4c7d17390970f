// Opens a register for changing and makes the first N steps of RecordStepScript, then says
// "ready" and waits to be killed: the crash that the recovery test recovers from.
//
//   tiraven-step-driver PROGRAM_FOLDER REGISTER N

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "files/FileCommands.h"
#include "tests/support/RecordStepScript.h"
#include "tests/support/ScriptedHost.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 4) return 1;
  ReferenceData ref = MakeTestReference(args[1]);
  Register reg;
  ScriptedHost host;
  if (!OpenFileCommand(ref, reg, host, args[2]).ok()) return 2;
  RecordStepScript script;
  const int steps = args[3].toInt();
  for (int k = 1; k <= steps; ++k) script.Step(reg, host, k);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) QThread::sleep(1);
}
