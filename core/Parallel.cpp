#include "core/Parallel.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One Run: its parts are claimed one by one by whichever thread comes first.
struct Job {
  const std::function<void(int)>* task;
  int parts;
  std::atomic<int> next{0};
  int finished = 0;  // guarded by the pool's mutex
  std::exception_ptr failure;

  // Claims and runs parts until none is left; returns how many this thread ran.
  int Work() {
    int ran = 0;
    for (int p = next.fetch_add(1); p < parts; p = next.fetch_add(1)) {
      try {
        (*task)(p);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
      ++ran;
    }
    return ran;
  }
  std::mutex failureMutex;
};

}  // namespace

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;            // a job was queued, or the pool stops
  std::condition_variable finished;        // parts of some job were finished
  std::deque<std::shared_ptr<Job>> queue;  // jobs with parts not yet claimed
  bool stopping = false;
  std::vector<std::thread> threads;

  void Finish(Job& job, int ran) {
    if (ran == 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    job.finished += ran;
    if (job.finished == job.parts) finished.notify_all();
  }

  void Loop() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        job = queue.front();
        // A job whose parts are all claimed leaves the queue; its claimers finish it.
        if (job->next.load() >= job->parts) {
          queue.pop_front();
          continue;
        }
      }
      Finish(*job, job->Work());
    }
  }
};

WorkerPool::WorkerPool(int workerCount) : m_state(new State), m_workerCount(0) {
  m_state->threads.reserve(static_cast<size_t>(workerCount));
  // A system that refuses more threads (a process limit) leaves the pool with those it gave;
  // with none, every Run goes on the calling thread alone.
  try {
    for (int i = 0; i < workerCount; ++i) {
      m_state->threads.emplace_back([this] { m_state->Loop(); });
      ++m_workerCount;
    }
  } catch (const std::system_error&) {
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->stopping = true;
  }
  m_state->wake.notify_all();
  for (std::thread& t : m_state->threads) t.join();
  delete m_state;
}

WorkerPool& WorkerPool::Instance() {
  // At most 64 threads: beyond that the passes gain nothing from more shares.
  static WorkerPool pool(std::clamp(AvailableProcessorCount(), 1, 64) - 1);
  return pool;
}

void WorkerPool::Run(int parts, const std::function<void(int)>& task) {
  if (parts <= 0) return;
  if (parts == 1 || m_workerCount == 0) {
    for (int p = 0; p < parts; ++p) task(p);
    return;
  }
  auto job = std::make_shared<Job>();
  job->task = &task;
  job->parts = parts;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->queue.push_back(job);
  }
  if (parts - 1 >= m_workerCount)
    m_state->wake.notify_all();
  else
    for (int p = 1; p < parts; ++p) m_state->wake.notify_one();
  const int ran = job->Work();
  {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    job->finished += ran;
    m_state->finished.wait(lock, [&] { return job->finished == job->parts; });
    // Leaves the queue now if no worker has removed it yet.
    for (auto it = m_state->queue.begin(); it != m_state->queue.end(); ++it)
      if (*it == job) {
        m_state->queue.erase(it);
        break;
      }
  }
  if (job->failure) std::rethrow_exception(job->failure);
}
