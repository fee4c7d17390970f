#pragma once

#include <QHash>
#include <QString>
#include <array>

#include "core/Result.h"
#include "reference/SpecWorkbook.h"

// The readers of the workbook's file forms. Each walks the first worksheet and hands every
// non-empty cell to a SpecSheetCollector, which builds the SpecSheet.

// Gathers the cells of one worksheet in any order; keeps columns A..C and notes the last row
// that holds a value in any column.
class SpecSheetCollector {
 public:
  // More rows than a spreadsheet can have means a damaged file.
  static constexpr qint64 kMaxRows = 1048576;

  explicit SpecSheetCollector(QString path) : m_path(std::move(path)) {}

  // `row` and `column` count from 1. An empty text is no value. Fails on a row beyond kMaxRows.
  Status Add(qint64 row, qint64 column, const QString& text);
  SpecSheet Finish();

  const QString& path() const { return m_path; }

 private:
  QString m_path;
  QHash<qint64, std::array<QString, 3>> m_rows;
  qint64 m_lastRow = 0;
};

// A number as a user reads it: integers without a fraction, others in the shortest form.
QString SpreadsheetNumberText(double value);

// The message for a file that is not a workbook of its kind or is damaged.
QString NotAWorkbookText(const QString& path, const QString& detail = {});

Result<SpecSheet> ReadXlsWorkbook(const QString& path);
Result<SpecSheet> ReadXlsxWorkbook(const QString& path);
Result<SpecSheet> ReadOdsWorkbook(const QString& path);
