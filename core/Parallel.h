#pragma once

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <functional>

#include "core/Host.h"
#include "core/Platform.h"  // AvailableProcessorCount

// Work shared among threads. The process has one pool of worker threads, started on first use
// and sized by the processors this process may run on; every parallel pass of the program runs
// on it, so threads are made once, not once per pass or per block.

class WorkerPool {
 public:
  // The one pool of the process: AvailableProcessorCount() - 1 workers beside the caller.
  static WorkerPool& Instance();

  // Threads that work on one Run at once: the workers and the calling thread.
  int ThreadCount() const { return m_workerCount + 1; }

  // Calls task(part) once for every part in [0, parts), on the workers and on the calling
  // thread, and returns when all have returned. Parts may outnumber the threads; a task may
  // itself call Run. The first exception a task throws is thrown again here.
  void Run(int parts, const std::function<void(int part)>& task);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  explicit WorkerPool(int workerCount);
  ~WorkerPool();
  struct State;
  State* m_state;
  int m_workerCount;
};

// How many threads share `items` items: one below 20000 (sharing would cost more than it
// saves), else every thread of the pool. `requested` above 0 overrides the choice.
inline int WorkerCount(qsizetype items, int requested = 0) {
  if (requested > 0) return requested;
  if (items < 20000) return 1;
  return WorkerPool::Instance().ThreadCount();
}

// Runs body(from, to, part) for `parts` consecutive shares of [0, n) on the pool and returns
// when all are done. One part runs inline. With fewer items than parts the whole range runs
// inline as part 0 and the other parts do not run at all: results kept per part are emptied by
// whoever takes them, never only by the body that fills them.
template <typename Body>
void ParallelFor(qsizetype n, int parts, Body&& body) {
  if (parts <= 1 || n < parts) {
    body(qsizetype{0}, n, 0);
    return;
  }
  WorkerPool::Instance().Run(parts, [&](int p) { body(n * p / parts, n * (p + 1) / parts, p); });
}

// How a pass over blocks moves the progress: after each block, once per item i of the block,
// to (i + offset) * 28 / n, letting the window handle its events each time. No host, no progress.
struct BlockProgress {
  Host* host = nullptr;
  int offset = 0;

  // The progress after the items [from, to) of n are done.
  void Move(qsizetype from, qsizetype to, qsizetype n) const {
    if (host) host->MoveProgress(from, to, n, offset);
  }
};

// The loop of every long pass over records: [0, n) is taken in blocks of `block` items; the
// items of a block are shared among `parts` threads, share(from, to, part) running for each
// share; when a block is done, blockDone(from, to) runs on the calling thread (to take the
// block's results), then the progress moves, before the next block begins. A blockDone that
// takes the parts in order gives one result for any number of threads.
template <typename Share, typename BlockDone>
void ForEachBlock(qsizetype n, int parts, Share&& share, BlockDone&& blockDone,
                  BlockProgress progress = {}, qsizetype block = qsizetype{1} << 16) {
  for (qsizetype from = 0; from < n; from += block) {
    const qsizetype to = std::min(n, from + block);
    ParallelFor(to - from, parts,
                [&](qsizetype a, qsizetype b, int part) { share(from + a, from + b, part); });
    blockDone(from, to);
    progress.Move(from, to, n);
  }
}

// As ForEachBlock, but each block is cut into pieces of about `piece` items (at least one),
// which the `parts` threads take one at a time, in item order, as they finish the one before:
// a thread that the machine holds up leaves its pieces to the others instead of keeping them
// waiting at the block's end. run(from, to, index, part) runs for every piece, `index`
// counting the block's pieces from 0; each part's pieces come to it in item order.
template <typename Run, typename BlockDone>
void ForEachBlockInPieces(qsizetype n, int parts, qsizetype piece, Run&& run, BlockDone&& blockDone,
                          BlockProgress progress = {}, qsizetype block = qsizetype{1} << 16) {
  piece = std::max<qsizetype>(piece, 1);
  for (qsizetype from = 0; from < n; from += block) {
    const qsizetype to = std::min(n, from + block);
    const qsizetype pieces = (to - from + piece - 1) / piece;
    std::atomic<qsizetype> next{0};
    ParallelFor(parts, parts, [&](qsizetype, qsizetype, int part) {
      for (qsizetype k = next++; k < pieces; k = next++)
        run(from + k * piece, std::min(to, from + (k + 1) * piece), k, part);
    });
    blockDone(from, to);
    progress.Move(from, to, n);
  }
}
