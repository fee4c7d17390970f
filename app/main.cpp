#include <QApplication>
#include <QByteArray>
#include <cstdio>

#include "ui/MainUnit.h"

namespace {
// Without a display the toolkit would abort with a cryptic message; say what to do instead.
bool HasDisplay() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fputs(
        "tiraven: нет графического дисплея (DISPLAY не задан). Запустите программу в "
        "графическом сеансе, под xvfb-run, или используйте tiraven-cli.\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  return RunTiraven(app);
}
