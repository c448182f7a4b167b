#include "base/Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

size_t WorkingThreads() {
  static const size_t threads = [] {
    // TESSAREL_THREADS=N sets the count (1: everything on the caller's thread).
    if (const char *env = std::getenv("TESSAREL_THREADS"); env && *env)
      return std::clamp<size_t>(static_cast<size_t>(std::max(1L, std::strtol(env, nullptr, 10))), 1, 64);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores == 0 ? 1 : cores, 1, 8);
  }();
  return threads;
}

void ForEachChunkInOrder(size_t count, const std::function<void(size_t, std::string &)> &make,
                         const std::function<void(std::string_view)> &take) {
  ForEachChunkInOrder(count, nullptr, make, take);
}

void ForEachChunkInOrder(size_t count, const std::function<void(size_t)> &prepare,
                         const std::function<void(size_t, std::string &)> &make,
                         const std::function<void(std::string_view)> &take) {
  const size_t threads = std::min(WorkingThreads(), count);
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
    ready[i % window] = 1;
    changed.notify_all();
  };

  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t)
    workers.emplace_back([&] {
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
    });

  {
    std::unique_lock<std::mutex> lock(m);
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
    stop = true;
    changed.notify_all();
  }
  for (auto &w : workers)
    w.join();
  if (failure)
    std::rethrow_exception(failure);
}
