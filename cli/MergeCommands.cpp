#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "cli/Cli.h"
#include "cli/ForwardingHost.h"
#include "core/Cp1251.h"
#include "core/Platform.h"
#include "core/TextFile.h"
#include "files/DiplomFile.h"
#include "files/FileCommands.h"
#include "files/LegacyImport.h"
#include "files/dpDB.h"
#include "merge/Contact.h"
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

// Takes the option --list-unknown out of `args`; true when it was there.
bool TakeListUnknown(QStringList& args) {
  return args.removeAll(QStringLiteral("--list-unknown")) > 0;
}

// The dates of issue in the order of time; texts that are no date come last, as they are.
QStringList DatesInOrder(QList<QByteArray> dates) {
  std::stable_sort(dates.begin(), dates.end(), [](const QByteArray& a, const QByteArray& b) {
    const std::optional<QDate> da = ParseIssueDate(a);
    const std::optional<QDate> db = ParseIssueDate(b);
    if (da && db) return *da < *db;
    return da.has_value() && !db.has_value();
  });
  QStringList out;
  for (const QByteArray& d : dates)
    out.append(d.isEmpty() ? QStringLiteral("(не указана)") : FromCp1251(d));
  return out;
}

// --list-unknown: every institution name of the legacy files among `files` that the
// classifier lacks, once, as lines of a map file to fill in (the code the map already gives
// is filled in), each under a comment with its documents and dates of issue. Writes nothing.
int ListUnknownSchools(CliContext& context, const QStringList& files) {
  QList<UnknownSchoolName> names;
  for (const QString& file : files) {
    if (TContact::KindOf(file) != TContact::SourceKind::Legacy) continue;
    const Result<TextContent> content = ReadTextFile(file);
    if (!content) {
      context.host.Message(content.error().message);
      return ExitCodeFor(content.error());
    }
    LegacyFileContent legacy;
    ParseLegacyContent(content->bytes, legacy, false);
    CollectUnknownSchoolNames(context.ref, legacy, names);
  }
  for (const UnknownSchoolName& entry : names) {
    const QString name = FromCp1251(entry.name);
    const std::optional<qint32> code = context.host.MappedCode(name);
    PrintOut(QStringLiteral("# %1: документов %2, даты выдачи: %3")
                 .arg(name.isEmpty() ? QStringLiteral("(пустое название)") : name)
                 .arg(entry.documents)
                 .arg(DatesInOrder(entry.issueDates).join(QStringLiteral(", "))));
    PrintOut(name + QLatin1Char('=') + (code ? QString::number(*code) : QString()));
  }
  return kExitDone;
}

// The legacy import, then the save command: FILE.diplom is written beside FILE.dpDB, which
// becomes FILE.dpDB.temp. An abort at the institution-name question saves nothing.
int RunConvert(CliContext& context, const QStringList& arguments) {
  QStringList args = arguments;
  const bool listUnknown = TakeListUnknown(args);
  if (args.size() != 1)
    return Usage(context, "[--school-map ФАЙЛ] convert [--list-unknown] ФАЙЛ.dpDB");
  if (listUnknown) return ListUnknownSchools(context, args);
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
int RunMerge(CliContext& context, const QStringList& arguments) {
  QStringList args = arguments;
  const bool listUnknown = TakeListUnknown(args);
  if (args.isEmpty())
    return Usage(context, "[--school-map ФАЙЛ] merge [--list-unknown] РЕЗУЛЬТАТ ФАЙЛ ФАЙЛ…");
  // The result name is not a legacy file, so the listing passes it by.
  if (listUnknown) return ListUnknownSchools(context, args);
  AnsweringHost host(context.host, args[0]);
  const QString& folder = context.reg.ReportFolder;
  const Status merged = ContactFilesCommand(context.ref, host, args.mid(1), folder);
  if (!merged) return ExitCodeFor(merged.error());
  PrintOut(QDir::toNativeSeparators(MergeResultPath(args[0], folder)));
  return kExitDone;
}

constexpr int kMostProcessorsForCountingInTheRefill = 4;

// Opens FILE and writes its statistics report into the caller's folder; prints its path.
int RunStats(CliContext& context, const QStringList& args) {
  if (args.size() != 1) return Usage(context, "stats ФАЙЛ");
  const QString path = QFileInfo(args[0]).absoluteFilePath();
  // On a few processors the records are counted as the open's refill goes over them, which
  // saves a pass over the lines. With many, the refill's parts are many and the join of their
  // groups after it, on one thread, costs more than that pass, which the threads share.
  StatisticsCollector collector;
  StatisticsCollector* const counting =
      AvailableProcessorCount() <= kMostProcessorsForCountingInTheRefill ? &collector : nullptr;
  const Status opened = OpenFileCommand(context.ref, context.reg, context.host, path, nullptr,
                                        LockPolicy::None, counting);
  if (!context.reg.FileIsOpen) return opened ? kExitRefused : ExitCodeFor(opened.error());
  context.host.ShowProgress(QStringLiteral("Сбор информации о документах"));
  const Result<QString> report = WriteStatisticsReport(
      context.ref, context.reg, context.host, QDateTime::currentDateTime(), counting);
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
    {"convert",
     "[--list-unknown] ФАЙЛ.dpDB  — преобразовать файл dpDB в файл реестра .diplom "
     "(--list-unknown: только перечислить неизвестные названия учреждений как заготовку "
     "файла --school-map)",
     RunConvert},
    {"merge",
     "[--list-unknown] РЕЗУЛЬТАТ ФАЙЛ ФАЙЛ…  — объединить файлы в РЕЗУЛЬТАТ.diplom "
     "(--list-unknown: только перечислить неизвестные названия учреждений)",
     RunMerge},
    {"stats", "ФАЙЛ  — записать отчет-статистику файла в текущий каталог", RunStats},
};
const int kMergeCliCommandCount = 3;
