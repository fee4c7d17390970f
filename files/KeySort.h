#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

// The order of many Windows-1251 texts under RussianCollation (locale order ignoring case,
// bytes as the tie-break, equal texts in their original order), as positions into `texts`.
//
// First a quick order is tried: every character's place among the single characters is taken
// from the collation once, and the texts are sorted by their sequences of places. The
// collation then compares every neighbouring pair of that order; when all agree, the order is
// the collation's own (a sequence whose neighbours are all in order is sorted). Otherwise the
// texts are sorted again by the collation's sort keys, computed once per text. Large lists are
// sorted in parallel shares that are then merged; `threads` 0 chooses by the machine.
// `quickOrderUsed`, when given, tells which way gave the result.
std::vector<qsizetype> SortedKeyOrder(const QList<QByteArray>& texts, int threads = 0,
                                      bool* quickOrderUsed = nullptr);
