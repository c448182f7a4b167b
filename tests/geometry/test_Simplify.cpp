#include "geometry/Simplify.h"

#include "formats/ZoneFile.h"
#include "geometry/StructureCheck.h"

#include "base/Errors.h"
#include "support/TestSupport.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Ring = std::vector<int32_t>;

// The zones' outlines as coordinates (x, y), whatever the vertex positions.
std::vector<std::vector<std::pair<double, double>>> Outlines(const TStructureZonesOrvane &s) {
  std::vector<std::vector<std::pair<double, double>>> out;
  for (int32_t z = 0; z < s.GetNbZones(); ++z) {
    out.emplace_back();
    for (int32_t p : PointList(s.ZoneAt(z)))
      out.back().push_back({s.GetVertexOrvane(p).X, s.GetVertexOrvane(p).Y});
  }
  return out;
}

// The GEOS view of a structure: one polygon per zone.
class Geos {
public:
  Geos() : FH(GEOS_init_r()) {}
  ~Geos() {
    for (GEOSGeometry *g : FZones)
      GEOSGeom_destroy_r(FH, g);
    GEOS_finish_r(FH);
  }
  Geos(const Geos &) = delete;
  Geos &operator=(const Geos &) = delete;

  void Load(const TStructureZonesOrvane &s) {
    for (const auto &outline : Outlines(s)) {
      GEOSCoordSequence *seq = GEOSCoordSeq_create_r(FH, static_cast<unsigned>(outline.size()), 2);
      for (size_t i = 0; i < outline.size(); ++i)
        GEOSCoordSeq_setXY_r(FH, seq, static_cast<unsigned>(i), outline[i].first, outline[i].second);
      GEOSGeometry *shell = GEOSGeom_createLinearRing_r(FH, seq);
      FZones.push_back(shell ? GEOSGeom_createPolygon_r(FH, shell, nullptr, 0) : nullptr);
    }
  }
  // Zones that are not valid polygons (a ring that crosses or touches itself), with GEOS's reason.
  std::vector<std::string> Invalid() const {
    std::vector<std::string> out;
    for (size_t z = 0; z < FZones.size(); ++z) {
      char *reason = FZones[z] ? GEOSisValidReason_r(FH, FZones[z]) : nullptr;
      if (!reason || std::string(reason) != "Valid Geometry")
        out.push_back("zone " + std::to_string(z) + ": " + (reason ? reason : "no ring"));
      GEOSFree_r(FH, reason);
    }
    return out;
  }
  // Pairs of zones whose insides overlap.
  std::vector<std::pair<size_t, size_t>> Overlapping() const {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t a = 0; a < FZones.size(); ++a)
      for (size_t b = a + 1; b < FZones.size(); ++b)
        if (GEOSRelatePattern_r(FH, FZones[a], FZones[b], "T********") == 1)
          out.push_back({a, b});
    return out;
  }
  // Holes of the union of every zone: gaps opened between neighbours.
  int HolesOfUnion() const {
    std::vector<GEOSGeometry *> clones;
    for (GEOSGeometry *g : FZones)
      clones.push_back(GEOSGeom_clone_r(FH, g));
    GEOSGeometry *all =
        GEOSGeom_createCollection_r(FH, GEOS_GEOMETRYCOLLECTION, clones.data(), static_cast<unsigned>(clones.size()));
    GEOSGeometry *u = GEOSUnaryUnion_r(FH, all);
    int holes = 0;
    for (int i = 0; i < GEOSGetNumGeometries_r(FH, u); ++i)
      holes += GEOSGetNumInteriorRings_r(FH, GEOSGetGeometryN_r(FH, u, i));
    GEOSGeom_destroy_r(FH, u);
    GEOSGeom_destroy_r(FH, all);
    return holes;
  }

private:
  GEOSContextHandle_t FH;
  std::vector<GEOSGeometry *> FZones;
};

