#include "files/KeySort.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>

#include "core/Collation.h"

namespace {

constexpr qsizetype kParallelThreshold = 20000;

}  // namespace

std::vector<qsizetype> SortedKeyOrder(const QList<QByteArray>& texts, int threads) {
  const qsizetype n = texts.size();
  std::vector<qsizetype> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), qsizetype{0});
  if (n < 2) return order;

  if (threads <= 0) {
    const unsigned hw = std::thread::hardware_concurrency();
    threads = static_cast<int>(std::clamp(hw == 0 ? 1u : hw, 1u, 8u));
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
    for (qsizetype i = from; i < to; ++i)
      keys[static_cast<size_t>(i)] = collation.SortKey(texts[i]);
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

  // Merge neighbouring shares pairwise, in parallel, until one is left.
  std::vector<qsizetype> scratch(order.size());
  while (bounds.size() > 2) {
    std::vector<qsizetype> next;
    std::vector<std::thread> workers;
    for (size_t s = 0; s + 1 < bounds.size(); s += 2) {
      const qsizetype from = bounds[s];
      next.push_back(from);
      if (s + 2 >= bounds.size()) {
        std::copy(order.begin() + from, order.begin() + bounds[s + 1], scratch.begin() + from);
        continue;
      }
      const qsizetype mid = bounds[s + 1];
      const qsizetype to = bounds[s + 2];
      workers.emplace_back([&, from, mid, to] {
        std::merge(order.begin() + from, order.begin() + mid, order.begin() + mid,
                   order.begin() + to, scratch.begin() + from, less);
      });
    }
    next.push_back(n);
    for (std::thread& w : workers) w.join();
    order.swap(scratch);
    bounds = std::move(next);
  }
  return order;
}
