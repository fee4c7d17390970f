/*
 * Adds two behaviours to stock Qt controls from outside, without subclassing them. An event filter
 * takes Enter away from a line edit, and handlers on a combo box's model keep its popup wide
 * enough. The widest item so far is stored in the combo's dynamic property "widestItem", which the
 * insert handler extends and a full recount rewrites.
 */
#include "ui/ControlTweaks.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace {
class EnterFilter : public QObject {
 public:
  EnterFilter(QObject* parent, std::function<void()> action)
      : QObject(parent), m_action(std::move(action)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_action();
        // True ends the event here, so neither the edit nor the dialog's default button gets the
        // key.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_action;
};

int ItemWidth(const QComboBox* combo, int row) {
  return combo->view()->fontMetrics().horizontalAdvance(combo->itemText(row));
}

void UpdatePopupWidth(QComboBox* combo, int widest) {
  QAbstractItemView* view = combo->view();
  const int extra = 4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) +
                    view->verticalScrollBar()->sizeHint().width() + 16;
  view->setMinimumWidth(std::max(combo->width(), widest + extra));
}
}  // namespace

void RunOnEnterOnly(QLineEdit* edit, std::function<void()> action) {
  // The edit is the filter's parent, so the two are destroyed together.
  edit->installEventFilter(new EnterFilter(edit, std::move(action)));
}

void FitPopupToItems(QComboBox* combo) {
  auto recompute = [combo] {
    int widest = 0;
    for (int row = 0; row < combo->count(); ++row) widest = std::max(widest, ItemWidth(combo, row));
    combo->setProperty("widestItem", widest);
    UpdatePopupWidth(combo, widest);
  };
  QAbstractItemModel* model = combo->model();
  // Inserted rows are measured alone against the stored maximum, so filling a list row by row
  // stays linear. The model is taken once, so one set on the combo later is not followed.
  QObject::connect(model, &QAbstractItemModel::rowsInserted, combo,
                   [combo](const QModelIndex&, int first, int last) {
                     int widest = combo->property("widestItem").toInt();
                     for (int row = first; row <= last; ++row)
                       widest = std::max(widest, ItemWidth(combo, row));
                     combo->setProperty("widestItem", widest);
                     UpdatePopupWidth(combo, widest);
                   });
  // A removed or changed row may have been the widest, so these cases measure every row again.
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, recompute);
  QObject::connect(model, &QAbstractItemModel::modelReset, combo, recompute);
  QObject::connect(model, &QAbstractItemModel::dataChanged, combo, recompute);
  recompute();
}

void FitPopupsToItems(QWidget* widget) {
  for (QComboBox* combo : widget->findChildren<QComboBox*>()) FitPopupToItems(combo);
}