// Where the simplified structure After breaks what Before promised: neighbours that do not keep
// the same vertices or the same edges between them, zones with fewer than three vertices, vertices
// no zone uses, vertex numbers that are not positions.
std::vector<std::string> TopologyFaults(const TStructureZonesOrvane &Before, const TStructureZonesOrvane &After) {
  std::vector<std::string> faults;
  auto coords = [](const TStructureZonesOrvane &s, int32_t p) {
    return std::pair{s.GetVertexOrvane(p).X, s.GetVertexOrvane(p).Y};
  };
  // Vertices are compared by their coordinates, which simplification never moves.
  using Key = std::pair<double, double>;
  std::map<Key, std::set<int32_t>> zonesBefore;
  for (int32_t z = 0; z < Before.GetNbZones(); ++z)
    for (int32_t p : PointList(Before.ZoneAt(z)))
      zonesBefore[coords(Before, p)].insert(z);
  std::vector<std::set<Key>> vertices(After.GetNbZones());
  std::vector<std::set<std::pair<Key, Key>>> edges(After.GetNbZones());
  std::set<int32_t> used;
  for (int32_t z = 0; z < After.GetNbZones(); ++z) {
    const Ring r = PointList(After.ZoneAt(z));
    for (size_t i = 0; i < r.size(); ++i) {
      used.insert(r[i]);
      vertices[z].insert(coords(After, r[i]));
      const Key a = coords(After, r[i]), b = coords(After, r[(i + 1) % r.size()]);
      if (a != b)
        edges[z].insert(std::minmax(a, b));
    }
    if (vertices[z].size() < 3)
      faults.push_back("zone " + std::to_string(z) + " has " + std::to_string(vertices[z].size()) + " vertices");
  }
  for (const auto &[key, zones] : zonesBefore)
    for (int32_t a : zones)
      for (int32_t b : zones)
        if (a < b && vertices[a].count(key) != vertices[b].count(key))
          faults.push_back("a vertex of zones " + std::to_string(a) + " and " + std::to_string(b) +
                           " kept by one only");
  // Every edge of a zone stands for the path of the zone before between its two ends: where that
  // path ran along another zone, the other zone must have the same edge.
  std::map<std::pair<Key, Key>, std::set<int32_t>> zonesOfEdgeBefore;
  std::vector<std::vector<Key>> ringBefore(Before.GetNbZones());
  for (int32_t z = 0; z < Before.GetNbZones(); ++z) {
    for (int32_t p : PointList(Before.ZoneAt(z)))
      if (ringBefore[z].empty() || ringBefore[z].back() != coords(Before, p))
        ringBefore[z].push_back(coords(Before, p));
    if (ringBefore[z].size() > 1 && ringBefore[z].front() == ringBefore[z].back())
      ringBefore[z].pop_back();
    for (size_t i = 0; i < ringBefore[z].size(); ++i)
      zonesOfEdgeBefore[std::minmax(ringBefore[z][i], ringBefore[z][(i + 1) % ringBefore[z].size()])].insert(z);
  }
  for (int32_t a = 0; a < After.GetNbZones(); ++a) {
    const std::vector<Key> &rb = ringBefore[a];
    std::vector<Key> ra;
    for (int32_t p : PointList(After.ZoneAt(a)))
      ra.push_back(coords(After, p));
    if (ra.size() > 1 && ra.front() == ra.back())
      ra.pop_back();
    for (size_t i = 0; i < ra.size(); ++i) {
      const Key u = ra[i], v = ra[(i + 1) % ra.size()];
      size_t k = static_cast<size_t>(std::find(rb.begin(), rb.end(), u) - rb.begin());
      std::set<int32_t> along; // the zones that ran along the whole path
      for (size_t step = 0; step < rb.size() && k < rb.size() && rb[k] != v; ++step) {
        const std::set<int32_t> &zones = zonesOfEdgeBefore[std::minmax(rb[k], rb[(k + 1) % rb.size()])];
        if (step == 0)
          along = zones;
        else
          std::erase_if(along, [&](int32_t z) { return !zones.count(z); });
        k = (k + 1) % rb.size();
      }
      for (int32_t b : along)
        if (b != a && !edges[b].count(std::minmax(u, v)))
          faults.push_back("zones " + std::to_string(a) + " and " + std::to_string(b) +
                           " do not share the same boundary any more");
    }
  }
  if (After.GetVertexOrvane(0) != (TVertexOrvane{0, "", -1, -1, 0}))
    faults.push_back("no sentinel at position 0");
  for (int32_t p = 1; p < After.GetNbVertex(); ++p) {
    if (!used.count(p))
      faults.push_back("vertex " + std::to_string(p) + " used by no zone");
    if (After.GetVertexOrvane(p).Numero != p)
      faults.push_back("vertex " + std::to_string(p) + " numbered " + std::to_string(After.GetVertexOrvane(p).Numero));
  }
  return faults;
}

} // namespace

