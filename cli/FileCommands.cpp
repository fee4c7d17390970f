#include "files/FileCommands.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "cli/Cli.h"
#include "cli/ForwardingHost.h"
#include "files/XmlExport.h"

namespace {

// Passes everything to the terminal host, holding back the latest message so that a
// command's closing message can go to standard output instead of standard error.
class ResultMessageHost : public ForwardingHost {
 public:
  explicit ResultMessageHost(Host& inner) : ForwardingHost(inner) {}

  void Message(const QString& text) override {
    if (m_pending) ForwardingHost::Message(*m_pending);
    m_pending = text;
  }
  // The held-back message to standard output, or to standard error after a failure.
  void Finish(bool toStandardOutput) {
    if (!m_pending) return;
    if (toStandardOutput)
      PrintOut(*m_pending);
    else
      ForwardingHost::Message(*m_pending);
    m_pending.reset();
  }

  void OpenDocument(const QString& path) override {
    Finish(false);
    ForwardingHost::OpenDocument(path);
  }
  void OpenInTextEditor(const QString& path) override {
    Finish(false);
    ForwardingHost::OpenInTextEditor(path);
  }

 private:
  std::optional<QString> m_pending;
};

std::optional<QString> SingleFile(CliContext& context, const QStringList& args,
                                  const char* command) {
  if (args.size() != 1) {
    context.host.Message(QStringLiteral("Использование: tiraven-cli [--files КАТАЛОГ] %1 ФАЙЛ")
                             .arg(QString::fromLatin1(command)));
    return std::nullopt;
  }
  return QFileInfo(args[0]).absoluteFilePath();
}

int RunCheck(CliContext& context, const QStringList& args) {
  const std::optional<QString> file = SingleFile(context, args, "check");
  if (!file) return kExitRefused;
  // The record count the status bar would show.
  QString status;
  QObject listener;
  QObject::connect(&context.reg, &Register::StatusChanged, &listener,
                   [&status](const QString& text) { status = text; });
  RefillOutcome outcome;
  const Status opened =
      OpenFileCommand(context.ref, context.reg, context.host, *file, &outcome, LockPolicy::None);
  if (!opened && !context.reg.FileIsOpen) return ExitCodeFor(opened.error());
  PrintOut(status);
  if (!opened) return ExitCodeFor(opened.error());
  return outcome.repeatedCount > 0 ? kExitDuplicates : kExitDone;
}

int RunSave(CliContext& context, const QStringList& args) {
  const std::optional<QString> file = SingleFile(context, args, "save");
  if (!file) return kExitRefused;
  // The save begins while the open runs, following its refill as the lines become final (the
  // open's keys and report change no line), and takes that work over once every check of the
  // save has passed as without it.
  EarlySave early;
  const RefillLinesDone linesDone = early.Hook(context.ref, context.reg);
  // Saving changes the file: another program that has it open keeps it to itself.
  const Status opened = OpenFileCommand(context.ref, context.reg, context.host, *file, nullptr,
                                        LockPolicy::Refuse, nullptr, &linesDone);
  if (!context.reg.FileIsOpen) return ExitCodeFor(opened.error());
  ResultMessageHost host(context.host);
  // Nothing follows the save: the saved content need not be hashed for a later comparison
  // with the disk (reg.Opened is read no more), and the lock and the journal go now, as they
  // would with the register (a journal that holds changes stays on disk), so that the lines
  // need not be taken apart for the process to end.
  const Status saved =
      SaveFileCommand(context.ref, context.reg, host, {}, AfterSave::NothingFollows, &early);
  host.Finish(saved.ok());
  context.reg.Lock.reset();
  context.reg.Journal.reset();
  return saved ? kExitDone : ExitCodeFor(saved.error());
}

int RunExport(CliContext& context, const QStringList& args) {
  const std::optional<QString> file = SingleFile(context, args, "export");
  if (!file) return kExitRefused;
  const Status opened = OpenFileCommand(context.ref, context.reg, context.host, *file, nullptr,
                                        LockPolicy::None);
  if (!context.reg.FileIsOpen) return ExitCodeFor(opened.error());
  const Result<QString> exported = ExportXmlFile(context.ref, context.reg);
  if (!exported) {
    context.host.Message(QString::fromUtf8(kExportFailedUtf8));
    context.host.Message(exported.error().message);
    return ExitCodeFor(exported.error());
  }
  PrintOut(QStringLiteral("Сформирован файл \"%1\"").arg(QDir::toNativeSeparators(*exported)));
  return kExitDone;
}

}  // namespace

// check, save and export over the register-file commands.
const CliCommand kFileCliCommands[] = {
    {"check", "ФАЙЛ  — открыть файл реестра или XML и найти повторяющиеся документы", RunCheck},
    {"save", "ФАЙЛ  — открыть и сохранить (резервная копия, исправление ошибок)", RunSave},
    {"export", "ФАЙЛ  — открыть и выполнить экспорт в XML", RunExport},
};
const int kFileCliCommandCount = 3;
