/*
 * Tests for CheckStructure, the check that reports degenerate zones, repeated vertices,
 * self-crossings, overlaps, near misses, isolated zones and interstices. Make builds a structure
 * from a vertex list and zone point lists, and each finding is rendered by Short into a
 * centimetre-rounded string so that expectations read as plain text. The hand-made cases cover a
 * clean grid, the refused reach, one fixture per kind of finding, the journal and CSV output, and
 * a bow-tie zone. A seeded random tessellation is then compared, round by round, with the same
 * quantities computed independently through GEOS. Tests that compare journal lines clear the
 * journal first, since it is shared across calls.
 */
#include "geometry/StructureCheck.h"

#include "base/Errors.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace {

// A structure from its vertices (positions 1, 2, ...) and its zones' point lists; zone k
// (0-based) is numbered 10 + k and named "Zk".
TStructureZonesOrvane Make(const std::vector<TPoint2Df> &vertex, const std::vector<std::vector<int32_t>> &zones) {
  // Initialise comes before any vertex is added, so the vertices added next take positions 1, 2,
  // ... and the point lists the tests write can address them directly.
  TStructureZonesOrvane s;
  s.Initialise();
  for (const TPoint2Df &v : vertex)
    s.AddVertexOrvaneByXY(v.X, v.Y);
  for (size_t k = 0; k < zones.size(); ++k) {
    TUneZone z;
    z.IDZone = static_cast<int32_t>(10 + k);
    z.NomZone = std::string("Z").append(std::to_string(k));
    // The list is filled one index at a time, and NbPts counts every entry including the closing
    // repeat, so {1, 2, 3, 4, 1} gives NbPts 5.
    for (size_t i = 0; i < zones[k].size(); ++i)
      z.ListePointsZone.Set(static_cast<int>(i), zones[k][i]);
    z.NbPts = static_cast<int32_t>(zones[k].size());
    s.AddZone(z);
  }
  return s;
}

// A finding as the tests compare it: kind, zone numbers, place and value to the centimetre.
std::string Short(const CheckFinding &F) {
  std::ostringstream o;
  // Rounding as round(v * 100) / 100 turns 61.1111 into 6111.11, then 6111, then 61.11; with the
  // stream's default six significant digits, 6666.666... prints as 6666.67, as the expectations
  // show.
  o << CheckKindName(F.Kind) << " " << FindingZonesText(F) << " (" << std::round(F.X * 100) / 100 << ", "
    << std::round(F.Y * 100) / 100 << ") " << std::round(F.Value * 100) / 100;
  return o.str();
}

std::vector<std::string> Shorts(const StructureCheckResult &R) {
  std::vector<std::string> out;
  for (const CheckFinding &F : R.Findings)
    out.push_back(Short(F));
  return out;
}

// A 3 x 3 grid of 100 m squares sharing their vertices; vertex (i, j) at position 1 + 4i + j.
// Squares turn either way: the check does not depend on it.
std::vector<TPoint2Df> GridVertex() {
  std::vector<TPoint2Df> v;
  // The loops run i before j, which is what puts vertex (i, j) at position 1 + 4i + j; for
  // example, (1, 1) lies at position 6, with coordinates (1100, 2100).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      v.push_back({1000.0 + 100 * i, 2000.0 + 100 * j});
  return v;
}
std::vector<std::vector<int32_t>> GridZones() {
  std::vector<std::vector<int32_t>> zones;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // For i = j = 0 this gives a = 1 (1000, 2000), b = 5 (1100, 2000), c = 6 (1100, 2100) and d
      // = 2 (1000, 2100), so a, b, c, d turns counterclockwise and a, d, c, b clockwise. Square k
      // = 3i + j becomes zone 10 + k, so the middle square is zone 14.
      const int32_t a = 1 + 4 * i + j, b = a + 4, c = b + 1, d = a + 1;
      zones.push_back((i + j) % 2 ? std::vector<int32_t>{a, b, c, d, a} : std::vector<int32_t>{a, d, c, b, a});
    }
  return zones;
}

