#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

// The order of many Windows-1251 texts under RussianCollation (locale order ignoring case,
// bytes as the tie-break, equal texts in their original order), as positions into `texts`.
// Large lists are sorted in parallel: each thread computes the sort keys of its share with a
// collation of its own and sorts it, then the sorted shares are merged.
std::vector<qsizetype> SortedKeyOrder(const QList<QByteArray>& texts, int threads = 0);
