/*
 * Keeps the user's column widths in m_widths apart from the widths on screen, which Fit() works
 * out from them and the viewport's room. Fit() runs at construction, after a model reset, a
 * viewport resize and a restore. While it resizes sections m_fitting is set, so that
 * OnSectionResized() does not take the result for the user's choice. The delegate at the end works
 * on its own and shows tool tips for cut texts.
 */
#include "ui/RecordListLayout.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <algorithm>

#include "core/RecordLine.h"

namespace {
const QString kWidthsKey = QStringLiteral("RecordList/Widths");
const QString kOrderKey = QStringLiteral("RecordList/Order");

// How much of the spare room each column takes: the columns whose texts run long.
int ShareOf(int column) {
  switch (column) {
    case FieldIndex(RecordField::Level):
      return 2;
    case FieldIndex(RecordField::DocType):
      return 3;
    case FieldIndex(RecordField::Spec):
      return 4;
    case FieldIndex(RecordField::Spz):
      return 3;
    case FieldIndex(RecordField::Kw):
      return 3;
    case FieldIndex(RecordField::School):
      return 5;
    default:
      return 0;
  }
}

// One entry that is not a number empties the whole list, which Restore() then refuses by its size.
QList<int> IntList(const QVariant& value) {
  QList<int> numbers;
  for (const QVariant& v : value.toList()) {
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok) return {};
    numbers.append(n);
  }
  return numbers;
}
}  // namespace

RecordListLayout::RecordListLayout(QTableView& view, QList<int> designWidths)
    : QObject(&view),
      m_view(view),
      m_header(*view.horizontalHeader()),
      m_widths(std::move(designWidths)) {
  // From here on there is one width per column, so the loops can index by column: missing widths
  // become 60, surplus ones are dropped.
  m_widths.resize(kRecordFieldCount, 60);
  m_view.viewport()->installEventFilter(this);
  // New texts may want other widths: a register opened or rebuilt.
  if (QAbstractItemModel* model = m_view.model()) {
    // Queued, so the widths are measured after the view has dealt with the reset too. Only a model
    // set on the view before this object is built gets connected.
    connect(model, &QAbstractItemModel::modelReset, this, &RecordListLayout::Fit,
            Qt::QueuedConnection);
  }
  connect(&m_header, &QHeaderView::sectionResized, this, &RecordListLayout::OnSectionResized);
  Fit();
}

void RecordListLayout::Restore(const QSettings& settings) {
  const QList<int> widths = IntList(settings.value(kWidthsKey));
  // Widths and order are judged separately, each as a whole set: a single width outside 10 to 5000
  // keeps all the present widths.
  if (widths.size() == kRecordFieldCount &&
      std::all_of(widths.begin(), widths.end(), [](int w) { return w >= 10 && w <= 5000; }))
    m_widths = widths;
  const QList<int> order = IntList(settings.value(kOrderKey));
  QList<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  bool permutation = sorted.size() == kRecordFieldCount;
  // Once sorted, a valid order reads 0, 1, 2 and so on; a repeated or missing column breaks the
  // run.
  for (int i = 0; permutation && i < kRecordFieldCount; ++i) permutation = sorted[i] == i;
  if (permutation) {
    const bool fitting = std::exchange(m_fitting, true);
    // Places the sections from left to right. Each one's present position is looked up anew,
    // because the moves before it have shifted the rest.
    for (int visual = 0; visual < kRecordFieldCount; ++visual)
      m_header.moveSection(m_header.visualIndex(order[visual]), visual);
    m_fitting = fitting;
  }
  Fit();
}

void RecordListLayout::Save(QSettings& settings) const {
  QVariantList widths, order;
  // The user's widths are stored, not those on screen, so room shared out in a wide window does
  // not become permanent.
  for (int w : m_widths) widths.append(w);
  for (int visual = 0; visual < m_header.count(); ++visual)
    order.append(m_header.logicalIndex(visual));
  settings.setValue(kWidthsKey, widths);
  settings.setValue(kOrderKey, order);
}

void RecordListLayout::Fit() {
  const int room = m_view.viewport()->width();
  int used = 0;
  int shares = 0;
  int shown = 0;
  for (int c = 0; c < kRecordFieldCount; ++c) {
    if (m_header.isSectionHidden(c)) continue;
    used += m_widths[c];
    shares += ShareOf(c);
    ++shown;
  }
  const int spare = std::max(0, room - used);
  // First the long-text columns get what their shown texts want, as far as the room goes;
  // what is left over is shared by their shares (or equally when none of them is shown).
  QList<int> extra(kRecordFieldCount, 0);
  int wanted = 0;
  if (spare > 0) {
    for (int c = 0; c < kRecordFieldCount; ++c) {
      if (m_header.isSectionHidden(c) || ShareOf(c) == 0) continue;
      // Public on the base class; the table's own version measures the rows in sight.
      const QAbstractItemView& view = m_view;
      // A column already wider than its texts wants 0, not a negative amount that would lower the
      // total.
      extra[c] = std::max(0, view.sizeHintForColumn(c) - m_widths[c]);
      wanted += extra[c];
    }
    if (wanted > spare) {
      // Too little room is split in proportion: with 100 spare and wants of 150 and 50, the
      // columns get 75 and 25. The 64-bit product keeps the multiplication from overflowing.
      for (int& e : extra) e = static_cast<int>(qint64{e} * spare / wanted);
    } else {
      const int left = spare - wanted;
      for (int c = 0; c < kRecordFieldCount; ++c) {
        if (m_header.isSectionHidden(c)) continue;
        const int share = shares > 0 ? ShareOf(c) : 1;
        // With 10 pixels left and only the shares 2, 3 and 4 shown, the columns get 2, 3 and 4,
        // and the odd pixel is dealt with below. With every column hidden the division is not
        // reached.
        extra[c] += left * share / (shares > 0 ? shares : shown);
      }
    }
  }
  // The former value is put back at the end, so a Fit() entered from within another does not lift
  // the outer one's guard.
  const bool fitting = std::exchange(m_fitting, true);
  int given = 0;
  int last = -1;
  for (int c = 0; c < kRecordFieldCount; ++c) {
    if (m_header.isSectionHidden(c)) continue;
    given += extra[c];
    if (extra[c] > 0) last = c;
    m_header.resizeSection(c, m_widths[c] + extra[c]);
  }
  // What integer division left over goes to the last column that grew.
  if (last >= 0 && spare > given)
    m_header.resizeSection(last, m_header.sectionSize(last) + spare - given);
  m_fitting = fitting;
}

bool RecordListLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view.viewport() && event->type() == QEvent::Resize) Fit();
  return QObject::eventFilter(watched, event);
}

void RecordListLayout::OnSectionResized(int logical, int, int newSize) {
  if (m_fitting) return;
  // The user's hand: what is shown becomes the user's widths.
  for (int c = 0; c < kRecordFieldCount; ++c)
    if (!m_header.isSectionHidden(c)) m_widths[c] = m_header.sectionSize(c);
  m_widths[logical] = newSize;
}

bool CutTextTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QStyle* style = view->style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
  // The same gap that Qt's common style leaves on each side of an item's text. Without it a text a
  // few pixels too long would be cut and still get no tip.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  const int needed = item.fontMetrics.horizontalAdvance(item.text) + 2 * margin;
  if (!item.text.isEmpty() && needed > textRect.width()) {
    QToolTip::showText(event->globalPos(), item.text, view, option.rect);
  } else {
    QToolTip::hideText();
  }
  // Reported as handled even when no tip is shown; the base class would otherwise show the model's
  // tool tip text, which exists for uncut cells too.
  return true;
}