// Small structures whose result can be told by hand: each case gives the zones' outlines expected
// after simplification, as positions of the structure before it.
TEST(Simplify, HandMadeCases) {
  // Two squares of 100 m side by side, every side cut by collinear points.
  const std::vector<TPoint2Df> squares = {
      {0, 0},    {50, 0},   {100, 0},  {100, 50},  {100, 100}, {50, 100}, {0, 100}, {0, 50}, // 1-8: west square
      {150, 0},  {200, 0},  {200, 50}, {200, 100}, {150, 100},                               // 9-13: east square's own
      {100, 25}, {100, 75}, // 14-15: more points on the shared side
  };
  const std::vector<Ring> squareZones = {{1, 2, 3, 14, 4, 15, 5, 6, 7, 8, 1}, {3, 9, 10, 11, 12, 13, 5, 15, 4, 14, 3}};
  // A band between two chains that dip together: simplifying the lower one alone would make it
  // cross the upper one. Zone 1 the band, 2 below, 3 above.
  const std::vector<TPoint2Df> band = {
      {0, 0}, {50, -40}, {100, 0}, {100, 10}, {50, -35}, {0, 10}, {0, -100}, {100, -100}, {100, 100}, {0, 100},
  };
  const std::vector<Ring> bandZones = {{1, 2, 3, 4, 5, 6, 1}, {1, 7, 8, 3, 2, 1}, {6, 5, 4, 9, 10, 6}};
  // A crescent (zone 1) under zone 2 and over zones 3 and 4, which meet at its inner vertex 3: with
  // its outer side flat it would turn inside out over zone 2, crossing nothing. Zone 4, a sliver
  // between two straight chains, would drop to two vertices.
  const std::vector<TPoint2Df> crescent = {
      {0, 0}, {100, 0}, {50, 30}, {50, 50}, {100, 100}, {0, 100}, {0, -100}, {100, -100}, {50, 10},
  };
  const std::vector<Ring> crescentZones = {{1, 3, 2, 4, 1}, {1, 4, 2, 5, 6, 1}, {1, 7, 8, 2, 9, 3, 1}, {3, 9, 2, 3}};
  // A lone octagon, widest across its third vertex.
  const std::vector<TPoint2Df> octagon = {{10, 0}, {7, 7}, {0, 11}, {-7, 7}, {-10, 0}, {-7, -7}, {0, -10}, {7, -7}};
  const std::vector<Ring> octagonZone = {{1, 2, 3, 4, 5, 6, 7, 8, 1}};

  struct Case {
    const char *name;
    const std::vector<TPoint2Df> &points;
    const std::vector<Ring> &zones;
    double tolerance;
    std::vector<Ring> expected;
    int64_t keptAgainstCrossings, keptForZones;
  };
  const Case cases[] = {
      {"straight chains reduce to their ends", squares, squareZones, 1, {{1, 3, 5, 7, 1}, {3, 10, 12, 5, 3}}, 0, 0},
      {"tolerance 0 changes nothing", squares, squareZones, 0, squareZones, 0, 0},
      {"a negative tolerance neither", squares, squareZones, -5, squareZones, 0, 0},
      {"a dip that would cross its neighbour stays", band, bandZones, 42, bandZones, 1, 0},
      {"both dips go when both may", band, bandZones, 46, {{1, 3, 4, 6, 1}, {1, 7, 8, 3, 1}, {6, 4, 9, 10, 6}}, 0, 0},
      {"a zone keeps its orientation and three vertices", crescent, crescentZones, 55, crescentZones, 0, 2},
      {"a zone keeps three vertices", octagon, octagonZone, 100, {{1, 3, 5, 1}}, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TStructureZonesOrvane before = MakeStructure(c.points, c.zones);
    TStructureZonesOrvane s = before;
    const SimplifyReport r = SimplifyStructure(s, c.tolerance);
    const TStructureZonesOrvane expected = MakeStructure(c.points, c.expected);
    EXPECT_EQ(Outlines(s), Outlines(expected));
    EXPECT_EQ(r.KeptAgainstCrossings, c.keptAgainstCrossings);
    EXPECT_EQ(r.KeptForZones, c.keptForZones);
    EXPECT_EQ(TopologyFaults(before, s), std::vector<std::string>{});
    if (c.tolerance <= 0) {
      // Not even the vertex list changes.
      ASSERT_EQ(s.GetNbVertex(), before.GetNbVertex());
      for (int32_t p = 0; p < s.GetNbVertex(); ++p)
        EXPECT_EQ(s.GetVertexOrvane(p), before.GetVertexOrvane(p));
      for (int32_t z = 0; z < s.GetNbZones(); ++z)
        EXPECT_EQ(s.ZoneAt(z), before.ZoneAt(z));
    }
  }
}

TEST(Simplify, CompactsTheVertexListAndTellsTheJournal) {
  // The two squares again, with a vertex no zone uses (as the closing corner of the first polygon
  // of a generation leaves).
  const TStructureZonesOrvane before =
      MakeStructure({{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {200, 0}, {200, 100}},
                    {{1, 2, 3, 4, 5, 1}, {3, 7, 8, 4, 3}});
  TStructureZonesOrvane s = before;
  ClearJournal();
  const SimplifyReport r = SimplifyStructure(s, 1);
  EXPECT_EQ(r.VertexBefore, 9);
  EXPECT_EQ(r.VertexAfter, 7);
  EXPECT_EQ(r.CornersBefore, 11);
  EXPECT_EQ(r.CornersAfter, 10);
  EXPECT_EQ(r.Junctions, 2);
  EXPECT_EQ(r.Chains, 3);
  EXPECT_EQ(PointList(s.ZoneAt(0)), (Ring{1, 2, 3, 4, 1}));
  EXPECT_EQ(PointList(s.ZoneAt(1)), (Ring{2, 5, 6, 3, 2}));
  EXPECT_EQ(s.GetVertexOrvane(5), (TVertexOrvane{5, "", 200, 0, 0}));
  EXPECT_EQ(s.ZoneAt(1).NbPts, 5);
  EXPECT_EQ(s.ZoneAt(1).NomZone, "Zone 2");
  const std::vector<std::string> lines = JournalLines();
  for (const char *line : {"SimplifierStructure(Tolérance: 1.00 m)",
                           "Avant simplification: 2 zones, 9 vertex, 11 sommets", "2 jonctions, 3 chaînes simplifiées",
                           "0 vertex gardés contre les croisements, 0 pour garder trois vertex et le sens des zones",
                           "Après simplification: 2 zones, 7 vertex, 10 sommets"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  // A point list that designates no vertex changes nothing.
  TStructureZonesOrvane bad = MakeStructure({{0, 0}, {1, 0}, {1, 1}}, {{1, 2, 3, 4, 1}});
  EXPECT_THROW(SimplifyStructure(bad, 1), TessarelError);
  EXPECT_EQ(bad.GetNbVertex(), 4);
  EXPECT_EQ(PointList(bad.ZoneAt(0)), (Ring{1, 2, 3, 4, 1}));
}

// Random tessellations at tolerances from a few metres to half a cell: neighbours keep the same
// boundary, no zone drops below three vertices, and GEOS finds every zone valid, no two zones
// overlapping and no gap between them.
TEST(Simplify, RandomTessellationsStayGlued) {
  struct Case {
    uint32_t seed;
    int cols, rows;
    double tolerance;
  };
  const Case cases[] = {{1, 5, 4, 5}, {2, 6, 5, 40}, {3, 6, 6, 90}, {4, 5, 5, 150}, {5, 6, 4, 250}, {6, 4, 4, 600}};
  int64_t keptAgainstCrossings = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", tolerance " + std::to_string(c.tolerance));
    const TStructureZonesOrvane before = Tessellation(c.seed, c.cols, c.rows);
    {
      Geos g;
      g.Load(before);
      ASSERT_EQ(g.Invalid(), std::vector<std::string>{}) << "the fixture itself";
    }
    TStructureZonesOrvane s = before;
    const SimplifyReport r = SimplifyStructure(s, c.tolerance);
    keptAgainstCrossings += r.KeptAgainstCrossings;
    EXPECT_LT(r.CornersAfter, r.CornersBefore);
    EXPECT_EQ(s.GetNbZones(), before.GetNbZones());
    EXPECT_EQ(TopologyFaults(before, s), std::vector<std::string>{});
    Geos g;
    g.Load(s);
    EXPECT_EQ(g.Invalid(), std::vector<std::string>{});
    EXPECT_EQ(g.Overlapping(), (std::vector<std::pair<size_t, size_t>>{}));
    EXPECT_EQ(g.HolesOfUnion(), 0);
  }
  // The meanders do make shortcuts that cross: the check above has something to catch.
  EXPECT_GT(keptAgainstCrossings, 0);
}

// Written as a zone file and read back, the simplified structure gives the same zones.
TEST(Simplify, ZoneFileRoundTrip) {
  TStructureZonesOrvane s = Tessellation(7, 5, 5);
  SimplifyStructure(s, 60);
  TempDir dir;
  WriteZoneFile(dir.file("zones.txt"), s);
  const TStructureZonesOrvane back = ReadZoneFile(dir.file("zones.txt"));
  ASSERT_EQ(back.GetNbVertex(), s.GetNbVertex());
  for (int32_t p = 1; p < s.GetNbVertex(); ++p) {
    EXPECT_EQ(back.GetVertexOrvane(p).Numero, p);
    EXPECT_NEAR(back.GetVertexOrvane(p).X, s.GetVertexOrvane(p).X, 0.005);
    EXPECT_NEAR(back.GetVertexOrvane(p).Y, s.GetVertexOrvane(p).Y, 0.005);
  }
  ASSERT_EQ(back.GetNbZones(), s.GetNbZones());
  for (int32_t z = 0; z < s.GetNbZones(); ++z) {
    const TUneZone &a = s.ZoneAt(z), &b = back.ZoneAt(z);
    EXPECT_EQ(b.IDZone, a.IDZone);
    EXPECT_EQ(b.NomZone, a.NomZone);
    EXPECT_EQ(b.Couleur, a.Couleur);
    EXPECT_EQ(b.ListePointsZone, a.ListePointsZone);
    EXPECT_EQ(b.NbPts, a.NbPts);
  }
}

namespace {

// A random tessellation with small square islands scattered around its outer edge, in the bays of
// its meanders as well: zones of one ring each, a metre or more from every other zone, every other
// one numbered and named like the cell nearest to it (a second part of that zone).
TStructureZonesOrvane TessellationWithIslands(uint32_t Seed, int Cols, int Rows, int Islands) {
  const TStructureZonesOrvane land = Tessellation(Seed, Cols, Rows);
  std::vector<TPoint2Df> points;
  for (int32_t p = 1; p < land.GetNbVertex(); ++p)
    points.push_back({land.GetVertexOrvane(p).X, land.GetVertexOrvane(p).Y});
  std::vector<Ring> rings;
  for (int32_t z = 0; z < land.GetNbZones(); ++z)
    rings.push_back(PointList(land.ZoneAt(z)));
  GEOSContextHandle_t h = GEOS_init_r();
  const auto polygon = [&](const Ring &r) {
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
    for (size_t i = 0; i < r.size(); ++i)
      GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), points[r[i] - 1].X, points[r[i] - 1].Y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
  };
  std::vector<GEOSGeometry *> taken;
  for (const Ring &r : rings)
    taken.push_back(polygon(r));
  std::vector<size_t> nearestCell;
  std::mt19937 rnd(Seed);
  const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd); };
  for (int tries = 0; static_cast<int>(nearestCell.size()) < Islands && tries < 50 * Islands; ++tries) {
    // Within 250 m of one of the grid's four sides.
    const int side = std::uniform_int_distribution<int>(0, 3)(rnd);
    const double along = uniform(0, 1000.0 * (side % 2 ? Rows : Cols)), off = uniform(-250, 250);
    const double x = side == 0 || side == 2 ? along : side == 1 ? 1000.0 * Cols + off : off;
    const double y = side == 1 || side == 3 ? along : side == 2 ? 1000.0 * Rows + off : off;
    const double half = uniform(2, 10);
    const int32_t first = static_cast<int32_t>(points.size()) + 1;
    points.insert(points.end(),
                  {{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}});
    const Ring ring = {first, first + 1, first + 2, first + 3, first};
    GEOSGeometry *square = polygon(ring);
    double nearest = HUGE_VAL, d = 0;
    size_t cell = 0;
    bool apart = true;
    for (size_t t = 0; t < taken.size() && apart; ++t) {
      GEOSDistance_r(h, square, taken[t], &d);
      apart = d >= 1;
      if (t < static_cast<size_t>(land.GetNbZones()) && d < nearest)
        nearest = d, cell = t;
    }
    if (!apart) {
      GEOSGeom_destroy_r(h, square);
      points.resize(static_cast<size_t>(first) - 1);
      continue;
    }
    taken.push_back(square);
    rings.push_back(ring);
    nearestCell.push_back(cell);
  }
  for (GEOSGeometry *g : taken)
    GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
  const TStructureZonesOrvane numbered = MakeStructure(points, rings);
  TStructureZonesOrvane s = MakeStructure(points, {});
  for (int32_t z = 0; z < numbered.GetNbZones(); ++z) {
    TUneZone Z = numbered.ZoneAt(z);
    const int32_t island = z - land.GetNbZones();
    if (island >= 0 && island % 2 == 0) {
      const TUneZone &cell = numbered.ZoneAt(static_cast<int32_t>(nearestCell[static_cast<size_t>(island)]));
      Z.IDZone = cell.IDZone;
      Z.NomZone = cell.NomZone;
    }
    s.AddZone(Z);
  }
  return s;
}

