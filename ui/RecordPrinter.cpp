#include "ui/RecordPrinter.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "ui/RecordModel.h"

struct RecordPrinter::Metrics {
  QRect page;
  int rowHeight = 0;
  int titleHeight = 0;
  int footerHeight = 0;
  int rowsPerPage = 1;
  QList<int> widths;  // device pixels
  QFont font;
};

RecordPrinter::RecordPrinter(const RecordModel& model, const QHeaderView& header, QString title)
    : m_model(model), m_title(std::move(title)) {
  for (int visual = 0; visual < header.count(); ++visual) {
    const int logical = header.logicalIndex(visual);
    if (logical < 0 || header.isSectionHidden(logical)) continue;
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
  m.page = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  m.font = QFont(QStringLiteral("DejaVu Sans"), 7);
  const QFontMetrics fm(m.font, &printer);
  m.rowHeight = fm.height() * 13 / 10;
  m.titleHeight = fm.height() * 3;
  m.footerHeight = fm.height() * 2;
  const int body = m.page.height() - m.titleHeight - m.footerHeight - m.rowHeight;
  m.rowsPerPage = std::max(1, body / std::max(1, m.rowHeight));
  int total = 0;
  for (int w : m_widths) total += w;
  for (int w : m_widths)
    m.widths.append(total > 0 ? static_cast<int>(qint64{w} * m.page.width() / total) : 0);
  return m;
}

int RecordPrinter::PageCount(QPrinter& printer) const {
  const Metrics m = Measure(printer);
  const int rows = m_model.rowCount();
  return std::max(1, (rows + m.rowsPerPage - 1) / m.rowsPerPage);
}

void RecordPrinter::Print(QPrinter& printer) const {
  QPainter painter;
  if (!painter.begin(&printer)) return;
  const Metrics m = Measure(printer);
  painter.setFont(m.font);
  const int rows = m_model.rowCount();
  const int pages = std::max(1, (rows + m.rowsPerPage - 1) / m.rowsPerPage);
  const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
  const int pad = std::max(2, m.rowHeight / 6);
  QFont normal = painter.font();
  QFont bold = normal;
  bold.setBold(true);
  QFont titleFont = normal;
  titleFont.setBold(true);
  titleFont.setPointSizeF(normal.pointSizeF() * 1.5);

  for (int page = 0; page < pages; ++page) {
    if (page > 0) printer.newPage();
    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    const QRect titleRect(0, 0, m.page.width(), m.titleHeight - m.rowHeight / 2);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setFont(normal);
    painter.drawText(titleRect, Qt::AlignRight | Qt::AlignVCenter, printed);

    int y = m.titleHeight;
    int x = 0;
    painter.setFont(bold);
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
      const QRect cell(x, y, m.widths[c], m.rowHeight);
      painter.fillRect(cell, QColor(0xe4, 0xe4, 0xe4));
      painter.drawRect(cell);
      const QString caption = m_model.headerData(m_columns[c], Qt::Horizontal).toString();
      painter.drawText(
          cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
          painter.fontMetrics().elidedText(caption, Qt::ElideRight, cell.width() - 2 * pad));
      x += m.widths[c];
    }
    painter.setFont(normal);
    y += m.rowHeight;
    const int first = page * m.rowsPerPage;
    const int last = std::min(rows, first + m.rowsPerPage);
    for (int row = first; row < last; ++row, y += m.rowHeight) {
      x = 0;
      for (qsizetype c = 0; c < m_columns.size(); ++c) {
        const QRect cell(x, y, m.widths[c], m.rowHeight);
        painter.drawRect(cell);
        const QString text = m_model.data(m_model.index(row, m_columns[c])).toString();
        painter.drawText(
            cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 2 * pad));
        x += m.widths[c];
      }
    }
    painter.drawText(QRect(0, m.page.height() - m.footerHeight, m.page.width(), m.footerHeight),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages));
  }
  painter.end();
}
