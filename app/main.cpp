/*
 * Starts the windowed program: it answers help and version, refuses to start without a display,
 * and turns the remaining arguments into StartOptions for RunTiraven, whose result becomes the
 * exit code. The order matters. The first pass reads the raw argv before QApplication exists; the
 * second must follow its construction, which removes the toolkit's own options that would
 * otherwise be refused as unknown. Usage errors and a missing display return 1.
 */
#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "core/Version.h"
#include "ui/MainUnit.h"

namespace {

// Writes by length and flushes at once, so the text is out before the caller returns from main.
void Print(std::FILE* stream, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
  std::fflush(stream);
}

QString HelpText() {
  return QStringLiteral(
      "Использование: tiraven [ПАРАМЕТРЫ] [ФАЙЛ]\n"
      "Тиравен ведёт реестр выданных учреждением образования документов об образовании.\n"
      "\n"
      "ФАЙЛ, если он указан, открывается после запуска так же, как выбранный в окне «Открыть»:\n"
      "файл реестра (.diplom) или экспорт XML (.xml); файл прежней версии (.dpDB)\n"
      "импортируется.\n"
      "\n"
      "Параметры:\n"
      "  --check-start   проверка установки: ответить на окна запуска кнопкой по умолчанию,\n"
      "                  вывести папку настроек и выйти\n"
      "  -h, --help      показать эту справку и выйти\n"
      "  --version       показать версию и выйти\n"
      "\n"
      "Справочники и настройки берутся из папки Files рядом с программой, если в неё можно\n"
      "писать; иначе из личной папки пользователя (~/.local/share/tiraven/Files, в Windows\n"
      "%APPDATA%\\tiraven\\Files), которая при первом запуске заполняется из установленной\n"
      "папки share/tiraven/Files.\n"
      "Для работы без окна служит tiraven-cli.\n");
}

// Without a display the toolkit would abort with a cryptic message; say what to do instead.
bool HasDisplay() {
  // A platform chosen explicitly may need no display at all, such as "offscreen", so the choice is
  // left to the toolkit.
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display: answered before the toolkit starts.
  for (int i = 1; i < argc; ++i) {
    // The whole command line is scanned, so help is given even after a wrong parameter: "--bogus
    // --help" prints the text and returns 0.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Print(stdout, HelpText());
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      Print(stdout, QStringLiteral("tiraven ") + ProgramVersion() + QLatin1Char('\n'));
      return 0;
    }
  }
  if (!HasDisplay()) {
    std::fputs(
        "tiraven: нет графического дисплея (DISPLAY не задан). Запустите программу в "
        "графическом сеансе, под xvfb-run, или используйте tiraven-cli.\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  // The toolkit has taken its own options (-platform, -style, …) out of the arguments.
  StartOptions options;
  const QStringList args = QCoreApplication::arguments().mid(1);
  for (const QString& a : args) {
    if (a == QStringLiteral("--check-start")) {
      options.checkStart = true;
    } else if (a.startsWith(QLatin1Char('-')) || !options.fileToOpen.isEmpty()) {
      // A second file name ends here too: with "a.diplom b.diplom" the first is taken and the
      // second is refused.
      Print(stderr, QStringLiteral("tiraven: непонятный параметр \"%1\"\n").arg(a) + HelpText());
      return 1;
    } else {
      options.fileToOpen = a;
    }
  }
  return RunTiraven(app, options);
}
