#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/Parallel.h"
#include "tests/support/ScriptedHost.h"

#if defined(Q_OS_LINUX)
#include <sched.h>
#endif

#if defined(Q_OS_LINUX)
// The count follows the affinity mask, not the machine: a process limited to two processors
// (as under `taskset -c 0,1`) is given two threads' worth of work, not one per core.
TEST(Parallel, ProcessorCountFollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> allowed;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &saved)) allowed.push_back(c);
  EXPECT_EQ(AvailableProcessorCount(), static_cast<int>(allowed.size()));
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(allowed.front(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int limited = AvailableProcessorCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(limited, 1);
}
#endif

// Every part runs exactly once, also when the parts outnumber the threads or a part starts a
// run of its own, and the threads doing it are the pool's, whatever the number of runs.
TEST(Parallel, RunsEveryPartOnceOnReusedThreads) {
  WorkerPool& pool = WorkerPool::Instance();
  std::mutex mutex;
  std::set<std::thread::id> seen;
  for (const int parts : {1, 2, 3, pool.ThreadCount(), 4 * pool.ThreadCount() + 1}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
      pool.Run(parts, [&](int p) {
        runs[static_cast<size_t>(p)].fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(std::this_thread::get_id());
      });
      for (int p = 0; p < parts; ++p) ASSERT_EQ(runs[static_cast<size_t>(p)].load(), 1) << parts;
    }
  }
  EXPECT_LE(seen.size(), static_cast<size_t>(pool.ThreadCount()));

  std::atomic<int> inner = 0;
  pool.Run(pool.ThreadCount() + 2, [&](int) { pool.Run(5, [&](int) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 5 * (pool.ThreadCount() + 2));
}

TEST(Parallel, AFailingPartIsReportedToTheCaller) {
  std::atomic<int> done = 0;
  EXPECT_THROW(WorkerPool::Instance().Run(8,
                                          [&](int p) {
                                            done.fetch_add(1);
                                            if (p == 5) throw std::runtime_error("part 5");
                                          }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 8) << "the other parts still ran";
}

// Blocks cover [0, n) in order with their shares done before the block's end is taken on the
// calling thread; the progress moves once per item with the caller's offset.
TEST(Parallel, BlocksEndOnTheCallingThreadInOrder) {
  const qsizetype n = 1000;
  for (const int parts : {1, 3}) {
    std::vector<int> doneBy(static_cast<size_t>(n), 0);
    std::vector<std::pair<qsizetype, qsizetype>> blocks;
    ScriptedHost host;
    const std::thread::id caller = std::this_thread::get_id();
    ForEachBlock(
        n, parts,
        [&](qsizetype from, qsizetype to, int) {
          for (qsizetype i = from; i < to; ++i) ++doneBy[static_cast<size_t>(i)];
        },
        [&](qsizetype from, qsizetype to) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          for (qsizetype i = 0; i < to; ++i) ASSERT_EQ(doneBy[static_cast<size_t>(i)], 1) << i;
          blocks.emplace_back(from, to);
        },
        {&host, 1}, 300);
    const std::vector<std::pair<qsizetype, qsizetype>> expected = {
        {0, 300}, {300, 600}, {600, 900}, {900, 1000}};
    EXPECT_EQ(blocks, expected);
    ASSERT_EQ(host.progressPositions.size(), n);
    EXPECT_EQ(host.progressPositions.front(), 1 * 28 / n);
    EXPECT_EQ(host.progressPositions.back(), 28);
    EXPECT_EQ(host.processEventsCalls, n);
  }
}

// Pieces taken as the threads go cover each block exactly once, numbered in item order from 0
// within the block, each part's pieces reaching it in item order; the blocks end on the calling
// thread as ForEachBlock's do. Boundary cases: one thread, more parts than pieces, pieces of
// one item, a piece larger than the block, a last block shorter than a piece.
TEST(Parallel, PiecesCoverEveryBlockOnceInOrder) {
  struct Case {
    qsizetype n;
    int parts;
    qsizetype piece;
    qsizetype block;
  };
  const Case cases[] = {{1000, 1, 64, 300},  {1000, 3, 7, 300},   {1000, 4, 1, 50},
                        {1000, 8, 500, 300}, {1000, 3, 64, 1000}, {1001, 2, 0, 1000},
                        {5, 9, 1, 3},        {0, 3, 4, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " items, " << c.parts << " parts, pieces of "
                                    << c.piece << ", blocks of " << c.block);
    const qsizetype piece = std::max<qsizetype>(c.piece, 1);
    std::vector<std::atomic<int>> doneBy(static_cast<size_t>(c.n));
    std::vector<std::vector<qsizetype>> seenBy(static_cast<size_t>(c.parts));
    std::mutex mutex;
    std::vector<std::pair<qsizetype, qsizetype>> blocks;
    const std::thread::id caller = std::this_thread::get_id();
    ScriptedHost host;
    ForEachBlockInPieces(
        c.n, c.parts, c.piece,
        [&](qsizetype from, qsizetype to, qsizetype index, int part) {
          const qsizetype blockStart = from / c.block * c.block;
          EXPECT_EQ(from, blockStart + index * piece);
          EXPECT_EQ(to, std::min({c.n, blockStart + c.block, from + piece}));
          for (qsizetype i = from; i < to; ++i) doneBy[static_cast<size_t>(i)].fetch_add(1);
          std::lock_guard<std::mutex> lock(mutex);
          seenBy[static_cast<size_t>(part)].push_back(from);
        },
        [&](qsizetype from, qsizetype to) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          for (qsizetype i = 0; i < to; ++i)
            ASSERT_EQ(doneBy[static_cast<size_t>(i)].load(), 1) << i;
          blocks.emplace_back(from, to);
        },
        {&host, 0}, c.block);
    std::vector<std::pair<qsizetype, qsizetype>> expected;
    for (qsizetype from = 0; from < c.n; from += c.block)
      expected.emplace_back(from, std::min(c.n, from + c.block));
    EXPECT_EQ(blocks, expected);
    for (const std::vector<qsizetype>& starts : seenBy)
      EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    EXPECT_EQ(host.progressPositions.size(), static_cast<size_t>(c.n));
  }
}

// The positions a long loop's progress passes, taken in steps, are the distinct positions of
// the loop that moves it once per item, in order.
TEST(ForEachProgressPosition, GivesEachPositionOfTheItemByItemLoopOnce) {
  const struct {
    qsizetype from, to, n;
    int offset;
  } cases[] = {{0, 1, 1, 0},         {0, 1, 1, 1},        {0, 27, 27, 0},      {0, 28, 28, 1},
               {0, 29, 29, 0},       {5, 6, 1000, 1},     {0, 65536, 1000000, 0},
               {65536, 131072, 1000000, 1},               {999999, 1000000, 1000000, 1},
               {3, 3, 10, 0},        {0, 100, 57, 0},     {17, 1000, 1000, 1}};
  for (const auto& c : cases) {
    QList<int> expected, steps;
    for (qsizetype i = c.from; i < c.to; ++i) {
      const int position = static_cast<int>((i + c.offset) * 28 / c.n);
      if (expected.isEmpty() || expected.back() != position) expected.append(position);
    }
    ForEachProgressPosition(c.from, c.to, c.n, c.offset,
                            [&](int position) { steps.append(position); });
    EXPECT_EQ(steps, expected) << c.from << ".." << c.to << " of " << c.n << " +" << c.offset;
  }
}
