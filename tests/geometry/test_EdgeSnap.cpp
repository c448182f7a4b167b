#include "geometry/EdgeSnap.h"

#include "geometry/Rings.h"
#include "geometry/StructureCheck.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Two squares of 1000 m side by side, each with its half of the shared side cut on its own: the
// left one at every 100 m, the right one half-way between, each cut point up to 0.3 m off the line.
// A third square above both shares only their top corners.
TListePolygonesSHP DigitisedApart() {
  std::vector<TPoint2Df> left = {{0, 0}, {1000, 0}}, right = {{1000, 0}, {2000, 0}, {2000, 1000}, {1000, 1000}};
  for (int k = 1; k < 10; ++k)
    left.push_back({1000 + 0.3 * std::sin(k), 100.0 * k});
  left.insert(left.end(), {{1000, 1000}, {0, 1000}, {0, 0}});
  for (int k = 9; k >= 0; --k)
    right.push_back({1000 - 0.3 * std::cos(k), 100.0 * k + 50});
  right.push_back({1000, 0});
  TListePolygonesSHP l;
  for (const auto &[number, outline] : {std::pair{1, left}, std::pair{2, right}}) {
    auto P = MakePolygone(number, number == 1 ? "P1" : "P2", {});
    for (const TPoint2Df &p : outline)
      P->AddSommetByXY(p.X, p.Y);
    l.AddPolygone(std::move(P));
  }
  l.AddPolygone(MakePolygone(3, "P3", {{0, 1000}, {1000, 1000}, {2000, 1000}, {2000, 1500}, {0, 1500}, {0, 1000}}));
  return l;
}

double Area(const TStructureZonesOrvane &s, int32_t z) {
  const BigVector<TPoint2Df> pts = VertexPoints(s.ListeVertex());
  return std::abs(RingArea(pts, PointList(s.ZoneAt(z)))) / 2;
}

} // namespace

// Merged corner to corner, the two outlines keep slivers and overlaps between them; with their
// corners put into each other's edges they share one boundary: the check finds no interstice and no
// overlap, and the areas stay within 0.1 %.
TEST(EdgeSnap, OutlinesDigitisedApartShareOneBoundary) {
  const double tolerance = 1;
  TListePolygonesSHP l = DigitisedApart();
  TStructureZonesOrvane s;
  s.Initialise();
  l.GenererOrvaneStructure(s, tolerance);
  const StructureCheckResult before = CheckStructure(s, 2 * tolerance);
  EXPECT_GT(before.CountByKind[static_cast<size_t>(CheckKind::Interstice)], 0);
  EXPECT_GT(before.CountByKind[static_cast<size_t>(CheckKind::Overlap)], 0);

  const int64_t inserted = SnapToEdges(s, tolerance);
  EXPECT_EQ(inserted, 9 + 10);
  const StructureCheckResult after = CheckStructure(s, 2 * tolerance);
  EXPECT_EQ(after.CountByKind[static_cast<size_t>(CheckKind::Interstice)], 0);
  EXPECT_EQ(after.CountByKind[static_cast<size_t>(CheckKind::Overlap)], 0);
  EXPECT_EQ(after.CountByKind[static_cast<size_t>(CheckKind::NearMiss)], 0);
  const double expected[] = {1.0e6, 1.0e6, 1.0e6};
  for (int32_t z = 0; z < 3; ++z)
    EXPECT_NEAR(Area(s, z), expected[z], 1.0e3) << z;
  // The top square takes no vertex: the corners below lie on its edge's ends or far from it.
  EXPECT_EQ(PointList(s.ZoneAt(2)).size(), 6u);
}

// No tolerance, or a tessellation whose neighbours share every vertex: the structure stays as it
// is.
TEST(EdgeSnap, NothingToSnapChangesNothing) {
  TListePolygonesSHP l = DigitisedApart();
  TStructureZonesOrvane apart;
  apart.Initialise();
  l.GenererOrvaneStructure(apart, 1);
  const std::pair<TStructureZonesOrvane, double> cases[] = {{apart, 0.0}, {Tessellation(3, 4, 4), 1.0}};
  for (const auto &[before, tolerance] : cases) {
    SCOPED_TRACE(tolerance);
    TStructureZonesOrvane s = before;
    EXPECT_EQ(SnapToEdges(s, tolerance), 0);
    ASSERT_EQ(s.GetNbZones(), before.GetNbZones());
    for (int32_t z = 0; z < s.GetNbZones(); ++z)
      EXPECT_EQ(s.ZoneAt(z), before.ZoneAt(z));
    EXPECT_EQ(s.GetNbVertex(), before.GetNbVertex());
  }
}
