#pragma once

#include <QString>
#include <QStringList>

#include "cli/CliHost.h"
#include "core/Register.h"
#include "reference/ReferenceData.h"

// Exit codes of tiraven-cli, the same for every command.
enum CliExit : int {
  kExitDone = 0,
  kExitRefused = 1,        // usage, or the command refused its input
  kExitReferenceData = 2,  // reference data unusable
  kExitDuplicates = 3,     // repeated documents found
  kExitFileError = 4,      // a file could not be read or written
  kExitAborted = 5,        // aborted at the institution-name question
};

// What a command gets: the loaded reference data, an empty register and the terminal host.
struct CliContext {
  ReferenceData& ref;
  Register& reg;
  CliHost& host;
};

// One command of the tool: its name, its argument synopsis and its body. `args` are the
// arguments after the command's name.
struct CliCommand {
  const char* name;
  const char* synopsis;
  int (*run)(CliContext& context, const QStringList& args);
};

// What RunCli does once the command is done: return its exit code, or end the process with it
// (from main only) without taking apart the register, its lists and mappings, when that
// register holds nothing another process sees (a lock, a journal). The process's end frees
// them at once; every report is written and every output flushed before.
enum class CliEnd { Return, ExitProcess };

// tiraven-cli [--files DIR] [--school-map MAP] COMMAND ARGS…; `arguments` excludes the
// program name. `defaultProgramFolder` is the folder whose Files subfolder is used without
// --files. Returns the exit code.
int RunCli(const QStringList& arguments, const QString& defaultProgramFolder,
           CliEnd end = CliEnd::Return);

// The exit code for a failed Status.
int ExitCodeFor(const Error& error);

// Prints a line of UTF-8 text to standard output.
void PrintOut(const QString& text);

// The commands, one group per file.
extern const CliCommand kFileCliCommands[];   // check, save, export
extern const int kFileCliCommandCount;
extern const CliCommand kMergeCliCommands[];  // convert, merge, stats
extern const int kMergeCliCommandCount;
extern const CliCommand kVerifyCliCommands[];  // verify
extern const int kVerifyCliCommandCount;
