// The one executor: every piece of work that runs on several threads goes through an Executor,
// which is given its thread count. The count is read from the environment only at the programs'
// edge (ThreadsFromEnvironment) and passed down; tests choose their own.
//
// Work cut into chunks is made on several threads and used in its order: the texts of a file's
// lines made side by side and written one after the other, for instance. Threads the executor
// starts never log (the journal keeps the caller's order): what they find is handed to the
// caller's thread, which logs it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The threads the environment asks for: TESSAREL_THREADS when set to a number (1: everything on
// the caller's thread; at most 64), else the machine's cores, at most 8. Read by the programs and
// benchmarks once, at start.
size_t ThreadsFromEnvironment();

// Threads an executor started, joined when waited for or destroyed.
class Workers {
public:
  Workers() = default;
  Workers(Workers &&) noexcept;
  Workers &operator=(Workers &&) noexcept;
  // Joins what is still running; a failure no one waited for is dropped.
  ~Workers();
  // Joins every thread; then throws again the first exception one of them threw.
  void Wait();

private:
  friend class Executor;
  struct Shared;
  std::vector<std::thread> FThreads;
  std::shared_ptr<Shared> FShared;
};

// A result made on a thread of its own (or, with one thread, made when it is asked for).
template <typename T> class Later {
public:
  Later() = default;
  bool Valid() const { return static_cast<bool>(FMake) || FWorkers != nullptr; }
  // The result; throws what making it threw. Once only.
  T Get() {
    if (FWorkers) {
      FWorkers->Wait();
      FWorkers.reset();
      T r = std::move(*FResult->value);
      FResult.reset();
      return r;
    }
    auto make = std::move(FMake);
    FMake = nullptr;
    return make();
  }

private:
  friend class Executor;
  struct Slot {
    std::optional<T> value;
  };
  std::function<T()> FMake;
  std::shared_ptr<Slot> FResult;
  std::unique_ptr<Workers> FWorkers;
};

class Executor {
public:
  // At least one thread (the caller's), at most 64.
  explicit Executor(size_t threads = 1);
  size_t Threads() const { return FThreads; }

  // Makes chunks 0 .. count - 1 with make(i, text), text empty at the call, on Threads() threads
  // (the caller's among them), and gives each text to take(text) on the caller's thread in chunk
  // order. make must only read what other chunks read, and write its own text; a few texts per
  // thread are held at once. An exception from make or take stops the work and is thrown again
  // here, once every thread stopped.
  void ForEachChunkInOrder(size_t count, const std::function<void(size_t, std::string &)> &make,
                           const std::function<void(std::string_view)> &take) const;
  // The same, with prepare(i) called on the caller's thread, in chunk order, before chunk i is
  // made: for the work that must stay on one thread (the conversion service, a look-up that keeps
  // state), done while other chunks are made.
  void ForEachChunkInOrder(size_t count, const std::function<void(size_t)> &prepare,
                           const std::function<void(size_t, std::string &)> &make,
                           const std::function<void(std::string_view)> &take) const;

  // Items 0 .. count - 1 written by item(i, text), which appends item i's text, in chunks of
  // perChunk items made side by side (ForEachChunkInOrder) and given to take in item order.
  template <typename Item>
  void ForEachItemInOrder(size_t count, size_t perChunk, Item &&item,
                          const std::function<void(std::string_view)> &take) const {
    ForEachChunkInOrder((count + perChunk - 1) / perChunk,
                        [&](size_t c, std::string &text) {
                          const size_t end = count - c * perChunk < perChunk ? count : (c + 1) * perChunk;
                          for (size_t i = c * perChunk; i < end; ++i)
                            item(i, text);
                        },
                        take);
  }

  // run(t) for t = 0 .. count - 1, each on a thread of its own started now: for work whose pieces
  // wait on each other (readers ahead of a scan). The caller waits for them through the result.
  Workers Start(size_t count, std::function<void(size_t)> run) const;

  // make() on a thread of its own while the caller goes on; with one thread, when Get asks for it.
  template <typename T> Later<T> Async(std::function<T()> make) const {
    Later<T> later;
    if (FThreads <= 1) {
      later.FMake = std::move(make);
      return later;
    }
    later.FResult = std::make_shared<typename Later<T>::Slot>();
    later.FWorkers = std::make_unique<Workers>(
        Start(1, [slot = later.FResult, make = std::move(make)](size_t) { slot->value.emplace(make()); }));
    return later;
  }

  // True on a thread an executor started (for checks that such threads do not log).
  static bool OnWorkerThread();

private:
  size_t FThreads;
};
