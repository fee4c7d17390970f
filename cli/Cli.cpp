#include "cli/Cli.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "reference/SettingsLocation.h"

namespace {

void PrintUsage() {
  QString usage = QStringLiteral(
      "Использование: tiraven-cli [--files КАТАЛОГ] [--school-map ФАЙЛ] КОМАНДА АРГУМЕНТЫ…\n"
      "Команды:\n");
  auto add = [&](const CliCommand* commands, int count) {
    for (int i = 0; i < count; ++i)
      usage += QStringLiteral("  %1 %2\n")
                   .arg(QString::fromUtf8(commands[i].name), QString::fromUtf8(commands[i].synopsis));
  };
  add(kFileCliCommands, kFileCliCommandCount);
  add(kMergeCliCommands, kMergeCliCommandCount);
  const QByteArray utf8 = usage.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
}

const CliCommand* FindCommand(const QString& name) {
  auto find = [&](const CliCommand* commands, int count) -> const CliCommand* {
    for (int i = 0; i < count; ++i)
      if (name == QString::fromUtf8(commands[i].name)) return &commands[i];
    return nullptr;
  };
  if (const CliCommand* c = find(kFileCliCommands, kFileCliCommandCount)) return c;
  return find(kMergeCliCommands, kMergeCliCommandCount);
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
  return kExitRefused;
}

int RunCli(const QStringList& arguments, const QString& defaultProgramFolder) {
  QString filesDir;
  QString schoolMap;
  qsizetype i = 0;
  for (; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if ((a == QStringLiteral("--files") || a == QStringLiteral("--school-map")) &&
        i + 1 < arguments.size()) {
      (a == QStringLiteral("--files") ? filesDir : schoolMap) = arguments[++i];
    } else if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
      PrintUsage();
      return kExitDone;
    } else {
      break;
    }
  }
  if (i >= arguments.size()) {
    PrintUsage();
    return kExitRefused;
  }
  const CliCommand* command = FindCommand(arguments[i]);
  if (!command) {
    CliHost().Message(QStringLiteral("Неизвестная команда \"%1\"").arg(arguments[i]));
    PrintUsage();
    return kExitRefused;
  }

  // --files names the settings folder itself.
  if (!filesDir.isEmpty() && !QFileInfo(filesDir).isDir()) {
    CliHost().Message(
        QStringLiteral("Каталог \"%1\" не найден").arg(QDir::toNativeSeparators(filesDir)));
    return kExitRefused;
  }
  CliHost host;
  if (!schoolMap.isEmpty() && !host.LoadSchoolMap(schoolMap)) return kExitFileError;
  // Without --files, the Files folder of the window: beside the program or the user's own.
  QString filesFolder = filesDir.isEmpty() ? QString() : QFileInfo(filesDir).absoluteFilePath();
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
  CliContext context{ref, reg, host};
  return command->run(context, arguments.mid(i + 1));
}
