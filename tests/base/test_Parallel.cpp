#include "base/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

// Chunks come out in their order whatever thread made them and however long each took, and the
// items of ForEachItemInOrder cover 0 .. count - 1 once each, the last chunk short.
TEST(Parallel, ChunksInOrder) {
  for (size_t count : {0, 1, 2, 7, 1000}) {
    std::string all, expected;
    ForEachChunkInOrder(
        count,
        [](size_t i, std::string &text) {
          if (i % 3 == 0) // uneven work, so that chunks end out of order
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          text = std::to_string(i) + ";";
        },
        [&](std::string_view text) { all += text; });
    for (size_t i = 0; i < count; ++i)
      expected += std::to_string(i) + ";";
    EXPECT_EQ(all, expected) << count;
  }
  for (size_t count : {0, 5, 4096, 4097}) {
    std::string all, expected;
    ForEachItemInOrder(
        count, 1000, [](size_t i, std::string &text) { text += std::to_string(i) + ","; },
        [&](std::string_view text) { all += text; });
    for (size_t i = 0; i < count; ++i)
      expected += std::to_string(i) + ",";
    EXPECT_EQ(all, expected) << count;
  }
}

// An exception from a chunk or from the taker stops the work and reaches the caller; chunks
// after the failing one are not all made.
TEST(Parallel, FailureStopsAndIsThrown) {
  std::atomic<size_t> made{0};
  std::string all;
  EXPECT_THROW(ForEachChunkInOrder(
                   100000,
                   [&](size_t i, std::string &text) {
                     ++made;
                     if (i == 10)
                       throw std::runtime_error("chunk 10");
                     text = "x";
                   },
                   [&](std::string_view text) { all += text; }),
               std::runtime_error);
  EXPECT_LE(all.size(), 10u);
  EXPECT_LT(made.load(), 1000u);
  EXPECT_THROW(ForEachChunkInOrder(
                   50, [](size_t, std::string &text) { text = "y"; },
                   [](std::string_view) { throw std::logic_error("disk full"); }),
               std::logic_error);
}
