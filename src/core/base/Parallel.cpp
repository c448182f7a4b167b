/*
 * Thread helpers for the executor. Each thread it starts sets a thread-local worker flag. Workers
 * owns those threads and the first exception any of them threw. ForEachChunkInOrder runs a bounded
 * window of text slots. The caller's thread prepares chunks in order, takes finished texts in
 * order and makes chunks itself when idle, while the other threads only make chunks.
 */
#include "base/Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Set only on threads started through StartThread; OnWorkerThread reads it.
thread_local bool tOnWorker = false;

// A thread of an executor, marked as such.
std::thread StartThread(std::function<void()> run) {
  return std::thread([run = std::move(run)] {
    tOnWorker = true;
    run();
  });
}

} // namespace

size_t ThreadsFromEnvironment() {
  // Text that is not a number reads as 0 and becomes 1, as does a negative value. So "abc" gives 1
  // and "100" gives 64.
  if (const char *env = std::getenv("TESSAREL_THREADS"); env && *env)
    return std::clamp<size_t>(static_cast<size_t>(std::max(1L, std::strtol(env, nullptr, 10))), 1, 64);
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency reports 0 when it cannot tell, which counts as one core; 16 cores give 8.
  return std::clamp<size_t>(cores == 0 ? 1 : cores, 1, 8);
}

// ---- Workers ----

struct Workers::Shared {
  std::mutex m;
  std::exception_ptr failure;
};

Workers::Workers(Workers &&o) noexcept = default;

// Its own threads are joined first, because overwriting a joinable std::thread terminates the
// program. A failure they left behind is dropped.
Workers &Workers::operator=(Workers &&o) noexcept {
  if (this != &o) {
    for (auto &t : FThreads)
      if (t.joinable())
        t.join();
    FThreads = std::move(o.FThreads);
    FShared = std::move(o.FShared);
  }
  return *this;
}

Workers::~Workers() {
  for (auto &t : FThreads)
    if (t.joinable())
      t.join();
}

// The failure is taken out with exchange, so a second Wait throws nothing. A default-constructed
// Workers has no Shared and never throws.
void Workers::Wait() {
  for (auto &t : FThreads)
    if (t.joinable())
      t.join();
  FThreads.clear();
  if (FShared && FShared->failure)
    std::rethrow_exception(std::exchange(FShared->failure, nullptr));
}

// ---- Executor ----

Executor::Executor(size_t threads) : FThreads(std::clamp<size_t>(threads, 1, 64)) {}

bool Executor::OnWorkerThread() { return tOnWorker; }

Workers Executor::Start(size_t count, std::function<void(size_t)> run) const {
  Workers w;
  w.FShared = std::make_shared<Workers::Shared>();
  // The function is shared by all threads, so it lives as long as the last one that runs it.
  auto shared_run = std::make_shared<std::function<void(size_t)>>(std::move(run));
  w.FThreads.reserve(count);
  for (size_t t = 0; t < count; ++t)
    w.FThreads.push_back(StartThread([shared = w.FShared, shared_run, t] {
      try {
        (*shared_run)(t);
      } catch (...) {
        std::lock_guard<std::mutex> lock(shared->m);
        if (!shared->failure)
          shared->failure = std::current_exception();
      }
    }));
  return w;
}

void Executor::ForEachChunkInOrder(size_t count, const std::function<void(size_t, std::string &)> &make,
                                   const std::function<void(std::string_view)> &take) const {
  ForEachChunkInOrder(count, nullptr, make, take);
}

void Executor::ForEachChunkInOrder(size_t count, const std::function<void(size_t)> &prepare,
                                   const std::function<void(size_t, std::string &)> &make,
                                   const std::function<void(std::string_view)> &take) const {
  // With one chunk, or none, everything runs on the caller's thread and no thread is started.
  const size_t threads = std::min(FThreads, count);
  if (threads <= 1) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      if (prepare)
        prepare(i);
      text.clear();
      make(i, text);
      take(text);
    }
    return;
  }
  // Chunk i is made into slot i % window, once the chunk window places before it was used.
  const size_t window = 2 * threads;
  std::vector<std::string> slots(window);
  std::vector<char> ready(window, 0);
  std::mutex m;
  std::condition_variable changed;
  size_t next = 0, used = 0;
  // Chunks before `prepared` may be made (all of them without a prepare step).
  size_t prepared = prepare ? 0 : count;
  bool stop = false;
  std::exception_ptr failure;

  // Claims the next chunk that may be made now; false when there is none.
  const auto claim = [&](size_t &i) {
    // A chunk waits when the work stopped, when all are claimed, when its slot is still in use, or
    // when it is not yet prepared.
    if (stop || next >= count || next >= used + window || next >= prepared)
      return false;
    i = next++;
    return true;
  };
  // Runs `step` without the lock; false, the failure kept and the work stopped, when it throws.
  const auto run = [&](std::unique_lock<std::mutex> &lock, const auto &step) {
    lock.unlock();
    std::exception_ptr error;
    try {
      step();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      if (!failure)
        failure = error;
      stop = true;
    }
    return !error;
  };
  const auto makeOne = [&](std::unique_lock<std::mutex> &lock, size_t i) {
    std::string &text = slots[i % window];
    run(lock, [&] {
      text.clear();
      make(i, text);
    });
    // The slot is marked ready even after a failure, so that the caller's loop wakes and sees
    // stop.
    ready[i % window] = 1;
    changed.notify_all();
  };

  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  // Thread 0 is the caller's own, so only threads - 1 are started.
  for (size_t t = 1; t < threads; ++t)
    workers.push_back(StartThread([&] {
      std::unique_lock<std::mutex> lock(m);
      for (;;) {
        size_t i;
        if (claim(i))
          makeOne(lock, i);
        else if (stop || next >= count)
          return;
        else
          changed.wait(lock);
      }
    }));

  {
    std::unique_lock<std::mutex> lock(m);
    // In order of preference, the caller takes the next ready text, then prepares, then makes a
    // chunk itself, and otherwise waits.
    while (used < count && !stop) {
      if (ready[used % window]) {
        if (!run(lock, [&] { take(slots[used % window]); }))
          break;
        ready[used % window] = 0;
        ++used;
        changed.notify_all();
        continue;
      }
      // Preparing comes before making: it is the caller's alone, and the other threads wait on it.
      if (prepared < count && prepared < used + window) {
        const size_t p = prepared;
        if (!run(lock, [&] { prepare(p); }))
          break;
        ++prepared;
        changed.notify_all();
        continue;
      }
      size_t i;
      if (claim(i))
        makeOne(lock, i);
      else
        changed.wait(lock);
    }
    // Wakes every waiting worker so that each one returns and the joins below finish, also after a
    // failure or a break.
    stop = true;
    changed.notify_all();
  }
  for (auto &w : workers)
    w.join();
  // Rethrown only after every thread has joined, so that no thread still touches the stack-held
  // slots.
  if (failure)
    std::rethrow_exception(failure);
}
