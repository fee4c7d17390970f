#include <QDir>
#include <QFileInfo>
#include <optional>

#include "cli/Cli.h"
#include "cli/ForwardingHost.h"
#include "files/FileCommands.h"
#include "files/LegacyImport.h"
#include "merge/MergeCommand.h"
#include "stats/StatisticUnit.h"

namespace {

// The terminal host, with the one-line input box answered by a text given on the command
// line (the merge's result name).
class AnsweringHost : public ForwardingHost {
 public:
  AnsweringHost(Host& inner, QString answer) : ForwardingHost(inner), m_answer(std::move(answer)) {}

  std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
    return m_answer;
  }

 private:
  QString m_answer;
};

int Usage(CliContext& context, const char* synopsis) {
  context.host.Message(QStringLiteral("Использование: tiraven-cli [--files КАТАЛОГ] %1")
                           .arg(QString::fromUtf8(synopsis)));
  return kExitRefused;
}

// The legacy import, then the save command: FILE.diplom is written beside FILE.dpDB, which
// becomes FILE.dpDB.temp. An abort at the institution-name question saves nothing.
int RunConvert(CliContext& context, const QStringList& args) {
  if (args.size() != 1) return Usage(context, "[--school-map ФАЙЛ] convert ФАЙЛ.dpDB");
  const QString path = QFileInfo(args[0]).absoluteFilePath();
  const Status imported =
      ImportFromDBDFCommand(context.ref, context.reg, context.host, path, LockPolicy::Refuse);
  if (!imported) return ExitCodeFor(imported.error());
  const Status saved = SaveFileCommand(context.ref, context.reg, context.host);
  if (!saved) return ExitCodeFor(saved.error());
  PrintOut(QDir::toNativeSeparators(context.reg.CurrentFileName));
  return kExitDone;
}

// The merge with RESULT as the typed result name.
int RunMerge(CliContext& context, const QStringList& args) {
  if (args.isEmpty()) return Usage(context, "[--school-map ФАЙЛ] merge РЕЗУЛЬТАТ ФАЙЛ ФАЙЛ…");
  AnsweringHost host(context.host, args[0]);
  const QString& folder = context.reg.ReportFolder;
  const Status merged = ContactFilesCommand(context.ref, host, args.mid(1), folder);
  if (!merged) return ExitCodeFor(merged.error());
  PrintOut(QDir::toNativeSeparators(MergeResultPath(args[0], folder)));
  return kExitDone;
}

// Opens FILE and writes its statistics report into the caller's folder; prints its path.
int RunStats(CliContext& context, const QStringList& args) {
  if (args.size() != 1) return Usage(context, "stats ФАЙЛ");
  const QString path = QFileInfo(args[0]).absoluteFilePath();
  const Status opened =
      OpenFileCommand(context.ref, context.reg, context.host, path, nullptr, LockPolicy::None);
  if (!context.reg.FileIsOpen) return opened ? kExitRefused : ExitCodeFor(opened.error());
  context.host.ShowProgress(QStringLiteral("Сбор информации о документах"));
  const Result<QString> report = WriteStatisticsReport(context.ref, context.reg, context.host);
  context.host.HideProgress();
  if (!report) {
    context.host.Message(report.error().message);
    return ExitCodeFor(report.error());
  }
  PrintOut(QDir::toNativeSeparators(*report));
  return kExitDone;
}

}  // namespace

// convert, merge and stats over the legacy, merge and statistics commands.
const CliCommand kMergeCliCommands[] = {
    {"convert", "ФАЙЛ.dpDB  — преобразовать файл dpDB в файл реестра .diplom", RunConvert},
    {"merge", "РЕЗУЛЬТАТ ФАЙЛ ФАЙЛ…  — объединить файлы в РЕЗУЛЬТАТ.diplom", RunMerge},
    {"stats", "ФАЙЛ  — записать отчет-статистику файла в текущий каталог", RunStats},
};
const int kMergeCliCommandCount = 3;
