/*
 * Gives the keyboard two ways to the first visible and enabled menu: an F10 action of the window,
 * and an application-wide event filter that recognises a lone Alt, installed where the style has
 * no Alt navigation. Both end in OpenFirstMenu(), and both are children of the window, so they
 * last as long as it does.
 */
#include "ui/MenuBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>

namespace {
void OpenFirstMenu(QMainWindow& window) {
  QMenuBar* bar = window.menuBar();
  for (QAction* menu : bar->actions()) {
    if (menu->isVisible() && menu->isEnabled()) {
      bar->setActiveAction(menu);
      return;
    }
  }
}

// Watches the key events of the window's widgets for an Alt pressed and released with no
// other key in between.
class AltAloneFilter : public QObject {
 public:
  explicit AltAloneFilter(QMainWindow& window) : QObject(&window), m_window(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &m_window || QApplication::activePopupWidget()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
      // Each key press seen here rewrites the flag: after Alt, then F, the release of Alt finds it
      // false, and so does an Alt held until it repeats.
      m_altAlone = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
    } else if (key->key() == Qt::Key_Alt && m_altAlone) {
      m_altAlone = false;
      OpenFirstMenu(m_window);
      return true;
    }
    return false;
  }

 private:
  QMainWindow& m_window;
  bool m_altAlone = false;
};
}  // namespace

void EnableMenuBarKeys(QMainWindow& window) {
  auto* f10 = new QAction(&window);
  f10->setObjectName(QStringLiteral("MenuBarKey"));
  f10->setShortcut(QKeySequence(Qt::Key_F10));
  f10->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(f10, &QAction::triggered, &window, [&window] { OpenFirstMenu(window); });
  window.addAction(f10);
  if (!window.style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, window.menuBar()))
    qApp->installEventFilter(new AltAloneFilter(window));
}
