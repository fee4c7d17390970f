/*
 * Checks one register file and writes the findings to standard output. RunVerify parses the
 * arguments, reads the register into the context, runs the check over it and streams the report in
 * the chosen format. Messages go through the context's host, so the report can be redirected by
 * itself.
 */
#include <QFileInfo>
#include <cstdio>

#include "cli/Cli.h"
#include "verify/CheckReport.h"
#include "verify/RegisterCheck.h"

namespace {

int VerifyUsage(CliContext& context) {
  context.host.Message(QStringLiteral(
      "Использование: tiraven-cli [--files КАТАЛОГ] verify ФАЙЛ [--format text|csv|json]\n"
      "               tiraven-cli verify --list-rules"));
  return kExitRefused;
}

int RunVerify(CliContext& context, const QStringList& args) {
  QString file;
  CheckReportFormat format = CheckReportFormat::Text;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Accepted only as the sole argument; next to anything else it falls through to the usage
    // message.
    if (a == QStringLiteral("--list-rules") && args.size() == 1) {
      PrintOut(RulesMarkdown().chopped(1));
      return kExitDone;
    }
    // The value is consumed here by ++i. A trailing "--format" without a value fails this test
    // and, starting with "-", ends in the usage message; of several formats the last one wins.
    if (a == QStringLiteral("--format") && i + 1 < args.size()) {
      const std::optional<CheckReportFormat> named = CheckReportFormatNamed(args[++i]);
      if (!named) return VerifyUsage(context);
      format = *named;
    } else if (file.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
      // Only one file is taken: in "verify a b" the second name finds `file` filled and is
      // refused.
      file = a;
    } else {
      return VerifyUsage(context);
    }
  }
  if (file.isEmpty()) return VerifyUsage(context);

  const QString path = QFileInfo(file).absoluteFilePath();
  if (const Status read = ReadRegisterForCheck(context.ref, context.reg, context.host, path); !read)
    return ExitCodeFor(read.error());
  CheckOptions options;
  options.keepFieldEnds = true;  // the report follows at once, over the same lines
  const RegisterCheckResult result =
      CheckRegister(context.ref, context.reg, context.host, options);
  WriteCheckReport(result, context.reg, format, QFileInfo(path).fileName(),
                   [](QByteArrayView utf8) {
                     std::fwrite(utf8.data(), 1, static_cast<size_t>(utf8.size()), stdout);
                   });
  std::fflush(stdout);
  // The report is complete in both cases; the exit code alone tells a script whether errors were
  // found.
  return result.errorCount > 0 ? kExitDuplicates : kExitDone;
}

}  // namespace

// verify over the register check.
const CliCommand kVerifyCliCommands[] = {
    {"verify", "ФАЙЛ [--format text|csv|json]  — проверить реестр перед отправкой", RunVerify},
};
const int kVerifyCliCommandCount = 1;
