#include "files/KeySort.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>

#include "core/Collation.h"
#include "core/Cp1251.h"

namespace {

constexpr qsizetype kParallelThreshold = 20000;

// Decodes Windows-1251 bytes into `out`, reusing its buffer.
void DecodeInto(QByteArrayView bytes, QString& out) {
  static const QString table = [] {
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    return FromCp1251(all);
  }();
  out.resize(bytes.size());
  QChar* d = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = table[static_cast<unsigned char>(bytes[i])];
}

}  // namespace

std::vector<qsizetype> SortedKeyOrder(const QList<QByteArray>& texts, int threads) {
  const qsizetype n = texts.size();
  std::vector<qsizetype> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), qsizetype{0});
  if (n < 2) return order;

  if (threads <= 0) {
    const unsigned hw = std::thread::hardware_concurrency();
    threads = static_cast<int>(std::clamp(hw == 0 ? 1u : hw, 1u, 16u));
  }
  if (n < kParallelThreshold) threads = 1;
  threads = static_cast<int>(std::min<qsizetype>(threads, n));

  std::vector<std::optional<QCollatorSortKey>> keys(static_cast<size_t>(n));
  auto less = [&](qsizetype x, qsizetype y) {
    const int c = keys[static_cast<size_t>(x)]->compare(*keys[static_cast<size_t>(y)]);
    if (c != 0) return c < 0;
    const int b = texts[x].compare(texts[y]);
    if (b != 0) return b < 0;
    return x < y;
  };

  // Shares [bounds[t], bounds[t + 1]).
  std::vector<qsizetype> bounds(static_cast<size_t>(threads) + 1);
  for (int t = 0; t <= threads; ++t) bounds[static_cast<size_t>(t)] = n * t / threads;
  auto sortShare = [&](int t) {
    const RussianCollation collation;  // one per thread: collators are not shared
    const qsizetype from = bounds[static_cast<size_t>(t)];
    const qsizetype to = bounds[static_cast<size_t>(t) + 1];
    QString text;
    for (qsizetype i = from; i < to; ++i) {
      DecodeInto(texts[i], text);
      keys[static_cast<size_t>(i)] = collation.SortKey(text);
    }
    std::sort(order.begin() + from, order.begin() + to, less);
  };
  if (threads == 1) {
    sortShare(0);
    return order;
  }
  {
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(sortShare, t);
    sortShare(0);
    for (std::thread& w : workers) w.join();
  }

  // Merge neighbouring shares pairwise until one is left. Every merge is cut into pieces of
  // equal output length (each piece finds where it starts in both inputs by a binary search),
  // and all pieces of a round run at once, so every round keeps all threads busy.
  std::vector<qsizetype> scratch(order.size());
  while (bounds.size() > 2) {
    std::vector<qsizetype> next;
    std::vector<std::thread> workers;
    const size_t merges = (bounds.size() - 1) / 2;
    const int piecesPerMerge = std::max(1, threads / static_cast<int>(std::max<size_t>(1, merges)));
    for (size_t s = 0; s + 1 < bounds.size(); s += 2) {
      const qsizetype from = bounds[s];
      next.push_back(from);
      if (s + 2 >= bounds.size()) {
        std::copy(order.begin() + from, order.begin() + bounds[s + 1], scratch.begin() + from);
        continue;
      }
      const qsizetype* a = order.data() + from;
      const qsizetype lengthA = bounds[s + 1] - from;
      const qsizetype* b = order.data() + bounds[s + 1];
      const qsizetype lengthB = bounds[s + 2] - bounds[s + 1];
      // Elements of A before output position d, for the first d outputs of the merge.
      auto coRank = [&, a, b, lengthA, lengthB](qsizetype d) {
        qsizetype lo = std::max<qsizetype>(0, d - lengthB);
        qsizetype hi = std::min(d, lengthA);
        while (lo < hi) {
          const qsizetype i = (lo + hi) / 2;
          // Taking i + 1 from A is right when A[i] comes before B[d - i - 1].
          if (less(a[i], b[d - i - 1]))
            lo = i + 1;
          else
            hi = i;
        }
        return lo;
      };
      const qsizetype total = lengthA + lengthB;
      for (int p = 0; p < piecesPerMerge; ++p) {
        const qsizetype d0 = total * p / piecesPerMerge;
        const qsizetype d1 = total * (p + 1) / piecesPerMerge;
        workers.emplace_back([&, a, b, coRank, d0, d1, from] {
          const qsizetype i0 = coRank(d0);
          const qsizetype i1 = coRank(d1);
          std::merge(a + i0, a + i1, b + (d0 - i0), b + (d1 - i1), scratch.begin() + from + d0,
                     less);
        });
      }
    }
    next.push_back(n);
    for (std::thread& w : workers) w.join();
    order.swap(scratch);
    bounds = std::move(next);
  }
  // The sort keys go in parallel too.
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (qsizetype i = n * t / threads; i < n * (t + 1) / threads; ++i)
          keys[static_cast<size_t>(i)].reset();
      });
    }
    for (std::thread& w : workers) w.join();
  }
  return order;
}
