#pragma once

// A hint that the memory at `p` is read soon, for loops that visit records all over the
// register; no effect where the compiler has no such hint. Never faults, whatever `p` is.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}