// The grid with its middle square left out.
std::vector<std::vector<int32_t>> WithoutMiddle() {
  std::vector<std::vector<int32_t>> zones = GridZones();
  // Index 4 is the square with i = j = 1; the zones after it move down one place, so their numbers
  // shift by one as well.
  zones.erase(zones.begin() + 4);
  return zones;
}

TEST(StructureCheck, CleanTessellationHasNoFinding) {
  const TStructureZonesOrvane s = Make(GridVertex(), GridZones());
  ClearJournal();
  // All squares share their vertices, so even at a 40 m reach nothing is reported; the box spans
  // the whole grid, 300 m on each side.
  const StructureCheckResult R = CheckStructure(s, 40);
  EXPECT_TRUE(R.Findings.empty()) << ::testing::PrintToString(Shorts(R));
  EXPECT_EQ(R.BoxMin, (TPoint2Df{1000, 2000}));
  EXPECT_EQ(R.BoxMax, (TPoint2Df{1300, 2300}));
  EXPECT_EQ(JournalLines(),
            (std::vector<std::string>{
                "TStructureZonesOrvane.ControlerStructure(Voisinage: 40.00 m)",
                "Contrôle: 9 zones, 0 constats - Zone dégénérée: 0 ; Vertex répété: 0 ; "
                "Auto-intersection: 0 ; Chevauchement: 0 ; Vertex proche: 0 ; Zone isolée: 0 ; Interstice: 0"}));
}

