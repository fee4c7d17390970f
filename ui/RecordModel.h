#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <vector>

class ReferenceData;
struct Register;

// The record list's model: one row per line of Register::RecordLines, 16 text columns whose
// display texts are computed on demand. It owns only the display order, a vector of line
// numbers, so a row always knows its line and sorting never moves the lines.
class RecordModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  RecordModel(const ReferenceData& ref, const Register& reg, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The list's typing search (display texts starting with `value`, letter case ignored,
  // wrapping) over the Windows-1251 texts without decoding every row; other searches as the
  // base class does them.
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                        Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                              Qt::MatchWrap)) const override;
  // Sorts by the shown texts in Russian collation ignoring case; equal texts keep file order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The line of RecordLines shown at display position `row`, or -1 outside the list.
  qsizetype LineIndexOfRow(int row) const;
  // The display position of a line, or -1 when it is not shown.
  int RowOfLine(qsizetype line) const;
  // The record line shown at a display position, or nullptr outside the list.
  const QByteArray* LineOfRow(int row) const;
  // The lines the rows show (Register::RecordLines).
  const QList<QByteArray>& Lines() const;
  // The Windows-1251 text of a cell (what the list shows).
  QByteArray CellText(int row, int column) const;

  int SortColumn() const { return m_sortColumn; }
  Qt::SortOrder SortOrder() const { return m_sortOrder; }

  // Around a change of RecordLines' shape: the model resets, then shows every line again in
  // the current sort order, or in file order until the next sort() when `sortNow` is false.
  void BeginRecordsChange();
  void EndRecordsChange(bool sortNow = true);

  // One line of RecordLines changed; the row follows at the place a full sort would give it,
  // without sorting the others again. Called after the change. Inserted: the line now at
  // `line` is new and the later lines moved up by one. Removed: the line that was at `line`
  // is gone and the later lines moved down by one. Replaced: the line at `line` has a new text.
  void LineInserted(qsizetype line);
  void LineRemoved(qsizetype line);
  void LineReplaced(qsizetype line);

 private:
  void RebuildOrder();
  void SortOrderInPlace();
  // The display position at which `line` belongs among the rows of m_order (which must not
  // hold it): after every row that sorts before it.
  int SortedPlaceOf(qsizetype line) const;

  const ReferenceData& m_ref;
  const Register& m_reg;
  std::vector<qsizetype> m_order;  // display position -> line number
  int m_sortColumn = -1;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  bool m_resetting = false;
};
