#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QFontMetrics;
class QHeaderView;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class RecordModel;

// Lays the record list out as a printed table: the visible columns in the list's visual order
// with widths in the list's proportions, the rows in the current sort order (a long text wraps
// inside its column and its row grows), the register's name at the top of every page and
// "Страница N из M" at the bottom.
class RecordPrinter {
 public:
  RecordPrinter(const RecordModel& model, const QHeaderView& header, QString title);

  // Landscape A4 with 10 mm margins: the defaults of the print and preview commands.
  static void SetUpPrinter(QPrinter& printer);

  // Pages needed on the printer's page; at least 1.
  int PageCount(QPrinter& printer) const;
  void Print(QPrinter& printer) const;
  // The printed columns' widths and the font of the table on the printer's page.
  QList<int> PrintedWidths(QPrinter& printer) const;
  QFont PrintedFont(QPrinter& printer) const;
  // The printed height of a row on the printer's page, in device pixels.
  int RowHeight(QPrinter& printer, int row) const;

  // The columns printed, in print order.
  const QList<int>& Columns() const { return m_columns; }

 private:
  struct Metrics;
  Metrics Measure(QPrinter& printer) const;
  int RowHeight(const Metrics& m, const QFontMetrics& fm, int row) const;
  QList<int> PageStarts(const Metrics& m, const QFontMetrics& fm) const;

  const RecordModel& m_model;
  QList<int> m_columns;
  QList<int> m_widths;  // the list's widths, scaled to the page when printing
  QString m_title;
};
