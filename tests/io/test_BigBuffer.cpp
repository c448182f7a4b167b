#include "io/BigBuffer.h"

#include "base/Errors.h"
#include "io/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<std::string> Expected(const std::string &text) {
  std::vector<std::string> r;
  for (auto l : SplitLines(text))
    r.emplace_back(l);
  return r;
}

} // namespace

// Lines cut the same way whether the file is read whole or block by block: LF and CR LF ends, a
// lone CR kept, empty lines, a last line without end, lines longer than a block.
TEST(BigBuffer, LinesAsSplitLinesCutsThem) {
  TempDir dir;
  std::vector<std::string> texts = {"", "\n", "a", "a\n", "a\r\n", "a\r", "\r\n\r\n", "a\rb\nc", "x\n\ny\r\n"};
  std::mt19937 rnd(3);
  for (int n = 0; n < 20; ++n) {
    std::string t;
    const int lines = static_cast<int>(rnd() % 50);
    for (int k = 0; k < lines; ++k) {
      t.append(rnd() % 10 == 0 ? 5000 + rnd() % 9000 : rnd() % 120, static_cast<char>('a' + rnd() % 26));
      t += rnd() % 3 == 0 ? "\r\n" : "\n";
    }
    if (rnd() % 2)
      t += "end";
    texts.push_back(t);
  }
  for (const auto &text : texts) {
    WriteFile(dir.file("f.txt"), text);
    const std::vector<std::string> expected = Expected(text);

    std::vector<std::string> got;
    LineReader reader(dir.file("f.txt"), 4096);
    for (std::string line; reader.Next(line);)
      got.push_back(line);
    ASSERT_EQ(got, expected);

    const FileContent whole(dir.file("f.txt"));
    ASSERT_EQ(whole.text(), text);
    got.clear();
    for (auto l : SplitLinesBig(whole.text()))
      got.emplace_back(l);
    ASSERT_EQ(got, expected);
  }
}

// How far the reading has got: the bytes of the lines returned, line ends included.
TEST(BigBuffer, LineReaderTellsHowFarItHasRead) {
  TempDir dir;
  const std::string text = "ab\r\ncde\n\nlast";
  WriteFile(dir.file("f.txt"), text);
  LineReader reader(dir.file("f.txt"), 4096);
  EXPECT_EQ(reader.Size(), text.size());
  EXPECT_EQ(reader.Position(), 0u);
  const uint64_t after[] = {4, 8, 9, 13};
  std::string line;
  for (uint64_t position : after) {
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(reader.Position(), position) << line;
  }
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(reader.Position(), text.size());
}

TEST(BigBuffer, MissingFileNamesTheFile) {
  TempDir dir;
  for (int kind = 0; kind < 2; ++kind) {
    try {
      if (kind == 0)
        FileContent f(dir.file("absent.txt"));
      else
        LineReader r(dir.file("absent.txt"));
      FAIL() << "no error";
    } catch (const FileError &e) {
      EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
    }
  }
}

TEST(BigBuffer, LargeVectorsHoldTheirContent) {
  BigVector<uint64_t> v(3'000'000);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = i * 7;
  v.push_back(1);
  uint64_t sum = 0;
  for (size_t i = 0; i + 1 < v.size(); ++i)
    sum += v[i] - i * 7;
  EXPECT_EQ(sum, 0u);
  EXPECT_EQ(v.back(), 1u);
}
