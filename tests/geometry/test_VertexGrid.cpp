#include "geometry/VertexGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// What a scan of positions 1, 2, ... with a strict comparison starting from 1.0E15 finds, when its
// minimum is within the radius.
VertexGrid::Nearest Scan(const TListeVertex &list, double x, double y, double radius) {
  VertexGrid::Nearest r{1.0E15, 0};
  for (int32_t i = 1; i < list.GetNbVertex(); ++i) {
    const double d = std::hypot(x - list.VertexAt(i).X, y - list.VertexAt(i).Y);
    if (d < r.dmin)
      r = {d, i};
  }
  return r.dmin <= radius ? r : VertexGrid::Nearest{1.0E15, 0};
}

} // namespace

// Cells crowded with copies of one point, with points closer than the radius, or with coordinates
// so large that many cells' worth of them share one double's spacing: the answers are the scan's,
// and a query reads a few vertices, not the whole cell.
TEST(VertexGrid, CrowdedCellsAnswerAsTheScanAndStayCheap) {
  struct Case {
    std::string what;
    double radius;
    std::function<TPoint2Df(std::mt19937 &, int)> point;
  };
  std::uniform_real_distribution<double> unit(0, 1);
  const std::vector<Case> cases = {
      {"copies of one point", 20,
       [](std::mt19937 &, int) {
         return TPoint2Df{650000, 6860000};
       }},
      {"copies of a few points", 20,
       [](std::mt19937 &, int i) {
         return TPoint2Df{650000.0 + i % 3, 6860000.0 - i % 2};
       }},
      {"within one metre", 20,
       [&](std::mt19937 &rng, int) {
         return TPoint2Df{650000 + unit(rng), 6860000 + unit(rng)};
       }},
      {"within a micrometre, no tolerance", 0,
       [&](std::mt19937 &rng, int) {
         return TPoint2Df{650000 + unit(rng) * 1e-6, 6860000 + unit(rng) * 1e-6};
       }},
      {"on one line", 20,
       [&](std::mt19937 &rng, int) {
         return TPoint2Df{650000 + unit(rng) * 10, 6860000};
       }},
      {"near 1e300", 20,
       [&](std::mt19937 &rng, int) {
         return TPoint2Df{1e300 * (1 + unit(rng) * 1e-9), -1e300};
       }},
      {"near 1e20, no tolerance", 0,
       [&](std::mt19937 &rng, int) {
         return TPoint2Df{1e20 + std::round(unit(rng) * 1e8) * 16384, 1e20};
       }},
  };
  const int n = 1200;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(7);
    TListeVertex list;
    list.ClearListeVertex(true);
    VertexGrid grid(list, c.radius);
    int queries = 0;
    auto check = [&](double x, double y) {
      const VertexGrid::Nearest got = grid.FindNearest(x, y, c.radius), expected = Scan(list, x, y, c.radius);
      ++queries;
      ASSERT_EQ(got.best, expected.best) << x << " " << y;
      ASSERT_EQ(got.dmin, expected.dmin) << x << " " << y;
    };
    // Filed all at once, as the first outline's corners are; then queried from the vertices
    // themselves and from points around them; then more are filed between the queries.
    for (int i = 0; i < n; ++i) {
      const TPoint2Df p = c.point(rng, i);
      list.AddVertexByXY(p.X, p.Y);
      grid.Add(list.GetNbVertex() - 1);
    }
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < n; ++i) {
        const TPoint2Df p = c.point(rng, i);
        check(p.X, p.Y);
        check(p.X + (unit(rng) - 0.5) * 4 * c.radius, p.Y + (unit(rng) - 0.5) * 4 * c.radius);
        check(list.VertexAt(1 + i).X, list.VertexAt(1 + i).Y);
        if (round == 1 && i % 3 == 0) {
          list.AddVertexByXY(p.X, p.Y);
          grid.Add(list.GetNbVertex() - 1);
        }
      }
    }
    // Each cell is read whole once, when it is found crowded.
    EXPECT_LE(grid.VerticesRead(), 200u * static_cast<uint64_t>(queries) + 2u * static_cast<uint64_t>(n));
  }
}

// A table reserved for fewer cells than come, for about as many, or for many more: the same answers
// as the scan, whether the table then grows or not.
TEST(VertexGrid, ReservedTableAnswersAsTheScan) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0, 50000);
  TListeVertex list;
  list.Initialise();
  for (int i = 0; i < 5000; ++i)
    list.AddVertexByXY(coordinate(random), coordinate(random));
  for (const size_t cells : {size_t(0), size_t(100), size_t(5000), size_t(100000)}) {
    SCOPED_TRACE("cells reserved: " + std::to_string(cells));
    VertexGrid grid(list, 20);
    grid.ReserveCells(cells);
    for (int32_t p = 1; p < list.GetNbVertex(); ++p)
      grid.Add(p);
    grid.ReserveCells(1000000); // after the first Add: no effect
    for (int i = 0; i < 2000; ++i) {
      const double x = coordinate(random), y = coordinate(random);
      const VertexGrid::Nearest got = grid.FindNearest(x, y, 400), expected = Scan(list, x, y, 400);
      ASSERT_EQ(got.best, expected.best);
      ASSERT_EQ(got.dmin, expected.dmin);
    }
  }
}
