#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>
#include <vector>

// The order of many Windows-1251 texts under RussianCollation (locale order ignoring case,
// bytes as the tie-break, equal texts in their original order).
//
// First a quick order is tried: every character's place among the single characters is taken
// from the collation once, and the texts are sorted by their sequences of places. The sort
// moves compact entries only (the first 16 places packed into two numbers, the text's length
// and index), so it touches contiguous memory; entries whose 16 places agree are told apart by
// the whole texts. The collation then compares every neighbouring pair of that order; when all
// agree, the order is the collation's own (a sequence whose neighbours are all in order is
// sorted). Otherwise the texts are sorted again by the collation's sort keys, computed once per
// text. The quick order spreads the entries into buckets by their packed places, a byte at a time,
// and compares only within small buckets; its buckets are shared among the threads. The sort
// keys' order sorts parallel shares that are then merged. `threads` 0 chooses by the machine;
// the result is the same for any number.

struct SortedTexts {
  std::vector<qsizetype> order;  // the input's index of each sorted text
  QList<QByteArray> texts;       // copies of the texts in sorted order, sharing one buffer
  bool quickOrderUsed = false;   // which way gave the order
  std::vector<qsizetype> repeats;  // the positions in `texts` of texts equal to the one before
};

// The views must stay valid during the call only.
SortedTexts SortTexts(const std::vector<QByteArrayView>& texts, int threads = 0);

// The order alone.
std::vector<qsizetype> SortedKeyOrder(const QList<QByteArray>& texts, int threads = 0,
                                      bool* quickOrderUsed = nullptr);

// The quick order before the collation confirms it: texts by their sequences of character
// places, then bytes, then position. `radix` picks the bucket sort of the packed places over
// the plain comparison sort; both give the same order. std::nullopt when the places of the
// characters cannot be used.
std::optional<std::vector<qsizetype>> PlaceOrder(const std::vector<QByteArrayView>& texts,
                                                 int threads, bool radix);
