/*
 * Fills a free-standing dialog with a text browser on a local HTML file; the window deletes itself
 * on close, so a caller that keeps its pointer needs a guarded one such as QPointer.
 */
#include "ui/ManualWindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TManualWindow::TManualWindow(const QString& manualPath, QWidget* parent)
    : QDialog(parent, Qt::Window) {
  setObjectName(QStringLiteral("ManualWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Помощь"));
  auto* browser = new QTextBrowser(this);
  browser->setObjectName(QStringLiteral("ManualBrowser"));
  browser->setOpenExternalLinks(true);
  browser->setSource(QUrl::fromLocalFile(manualPath));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser);
  resize(760, 600);
}