// A reach beyond the limit would pair every zone with every other and make a finding of nearly
// every vertex: refused before anything is looked at. The limit itself is taken.
TEST(StructureCheck, ReachAboveTheLimitIsRefused) {
  const TStructureZonesOrvane s = Make(GridVertex(), GridZones());
  // Each of these values, infinity and NaN included, must throw before the header line is written,
  // which is why the journal has to stay empty.
  for (const double near :
       {kMostNear * 1.001, 1e308, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(near);
    ClearJournal();
    EXPECT_THROW(CheckStructure(s, near), TessarelError);
    EXPECT_TRUE(JournalLines().empty());
  }
  // The limit itself passes and comes back unchanged in Near.
  EXPECT_EQ(CheckStructure(s, kMostNear).Near, kMostNear);
}

// One small structure per kind of finding; each shows what it is named after.
TEST(StructureCheck, OneFixturePerKind) {
  struct Case {
    const char *what;
    std::vector<TPoint2Df> vertex;
    std::vector<std::vector<int32_t>> zones;
    double near;
    std::vector<std::string> expected;
  };
  const std::vector<TPoint2Df> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  // The value of a degenerate zone is 2 for the two-vertex zone, placed at the middle of its edge
  // from (100, 0) to (100, 100); it is 0 for the empty zone, placed at (0, 0). In the enclave case
  // the overlap is the 20 m by 20 m inner square, 400 m², and each zone is isolated from the other
  // at distance 0 because they share no vertex. In the half-square-metre case, vertex (99.99,
  // 99.99) cuts a triangle 0.01 m wide and 100 m high from the square, 0.5 m², which is reported
  // as nothing.
  const Case cases[] = {
      {"a zone merged down to two vertices, and one without points",
       square,
       {{1, 2, 3, 4, 1}, {2, 3, 2}, {}},
       0,
       {"Zone dégénérée 11 (100, 50) 2", "Zone dégénérée 12 (0, 0) 0"}},
      {"a vertex repeated twice in a row, then once more",
       square,
       {{1, 2, 2, 2, 3, 4, 4, 1}},
       0,
       {"Vertex répété 10 (100, 0) 3"}},
      {"a bow tie crossing at its middle", square, {{1, 3, 2, 4, 1}}, 0, {"Auto-intersection 10 (50, 50) 1"}},
      {"a ring that comes back to a vertex (a neck merged into one vertex)",
       {{0, 0}, {100, 0}, {100, 100}, {-100, 0}, {-100, -100}},
       {{1, 2, 3, 1, 4, 5, 1}},
       0,
       {"Auto-intersection 10 (0, 0) 1"}},
      {"a spike: the ring goes out and back along one line",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {200, 0}},
       {{1, 2, 5, 2, 3, 4, 1}},
       0,
       {"Auto-intersection 10 (100, 0) 2"}},
      {"two zones from a shared corner, crossing each other's outline",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {150, 50}, {150, 150}, {50, 150}},
       {{1, 2, 3, 4, 1}, {1, 5, 6, 7, 1}},
       0,
       {"Chevauchement 10 11 (61.11, 66.67) 6666.67"}},
      {"the same zone twice", square, {{1, 2, 3, 4, 1}, {3, 4, 1, 2, 3}}, 0, {"Chevauchement 10 11 (50, 50) 10000"}},
      {"a triangle on a square's edge, inside it: shared vertices only",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 40}},
       {{1, 2, 3, 4, 1}, {2, 1, 5, 2}},
       0,
       {"Chevauchement 10 11 (50, 20) 2000"}},
      {"a zone entering a square at one corner and leaving it at another, crossing no edge",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {60, 40}, {200, 100}, {200, -50}, {-50, -50}},
       {{1, 2, 3, 4, 1}, {1, 5, 3, 6, 7, 8, 1}},
       0,
       {"Chevauchement 10 11 (90, 70) 4000"}},
      {"an enclave sharing nothing with the zone around it",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {40, 40}, {60, 40}, {60, 60}, {40, 60}},
       {{1, 2, 3, 4, 1}, {5, 6, 7, 8, 5}},
       0,
       {"Chevauchement 10 11 (50, 50) 400", "Zone isolée 10 11 (40, 40) 0", "Zone isolée 11 10 (40, 40) 0"}},
      {"an overlap of half a square metre: outlines drawn apart",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {200, 0}, {200, 100}, {99.99, 99.99}},
       {{1, 2, 3, 4, 1}, {2, 5, 6, 7, 2}},
       0,
       {}},
      {"a sliver: the neighbour's corner 10 m off, not merged",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {200, 0}, {200, 100}, {110, 100}},
       {{1, 2, 3, 4, 1}, {2, 5, 6, 7, 2}},
       40,
       {"Vertex proche 10 11 (100, 100) 9.95", "Vertex proche 11 10 (110, 100) 10"}},
      {"the same sliver beyond the distance",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {200, 0}, {200, 100}, {110, 100}},
       {{1, 2, 3, 4, 1}, {2, 5, 6, 7, 2}},
       9,
       {}},
      {"a gap between two squares drawn apart, closed at both ends",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {200, 0}, {200, 100}, {102, 50}},
       {{1, 2, 3, 4, 1}, {2, 5, 6, 3, 7, 2}},
       40,
       {"Vertex proche 11 10 (102, 50) 2", "Interstice 10 11 (100.5, 75) 100"}},
      {"a grid's middle square left out: a hole of 10,000 m², an interstice up to 250 times the square of 40 m",
       GridVertex(),
       WithoutMiddle(),
       40,
       {"Interstice 10 11 (1150, 2150) 10000"}},
      {"the same hole, larger than 250 times the square of 5 m", GridVertex(), WithoutMiddle(), 5, {}},
      {"a diamond 30 m from two joined squares, and one 50 m away",
       {{0, 0},
        {100, 0},
        {100, 100},
        {0, 100},
        {-100, 0},
        {-100, 100},
        {130, 50},
        {180, 10},
        {230, 50},
        {180, 90},
        {-150, 50},
        {-200, 10},
        {-250, 50},
        {-200, 90}},
       {{1, 2, 3, 4, 1}, {1, 4, 6, 5, 1}, {7, 8, 9, 10, 7}, {11, 12, 13, 14, 11}},
       40,
       {"Vertex proche 12 10 (130, 50) 30", "Zone isolée 12 10 (130, 50) 30"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const TStructureZonesOrvane s = Make(c.vertex, c.zones);
    const StructureCheckResult R = CheckStructure(s, c.near);
    EXPECT_EQ(Shorts(R), c.expected);
    // The counts are recomputed from the findings themselves, so CountByKind has to agree with the
    // list entry by entry.
    std::array<int64_t, kCheckKindCount> counts{};
    for (const CheckFinding &F : R.Findings)
      ++counts[static_cast<size_t>(F.Kind)];
    EXPECT_EQ(R.CountByKind, counts);
  }
}

