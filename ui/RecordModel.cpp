/*
 * Presents the register's record lines as a sortable table without moving the lines themselves.
 * m_order holds the line number shown at each row, and cell texts are made on demand from that
 * line. Bulk changes go between BeginRecordsChange() and EndRecordsChange(), which rebuilds the
 * map; the Line...() calls adjust it for a single line and keep the sort order. Sorting rearranges
 * the map only, with equal texts left in file order.
 */
#include "ui/RecordModel.h"

#include <QHash>
#include <algorithm>
#include <numeric>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "files/RecordDisplay.h"
#include "reference/ReferenceData.h"
#include "ui/RecordColumns.h"

namespace {
// One field of a record line without splitting the others.
QByteArrayView FieldView(QByteArrayView line, int column) {
  // The result points into `line` and is valid only while those bytes stay in place. A line with
  // too few separators gives an empty view.
  qsizetype begin = 0;
  for (int k = 0; k < column; ++k) {
    const qsizetype separator = line.indexOf(kFieldSeparator, begin);
    if (separator < 0) return {};
    begin = separator + 1;
  }
  // The last field runs to the end of the line, including any further separators in it.
  if (column == kRecordFieldCount - 1) return line.sliced(begin);
  const qsizetype end = line.indexOf(kFieldSeparator, begin);
  return line.sliced(begin, (end < 0 ? line.size() : end) - begin);
}
}  // namespace

RecordModel::RecordModel(const ReferenceData& ref, const Register& reg, QObject* parent)
    : QAbstractTableModel(parent), m_ref(ref), m_reg(reg) {
  RebuildOrder();
}

int RecordModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(m_order.size());
}

int RecordModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRecordFieldCount;
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return FromCp1251(CellText(index.row(), index.column()));
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kRecordFieldCount) return {};
  if (role == Qt::DisplayRole) return RecordColumns::Caption(section);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags RecordModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QModelIndexList RecordModel::match(const QModelIndex& start, int role, const QVariant& value,
                                   int hits, Qt::MatchFlags flags) const {
  const Qt::MatchFlags plain = flags & ~Qt::MatchWrap;
  // Handles the prefix search that a view sends for typed letters, working on bytes to spare a
  // QString per cell. Any other search, or a text without a Cp1251 form, goes to the base class.
  const auto needle = ToCp1251(value.toString());
  if (role != Qt::DisplayRole || plain != Qt::MatchStartsWith || !needle || !start.isValid() ||
      start.model() != this)
    return QAbstractTableModel::match(start, role, value, hits, flags);
  const QByteArray lowered = Cp1251Lower(*needle);
  const int rows = rowCount();
  const int column = start.column();
  QModelIndexList found;
  // Wrapping takes a second pass over the rows above the start: from row 5 of 8 the visits are 5,
  // 6, 7, then 0 to 4.
  const int passes = flags.testFlag(Qt::MatchWrap) ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int from = pass == 0 ? start.row() : 0;
    const int to = pass == 0 ? rows : start.row();
    for (int row = from; row < to; ++row) {
      const QByteArray text = CellText(row, column);
      // Only the prefix is lowered. Cp1251 has one byte per character, so the cut cannot split a
      // letter.
      if (text.size() < lowered.size() || Cp1251Lower(text.first(lowered.size())) != lowered)
        continue;
      found.append(index(row, column));
      if (hits != -1 && found.size() >= hits) return found;
    }
  }
  return found;
}

qsizetype RecordModel::LineIndexOfRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= m_order.size()) return -1;
  const qsizetype line = m_order[static_cast<size_t>(row)];
  // While the register is being changed the map can still name lines that are gone; -1 keeps
  // callers from reading past the end.
  return line < m_reg.RecordLines.size() ? line : -1;
}

