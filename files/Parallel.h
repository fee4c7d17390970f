#pragma once

#include <QtGlobal>
#include <algorithm>
#include <thread>
#include <vector>

// How many threads share `items` items: one below 20000 (threads would cost more than they
// save), else one per processor, at most 16. `requested` above 0 overrides the choice.
inline int WorkerCount(qsizetype items, int requested = 0) {
  if (requested > 0) return requested;
  if (items < 20000) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hw == 0 ? 1u : hw, 1u, 16u));
}

// Runs body(from, to, part) for `parts` consecutive shares of [0, n) at once, the first on the
// calling thread, and returns when all are done. One part runs inline.
template <typename Body>
void ParallelFor(qsizetype n, int parts, Body&& body) {
  if (parts <= 1 || n < parts) {
    body(qsizetype{0}, n, 0);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(parts) - 1);
  for (int p = 1; p < parts; ++p)
    pool.emplace_back([&, p] { body(n * p / parts, n * (p + 1) / parts, p); });
  body(qsizetype{0}, n / parts, 0);
  for (std::thread& t : pool) t.join();
}
