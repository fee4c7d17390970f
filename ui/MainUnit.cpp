#include "ui/MainUnit.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "core/Register.h"
#include "reference/ReferenceData.h"
#include "ui/GuiHost.h"

int RunTiraven(QApplication& app) {
  ReferenceData ref(QApplication::applicationDirPath());
  GuiHost host;
  if (!LoadReferenceData(ref, host, MissingAttributes::AskHost)) return 0;
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Тиравен"));
  window.resize(995, 531);
  window.setCentralWidget(new QLabel(QStringLiteral("Тиравен"), &window));
  host.SetParentWidget(&window);
  window.show();
  return app.exec();
}