int RecordModel::RowOfLine(qsizetype line) const {
  // A linear search, since only the way from row to line is stored.
  const auto it = std::find(m_order.begin(), m_order.end(), line);
  return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

const QByteArray* RecordModel::LineOfRow(int row) const {
  const qsizetype line = LineIndexOfRow(row);
  // Points into the register's own list, so it must not be kept across a change of the lines.
  return line < 0 ? nullptr : &m_reg.RecordLines[line];
}

const QList<QByteArray>& RecordModel::Lines() const { return m_reg.RecordLines; }

QByteArray RecordModel::CellText(int row, int column) const {
  const qsizetype line = LineIndexOfRow(row);
  if (line < 0) return {};
  return RecordColumnBytes(m_ref, m_reg.RecordLines[line], column);
}

void RecordModel::BeginRecordsChange() {
  // There is no nesting count: repeated calls open one reset, and the first EndRecordsChange()
  // closes it.
  if (m_resetting) return;
  m_resetting = true;
  beginResetModel();
}

void RecordModel::EndRecordsChange(bool sortNow) {
  // An end without a beginning still opens a reset, because views must get the two signals as a
  // pair.
  if (!m_resetting) beginResetModel();
  m_resetting = false;
  RebuildOrder();
  // Without `sortNow` the rows stay in file order while the sort column is remembered;
  // SortedPlaceOf() relies on the rows being sorted, so the sort has to follow before single lines
  // are inserted or replaced.
  if (sortNow) SortOrderInPlace();
  endResetModel();
}

// The sort order of the rows, the one SortOrderInPlace() gives: shown texts in collation
// order (byte order breaking ties), descending when asked; equal texts in file order.
int RecordModel::SortedPlaceOf(qsizetype line) const {
  // With no sort column the map is in rising line order, so the line number itself is searched
  // for.
  if (m_sortColumn < 0)
    return static_cast<int>(std::lower_bound(m_order.begin(), m_order.end(), line) -
                            m_order.begin());
  const RussianCollation collation;
  const QByteArray text = RecordColumnBytes(m_ref, m_reg.RecordLines[line], m_sortColumn);
  const QCollatorSortKey key = collation.SortKey(QByteArrayView(text));
  const bool descending = m_sortOrder == Qt::DescendingOrder;
  // Whether the row showing `other` sorts before the new line.
  auto before = [&](qsizetype other) {
    const QByteArray otherText =
        other < m_reg.RecordLines.size()
            ? RecordColumnBytes(m_ref, m_reg.RecordLines[other], m_sortColumn)
            : QByteArray();
    int c = collation.SortKey(QByteArrayView(otherText)).compare(key);
    if (c == 0) c = otherText == text ? 0 : (otherText < text ? -1 : 1);
    if (c != 0) return descending ? c > 0 : c < 0;
    return other < line;
  };
  // A binary search: the other rows must already be in sort order, and `line` itself must not be
  // in the map.
  const auto it = std::partition_point(m_order.begin(), m_order.end(), before);
  return static_cast<int>(it - m_order.begin());
}

void RecordModel::LineInserted(qsizetype line) {
  for (qsizetype& shown : m_order)
    if (shown >= line) ++shown;
  const int row = SortedPlaceOf(line);
  beginInsertRows({}, row, row);
  m_order.insert(m_order.begin() + row, line);
  endInsertRows();
}

void RecordModel::LineRemoved(qsizetype line) {
  const int row = RowOfLine(line);
  if (row >= 0) {
    beginRemoveRows({}, row, row);
    m_order.erase(m_order.begin() + row);
    endRemoveRows();
  }
  for (qsizetype& shown : m_order)
    if (shown > line) --shown;
}

void RecordModel::LineReplaced(qsizetype line) {
  const int from = RowOfLine(line);
  if (from < 0) return;
  // The line is taken out so that its new place is sought among the sorted rest, then put back,
  // because the move must be announced while the map still shows the old state. `to` is therefore
  // its final row.
  m_order.erase(m_order.begin() + from);
  const int to = SortedPlaceOf(line);
  m_order.insert(m_order.begin() + from, line);
  // Moving row 2 to 5 passes 6 as the destination, moving row 5 to 2 passes 2. Qt refuses a move
  // onto the same place, hence the test.
  if (to != from) {
    // The destination counts positions before the move, when the row is still at `from`.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_order.erase(m_order.begin() + from);
    m_order.insert(m_order.begin() + to, line);
    endMoveRows();
  }
  // Sent even when the row stays put, as any of the fields may have changed.
  Q_EMIT dataChanged(index(to, 0), index(to, kRecordFieldCount - 1));
}

void RecordModel::RebuildOrder() {
  m_order.resize(static_cast<size_t>(m_reg.RecordLines.size()));
  std::iota(m_order.begin(), m_order.end(), qsizetype{0});
}

void RecordModel::sort(int column, Qt::SortOrder order) {
  // A column outside the table, -1 included, leaves the present order and sort column untouched.
  if (column < 0 || column >= kRecordFieldCount) return;
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<qsizetype> linesBefore;
  linesBefore.reserve(static_cast<size_t>(before.size()));
  // Must be read before the sort: afterwards the same row numbers stand for other lines.
  for (const QModelIndex& index : before) linesBefore.push_back(LineIndexOfRow(index.row()));

  m_sortColumn = column;
  m_sortOrder = order;
  SortOrderInPlace();

  if (!before.isEmpty()) {
    // Persistent indexes (the current row, the selection) follow their lines.
    std::vector<int> rowOf(static_cast<size_t>(m_reg.RecordLines.size()), -1);
    // The map turned round once, from line to row, so that a large selection does not search the
    // rows for each index.
    for (size_t row = 0; row < m_order.size(); ++row)
      if (m_order[row] < static_cast<qsizetype>(rowOf.size()))
        rowOf[static_cast<size_t>(m_order[row])] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
      const qsizetype line = linesBefore[static_cast<size_t>(i)];
      const int row = line < 0 ? -1 : rowOf[static_cast<size_t>(line)];
      // An index whose line is gone becomes invalid instead of sliding onto another record.
      after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
  }
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Sorts the display order by the current column. A column's shown text depends on that
// column's field alone, so each distinct stored value is turned into its shown text once and
// only the distinct texts are collated: a million rows cost one hash pass, one collation of
// the distinct texts and one integer sort.
void RecordModel::SortOrderInPlace() {
  if (m_sortColumn < 0 || m_order.size() < 2) return;
  const QList<QByteArray>& lines = m_reg.RecordLines;
  // The display order is always a permutation of the line numbers 0..n-1, so the lines can
  // be visited in file order and placed by a counting sort, which keeps file order for equal
  // texts.
  const size_t n = m_order.size();

  // The keys are views into the register's lines, not copies, so the lines must not change while
  // this table is in use.
  QHash<QByteArrayView, int> distinctOfField;
  QList<QByteArray> shown;  // shown text of each distinct field value
  std::vector<int> distinct(n, -1);
  // Lines beyond the register's end keep -1 and get rank 0 below.
  for (size_t line = 0; line < n && line < static_cast<size_t>(lines.size()); ++line) {
    const QByteArray& text = lines[static_cast<qsizetype>(line)];
    const QByteArrayView field = FieldView(text, m_sortColumn);
    auto it = distinctOfField.constFind(field);
    if (it == distinctOfField.cend()) {
      it = distinctOfField.insert(field, static_cast<int>(shown.size()));
      shown.append(RecordColumnBytes(m_ref, text, m_sortColumn));
    }
    distinct[line] = it.value();
  }

  // Distinct values with the same shown text share one rank; lines missing from the list
  // (rank 0) sort first.
  const QList<qsizetype> collated = RussianCollation().SortedOrder(shown);
  std::vector<int> rank(static_cast<size_t>(shown.size()));
  int ranks = 0;
  // Shown texts B, A, B from three stored values collate as A, B, B and get the ranks 1, 2, 2, so
  // the two values showing B stay mixed in file order.
  for (qsizetype i = 0; i < collated.size(); ++i) {
    if (i == 0 || shown[collated[i]] != shown[collated[i - 1]]) ++ranks;
    rank[static_cast<size_t>(collated[i])] = ranks;
  }
  const bool descending = m_sortOrder == Qt::DescendingOrder;
  auto bucketOf = [&](size_t line) {
    const int r = distinct[line] < 0 ? 0 : rank[static_cast<size_t>(distinct[line])];
    // Descending mirrors the buckets: with 2 ranks, 2, 1, 0 become 0, 1, 2, which puts missing
    // lines last.
    return static_cast<size_t>(descending ? ranks - r : r);
  };
  // Buckets run from 0 to `ranks`; the extra slot is there because each count is stored one place
  // higher, so that the running sums give each bucket's first row.
  std::vector<qsizetype> start(static_cast<size_t>(ranks) + 2, 0);
  for (size_t line = 0; line < n; ++line) ++start[bucketOf(line) + 1];
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  // For three lines in buckets 1, 0, 1 the starts are 0 and 1, and the map becomes 1, 0, 2. The
  // old map is not read, so the result depends only on the lines, the column and the direction.
  for (size_t line = 0; line < n; ++line)
    m_order[static_cast<size_t>(start[bucketOf(line)]++)] = static_cast<qsizetype>(line);
}