TEST(StructureCheck, JournalLinesAndReport) {
  // The sliver, and a bow tie beside it.
  const TStructureZonesOrvane s = Make({{0, 0},
                                        {100, 0},
                                        {100, 100},
                                        {0, 100},
                                        {200, 0},
                                        {200, 100},
                                        {110, 100},
                                        {300, 0},
                                        {400, 100},
                                        {400, 0},
                                        {300, 100}},
                                       {{1, 2, 3, 4, 1}, {2, 5, 6, 7, 2}, {8, 9, 10, 11, 8}});
  ClearJournal();
  // The bow tie's edges from (300, 0) to (400, 100) and from (400, 0) to (300, 100) cross at (350,
  // 50), one crossing. The self-crossing is listed before the two near misses, whose distances are
  // worked out in the sliver case above.
  const StructureCheckResult R = CheckStructure(s, 40);
  EXPECT_EQ(JournalLines(),
            (std::vector<std::string>{
                "TStructureZonesOrvane.ControlerStructure(Voisinage: 40.00 m)",
                "  >> Auto-intersection : zone 12 = Z2 en (350.00, 50.00) : 1 croisements",
                "  >> Vertex proche : zones 10 = Z0 et 11 = Z1 en (100.00, 100.00) : distance 9.95 m",
                "  >> Vertex proche : zones 11 = Z1 et 10 = Z0 en (110.00, 100.00) : distance 10.00 m",
                "Contrôle: 3 zones, 3 constats - Zone dégénérée: 0 ; Vertex répété: 0 ; Auto-intersection: 1 ; "
                "Chevauchement: 0 ; Vertex proche: 2 ; Zone isolée: 0 ; Interstice: 0",
            }));
  // What to frame: the zone, or the gap.
  EXPECT_EQ(R.Findings[0].BoxMin, (TPoint2Df{300, 0}));
  EXPECT_EQ(R.Findings[0].BoxMax, (TPoint2Df{400, 100}));
  EXPECT_EQ(R.Findings[2].BoxMax, (TPoint2Df{110, 100}));

  TempDir dir;
  WriteFindingsCSV(dir.file("r.csv"), R.Findings);
  // Each row ends in CRLF, the zones are separated by a space and the numbers are written with two
  // decimals.
  EXPECT_EQ(ReadFile(dir.file("r.csv")), "kind,zones,x,y,value\r\n"
                                         "Auto-intersection,12,350.00,50.00,1.00\r\n"
                                         "Vertex proche,10 11,100.00,100.00,9.95\r\n"
                                         "Vertex proche,11 10,110.00,100.00,10.00\r\n");
  // Writing into a directory that does not exist has to throw FileError.
  EXPECT_THROW(WriteFindingsCSV(dir.file("absent/r.csv"), R.Findings), FileError);
}

