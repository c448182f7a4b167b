#include "io/LineIndex.h"

#include "io/TextFile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The lines cut on the executor's threads are those SplitLines cuts: LF and CR LF ends, a lone CR
// kept, empty lines, a last line without end; in texts large enough to be shared between threads,
// at one thread and at several.
TEST(LineIndex, SameLinesAsSplitLines) {
  std::vector<std::string> texts = {"", "\n", "a", "a\r\n", "a\r", "\r\n\r\n", "a\rb\nc", "x\n\ny\r\n"};
  std::mt19937 rnd(5);
  for (int n = 0; n < 3; ++n) {
    std::string t;
    while (t.size() < (size_t(5) << 20)) {
      t.append(rnd() % 200, static_cast<char>('a' + rnd() % 26));
      t += rnd() % 3 == 0 ? "\r\n" : rnd() % 7 == 0 ? "\r" : "\n";
    }
    texts.push_back(n == 2 ? t + "end" : t);
  }
  // One long line ending the text, and one text of a single line without end.
  texts.push_back(std::string(size_t(5) << 20, 'x') + "\n");
  texts.push_back("a\n" + std::string(size_t(5) << 20, 'y'));
  for (const auto &text : texts) {
    const std::vector<std::string_view> expected = SplitLines(text);
    for (size_t threads : {1, 4}) {
      const Executor executor(threads);
      const BigVector<std::string_view> lines = SplitLinesBig(text, executor);
      ASSERT_EQ(std::vector<std::string_view>(lines.begin(), lines.end()), expected)
          << text.size() << " bytes, " << threads << " threads";

      std::vector<std::string_view> put;
      size_t allocated = 0;
      ForEachLineBig(
          text,
          [&](size_t count) {
            allocated = count;
            put.resize(count);
          },
          [&](size_t k, std::string_view line) { put[k] = line; }, executor);
      EXPECT_EQ(allocated, expected.size());
      ASSERT_EQ(put, expected) << text.size() << " bytes, " << threads << " threads";
    }
  }
}
