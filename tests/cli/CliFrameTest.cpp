#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "core/Version.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"

namespace {

// The first command the usage text lists, or empty when the tool has none yet.
QString SomeCommand() {
  const ToolRun usage = RunTiravenCli({QStringLiteral("--help")});
  const QRegularExpression line(QStringLiteral("^  ([a-z]\\S*) "),
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = line.match(usage.out);
  return match.hasMatch() ? match.captured(1) : QString();
}

TEST(CliFrame, WithoutACommandPrintsUsage) {
  const ToolRun run = RunTiravenCli({});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Использование: tiraven-cli")))
      << run.err.toStdString();
}

// Help and version go to standard output and end with code 0, before any reference data is
// read: they work without a Files folder.
TEST(CliFrame, HelpAndVersionPrintOnStandardOutput) {
  const struct {
    const char* argument;
    const char* expected;
  } cases[] = {
      {"--help", "Использование: tiraven-cli"},
      {"-h", "Коды завершения:"},
      {"--version", "tiraven-cli "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const ToolRun run = RunTiravenCli({QString::fromUtf8(c.argument)});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.expected))) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  }
  EXPECT_EQ(RunTiravenCli({QStringLiteral("--version")}).out,
            QStringLiteral("tiraven-cli ") + ProgramVersion() + QLatin1Char('\n'));
}

TEST(CliFrame, UnknownCommandIsRefused) {
  const ToolRun run = RunTiravenCli({QStringLiteral("никакая-команда")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Неизвестная команда \"никакая-команда\"")))
      << run.err.toStdString();
}

// Reference data is loaded before any command runs, so a damaged Files folder stops every
// command with exit code 2 and the loader's message on standard error, in UTF-8.
TEST(CliFrame, UnusableReferenceDataEndsWithCode2) {
  const QString command = SomeCommand();
  if (command.isEmpty()) GTEST_SKIP() << "the tool has no commands yet";
  const struct {
    const char* what;
    const char* remove;
    const char* damage;  // written over the file of that name when set
    const char* expected;
  } cases[] = {
      {"types missing", "VUZtypes.xml", nullptr,
       "Файл настроек \"types.xml\" не найден в каталоге \"Files\"\nЗагрузить файл можно с сайта "
       "Зорвенс"},
      {"levels missing", "VUZlevels.xml", nullptr, "Файл настроек \"levels.xml\" не найден"},
      {"institutions missing", "VUZSchools.xml", nullptr,
       "Внимание! Отсутствует справочник учебных заведений! Дальнейшая работа невозможна!!"},
      {"levels damaged", nullptr, "VUZlevels.xml", "VUZlevels.xml\" повреждён (строка 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempProgramFolder folder;
    if (c.remove) {
      ASSERT_TRUE(QFile::remove(folder.files() + QLatin1Char('/') + QLatin1String(c.remove)));
    }
    if (c.damage) {
      WriteBytes(folder.files() + QLatin1Char('/') + QLatin1String(c.damage), "<DiplomOptions");
    }
    const ToolRun run = RunTiravenCli({QStringLiteral("--files"), folder.files(), command,
                                       folder.file(QStringLiteral("a.diplom"))});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.expected))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1Char('\r'))) << "lines are broken by LF alone";
  }
}

}  // namespace
