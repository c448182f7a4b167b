#include "base/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

// Chunks come out in their order whatever thread made them and however long each took, and the
// items of ForEachItemInOrder cover 0 .. count - 1 once each, the last chunk short.
TEST(Parallel, ChunksInOrder) {
  for (const size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const Executor ex(threads);
    for (size_t count : {0, 1, 2, 7, 1000}) {
      std::string all, expected;
      ex.ForEachChunkInOrder(
          count,
          [](size_t i, std::string &text) {
            if (i % 3 == 0) // uneven work, so that chunks end out of order
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            text += std::to_string(i) + ";";
          },
          [&](std::string_view text) { all += text; });
      for (size_t i = 0; i < count; ++i)
        expected += std::to_string(i) + ";";
      EXPECT_EQ(all, expected) << count;
    }
    for (size_t count : {0, 5, 4096, 4097}) {
      std::string all, expected;
      ex.ForEachItemInOrder(
          count, 1000, [](size_t i, std::string &text) { text += std::to_string(i) + ","; },
          [&](std::string_view text) { all += text; });
      for (size_t i = 0; i < count; ++i)
        expected += std::to_string(i) + ",";
      EXPECT_EQ(all, expected) << count;
    }
  }
}

// An exception from a chunk or from the taker stops the work and reaches the caller; chunks
// after the failing one are not all made.
TEST(Parallel, FailureStopsAndIsThrown) {
  for (const size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const Executor ex(threads);
    std::atomic<size_t> made{0};
    std::string all;
    EXPECT_THROW(ex.ForEachChunkInOrder(
                     100000,
                     [&](size_t i, std::string &text) {
                       ++made;
                       if (i == 10)
                         throw std::runtime_error("chunk 10");
                       text += "x";
                     },
                     [&](std::string_view text) { all += text; }),
                 std::runtime_error);
    EXPECT_LE(all.size(), 10u);
    EXPECT_LT(made.load(), 1000u);
    EXPECT_THROW(ex.ForEachChunkInOrder(
                     50, [](size_t, std::string &text) { text += "y"; },
                     [](std::string_view) { throw std::logic_error("disk full"); }),
                 std::logic_error);
  }
}

// The prepare step runs on the caller's thread, chunk after chunk, each before its chunk is made;
// its failure stops the work like any other.
TEST(Parallel, PrepareOnTheCallersThreadFirst) {
  for (const size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const Executor ex(threads);
    const auto caller = std::this_thread::get_id();
    std::vector<int> prepared(500, 0);
    std::vector<size_t> order;
    std::string all, expected;
    ex.ForEachChunkInOrder(
        prepared.size(),
        [&](size_t i) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          order.push_back(i);
          prepared[i] = static_cast<int>(i) + 1;
        },
        [&](size_t i, std::string &text) { text += std::to_string(prepared[i]) + ";"; },
        [&](std::string_view text) { all += text; });
    for (size_t i = 0; i < prepared.size(); ++i) {
      expected += std::to_string(i + 1) + ";";
      EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(all, expected);
    EXPECT_THROW(ex.ForEachChunkInOrder(
                     100,
                     [](size_t i) {
                       if (i == 7)
                         throw std::runtime_error("prepare 7");
                     },
                     [](size_t, std::string &text) { text += "z"; }, [](std::string_view) {}),
                 std::runtime_error);
  }
}

// Started threads and results made aside: their failures reach whoever waits, and with one thread
// the result is made when asked for, on the caller's thread.
TEST(Parallel, StartAndAsync) {
  for (const size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const Executor ex(threads);
    std::atomic<int> sum{0};
    Workers w = ex.Start(3, [&](size_t t) {
      EXPECT_TRUE(Executor::OnWorkerThread());
      sum += static_cast<int>(t) + 1;
    });
    w.Wait();
    EXPECT_EQ(sum.load(), 6);
    Workers failing = ex.Start(2, [](size_t t) {
      if (t == 1)
        throw std::runtime_error("worker 1");
    });
    EXPECT_THROW(failing.Wait(), std::runtime_error);

    const auto caller = std::this_thread::get_id();
    Later<std::thread::id> where = ex.Async<std::thread::id>([] { return std::this_thread::get_id(); });
    EXPECT_EQ(where.Get() == caller, threads == 1);
    Later<int> broken = ex.Async<int>([]() -> int { throw std::logic_error("made badly"); });
    EXPECT_THROW(broken.Get(), std::logic_error);
  }
  EXPECT_FALSE(Executor::OnWorkerThread());
  EXPECT_EQ(Executor(0).Threads(), 1u);
  EXPECT_EQ(Executor(1000).Threads(), 64u);
}
