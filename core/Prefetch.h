#pragma once

#if !defined(__GNUC__) && !defined(__clang__) && \
    (defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <xmmintrin.h>
#endif

// A hint that the memory at `p` is read soon, for loops that visit records or table slots all
// over memory; no effect where the compiler has no such hint. Never faults, whatever `p` is.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#elif defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
  (void)p;
#endif
}
