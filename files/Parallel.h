#pragma once

#include <QtGlobal>
#include <thread>
#include <vector>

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
