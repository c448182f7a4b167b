/*
 * Checks the text helpers: Split fills a fixed array of 65 fields, trimming spaces and line ends
 * from each and leaving unused entries empty, while SplitHuge reaches past 10000 fields. It then
 * checks the small helpers, and number parsing that takes only a period as the decimal mark and a
 * "$" prefix for hex integers.
 */
#include "base/GPFunctions.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// Copies the first n entries, so a case compares only the fields it lists.
std::vector<std::string> Fields(const TStringArray &a, int n) { return {a.begin(), a.begin() + n}; }
} // namespace

TEST(Split, FieldsKeepTheirPositions) {
  struct Case {
    std::string in;
    std::vector<std::string> first;
  };
  const Case cases[] = {
      {"", {"", ""}},
      {"a\tb\t", {"a", "b", ""}},
      {"\ta", {"", "a", ""}},
      {"a\t\tb", {"a", "", "b"}},
      {"  a  \t  b ", {"a", "b", ""}},
      {"\r\n x \r\n", {"x", ""}},
  };
  for (const auto &c : cases) {
    TStringArray r = Split(c.in, "\t");
    EXPECT_EQ(Fields(r, static_cast<int>(c.first.size())), c.first) << c.in;
    // Every entry after the listed ones, up to index 64, must be empty.
    for (int i = static_cast<int>(c.first.size()); i < 65; ++i)
      EXPECT_EQ(r[i], "") << c.in;
  }
}

TEST(Split, SixtyFiveFieldsAndBeyond) {
  std::string line;
  for (int i = 0; i < 65; ++i) {
    if (i)
      line += ',';
    line += std::to_string(i);
  }
  TStringArray r = Split(line, ",");
  for (int i = 0; i < 65; ++i)
    EXPECT_EQ(r[i], std::to_string(i));
  // Past 65 fields, entry 64 keeps the text after the 65th separator.
  TStringArray more = Split(line + ",65,66", ",");
  EXPECT_EQ(more[63], "63");
  EXPECT_EQ(more[64], "65,66");

  std::string huge;
  for (int i = 0; i < 10001; ++i) {
    if (i)
      huge += ',';
    huge += std::to_string(i);
  }
  // SplitHuge has no 65-field cap: index 10000 holds the 10001st field, and an index past the
  // fields reads as empty.
  THugeStringArray h = SplitHuge(huge, ",");
  EXPECT_EQ(h[0], "0");
  EXPECT_EQ(h[10000], "10000");
  EXPECT_EQ(SplitHuge("1,2", ",")[5000], "");
}

TEST(SmallHelpers, Table) {
  // Each period and each space becomes an underscore: "A. B.C" gives A, _, _, B, _, C.
  EXPECT_EQ(ReplaceByUnderscores("A. B.C"), "A__B_C");
  EXPECT_EQ(IndexOfList("x", {"a", "x", "x"}), 1);
  // The match is case-sensitive, and the first of two matches wins, as index 1 above shows.
  EXPECT_EQ(IndexOfList("X", {"x"}), -1);
  double a = 1, b = 2;
  Swap(a, b);
  EXPECT_EQ(a, 2);
  TPointSHP2F p;
  p.X = 3;
  p.Y = 4;
  EXPECT_DOUBLE_EQ(GetDistance(p, TVertexOrvane{}), 5.0);
  // Coordinates of 1e300 would overflow if squared directly; the expected value is what std::hypot
  // gives.
  EXPECT_DOUBLE_EQ(GetDistance(TPointSHP2F{0, 1e300, 1e300, 0, 0}, TVertexOrvane{}), std::hypot(1e300, 1e300));
}

TEST(Numbers, PeriodOnly) {
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(" 87.5 ", v));
  EXPECT_EQ(v, 87.5);
  for (const char *bad : {"87,5", "n.d.", "", "inf", "nan", "1e999", "0x10", "1.2.3"})
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  int32_t i = 0;
  EXPECT_TRUE(TryStrToInt32("-12", i));
  EXPECT_EQ(i, -12);
  EXPECT_TRUE(TryStrToInt32("$cab", i));
  EXPECT_EQ(i, 0xCAB);
  // 2147483648 is one past the largest int32_t.
  EXPECT_FALSE(TryStrToInt32("2147483648", i));
  EXPECT_FALSE(TryStrToInt32("12a", i));
}