// A zone that crosses itself is made valid once, and its pairs are cleared by the outer rings of
// that valid form, as simple zones' pairs are: only a neighbour that enters it goes to GEOS. The
// grid's middle square as a bow tie, alone, then with its right neighbour bulging into it.
TEST(StructureCheck, ZoneCrossingItselfMeasuredOnlyAgainstNeighboursThatEnterIt) {
  std::vector<TPoint2Df> vertex = GridVertex();
  // Position 17 is the only vertex added beyond the grid's 16, which is why it takes that number.
  vertex.push_back({1180, 2150}); // position 17
  std::vector<std::vector<int32_t>> zones = GridZones();
  // The ring 6 (1100, 2100), 11 (1200, 2200), 10 (1200, 2100), 7 (1100, 2200) has two diagonals
  // that cross at (1150, 2150), which turns the middle square into a bow tie.
  zones[4] = {6, 11, 10, 7, 6};
  struct Case {
    const char *what;
    std::vector<int32_t> right;
    std::vector<std::string> expected;
    int64_t overlays;
  };
  // Slotting 17 (1180, 2150) between 11 and 10 bulges the right neighbour into the bow tie's right
  // triangle as a triangle 100 m high and 20 m deep, 1000 m². That bulge is the only overlap, and
  // it needs one overlay.
  const Case cases[] = {
      {"alone", {10, 14, 15, 11, 10}, {"Auto-intersection 14 (1150, 2150) 1"}, 0},
      {"entered",
       {10, 14, 15, 11, 17, 10},
       {"Auto-intersection 14 (1150, 2150) 1", "Chevauchement 14 17 (1195, 2175) 1000"},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zones[7] = c.right;
    const StructureCheckResult R = CheckStructure(Make(vertex, zones), 0);
    EXPECT_EQ(Shorts(R), c.expected);
    EXPECT_EQ(R.Overlays, c.overlays);
  }
}

TEST(StructureCheck, PointOutsideTheVertexListThrows) {
  // Position 7 lies beyond the two vertices added, so the check has to throw rather than read past
  // the list.
  const TStructureZonesOrvane s = Make({{0, 0}, {1, 0}}, {{1, 2, 7}});
  EXPECT_THROW(CheckStructure(s, 1), TessarelError);
}

// --- against GEOS on random tessellations ---

struct Geos {
  // One context serves the whole test, every round included, and is finished only when the holder
  // is destroyed.
  GEOSContextHandle_t h = GEOS_init_r();
  ~Geos() { GEOS_finish_r(h); }
};

// The zone's outline as GEOS reads it: consecutive equal points dropped, closed. Null when fewer
// than 3 distinct points remain.
GEOSGeometry *Polygon(const Geos &g, const TStructureZonesOrvane &s, const TUneZone &z) {
  std::vector<double> xy;
  std::set<std::pair<double, double>> distinct;
  // The walk stops at the first -1 entry of the point list.
  for (int i = 0; z.ListePointsZone[i] != -1; ++i) {
    const TVertexOrvane v = s.GetVertexOrvane(z.ListePointsZone[i]);
    // A point equal to the last one kept is skipped by comparing it with the final x, y pair in
    // the buffer, so a vertex repeated in a row enters the ring once.
    if (xy.empty() || xy[xy.size() - 2] != v.X || xy.back() != v.Y)
      xy.insert(xy.end(), {v.X, v.Y});
    distinct.insert({v.X, v.Y});
  }
  // A zone that is null here is treated by the callers as having no polygon: it is left out of the
  // validity and overlap comparisons.
  if (distinct.size() < 3)
    return nullptr;
  // The ring is closed only when the first pair differs from the last, so a list that already
  // repeats its start is not closed twice.
  if (xy[0] != xy[xy.size() - 2] || xy[1] != xy.back())
    xy.insert(xy.end(), {xy[0], xy[1]});
  GEOSCoordSequence *seq = GEOSCoordSeq_copyFromBuffer_r(g.h, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0);
  return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, seq), nullptr, 0);
}

// A grid of cells whose corners every polygon copies with a little noise; some copies are thrown
// far, so that merging with a small tolerance leaves crossings, overlaps, slivers and islands.
TListePolygonesSHP PerturbedTessellation(std::mt19937 &rng, int n) {
  std::uniform_real_distribution<double> u(-1, 1), coin(0, 1);
  // Shared grid nodes jitter by up to 20 m on each axis; the polygons then copy them with further
  // noise, so that neighbours no longer agree exactly.
  std::vector<std::vector<TPoint2Df>> node(n + 1, std::vector<TPoint2Df>(n + 1));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      node[i][j] = {650000 + 100.0 * i + 20 * u(rng), 6860000 + 100.0 * j + 20 * u(rng)};
  TListePolygonesSHP l;
  l.Initialise();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      auto P = std::make_unique<TPolygoneSHP>();
      P->SetNumero(i * n + j);
      P->SetNom(std::string("C").append(std::to_string(i * n + j)));
      // The number and name are set before the coin toss, so a skipped cell still consumes its
      // number and leaves a gap in the tessellation.
      if (coin(rng) < 0.05)
        continue; // a hole in the tessellation
      const TPoint2Df ring[] = {node[i][j], node[i + 1][j], node[i + 1][j + 1], node[i][j + 1]};
      for (const TPoint2Df &c : ring) {
        // About one corner in five is thrown up to 100 m away on each axis, while the others move
        // by at most 2 m.
        const double far = coin(rng) < 0.2 ? 100 : 2;
        P->AddSommetByXY(c.X + far * u(rng), c.Y + far * u(rng));
      }
      P->ClosePolygone();
      l.AddPolygone(std::move(P));
    }
  return l;
}