// What a check with no reach finds, as kind, zone position, zone position.
std::set<std::tuple<CheckKind, int32_t, int32_t>> Findings(const TStructureZonesOrvane &s) {
  std::set<std::tuple<CheckKind, int32_t, int32_t>> out;
  for (const CheckFinding &F : CheckStructure(s, 0).Findings)
    out.insert({F.Kind, F.Zone1.Index, F.Zone2.Index});
  return out;
}

} // namespace

// Islands lying in the bays of a coast: no shortcut of the coast may come to take an island in
// (nor a zone to take another), so the check finds nothing after simplification that it did not
// find before.
TEST(Simplify, NoRingComesToHoldAnother) {
  struct Case {
    uint32_t seed;
    double tolerance;
  };
  int64_t keptAgainstContainment = 0;
  for (const Case c : {Case{11, 40}, Case{12, 90}, Case{13, 150}, Case{14, 250}, Case{15, 400}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", tolerance " + std::to_string(c.tolerance));
    TStructureZonesOrvane s = TessellationWithIslands(c.seed, 5, 4, 150);
    ASSERT_GT(s.GetNbZones(), 20 + 100);
    const auto before = Findings(s);
    const SimplifyReport r = SimplifyStructure(s, c.tolerance);
    keptAgainstContainment += r.KeptAgainstContainment;
    EXPECT_LT(r.CornersAfter, r.CornersBefore);
    std::vector<std::string> fresh;
    for (const auto &[kind, a, b] : Findings(s))
      if (!before.count({kind, a, b}))
        fresh.push_back(std::string(CheckKindName(kind)) + " " + std::to_string(a) + " " + std::to_string(b));
    EXPECT_EQ(fresh, std::vector<std::string>{});
  }
  EXPECT_GT(keptAgainstContainment, 0);
}
