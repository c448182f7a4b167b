#include "geometry/ToleranceScan.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "formats/PolygonFile.h"
#include "geometry/StructureCheck.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>

namespace {

// The plain form of a row: a full merge of a copy of the polygons ("Générer structure Orvane"),
// the check with twice the tolerance, and the shape damage read from the corners' vertices.
ToleranceRow FullMergeRow(const TListePolygonesSHP &Polygones, double t) {
  TListePolygonesSHP L = Polygones;
  for (int32_t p = 0; p < L.GetNbPolygones(); ++p)
    for (int32_t i = 0; i < L.GetPolygone(p).GetNbSommets(); ++i) {
      TPointSHP2F S = L.GetPolygone(p).GetSommet(i);
      S.IndexOrvane = -1;
      L.GetPolygone(p).PutSommet(i, S);
    }
  TStructureZonesOrvane S;
  S.Initialise();
  L.GenererOrvaneStructure(S, t);
  const StructureCheckResult R = CheckStructure(S, 2 * t);
  ToleranceRow row;
  row.Tolerance = t;
  row.Vertex = S.GetNbVertex() - 1;
  row.Collapsed = R.CountByKind[static_cast<size_t>(CheckKind::Collapsed)];
  row.NearMisses = R.CountByKind[static_cast<size_t>(CheckKind::NearMiss)];
  for (int32_t p = 0; p < L.GetNbPolygones(); ++p) {
    std::map<int32_t, std::set<std::pair<double, double>>> positions;
    for (int32_t i = 0; i < L.GetPolygone(p).GetNbSommets(); ++i) {
      const TPointSHP2F &C = L.GetPolygone(p).SommetAt(i);
      positions[C.IndexOrvane].insert({C.X, C.Y});
    }
    for (const auto &[vertex, at] : positions)
      row.ShapeDamage += static_cast<int64_t>(at.size()) - 1;
  }
  ClearJournal();
  return row;
}

std::string Describe(const ToleranceRow &R) {
  return Format("%g m: %d vertex, %d fusions, %d dégénérées, %d proches",
                {R.Tolerance, R.Vertex, R.ShapeDamage, R.Collapsed, R.NearMisses});
}

TListePolygonesSHP FromText(const std::string &text) {
  TempDir dir;
  WriteFile(dir.file("p.txt"), text);
  TListePolygonesSHP L = ReadPolygonFile(dir.file("p.txt"));
  ClearJournal();
  return L;
}

// The zones of a tessellation with meanders (rings that cross themselves included), each outline
// writing its own copy of every point, moved by up to 3 m: their copies merge at a few metres,
// and the meanders' close points fuse beyond.
TListePolygonesSHP MeanderPolygons() {
  const TStructureZonesOrvane T = Tessellation(5, 4, 3);
  std::mt19937 rnd(17);
  std::uniform_real_distribution<double> jitter(-3, 3);
  TListePolygonesSHP L;
  for (int32_t z = 0; z < T.GetNbZones(); ++z) {
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(z + 1);
    for (const int32_t v : PointList(T.ZoneAt(z))) {
      const TVertexOrvane &V = T.ListeVertex().VertexAt(v);
      P->AddSommetByXY(V.X + jitter(rnd), V.Y + jitter(rnd));
    }
    L.AddPolygone(std::move(P));
  }
  return L;
}

// Small outlines for the edge cases: the first polygon repeats a corner (not in a row) and closes
// on its first one; a sliver 1 m wide that collapses from 1 m on; an outline with two corners 3 m
// apart that fuse from 3 m on; an outline without corners; an outline of one corner; a copy of the
// first polygon's edge, 0.4 m off.
TListePolygonesSHP EdgeCasePolygons() {
  TListePolygonesSHP L;
  L.AddPolygone(MakePolygone(1, "A", {{0, 0}, {100, 0}, {100, 100}, {50, 120}, {100, 0}, {0, 100}, {0, 0}}));
  L.AddPolygone(MakePolygone(2, "Sliver", {{200, 0}, {300, 0}, {300.6, 0.8}}));
  L.AddPolygone(MakePolygone(3, "Fused", {{0, 200}, {100, 200}, {103, 200}, {100, 300}}));
  L.AddPolygone(MakePolygone(4, "Empty", {}));
  L.AddPolygone(MakePolygone(5, "Point", {{500, 500}}));
  L.AddPolygone(MakePolygone(6, "B", {{100.4, 0}, {200, -50}, {100, 100.4}}));
  return L;
}

// An empty first polygon (nothing is seeded then), an outline of 10005 corners 0.63 m apart on a
// circle, which its zone keeps whole, and a triangle with copies, 0.2 m off, of two corners past
// the 10001st and of one before it.
TListePolygonesSHP LongOutlinePolygons() {
  TListePolygonesSHP L;
  L.AddPolygone(MakePolygone(1, "Vide", {}));
  auto circle = std::make_unique<TPolygoneSHP>();
  const auto at = [](int i) {
    const double a = 2 * 3.14159265358979 * i / 10005;
    return TPoint2Df{1000 * std::cos(a), 1000 * std::sin(a)};
  };
  for (int i = 0; i < 10005; ++i)
    circle->AddSommetByXY(at(i).X, at(i).Y);
  L.AddPolygone(std::move(circle));
  L.AddPolygone(MakePolygone(
      3, "Copies", {{at(10003).X + 0.2, at(10003).Y}, {at(10004).X + 0.2, at(10004).Y}, {at(5).X, at(5).Y + 0.2}}));
  return L;
}

} // namespace

