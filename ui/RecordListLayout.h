#pragma once

#include <QList>
#include <QObject>
#include <QStyledItemDelegate>

class QHeaderView;
class QSettings;
class QTableView;

// The record list's column layout: the widths the user gave (or the design widths), with any
// room the window has beyond them given to the columns of long texts (type, level, speciality,
// specialisation, qualification, institution): first what their shown texts need, then the
// rest in shares, so a maximised window shows them whole instead of leaving half of it empty. The
// widths and the order the user gives are remembered in the per-user settings; which columns are
// shown stays the column visibility file's business.
class RecordListLayout : public QObject {
  Q_OBJECT

 public:
  // `designWidths` holds one width per column, in the list's pixels.
  RecordListLayout(QTableView& view, QList<int> designWidths);

  // The user's widths and order from `settings`, when they hold a whole set.
  void Restore(const QSettings& settings);
  void Save(QSettings& settings) const;

  // Shares the room beyond the user's widths out again (after a resize or a change of the
  // visible columns).
  void Fit();
  // The widths the user gave, without the shared room.
  const QList<int>& UserWidths() const { return m_widths; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnSectionResized(int logical, int oldSize, int newSize);

  QTableView& m_view;
  QHeaderView& m_header;
  QList<int> m_widths;
  bool m_fitting = false;
};

// Draws the list's cells as usual; a cell whose text is cut shows the whole text as its tool
// tip.
class CutTextTipDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};
