/*
 * Answers modal dialogs without a user by filtering the whole application's events: a Show event
 * queues a zero-delay timer, which then presses the dialog's default button. The filter works from
 * construction to destruction, so the application object must outlive the StartCheck.
 */
#include "ui/StartCheck.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

void PrintLine(const QString& text) {
  const QByteArray utf8 = text.toUtf8() + '\n';
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
  std::fflush(stdout);
}

// Presses the dialog's default button, as Enter would; accepts it when it has none.
void Answer(QDialog* dialog) {
  PrintLine(QStringLiteral("Окно \"%1\": ответ по умолчанию").arg(dialog->windowTitle()));
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isDefault() && button->isEnabled()) {
      button->click();
      return;
    }
  }
  dialog->accept();
}

}  // namespace

StartCheck::StartCheck(QApplication& app) : m_app(app) { m_app.installEventFilter(this); }

StartCheck::~StartCheck() { m_app.removeEventFilter(this); }

void StartCheck::Finish(const QString& report) {
  PrintLine(report);
  // Queued rather than called, because quit() has no effect before the message loop runs.
  QTimer::singleShot(0, &m_app, &QCoreApplication::quit);
}

bool StartCheck::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal()) {
      // Answered once its own loop runs.
      QTimer::singleShot(0, dialog, [guard = QPointer<QDialog>(dialog)] {
        // By now the dialog may have been deleted, which makes the guard null, or closed.
        if (guard && guard->isVisible()) Answer(guard);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}
