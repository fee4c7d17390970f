/*
 * Prints the rows of a RecordModel as a paged table through QPainter. The constructor copies the
 * header's visible columns and their sizes once; after that nothing reads the header, but the
 * model is held by reference and must outlive the printer object. Measure turns the current page
 * and fonts into a Metrics value, RowHeight derives row heights from it, and PageStarts adds these
 * up into page breaks. Print then draws with that same Metrics, so drawn rows match the computed
 * breaks. The other public queries measure anew on each call and share no cached state.
 */
#include "ui/RecordPrinter.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "ui/RecordModel.h"

// The result of one Measure call. It holds only for that printer with its page layout and
// resolution at that moment; widths runs parallel to m_columns.
struct RecordPrinter::Metrics {
  QRect page;
  int lineHeight = 0;  // a row of one line
  // Blank margin inside a cell, taken from both sides, so a text has its column's width less 2 *
  // pad.
  int pad = 0;
  int titleHeight = 0;
  int footerHeight = 0;
  int bodyHeight = 0;  // below the column captions
  QList<int> widths;   // device pixels
  QFont font;
};

namespace {
// Shared by the measuring in RowHeight and the drawing in Print; with different flags the lines
// would break differently and no longer fit the computed height.
constexpr int kWrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

RecordPrinter::RecordPrinter(const RecordModel& model, const QHeaderView& header, QString title)
    : m_model(model), m_title(std::move(title)) {
  for (int visual = 0; visual < header.count(); ++visual) {
    const int logical = header.logicalIndex(visual);
    if (logical < 0 || header.isSectionHidden(logical)) continue;
    // m_columns and m_widths grow together, so one index serves both. The floor of 10 keeps a very
    // narrow column from getting almost no share of the page.
    m_columns.append(logical);
    m_widths.append(std::max(header.sectionSize(logical), 10));
  }
}

void RecordPrinter::SetUpPrinter(QPrinter& printer) {
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

RecordPrinter::Metrics RecordPrinter::Measure(QPrinter& printer) const {
  Metrics m;
  // Only the size of the printable area is kept: the painter's origin is its top left corner, so
  // layout coordinates start at 0, 0.
  m.page = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  // Each column is at least as wide as its caption and the longest word of its texts (dates,
  // numbers and codes do not wrap), judged on the first rows; when the page cannot hold them all,
  // the font gets smaller (down to 5 pt). The rest of the page is shared in the proportions of the
  // list's widths.
  const int rows = std::min(m_model.rowCount(), 500);
  QList<int> least;
  int leastTotal = 0;
  for (double points = 7.0;;) {
    m.font = QFont(QStringLiteral("DejaVu Sans"));
    m.font.setPointSizeF(points);
    const QFontMetrics fm(m.font, &printer);
    m.lineHeight = fm.height() * 13 / 10;
    m.pad = std::max(2, m.lineHeight / 6);
    least.clear();
    leastTotal = 0;
    QFont boldFont = m.font;
    boldFont.setBold(true);
    const QFontMetrics captionMetrics(boldFont, &printer);
    for (int column : m_columns) {
      // The caption is printed on one line, in bold.
      int widest =
          captionMetrics.horizontalAdvance(m_model.headerData(column, Qt::Horizontal).toString());
      for (int row = 0; row < rows; ++row) {
        const QString text = m_model.data(m_model.index(row, column)).toString();
        for (const QStringView word : QStringView(text).split(u' ', Qt::SkipEmptyParts))
          widest = std::max(widest, fm.horizontalAdvance(word.toString()));
      }
      // The text's room is the width less both pads, so they are added here. The cap of a quarter
      // page stops one very long word from claiming the page; Print then elides the caption or
      // clips the text.
      least.append(std::min(widest + 2 * m.pad + 2, m.page.width() / 4));
      leastTotal += least.last();
    }
    if (leastTotal <= m.page.width() || points <= 5.0) break;
    // Shrinks by the overflow ratio and 2% more, as text widths don't scale exactly. With a page
    // of 1000 and a total of 1200, 7 pt becomes about 5.7 pt. The size falls on each pass and is
    // clamped to exactly 5.0, so the loop ends.
    points = std::max(5.0, points * m.page.width() / leastTotal * 0.98);
  }
  const QFontMetrics fm(m.font, &printer);
  m.titleHeight = fm.height() * 3;
  m.footerHeight = fm.height() * 2;
  m.bodyHeight =
      std::max(m.lineHeight, m.page.height() - m.titleHeight - m.footerHeight - m.lineHeight);
  int total = 0;
  for (int w : m_widths) total += w;
  // The spare width is split by list width: 200 spare pixels over widths 100 and 300 add 50 and
  // 150. Divisions round down, so the sum never exceeds the page.
  const int spare = std::max(0, m.page.width() - leastTotal);
  for (qsizetype c = 0; c < m_widths.size(); ++c) {
    if (leastTotal > m.page.width())  // even at 5 pt: the list's proportions alone
      m.widths.append(static_cast<int>(qint64{m_widths[c]} * m.page.width() / std::max(1, total)));
    else
      m.widths.append(least[c] +
                      static_cast<int>(qint64{m_widths[c]} * spare / std::max(1, total)));
  }
  return m;
}

// The tallest wrapped cell decides: a text 138 pixels high with a pad of 9 needs 156. The cap at
// bodyHeight lets any row fit on one page; Print clips what is beyond it.
int RecordPrinter::RowHeight(const Metrics& m, const QFontMetrics& fm, int row) const {
  int height = m.lineHeight;
  for (qsizetype c = 0; c < m_columns.size(); ++c) {
    const QString text = m_model.data(m_model.index(row, m_columns[c])).toString();
    const int room = m.widths[c] - 2 * m.pad;
    if (room <= 0 || fm.horizontalAdvance(text) <= room) continue;  // one line
    const QRect needed = fm.boundingRect(QRect(0, 0, room, m.bodyHeight), kWrap, text);
    height = std::max(height, needed.height() + 2 * m.pad);
  }
  return std::min(height, m.bodyHeight);
}

QList<int> RecordPrinter::PageStarts(const Metrics& m, const QFontMetrics& fm) const {
  // The first page exists before any row is seen, so an empty list still gives one page.
  QList<int> starts = {0};
  int used = 0;
  for (int row = 0; row < m_model.rowCount(); ++row) {
    const int h = RowHeight(m, fm, row);
    // A row that doesn't fit moves whole to the next page: heights 400, 400, 300 in a body of 1000
    // give starts 0 and 2. Testing used > 0 prevents an empty page before a row that fills the
    // body alone.
    if (used > 0 && used + h > m.bodyHeight) {
      starts.append(row);
      used = 0;
    }
    used += h;
  }
  return starts;
}

// Measures the whole table for a single row, sampling up to 500 rows, so calling it in a loop is
// costly; Print and PageStarts use the overload taking Metrics.
int RecordPrinter::RowHeight(QPrinter& printer, int row) const {
  const Metrics m = Measure(printer);
  return RowHeight(m, QFontMetrics(m.font, &printer), row);
}

QList<int> RecordPrinter::PrintedWidths(QPrinter& printer) const { return Measure(printer).widths; }

QFont RecordPrinter::PrintedFont(QPrinter& printer) const { return Measure(printer).font; }

int RecordPrinter::PageCount(QPrinter& printer) const {
  const Metrics m = Measure(printer);
  return static_cast<int>(PageStarts(m, QFontMetrics(m.font, &printer)).size());
}

void RecordPrinter::Print(QPrinter& printer) const {
  QPainter painter;
  if (!painter.begin(&printer)) return;
  const Metrics m = Measure(printer);
  painter.setFont(m.font);
  const QFontMetrics fm(m.font, &printer);
  const QList<int> starts = PageStarts(m, fm);
  const int rows = m_model.rowCount();
  const int pages = static_cast<int>(starts.size());
  const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
  const int pad = m.pad;
  QFont normal = painter.font();
  QFont bold = normal;
  bold.setBold(true);
  QFont titleFont = normal;
  titleFont.setBold(true);
  titleFont.setPointSizeF(10.5);

  for (int page = 0; page < pages; ++page) {
    // The painter's begin already opened the first page, so only later ones are requested.
    if (page > 0) printer.newPage();
    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    const QRect titleRect(0, 0, m.page.width(), m.titleHeight - m.lineHeight / 2);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setFont(normal);
    painter.drawText(titleRect, Qt::AlignRight | Qt::AlignVCenter, printed);

    int y = m.titleHeight;
    int x = 0;
    painter.setFont(bold);
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
      const QRect cell(x, y, m.widths[c], m.lineHeight);
      painter.fillRect(cell, QColor(0xe4, 0xe4, 0xe4));
      painter.drawRect(cell);
      const QString caption = m_model.headerData(m_columns[c], Qt::Horizontal).toString();
      painter.drawText(
          cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
          painter.fontMetrics().elidedText(caption, Qt::ElideRight, cell.width() - 2 * pad));
      x += m.widths[c];
    }
    painter.setFont(normal);
    y += m.lineHeight;
    // The next page's start ends this one; the last page runs to the row count.
    const int last = page + 1 < pages ? starts[page + 1] : rows;
    for (int row = starts[page]; row < last; ++row) {
      const int height = RowHeight(m, fm, row);
      x = 0;
      for (qsizetype c = 0; c < m_columns.size(); ++c) {
        const QRect cell(x, y, m.widths[c], height);
        painter.drawRect(cell);
        const QString text = m_model.data(m_model.index(row, m_columns[c])).toString();
        // Long texts wrap inside their column; a single line sits in the middle of the row.
        const QRect inner = cell.adjusted(pad, pad, -pad, -pad);
        // The same width test as in RowHeight, so a text measured as one line is also drawn as
        // one.
        const bool oneLine = fm.horizontalAdvance(text) <= inner.width();
        painter.save();
        painter.setClipRect(cell);
        if (oneLine)
          painter.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        else
          painter.drawText(inner, kWrap, text);
        // Lifts the clip, which would otherwise cut off the next cell's border and the footer.
        painter.restore();
        x += m.widths[c];
      }
      y += height;
    }
    painter.drawText(QRect(0, m.page.height() - m.footerHeight, m.page.width(), m.footerHeight),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages));
  }
  painter.end();
}
