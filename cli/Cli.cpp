/*
 * Runs one console command from start to exit code. RunCli reads the options in front of the
 * command, finds the command in the three tables, settles which settings folder applies, loads the
 * reference data and calls the command's body with a context of references to its own locals.
 * Wrong usage is refused before reference data is touched. The context is valid only during that
 * call, so a command must not keep it.
 */
#include "cli/Cli.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "core/Version.h"
#include "reference/SettingsLocation.h"

namespace {

// The usage text: on standard output for --help, on standard error after a usage error.
void PrintUsage(std::FILE* stream, bool full) {
  QString usage = QStringLiteral(
      "Использование: tiraven-cli [--files КАТАЛОГ] [--school-map ФАЙЛ] КОМАНДА АРГУМЕНТЫ…\n");
  if (full)
    usage += QStringLiteral(
        "Команды программы Тиравен над файлами реестра документов об образовании, "
        "без окна.\n\n");
  usage += QStringLiteral("Команды:\n");
  // The list comes from the same tables FindCommand searches, so a command added to a table
  // appears in the help without a change here.
  auto add = [&](const CliCommand* commands, int count) {
    for (int i = 0; i < count; ++i)
      usage += QStringLiteral("  %1 %2\n")
                   .arg(QString::fromUtf8(commands[i].name), QString::fromUtf8(commands[i].synopsis));
  };
  add(kFileCliCommands, kFileCliCommandCount);
  add(kMergeCliCommands, kMergeCliCommandCount);
  add(kVerifyCliCommands, kVerifyCliCommandCount);
  if (full)
    usage += QStringLiteral(
        "\nПараметры:\n"
        "  --files КАТАЛОГ     папка справочников и настроек; без него — папка Files рядом с\n"
        "                      программой, если в неё можно писать, иначе личная папка\n"
        "                      пользователя, заполняемая из установленной\n"
        "                      (share/tiraven/Files)\n"
        "  --school-map ФАЙЛ   ответы на вопрос о названии учебного заведения: строки\n"
        "                      \"название=код\" в UTF-8\n"
        "  -h, --help          показать эту справку и выйти\n"
        "  --version           показать версию и выйти\n"
        "\nКоды завершения:\n"
        "  0  выполнено\n"
        "  1  ошибка вызова, или команда отказала\n"
        "  2  справочники непригодны\n"
        "  3  найдены повторяющиеся документы (verify: в реестре есть ошибки)\n"
        "  4  файл не удалось прочитать или записать\n"
        "  5  прервано на вопросе о названии учебного заведения\n");
  const QByteArray utf8 = usage.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
  std::fflush(stream);
}

// Compares whole names, case included, and takes the first match in table order; a name repeated
// in a later table would never be reached. Returns null for an unknown name.
const CliCommand* FindCommand(const QString& name) {
  auto find = [&](const CliCommand* commands, int count) -> const CliCommand* {
    for (int i = 0; i < count; ++i)
      if (name == QString::fromUtf8(commands[i].name)) return &commands[i];
    return nullptr;
  };
  if (const CliCommand* c = find(kFileCliCommands, kFileCliCommandCount)) return c;
  if (const CliCommand* c = find(kMergeCliCommands, kMergeCliCommandCount)) return c;
  return find(kVerifyCliCommands, kVerifyCliCommandCount);
}

}  // namespace

void PrintOut(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int ExitCodeFor(const Error& error) {
  switch (error.kind) {
    case ErrorKind::Input: return kExitRefused;
    case ErrorKind::ReferenceData: return kExitReferenceData;
    case ErrorKind::Duplicates: return kExitDuplicates;
    case ErrorKind::Io: return kExitFileError;
    case ErrorKind::Aborted: return kExitAborted;
  }
  // Reached only by a value outside the cases above. With no default in the switch, the compiler
  // can warn when a new kind is left out.
  return kExitRefused;
}

int RunCli(const QStringList& arguments, const QString& defaultProgramFolder, CliEnd end) {
  QString filesDir;
  QString schoolMap;
  qsizetype i = 0;
  // Options count only before the command; the first other word stops the loop with `i` on it. For
  // "--files D check a.diplom" `i` ends at 2, the command is "check", and mid(3) passes on
  // "a.diplom".
  for (; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // An option standing last, without its value, fails this test and ends the loop, so it is then
    // reported as an unknown command.
    if ((a == QStringLiteral("--files") || a == QStringLiteral("--school-map")) &&
        i + 1 < arguments.size()) {
      (a == QStringLiteral("--files") ? filesDir : schoolMap) = arguments[++i];
    } else if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
      PrintUsage(stdout, true);
      return kExitDone;
    } else if (a == QStringLiteral("--version")) {
      PrintOut(QStringLiteral("tiraven-cli ") + ProgramVersion());
      return kExitDone;
    } else {
      break;
    }
  }
  if (i >= arguments.size()) {
    PrintUsage(stderr, false);
    return kExitRefused;
  }
  const CliCommand* command = FindCommand(arguments[i]);
  if (!command) {
    CliHost().Message(QStringLiteral("Неизвестная команда \"%1\"").arg(arguments[i]));
    PrintUsage(stderr, false);
    return kExitRefused;
  }

  // --files names the settings folder itself.
  if (!filesDir.isEmpty() && !QFileInfo(filesDir).isDir()) {
    CliHost().Message(
        QStringLiteral("Каталог \"%1\" не найден").arg(QDir::toNativeSeparators(filesDir)));
    return kExitRefused;
  }
  // The same host serves from here to the end, because the answers loaded from the map are kept in
  // it and looked up while the command runs.
  CliHost host;
  if (!schoolMap.isEmpty() && !host.LoadSchoolMap(schoolMap)) return kExitFileError;
  // Without --files, the Files folder of the window: beside the program or the user's own.
  QString filesFolder = filesDir.isEmpty() ? QString() : QFileInfo(filesDir).absoluteFilePath();
  // An explicit --files skips this search, so neither the program's folder nor the user's own is
  // considered then.
  if (filesFolder.isEmpty()) {
    const Result<SettingsLocation> location = LocateSettings(defaultProgramFolder);
    if (!location) {
      host.Message(location.error().message);
      return kExitReferenceData;
    }
    filesFolder = location->filesFolder;
  }
  ReferenceData ref(defaultProgramFolder, filesFolder);
  if (Status s = LoadReferenceData(ref, host, MissingAttributes::KeepDefaults); !s)
    return kExitReferenceData;
  Register reg;
  reg.ReportFolder = QDir::currentPath();  // reports land in the caller's folder
  CliContext context{ref, reg, host};
  const int code = command->run(context, arguments.mid(i + 1));
  // With a lock or a journal held, the normal return is taken so that the destructors run.
  if (end == CliEnd::ExitProcess && !reg.Lock && !reg.Journal) {
    // A million lines and keys, each freed on its own, and the mappings would only be taken
    // apart for the process to end.
    std::fflush(stdout);
    // std::_Exit runs no destructors or exit handlers and need not write out buffered output, so
    // both streams are flushed by hand first.
    std::fflush(stderr);
    std::_Exit(code);
  }
  return code;
}
