#include "roads/VertexLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Look-ups by number give what the vertex list's own search gives.

TEST(VertexLookup, SameAnswersAsTheListsSearch) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rnd(seed);
    const int n = static_cast<int>(rnd() % 300);
    const int kind = seed % 4; // sorted, shuffled, sorted with repeats, shuffled with repeats
    std::vector<TIdxVertexOrvane> ids;
    for (int i = 0; i < n; ++i)
      ids.push_back(static_cast<TIdxVertexOrvane>(rnd() % 1000) - 300);
    if (kind >= 2)
      for (int i = 0; i < n / 3; ++i)
        ids.push_back(ids[rnd() % ids.size()]);
    std::sort(ids.begin(), ids.end());
    if (kind % 2 == 1)
      std::shuffle(ids.begin(), ids.end(), rnd);

    TListeVertex list;
    list.ClearListeVertex(seed % 5 == 0); // sometimes with the sentinel (number 0)
    TVertexLookup lookup(list);
    lookup.Reset();
    auto check = [&](const char *when) {
      // Enough questions to make the look-up switch to its table of answers, numbers absent too.
      for (int q = 0; q < 200; ++q) {
        const TIdxVertexOrvane id = static_cast<TIdxVertexOrvane>(rnd() % 1100) - 350;
        const TVertexOrvane expected = list.FindVertexByIdx(id);
        const int64_t p = lookup.Find(id);
        // Each vertex's X is its place of creation + 1, so a found vertex never reads as absent.
        const double got = p < 0 ? 0.0 : list.VertexAt(static_cast<int32_t>(p)).X;
        ASSERT_EQ(got, expected.X) << "seed " << seed << " " << when << " number " << id;
      }
    };
    for (size_t i = 0; i < ids.size(); ++i) {
      list.AddVertex(TVertexOrvane{ids[i], "", static_cast<double>(list.GetNbVertex() + 1), 0.0, 0.0});
      lookup.Appended();
      if (i % 97 == 0)
        check("while adding");
    }
    check("after adding");
    // The sort is stable: vertices of equal numbers keep their order of creation.
    std::vector<std::pair<TIdxVertexOrvane, double>> expected;
    for (int32_t i = 0; i < list.GetNbVertex(); ++i)
      expected.emplace_back(list.VertexAt(i).Numero, list.VertexAt(i).X);
    std::stable_sort(expected.begin(), expected.end(), [](auto &a, auto &b) { return a.first < b.first; });
    list.TrierVertex();
    lookup.Reset();
    for (int32_t i = 0; i < list.GetNbVertex(); ++i)
      ASSERT_EQ(std::make_pair(list.VertexAt(i).Numero, list.VertexAt(i).X), expected[static_cast<size_t>(i)]) << seed;
    check("after sorting");
  }
}

namespace {

// The inverse of a multiplication by an odd number, modulo 2^64.
uint64_t InverseOf(uint64_t a) {
  uint64_t x = a; // right to 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i)
    x *= 2 - a * x;
  return x;
}

// The number that the plain 64-bit mixer (xor-shift 33, multiply, twice, xor-shift 33) turns into h.
TIdxVertexOrvane Unmixed(uint64_t h) {
  h ^= h >> 33;
  h *= InverseOf(0xc4ceb9fe1a85ec53ULL);
  h ^= h >> 33;
  h *= InverseOf(0xff51afd7ed558ccdULL);
  h ^= h >> 33;
  return static_cast<TIdxVertexOrvane>(h);
}

} // namespace

// Numbers chosen so that the plain mixer gives them all the same low 32 bits, which would put them
// in one run of the table, still spread out, and still found.
TEST(VertexLookup, NumbersChosenToCollideStaySpreadOut) {
  TListeVertex list;
  list.ClearListeVertex(false);
  TVertexLookup lookup(list);
  lookup.Reset();
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    // In no order, so that the look-up needs its table.
    const uint64_t high = static_cast<uint64_t>((i * 7919) % n + 1) << 32;
    list.AddVertex(TVertexOrvane{Unmixed(high), "", static_cast<double>(i + 1), 0.0, 0.0});
    lookup.Appended();
  }
  EXPECT_EQ(lookup.Find(Unmixed(uint64_t(n + 1) << 32)), -1); // absent: the table is built
  EXPECT_LE(lookup.LongestProbe(), 100u);
  for (int32_t i = 0; i < n; i += 37)
    EXPECT_EQ(lookup.Find(list.VertexAt(i).Numero), i);
}
