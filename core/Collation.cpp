/*
 * Orders texts by one Russian collator that the constructor sets to ignore case but not
 * punctuation, and to compare digits as characters. Windows-1251 bytes are decoded before they
 * reach it. Single comparisons call the collator directly, while the sorts compute a key per text
 * once and compare keys. Both break ties on the exact text, so a sorted list agrees with Compare.
 */
#include "core/Collation.h"

#include <QLocale>
#include <algorithm>
#include <numeric>
#include <vector>

#include "core/Cp1251.h"

RussianCollation::RussianCollation() : m_collator(QLocale(QLocale::Russian, QLocale::Russia)) {
  m_collator.setCaseSensitivity(Qt::CaseInsensitive);
  m_collator.setNumericMode(false);
  m_collator.setIgnorePunctuation(false);
}

int RussianCollation::CompareIgnoringCase(QStringView a, QStringView b) const {
  return m_collator.compare(a, b);
}

// "Иванов" and "иванов" tie in the collator; the code units then decide, U+0418 before U+0438,
// giving -1. The last line reduces any difference to -1, 0 or 1.
int RussianCollation::Compare(QStringView a, QStringView b) const {
  const int c = m_collator.compare(a, b);
  if (c != 0) return c;
  const int exact = a.compare(b, Qt::CaseSensitive);
  return (exact > 0) - (exact < 0);
}

int RussianCollation::Compare(QByteArrayView a, QByteArrayView b) const {
  const int c = m_collator.compare(FromCp1251(a), FromCp1251(b));
  if (c != 0) return c;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

QCollatorSortKey RussianCollation::SortKey(QByteArrayView text) const {
  return m_collator.sortKey(FromCp1251(text));
}

QCollatorSortKey RussianCollation::SortKey(const QString& text) const {
  return m_collator.sortKey(text);
}

// Element i of the result is the position in `texts` of the text that sorts i-th: {"б", "а"} gives
// {1, 0}. Keys stay at their text's position; only the positions are sorted.
QList<qsizetype> RussianCollation::SortedOrder(const QList<QByteArray>& texts) const {
  std::vector<QCollatorSortKey> keys;
  keys.reserve(static_cast<size_t>(texts.size()));
  for (const QByteArray& t : texts) keys.push_back(m_collator.sortKey(FromCp1251(t)));
  QList<qsizetype> order(texts.size());
  std::iota(order.begin(), order.end(), qsizetype{0});
  std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
    const int c = keys[static_cast<size_t>(x)].compare(keys[static_cast<size_t>(y)]);
    if (c != 0) return c < 0;
    return texts[x] < texts[y];
  });
  return order;
}

// The order is complete before anything moves, since the tie-break reads the texts themselves.
// Each position occurs once in it, so no text is moved from twice.
void RussianCollation::Sort(QList<QByteArray>& texts) const {
  const QList<qsizetype> order = SortedOrder(texts);
  QList<QByteArray> sorted;
  sorted.reserve(texts.size());
  for (qsizetype i : order) sorted.append(std::move(texts[i]));
  texts = std::move(sorted);
}

void RussianCollation::Sort(QList<QString>& texts) const {
  std::vector<QCollatorSortKey> keys;
  keys.reserve(static_cast<size_t>(texts.size()));
  for (const QString& t : texts) keys.push_back(m_collator.sortKey(t));
  std::vector<qsizetype> order(static_cast<size_t>(texts.size()));
  std::iota(order.begin(), order.end(), qsizetype{0});
  std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
    const int c = keys[static_cast<size_t>(x)].compare(keys[static_cast<size_t>(y)]);
    if (c != 0) return c < 0;
    return texts[x] < texts[y];
  });
  QList<QString> sorted;
  sorted.reserve(texts.size());
  for (qsizetype i : order) sorted.append(std::move(texts[i]));
  texts = std::move(sorted);
}