TEST(StructureCheck, AgreesWithGeosOnRandomTessellations) {
  Geos g;
  std::mt19937 rng(15);
  int invalidSeen = 0, overlapsSeen = 0, nearSeen = 0, islandsSeen = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TListePolygonesSHP l = PerturbedTessellation(rng, 8);
    TStructureZonesOrvane s;
    s.Initialise();
    // Every third round merges at 1 m and the others at 5 m, and the check's reach is always twice
    // the tolerance.
    const double tolerance = round % 3 == 0 ? 1 : 5, near = 2 * tolerance;
    l.GenererOrvaneStructure(s, tolerance);
    const StructureCheckResult R = CheckStructure(s, near);

    const int32_t n = s.GetNbZones();
    // Each vertex position is mapped to the zones whose lists use it; the near-miss and isolation
    // references below rely on this map.
    std::map<int32_t, std::set<int32_t>> zonesOf;
    for (int32_t z = 0; z < n; ++z)
      for (int i = 0; s.ZoneAt(z).ListePointsZone[i] != -1; ++i)
        zonesOf[s.ZoneAt(z).ListePointsZone[i]].insert(z);

    std::set<int32_t> crossing;
    std::set<std::pair<int32_t, int32_t>> overlaps;
    std::set<std::pair<int32_t, int32_t>> nearMisses; // (vertex position, zone)
    std::map<int32_t, double> islands;
    for (const CheckFinding &F : R.Findings) {
      if (F.Kind == CheckKind::SelfCrossing)
        crossing.insert(F.Zone1.Index);
      if (F.Kind == CheckKind::Overlap) {
        EXPECT_LT(F.Zone1.Index, F.Zone2.Index);
        overlaps.insert({F.Zone1.Index, F.Zone2.Index});
      }
      // A near-miss finding is matched back to its vertex by exact coordinates, and the pair
      // recorded is (vertex, Zone2).
      if (F.Kind == CheckKind::NearMiss)
        for (const auto &[v, zones] : zonesOf)
          if (s.GetVertexOrvane(v).X == F.X && s.GetVertexOrvane(v).Y == F.Y)
            nearMisses.insert({v, F.Zone2.Index});
      if (F.Kind == CheckKind::Island)
        islands[F.Zone1.Index] = F.Value;
    }

    std::vector<GEOSGeometry *> geom(static_cast<size_t>(n));
    std::set<int32_t> invalid;
    for (int32_t z = 0; z < n; ++z) {
      geom[z] = Polygon(g, s, s.ZoneAt(z));
      // An invalid polygon is replaced by its GEOSMakeValid form, so that the intersections below
      // are defined; the set of invalid zones must match the zones reported as self-crossing
      // exactly.
      if (geom[z] && GEOSisValid_r(g.h, geom[z]) != 1) {
        invalid.insert(z);
        GEOSGeometry *valid = GEOSMakeValid_r(g.h, geom[z]);
        GEOSGeom_destroy_r(g.h, geom[z]);
        geom[z] = valid;
      }
    }
    EXPECT_EQ(crossing, invalid);
    invalidSeen += static_cast<int>(invalid.size());

    std::set<std::pair<int32_t, int32_t>> geosOverlaps;
    for (int32_t a = 0; a < n; ++a)
      for (int32_t b = a + 1; b < n; ++b) {
        if (!geom[a] || !geom[b])
          continue;
        GEOSGeometry *inter = GEOSIntersection_r(g.h, geom[a], geom[b]);
        ASSERT_NE(inter, nullptr);
        double area = 0;
        GEOSArea_r(g.h, inter, &area);
        GEOSGeom_destroy_r(g.h, inter);
        // The same threshold is applied to both sides of the comparison, so only overlaps larger
        // than kOverlapMinArea count.
        if (area > kOverlapMinArea)
          geosOverlaps.insert({a, b});
      }
    EXPECT_EQ(overlaps, geosOverlaps);
    overlapsSeen += static_cast<int>(geosOverlaps.size());

    // Near misses and islands against a plain look at every vertex and zone.
    std::set<std::pair<int32_t, int32_t>> plainNear;
    // Each vertex is measured against the outline of every zone that does not use it, as a closed
    // line rather than a polygon, so a vertex inside a zone is not counted at distance 0.
    for (const auto &[v, zones] : zonesOf) {
      GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(g.h, s.GetVertexOrvane(v).X, s.GetVertexOrvane(v).Y);
      for (int32_t b = 0; b < n; ++b) {
        if (zones.count(b))
          continue;
        std::vector<double> xy;
        for (int i = 0; s.ZoneAt(b).ListePointsZone[i] != -1; ++i)
          xy.insert(xy.end(), {s.GetVertexOrvane(s.ZoneAt(b).ListePointsZone[i]).X,
                               s.GetVertexOrvane(s.ZoneAt(b).ListePointsZone[i]).Y});
        if (xy.empty())
          continue;
        xy.insert(xy.end(), {xy[0], xy[1]});
        GEOSGeometry *line = GEOSGeom_createLineString_r(
            g.h, GEOSCoordSeq_copyFromBuffer_r(g.h, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0));
        double d = 0;
        GEOSDistance_r(g.h, pt, line, &d);
        GEOSGeom_destroy_r(g.h, line);
        if (d <= near)
          plainNear.insert({v, b});
      }
      GEOSGeom_destroy_r(g.h, pt);
    }
    EXPECT_EQ(nearMisses, plainNear);
    // Each vertex told once for each zone it nearly touches.
    EXPECT_EQ(R.CountByKind[static_cast<size_t>(CheckKind::NearMiss)], static_cast<int64_t>(plainNear.size()));
    nearSeen += static_cast<int>(plainNear.size());

    // Zones of fewer than 3 points count as their points.
    std::vector<GEOSGeometry *> shape(geom);
    for (int32_t z = 0; z < n; ++z) {
      if (geom[z])
        continue;
      std::vector<double> xy;
      for (int i = 0; s.ZoneAt(z).ListePointsZone[i] != -1; ++i)
        xy.insert(xy.end(), {s.GetVertexOrvane(s.ZoneAt(z).ListePointsZone[i]).X,
                             s.GetVertexOrvane(s.ZoneAt(z).ListePointsZone[i]).Y});
      if (!xy.empty())
        shape[z] = GEOSGeom_createLineString_r(
            g.h, GEOSCoordSeq_copyFromBuffer_r(g.h, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0));
    }
    std::map<int32_t, double> plainIslands;
    for (int32_t a = 0; a < n; ++a) {
      const TUneZone &z = s.ZoneAt(a);
      // A zone is isolated only when it has points and every one of them belongs to it alone.
      bool alone = z.ListePointsZone[0] != -1;
      for (int i = 0; alone && z.ListePointsZone[i] != -1; ++i)
        alone = zonesOf[z.ListePointsZone[i]].size() == 1;
      if (!alone)
        continue;
      // When there is no other shape, best stays at 1e300 and the zone is never within reach.
      double best = 1e300;
      for (int32_t b = 0; b < n; ++b)
        if (b != a && shape[b]) {
          double d = 0;
          GEOSDistance_r(g.h, shape[a], shape[b], &d);
          best = std::min(best, d);
        }
      if (best <= near)
        plainIslands[a] = best;
    }
    ASSERT_EQ(islands.size(), plainIslands.size());
    for (const auto &[z, d] : plainIslands) {
      ASSERT_TRUE(islands.count(z)) << "zone " << z;
      EXPECT_NEAR(islands[z], d, 1e-6) << "zone " << z;
    }
    islandsSeen += static_cast<int>(plainIslands.size());
    for (GEOSGeometry *x : shape)
      if (x)
        GEOSGeom_destroy_r(g.h, x);
  }
  // The data showed every kind.
  EXPECT_GT(invalidSeen, 20);
  EXPECT_GT(overlapsSeen, 20);
  EXPECT_GT(nearSeen, 20);
  EXPECT_GT(islandsSeen, 0);
}

} // namespace
