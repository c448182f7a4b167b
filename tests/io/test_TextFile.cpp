// The I/O layer (io/TextFile.h) and the memory behind its large buffers (io/BigBuffer.h).
#include "io/TextFile.h"

#include "base/Errors.h"
#include "io/BigBuffer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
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
TEST(TextFile, LinesAsSplitLinesCutsThem) {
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
TEST(TextFile, LineReaderTellsHowFarItHasRead) {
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

TEST(TextFile, MissingFileNamesTheFile) {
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

// Every reader cuts lines the same way: NextLine on a text, LineReader on a file.
TEST(TextFile, NextLineCutsAsSplitLines) {
  const std::string text = "a\r\nb\n\r\n\rc\r\rd\r";
  std::vector<std::string_view> got;
  for (size_t pos = 0; pos < text.size();)
    got.push_back(NextLine(text, pos));
  EXPECT_EQ(got, (std::vector<std::string_view>{"a", "b", "", "\rc\r\rd"}));
  EXPECT_EQ(got, SplitLines(text));
}

TEST(TextFile, PositionsAreOneBasedLinesAndColumns) {
  const std::string text = "ab\ncd\r\n\nx";
  EXPECT_EQ(PositionOf(text, 0).line, 1);
  EXPECT_EQ(PositionOf(text, 0).column, 1);
  EXPECT_EQ(PositionOf(text, 2).column, 3);
  EXPECT_EQ(PositionOf(text, 3).line, 2);
  EXPECT_EQ(PositionOf(text, 3).column, 1);
  EXPECT_EQ(PositionOf(text, 8).line, 4);
  EXPECT_EQ(PositionOf(text, 8).column, 1);
  EXPECT_EQ(PositionOf(text, 100).line, 4);
  EXPECT_EQ(PositionOf(text, 100).column, 2);
}

TEST(TextFile, WholeFileAsAString) {
  TempDir dir;
  WriteFile(dir.file("f.txt"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(ReadTextFile(dir.file("f.txt")), std::string("a\0b\r\n", 5));
  EXPECT_THROW(ReadTextFile(dir.file("absent.txt")), FileError);
}

// The atomic writer: nothing is there before Commit, the target is replaced whole after it, and
// a writer dropped before Commit leaves no trace.
TEST(TextFile, AtomicReplacement) {
  TempDir dir;
  const std::string f = dir.file("f.txt");
  WriteFile(f, "ancien");
  {
    AtomicTextWriter w(f);
    w.WriteLine("nouveau");
    EXPECT_EQ(ReadFile(f), "ancien");
  }
  EXPECT_EQ(ReadFile(f), "ancien");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  WriteTextFileAtomic(f, "nouveau\r\n");
  EXPECT_EQ(ReadFile(f), "nouveau\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
