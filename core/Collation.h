#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCollator>
#include <QList>
#include <QString>
#include <QStringView>

// The one ordering for "sorted by the locale's text comparison, ignoring case": Russian
// collation without regard to letter case, with the exact byte order as the tie-break, so
// the order is total and deterministic and exactly equal texts always end up next to each
// other. Used for duplicate keys, merge keys, sorted lists and the grids.
class RussianCollation {
 public:
  RussianCollation();

  // Negative, zero or positive. Zero only for exactly equal texts.
  int Compare(QStringView a, QStringView b) const;
  // The same over Windows-1251 bytes.
  int Compare(QByteArrayView a, QByteArrayView b) const;
  // The locale comparison alone, ignoring case, without the tie-break.
  int CompareIgnoringCase(QStringView a, QStringView b) const;

  // Sorts Windows-1251 texts in place (stable for equal texts, which are identical anyway).
  void Sort(QList<QByteArray>& texts) const;
  void Sort(QList<QString>& texts) const;
  // The order of `texts` as a permutation of positions, without moving the texts.
  QList<qsizetype> SortedOrder(const QList<QByteArray>& texts) const;
  // The collation's sort key of a Windows-1251 text: comparing two keys orders their texts as
  // CompareIgnoringCase does (ties are broken by the caller on the bytes).
  QCollatorSortKey SortKey(QByteArrayView text) const;
  QCollatorSortKey SortKey(const QString& text) const;

 private:
  QCollator m_collator;
};
