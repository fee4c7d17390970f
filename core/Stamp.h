/*
 * Traces elapsed milliseconds with a label to stderr.
 */
#pragma once
#include <chrono>
#include <cstdio>
inline void Stamp(const char* what) {
  /* Set once, on the first call, which therefore prints about 0.0. */
  static const auto t0 = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "@%7.1f %s\n", ms, what);
}