// Every row equals the full merge and check at its tolerance, whether the tolerance is merged from
// the shared neighbour lists, by the merge's grid (no room for lists), or some of each; on one
// thread and on four.
TEST(ToleranceScan, RowsEqualFullMerges) {
  struct Fixture {
    const char *name;
    TListePolygonesSHP polygons;
    std::vector<double> tolerances;
  };
  std::vector<Fixture> fixtures;
  // From 12 m on, one merge (every copy joined, no true points within 100 m): measured together.
  fixtures.push_back({"generated", FromText(GridPolygonText(7, 6, 5, 8, 5.0, 0.05)), {0.05, 2, 5, 12, 40, 70, 100}});
  fixtures.push_back({"meanders", MeanderPolygons(), {0.1, 1.5, 4, 9, 30}});
  fixtures.push_back({"edge cases", EdgeCasePolygons(), {0, 0.3, 2.5, 6, 40}});
  fixtures.push_back({"long outline", LongOutlinePolygons(), {0.1, 0.3, 0.7, 2, 5}});
  ToleranceRow seen; // what the fixtures show, so that every measure is tried
  for (const Fixture &f : fixtures) {
    std::vector<ToleranceRow> expected;
    for (const double t : f.tolerances)
      expected.push_back(FullMergeRow(f.polygons, t));
    for (const ToleranceRow &R : expected) {
      seen.ShapeDamage += R.ShapeDamage;
      seen.Collapsed += R.Collapsed;
      seen.NearMisses += R.NearMisses;
    }
    // Room for everything, for nothing, for some, for the corners near each corner only.
    for (const auto &[nearCorners, edgeCorners] :
         std::vector<std::pair<double, double>>{{4, 8}, {0, 0}, {0.6, 2}, {4, 0}})
      for (size_t threads : {1, 4}) {
        SCOPED_TRACE(Format("%s, room %g and %g, %d threads", {f.name, nearCorners, edgeCorners, threads}));
        ToleranceScanOptions options;
        options.NearCornersPerCorner = nearCorners;
        options.EdgeCornersPerCorner = edgeCorners;
        const ToleranceScan scan = ScanTolerances(f.polygons, f.tolerances, options, Executor(threads));
        ASSERT_EQ(scan.Rows.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
          EXPECT_EQ(scan.Rows[i], expected[i]) << Describe(scan.Rows[i]) << "\nexpected " << Describe(expected[i]);
      }
  }
  EXPECT_GT(seen.ShapeDamage, 0);
  EXPECT_GT(seen.Collapsed, 0);
  EXPECT_GT(seen.NearMisses, 0);
  // The generated rows from 12 m on come from one merge and differ by their reach only.
  const std::vector<double> same = {12, 40, 70, 100};
  std::set<int64_t> vertex, nearMisses;
  for (const double t : same) {
    const ToleranceRow R = FullMergeRow(fixtures[0].polygons, t);
    vertex.insert(R.Vertex);
    nearMisses.insert(R.NearMisses);
  }
  EXPECT_EQ(vertex.size(), 1u);
  EXPECT_GT(nearMisses.size(), 1u);
}

// A vertex at a distance from another zone's edge that rounds below twice the tolerance when
// measured from one end of the edge and above it from the other: the scan counts it as the check
// does, from the end the check's outline starts the edge with (a simple outline turned
// counter-clockwise, one that crosses itself or collapses taken as it is).
TEST(ToleranceScan, NearMissMeasuredFromTheCheckEnd) {
  std::mt19937_64 rnd(3);
  std::uniform_real_distribution<double> unit(0, 1);
  TPoint2Df a, b, p, nearest;
  double fromA = 0, fromB = 0;
  do {
    a = {650000 + 1000 * unit(rnd), 6860000 + 1000 * unit(rnd)};
    b = {a.X + 200 + 50 * unit(rnd), a.Y + 20 + 30 * unit(rnd)};
    const double dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy), s = 0.3 + 0.4 * unit(rnd);
    p = {a.X + s * dx - dy / len, a.Y + s * dy + dx / len}; // 1 m off the edge
    fromA = SegmentDistance(p, a, b, nearest);
    fromB = SegmentDistance(p, b, a, nearest);
  } while (fromA == fromB);
  if (fromA > fromB) { // a: the end from which the vertex lies within the reach
    std::swap(a, b);
    std::swap(fromA, fromB);
  }
  const double dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
  const bool pOnTheLeft = dx * (p.Y - a.Y) - dy * (p.X - a.X) > 0;
  const TPoint2Df along{dx / len, dy / len}, towardP{(pOnTheLeft ? -dy : dy) / len, (pOnTheLeft ? dx : -dx) / len};
  const auto off = [](const TPoint2Df &o, const TPoint2Df &d, double k) {
    return TPoint2Df{o.X + k * d.X, o.Y + k * d.Y};
  };
  const TPoint2Df away = off({(a.X + b.X) / 2, (a.Y + b.Y) / 2}, towardP, -100);
  const TPoint2Df awayA = off(away, along, -80), awayB = off(away, along, 80);
  // A simple outline, turned counter-clockwise, has its inside (away from p) on the left of the
  // edge: the edge runs from b when p lies on the left of a -> b.
  const int64_t simple = pOnTheLeft ? 0 : 1;
  struct Case {
    const char *name;
    std::initializer_list<TPoint2Df> other;
    int64_t nearMisses;
  };
  const Case cases[] = {
      {"simple, a b", {a, b, away}, simple},
      {"simple, b a", {b, a, away}, simple},
      {"crossing itself: as it is, from a", {a, b, awayA, awayB}, 1},
      {"collapsed: as it is, both ways", {a, b}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TListePolygonesSHP L;
    L.AddPolygone(MakePolygone(1, "V", {p, off(off(p, towardP, 30), along, -10), off(off(p, towardP, 30), along, 10)}));
    L.AddPolygone(MakePolygone(2, "Edge", c.other));
    const double t = fromA / 2;
    const ToleranceRow expected = FullMergeRow(L, t);
    EXPECT_EQ(expected.NearMisses, c.nearMisses);
    for (size_t threads : {1, 4})
      EXPECT_EQ(ScanTolerances(L, {t}, Executor(threads)).Rows.at(0), expected);
  }
}

TEST(ToleranceScan, DefaultTolerances) {
  const std::vector<double> expected = {0.01,   0.01468, 0.02154, 0.03162, 0.04642, 0.06813, 0.1,   0.1468, 0.2154,
                                        0.3162, 0.4642,  0.6813,  1,       1.468,   2.154,   3.162, 4.642,  6.813,
                                        10,     14.68,   21.54,   31.62,   46.42,   68.13,   100};
  EXPECT_EQ(LogSpacedTolerances(kScanFrom, kScanTo, kScanSteps), expected);
  EXPECT_EQ(LogSpacedTolerances(2, 50, 2), (std::vector<double>{2, 50}));
  EXPECT_EQ(LogSpacedTolerances(1, 8, 4), (std::vector<double>{1, 2, 4, 8}));
}

// The rule on rows made up: near misses that rise and fall to their floor as the copies merge, then
// rise again as twice the tolerance reaches further; damage that ends the safe stretch.
TEST(ToleranceScan, SuggestionRule) {
  // Tolerance, shape damage, collapsed, near misses.
  using R = std::tuple<double, int64_t, int64_t, int64_t>;
  struct Case {
    const char *name;
    std::vector<R> rows;
    int suggested;
  };
  const std::vector<Case> cases = {
      {"no rows", {}, -1},
      {"one row", {{5, 3, 1, 9}}, 0},
      {"floor at 4, no damage: middle of 4 and 64",
       {{1, 0, 0, 10}, {2, 0, 0, 50}, {4, 0, 0, 0}, {8, 0, 0, 0}, {16, 0, 0, 2}, {32, 0, 0, 5}, {64, 0, 0, 9}},
       4},
      {"damage from 32 on: middle of 4 and 16",
       {{1, 0, 0, 10}, {2, 0, 0, 50}, {4, 0, 0, 0}, {8, 0, 0, 0}, {16, 0, 0, 2}, {32, 1, 0, 5}, {64, 3, 0, 9}},
       3},
      {"a zone collapsing from 16 on: middle of 4 and 8, the smaller",
       {{1, 0, 0, 10}, {2, 0, 0, 50}, {4, 0, 0, 0}, {8, 0, 0, 0}, {16, 0, 1, 2}},
       2},
      {"near misses never fall: from the first row", {{1, 0, 0, 0}, {10, 0, 0, 0}, {100, 0, 0, 7}}, 1},
      {"damage at the smallest already: what changes counts",
       {{1, 2, 0, 10}, {2, 2, 0, 0}, {4, 2, 0, 0}, {8, 5, 0, 0}},
       1},
      {"rows in any order", {{64, 0, 0, 9}, {4, 0, 0, 0}, {1, 0, 0, 10}, {16, 0, 0, 2}, {2, 0, 0, 50}}, 3},
      {"tolerance 0 closes the gaps", {{0, 0, 0, 0}, {1, 0, 0, 0}, {100, 0, 0, 0}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ToleranceRow> rows;
    for (const auto &[t, damage, collapsed, near] : c.rows)
      rows.push_back({t, 0, damage, collapsed, near});
    EXPECT_EQ(SuggestTolerance(rows), c.suggested);
  }
}

// On generated outlines (copies of one point within J of it, distinct points much farther apart)
// the suggestion lies between 2J, which joins every copy, and the spacing of distinct points.
TEST(ToleranceScan, SuggestionBetweenJitterAndSpacing) {
  for (const double jitter : {1.5, 5.0}) {
    SCOPED_TRACE(jitter);
    const TListePolygonesSHP L = FromText(GridPolygonText(11, 8, 8, 8, jitter, 0.02));
    double spacing = std::numeric_limits<double>::infinity();
    std::vector<TPointSHP2F> corners;
    for (int32_t p = 0; p < L.GetNbPolygones(); ++p)
      for (int32_t i = 0; i < L.GetPolygone(p).GetNbSommets(); ++i)
        corners.push_back(L.GetPolygone(p).SommetAt(i));
    for (size_t i = 0; i < corners.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (corners[i].Numero != corners[j].Numero)
          spacing = std::min(spacing, std::hypot(corners[i].X - corners[j].X, corners[i].Y - corners[j].Y));
    const ToleranceScan scan = ScanTolerances(L, LogSpacedTolerances(kScanFrom, kScanTo, kScanSteps), Executor(2));
    ASSERT_GE(scan.Suggested, 0);
    const double suggested = scan.Rows[static_cast<size_t>(scan.Suggested)].Tolerance;
    EXPECT_GE(suggested, 2 * jitter);
    EXPECT_LT(suggested, spacing);
    // At the suggestion the copies are all merged: the true points' count.
    std::set<int32_t> points;
    for (const TPointSHP2F &C : corners)
      points.insert(C.Numero);
    EXPECT_EQ(scan.Rows[static_cast<size_t>(scan.Suggested)].Vertex, static_cast<int64_t>(points.size()) + 1);
  }
}

// The polygons are only read; steps one per tolerance; a cancel stops the scan with Cancelled.
TEST(ToleranceScan, ProgressAndCancel) {
  const TListePolygonesSHP L = FromText(GridPolygonText(2, 4, 4, 8, 5.0, 0));
  const std::vector<double> tolerances = {1, 5, 20};
  for (size_t threads : {1, 4}) {
    RecordingProgress steps;
    ScanTolerances(L, tolerances, Executor(threads), steps);
    ASSERT_GE(steps.Steps.size(), 2u);
    EXPECT_EQ(steps.Steps.front(), (std::pair<int64_t, int64_t>{0, 3}));
    EXPECT_EQ(steps.Steps.back(), (std::pair<int64_t, int64_t>{3, 3}));
    EXPECT_TRUE(std::is_sorted(steps.Steps.begin(), steps.Steps.end()));
    RecordingProgress cancel(2);
    EXPECT_THROW(ScanTolerances(L, tolerances, Executor(threads), cancel), Cancelled);
    CancellableProgress stopped;
    stopped.Cancel();
    EXPECT_THROW(ScanTolerances(L, tolerances, Executor(threads), stopped), Cancelled);
  }
  for (int32_t p = 0; p < L.GetNbPolygones(); ++p) {
    EXPECT_EQ(L.GetPolygone(p).GetCouleur(), 0x000000FFu);
    for (int32_t i = 0; i < L.GetPolygone(p).GetNbSommets(); ++i)
      EXPECT_EQ(L.GetPolygone(p).SommetAt(i).IndexOrvane, -1);
  }
}

TEST(ToleranceScan, RefusesWhatItCannotMeasure) {
  const TListePolygonesSHP L = EdgeCasePolygons();
  for (const double t : {-1.0, std::nan(""), 1.0E15, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(t);
    EXPECT_THROW(ScanTolerances(L, {1, t}), TessarelError);
  }
  TListePolygonesSHP bad = EdgeCasePolygons();
  bad.AddPolygone(MakePolygone(9, "Loin", {{0, 0}, {std::numeric_limits<double>::infinity(), 0}, {0, 1}}));
  EXPECT_THROW(ScanTolerances(bad, {1}), TessarelError);
  TListePolygonesSHP far = EdgeCasePolygons();
  far.AddPolygone(MakePolygone(9, "Loin", {{-1.7e308, 0}, {1.7e308, 0}, {0, 1}}));
  EXPECT_THROW(ScanTolerances(far, {1}), TessarelError);
}

// Nothing to merge: outlines without corners are zones that collapse, and the scan still suggests.
TEST(ToleranceScan, NoCorners) {
  TListePolygonesSHP L;
  EXPECT_EQ(ScanTolerances(L, {1, 2}).Rows, (std::vector<ToleranceRow>{{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}));
  L.AddPolygone(MakePolygone(1, "Vide", {}));
  const ToleranceScan scan = ScanTolerances(L, {1, 2});
  EXPECT_EQ(scan.Rows, (std::vector<ToleranceRow>{{1, 0, 0, 1, 0}, {2, 0, 0, 1, 0}}));
  EXPECT_EQ(scan.Suggested, 0);
  EXPECT_EQ(ScanTolerances(L, {}).Suggested, -1);
}

TEST(ToleranceScan, LinesAndReport) {
  ToleranceScan scan;
  scan.Rows = {{0.01, 1234567, 0, 0, 25}, {14.68, 603203, 2, 1, 0}};
  scan.Suggested = 1;
  EXPECT_EQ(ToleranceScanLines(scan),
            (std::vector<std::string>{"  Seuil (m)     Vertex  Fusions internes  Zones dégénérées  Vertex proches",
                                      "       0.01    1234567                 0                 0              25",
                                      "      14.68     603203                 2                 1               0",
                                      "Seuil conseillé : 14.68 m"}));
  TempDir dir;
  WriteToleranceScanCSV(dir.file("s.csv"), scan);
  EXPECT_EQ(ReadFile(dir.file("s.csv")), CrLf({"tolerance_m,vertex,shape_damage,collapsed,near_misses,suggested",
                                               "0.01,1234567,0,0,25,0", "14.68,603203,2,1,0,1"}));
  EXPECT_THROW(WriteToleranceScanCSV(dir.file("absent/s.csv"), scan), FileError);
  EXPECT_EQ(ToleranceScanLines(ToleranceScan{}).back(), "Seuil conseillé : aucun");
}
