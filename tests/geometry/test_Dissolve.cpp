#include "geometry/Dissolve.h"

#include "base/Errors.h"
#include "geometry/StructureCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Ring = std::vector<int32_t>;
using Key = std::pair<double, double>;

// A grid of 3 x 3 squares of 100 m: node (i, j) at position 4 j + i + 1, zone (i, j) at index
// 3 j + i, numbered 3 j + i + 1, named "Zone <number>", each with its own colour and massif.
// Rings turn counter-clockwise and repeat their first vertex, as generation makes them; `Reversed`
// zones (by number) turn the other way, and `Open` ones do not repeat it. Extra points go after
// the 16 nodes; `Change` rewrites a zone's ring before it is stored.
TStructureZonesOrvane Grid(const std::set<int32_t> &Reversed = {}, const std::set<int32_t> &Open = {},
                           const std::vector<TPoint2Df> &Extra = {}, const std::map<int32_t, Ring> &Change = {}) {
  TStructureZonesOrvane s;
  s.Initialise();
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i)
      s.AddVertexOrvaneByXY(i * 100.0, j * 100.0);
  for (const TPoint2Df &p : Extra)
    s.AddVertexOrvaneByXY(p.X, p.Y);
  auto node = [](int i, int j) { return 4 * j + i + 1; };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int32_t number = 3 * j + i + 1;
      Ring r = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
      if (Change.count(number))
        r = Change.at(number);
      if (Reversed.count(number))
        std::reverse(r.begin() + 1, r.end());
      if (!Open.count(number))
        r.push_back(r.front());
      TUneZone Z;
      Z.IDZone = number;
      Z.IDMassif = 100 + number;
      Z.NomZone = "Zone " + std::to_string(number);
      Z.Couleur = 0x010101 * number;
      Z.Drawn = true;
      for (size_t k = 0; k < r.size(); ++k)
        Z.ListePointsZone.Set(static_cast<int>(k), r[k]);
      Z.NbPts = static_cast<int32_t>(r.size());
      s.AddZone(Z);
    }
  return s;
}

std::vector<Key> Coords(const TStructureZonesOrvane &s, const Ring &r) {
  std::vector<Key> out;
  for (int32_t p : r)
    out.push_back({s.GetVertexOrvane(p).X, s.GetVertexOrvane(p).Y});
  return out;
}

// Twice the signed area of a ring of coordinates (closed or not).
double Area(const std::vector<Key> &r) {
  double a = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const Key &p = r[i], &q = r[(i + 1) % r.size()];
    a += p.first * q.second - q.first * p.second;
  }
  return a;
}

ZoneGrouping Grouping(const std::vector<std::pair<int32_t, int32_t>> &Pairs,
                      const std::map<int32_t, std::string> &Names = {}) {
  ZoneGrouping g;
  for (const auto &[zone, group] : Pairs)
    g.GroupOfZone[zone] = group;
  for (const auto &[group, name] : Names)
    g.NameOfGroup[group] = name;
  return g;
}

// The findings of the check by kind name, for the kinds that say a structure is broken.
std::map<std::string, int> Faults(const TStructureZonesOrvane &s) {
  const StructureCheckResult r = CheckStructure(s, 1.0);
  std::map<std::string, int> out;
  for (const CheckFinding &f : r.Findings)
    if (f.Kind != CheckKind::NearMiss && f.Kind != CheckKind::Island)
      ++out[CheckKindName(f.Kind)];
  return out;
}

bool Logged(const std::string &line) {
  const auto all = JournalLines();
  return std::find(all.begin(), all.end(), line) != all.end();
}

// Undirected edges of every zone, as coordinates, with how many zones use each.
std::map<std::pair<Key, Key>, int> EdgeUses(const TStructureZonesOrvane &s) {
  std::map<std::pair<Key, Key>, int> uses;
  for (int32_t z = 0; z < s.GetNbZones(); ++z) {
    std::vector<Key> r = Coords(s, PointList(s.ZoneAt(z)));
    if (r.size() > 1 && r.front() == r.back())
      r.pop_back();
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i] != r[(i + 1) % r.size()])
        ++uses[std::minmax(r[i], r[(i + 1) % r.size()])];
  }
  return uses;
}

} // namespace

// Small groupings of a 3 x 3 grid whose result can be told by hand: each expected zone gives its
// number, its name and its outline as positions of the grid.
TEST(Dissolve, HandMadeCases) {
  struct Expected {
    int32_t number;
    std::string name;
    int32_t first; // the member whose colour and massif the zone takes
    Ring ring;
  };
  struct Case {
    const char *name;
    TStructureZonesOrvane before;
    ZoneGrouping grouping;
    std::vector<Expected> zones;
    std::vector<std::string> journal;
    std::map<std::string, int> faults;
  };
  const TStructureZonesOrvane grid = Grid();
  auto unchanged = [&](int32_t number) {
    return Expected{number, "Zone " + std::to_string(number), number, PointList(grid.ZoneAt(number - 1))};
  };
  const std::vector<Case> cases = {
      {"rows: three rectangles sharing two boundaries",
       grid,
       Grouping({{1, 10}, {2, 10}, {3, 10}, {4, 20}, {5, 20}, {6, 20}, {7, 30}, {8, 30}, {9, 30}}, {{10, "Bas"}}),
       {{10, "Bas", 1, {1, 2, 3, 4, 8, 7, 6, 5, 1}},
        {20, "Zone 4", 4, {5, 6, 7, 8, 12, 11, 10, 9, 5}},
        {30, "Zone 7", 7, {9, 10, 11, 12, 16, 15, 14, 13, 9}}},
       {"Avant regroupement: 9 zones, 17 vertex, 45 sommets",
        "3 groupes, 0 zones absentes du regroupement restent "
        "telles quelles",
        "Après regroupement: 3 zones, 17 vertex, 27 sommets"},
       {}},
      {"a ring of eight around a ninth: one zone, its hole left out",
       grid,
       Grouping({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}, {{1, "Couronne"}}),
       {{1, "Couronne", 1, {1, 2, 3, 4, 8, 12, 16, 15, 14, 13, 9, 5, 1}}, unchanged(5)},
       {"Groupe 1 (Couronne) : contour extérieur seul (trous laissés de côté : 1)",
        "1 groupes, 1 zones absentes du regroupement restent telles quelles"},
       // The outer ring covers the zone that filled the hole.
       {{"Chevauchement", 1}}},
      {"a hole that touches the outline at a vertex",
       grid,
       Grouping({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}}),
       {{1, "Zone 1", 1, {1, 2, 3, 4, 8, 12, 11, 15, 14, 13, 9, 5, 1}}, unchanged(5), unchanged(9)},
       {"Groupe 1 (Zone 1) : contour extérieur seul (trous laissés de côté : 1)"},
       {{"Chevauchement", 1}}},
      {"two members apart: one zone per piece",
       grid,
       Grouping({{1, 7}, {9, 7}}),
       {{7, "Zone 1", 1, {1, 2, 6, 5, 1}},
        {7, "Zone 1", 1, {11, 12, 16, 15, 11}},
        unchanged(2),
        unchanged(3),
        unchanged(4),
        unchanged(5),
        unchanged(6),
        unchanged(7),
        unchanged(8)},
       {"Groupe 7 (Zone 1) : une zone par morceau (morceaux séparés : 2)",
        "1 groupes, 7 zones absentes du regroupement restent telles quelles"},
       {}},
      {"two members touching at a vertex: two pieces, each a simple ring",
       grid,
       Grouping({{5, 2}, {1, 2}}),
       {{2, "Zone 1", 1, {1, 2, 6, 5, 1}},
        {2, "Zone 1", 1, {6, 7, 11, 10, 6}},
        unchanged(2),
        unchanged(3),
        unchanged(4),
        unchanged(6),
        unchanged(7),
        unchanged(8),
        unchanged(9)},
       {"Groupe 2 (Zone 1) : une zone par morceau (morceaux séparés : 2)"},
       {}},
      {"clockwise open rings stay clockwise and open, from their lowest vertex",
       Grid({1, 2, 3}, {1, 2, 3}),
       Grouping({{3, 4}, {2, 4}, {1, 4}}),
       {{4, "Zone 1", 1, {1, 5, 6, 7, 8, 4, 3, 2}},
        unchanged(4),
        unchanged(5),
        unchanged(6),
        unchanged(7),
        unchanged(8),
        unchanged(9)},
       {},
       {}},
      {"members turning different ways: the first member's way, and its closing",
       Grid({2}, {2}),
       Grouping({{1, 4}, {2, 4}}),
       {{4, "Zone 1", 1, {1, 2, 3, 7, 6, 5, 1}},
        unchanged(3),
        unchanged(4),
        unchanged(5),
        unchanged(6),
        unchanged(7),
        unchanged(8),
        unchanged(9)},
       {},
       {}},
      {"a spike out and back along one edge encloses nothing and goes",
       Grid({}, {}, {{100, -50}}, {{1, {1, 2, 17, 2, 6, 5}}}),
       Grouping({{1, 3}, {2, 3}}),
       {{3, "Zone 1", 1, {1, 2, 3, 7, 6, 5, 1}},
        unchanged(3),
        unchanged(4),
        unchanged(5),
        unchanged(6),
        unchanged(7),
        unchanged(8),
        unchanged(9)},
       {"Après regroupement: 8 zones, 17 vertex, 42 sommets"},
       {}},
      {"zone numbers the structure does not have",
       grid,
       Grouping({{99, 1}, {98, 1}, {5, 5}}),
       {},
       {"2 numéros de zone du regroupement ne désignent aucune zone de la structure",
        "1 groupes, 8 zones absentes du regroupement restent telles quelles"},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearJournal();
    TStructureZonesOrvane s = c.before;
    const DissolveReport r = DissolveStructure(s, c.grouping);
    if (!c.zones.empty()) {
      ASSERT_EQ(s.GetNbZones(), static_cast<int32_t>(c.zones.size()));
      for (size_t k = 0; k < c.zones.size(); ++k) {
        SCOPED_TRACE("zone " + std::to_string(k));
        const TUneZone &Z = s.ZoneAt(static_cast<int32_t>(k));
        EXPECT_EQ(Z.IDZone, c.zones[k].number);
        EXPECT_EQ(Z.NomZone, c.zones[k].name);
        EXPECT_EQ(Coords(s, PointList(Z)), Coords(c.before, c.zones[k].ring));
        EXPECT_EQ(Z.NbPts, static_cast<int32_t>(c.zones[k].ring.size()));
        // The rest of the header is the first member's.
        EXPECT_EQ(Z.Couleur, 0x010101 * c.zones[k].first);
        EXPECT_EQ(Z.IDMassif, 100 + c.zones[k].first);
      }
    }
    for (const std::string &line : c.journal)
      EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(Faults(s), c.faults);
    EXPECT_EQ(r.ZonesAfter, s.GetNbZones());
    // Vertices numbered with their positions, each used by a zone.
    std::set<int32_t> used;
    for (int32_t z = 0; z < s.GetNbZones(); ++z)
      for (int32_t p : PointList(s.ZoneAt(z)))
        used.insert(p);
    for (int32_t p = 1; p < s.GetNbVertex(); ++p) {
      EXPECT_EQ(s.GetVertexOrvane(p).Numero, p);
      EXPECT_TRUE(used.count(p)) << "vertex " << p << " used by no zone";
    }
  }
}

// Every zone in a group of its own, under a number and a name of its own or not: the same
// structure, whichever way its rings turn and whether they repeat their first vertex.
TEST(Dissolve, OneZonePerGroupGivesTheSameStructure) {
  const TStructureZonesOrvane fixtures[] = {Grid(), Grid({2, 5, 8}, {1, 5, 9}), Tessellation(11, 4, 3)};
  for (const TStructureZonesOrvane &before : fixtures) {
    ZoneGrouping g;
    for (int32_t z = 0; z < before.GetNbZones(); ++z)
      g.GroupOfZone[before.ZoneAt(z).IDZone] = before.ZoneAt(z).IDZone;
    TStructureZonesOrvane s = before;
    DissolveStructure(s, g);
    ASSERT_EQ(s.GetNbVertex(), before.GetNbVertex());
    for (int32_t p = 0; p < s.GetNbVertex(); ++p)
      EXPECT_EQ(s.GetVertexOrvane(p), before.GetVertexOrvane(p));
    ASSERT_EQ(s.GetNbZones(), before.GetNbZones());
    for (int32_t z = 0; z < s.GetNbZones(); ++z)
      EXPECT_EQ(s.ZoneAt(z), before.ZoneAt(z));
  }
  // Renumbered and renamed, the outlines stay.
  TStructureZonesOrvane s = Grid();
  DissolveStructure(s, Grouping({{4, 40}}, {{40, "Quarante"}}));
  EXPECT_EQ(s.ZoneAt(3).IDZone, 40);
  EXPECT_EQ(s.ZoneAt(3).NomZone, "Quarante");
  EXPECT_EQ(PointList(s.ZoneAt(3)), PointList(Grid().ZoneAt(3)));
}

// A group numbered as a zone the grouping leaves out: both keep the number, and one warning names
// it (the first ten such numbers, and their count).
TEST(Dissolve, GroupNumberOfAZoneLeftOutIsNamed) {
  const std::string warning =
      "Numéros de groupe déjà portés par une zone hors du regroupement (deux zones auront le même numéro) : ";
  struct Case {
    const char *what;
    std::unordered_map<int32_t, int32_t> groups;
    std::string named; // empty: no warning
  };
  const Case cases[] = {
      {"group 3 beside zone 3", {{1, 3}, {2, 3}}, "3"},
      {"two such numbers", {{1, 9}, {2, 9}, {4, 8}}, "8, 9"},
      {"zone 3 is a member of its group", {{1, 3}, {3, 3}}, ""},
      {"numbers no zone has", {{1, 30}, {2, 30}, {4, 40}}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TStructureZonesOrvane s = Grid();
    ClearJournal();
    const DissolveReport r = DissolveStructure(s, ZoneGrouping{c.groups, {}});
    const auto lines = JournalLines();
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(warning); });
    if (c.named.empty()) {
      EXPECT_EQ(found, lines.end()) << *found;
      EXPECT_EQ(r.NumbersTaken, 0);
    } else {
      ASSERT_NE(found, lines.end());
      EXPECT_EQ(found->substr(warning.size()), c.named);
      EXPECT_EQ(r.NumbersTaken, std::count(c.named.begin(), c.named.end(), ',') + 1);
    }
  }
  // Many: the first ten, then the count.
  TStructureZonesOrvane s = Tessellation(5, 12, 12);
  ZoneGrouping g;
  std::vector<int32_t> numbers;
  for (int32_t z = 0; z < s.GetNbZones(); ++z)
    numbers.push_back(s.ZoneAt(z).IDZone);
  std::sort(numbers.begin(), numbers.end());
  for (size_t k = 0; k + 1 < numbers.size(); k += 2)
    g.GroupOfZone[numbers[k]] = numbers[k + 1]; // each pair's second zone left out, its number taken
  ClearJournal();
  const DissolveReport r = DissolveStructure(s, g);
  EXPECT_EQ(r.NumbersTaken, static_cast<int32_t>(numbers.size() / 2));
  std::string named;
  for (size_t k = 1; k < 20; k += 2)
    named += (named.empty() ? "" : ", ") + std::to_string(numbers[k]);
  EXPECT_TRUE(Logged(warning + named + "... (" + std::to_string(r.NumbersTaken) + " numéros)")) << named;
}

// Random tessellations (wiggling, meandering shared edges) grouped by growing groups over shared
// edges. Up to six cells a group can neither surround a cell nor touch itself at a corner: each
// group gives one zone whose area is its members' and whose outline is exactly the edges between
// groups. Larger groups may do both: the result must still be simple rings.
TEST(Dissolve, RandomGroupingsOfTessellations) {
  struct Case {
    uint32_t seed;
    int cols, rows, largest;
  };
  // largest 0: every cell in one of three groups at random, scattered in pieces around each other.
  const Case cases[] = {{1, 6, 5, 6},  {2, 7, 6, 3}, {3, 8, 8, 6}, {4, 8, 7, 14},
                        {5, 9, 9, 25}, {6, 8, 8, 0}, {7, 9, 7, 0}, {8, 10, 10, 0}};
  int withHoles = 0, inPieces = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const TStructureZonesOrvane before = Tessellation(c.seed, c.cols, c.rows);
    std::mt19937 rnd(c.seed);
    const int cells = c.cols * c.rows;
    std::vector<int32_t> groupOf(static_cast<size_t>(cells), -1);
    ZoneGrouping g;
    int32_t groups = 0;
    for (int start = 0; start < cells && c.largest == 0; ++start) {
      groupOf[start] = std::uniform_int_distribution<int32_t>(0, 2)(rnd);
      groups = 3;
    }
    for (int start = 0; start < cells; ++start) {
      if (groupOf[start] >= 0)
        continue;
      const int size = std::uniform_int_distribution<int>(1, c.largest)(rnd);
      std::vector<int> members = {start};
      groupOf[start] = groups;
      for (size_t k = 0; k < members.size() && static_cast<int>(members.size()) < size; ++k) {
        const int x = members[k] % c.cols, y = members[k] / c.cols;
        const int next[4][2] = {{x + 1, y}, {x, y + 1}, {x - 1, y}, {x, y - 1}};
        for (const auto &n : next)
          if (n[0] >= 0 && n[0] < c.cols && n[1] >= 0 && n[1] < c.rows && groupOf[n[1] * c.cols + n[0]] < 0 &&
              static_cast<int>(members.size()) < size) {
            groupOf[n[1] * c.cols + n[0]] = groups;
            members.push_back(n[1] * c.cols + n[0]);
          }
      }
      ++groups;
    }
    for (int z = 0; z < cells; ++z)
      g.GroupOfZone[before.ZoneAt(z).IDZone] = 1000 + groupOf[z];

    TStructureZonesOrvane s = before;
    const DissolveReport r = DissolveStructure(s, g);
    withHoles += r.HolesDropped > 0;
    inPieces += r.GroupsInPieces > 0;
    EXPECT_EQ(r.Groups, groups);
    if (r.HolesDropped == 0) {
      EXPECT_EQ(Faults(s), (std::map<std::string, int>{}));
    }
    for (const auto &[kind, count] : Faults(s))
      EXPECT_EQ(kind, "Chevauchement"); // only over the zones inside dropped holes
    for (int32_t z = 0; z < s.GetNbZones(); ++z) {
      const Ring ring = PointList(s.ZoneAt(z));
      EXPECT_EQ(ring.front(), *std::min_element(ring.begin(), ring.end()));
      EXPECT_EQ(ring.front(), ring.back());
      EXPECT_GT(Area(Coords(s, ring)), 0);
    }
    // Outline edges: an edge between two zones of one group goes; any other stays, in the zone of
    // every group along it.
    std::map<std::pair<Key, Key>, std::vector<int32_t>> groupsAlong;
    for (int32_t z = 0; z < before.GetNbZones(); ++z) {
      std::vector<Key> ring = Coords(before, PointList(before.ZoneAt(z)));
      ring.pop_back();
      for (size_t i = 0; i < ring.size(); ++i)
        groupsAlong[std::minmax(ring[i], ring[(i + 1) % ring.size()])].push_back(groupOf[z]);
    }
    std::map<std::pair<Key, Key>, int> expected;
    for (const auto &[edge, along] : groupsAlong)
      if (!(along.size() == 2 && along[0] == along[1]))
        expected[edge] = static_cast<int>(along.size());
    const auto uses = EdgeUses(s);
    if (r.HolesDropped == 0) {
      EXPECT_EQ(uses, expected);
      // Areas: every group's zone covers its members exactly.
      std::map<int32_t, double> areaBefore, areaAfter;
      for (int32_t z = 0; z < before.GetNbZones(); ++z)
        areaBefore[1000 + groupOf[z]] += Area(Coords(before, PointList(before.ZoneAt(z))));
      for (int32_t z = 0; z < s.GetNbZones(); ++z)
        areaAfter[s.ZoneAt(z).IDZone] += Area(Coords(s, PointList(s.ZoneAt(z))));
      ASSERT_EQ(areaAfter.size(), areaBefore.size());
      for (const auto &[group, area] : areaBefore)
        EXPECT_NEAR(areaAfter[group], area, 1e-6 * std::abs(area)) << group;
    } else {
      for (const auto &[edge, count] : uses)
        EXPECT_TRUE(expected.count(edge) && count <= expected.at(edge));
    }
    if (c.largest > 0 && c.largest <= 6) {
      EXPECT_EQ(r.HolesDropped, 0);
      EXPECT_EQ(r.GroupsInPieces, 0);
      EXPECT_EQ(s.GetNbZones(), groups);
    }
  }
  // The scattered groups did surround cells and fall in pieces: the cases above met both.
  EXPECT_GT(withHoles, 0);
  EXPECT_GT(inPieces, 0);
}

// Wrong input changes nothing: a point that designates no vertex.
TEST(Dissolve, ErrorsChangeNothing) {
  {
    TStructureZonesOrvane bad = MakeStructure({{0, 0}, {1, 0}, {1, 1}}, {{1, 2, 3, 4, 1}, {1, 3, 2}});
    const TStructureZonesOrvane before = bad;
    EXPECT_THROW(DissolveStructure(bad, Grouping({{1, 1}, {2, 1}})), TessarelError);
    EXPECT_EQ(bad.GetNbVertex(), before.GetNbVertex());
    EXPECT_EQ(bad.ZoneAt(0), before.ZoneAt(0));
  }
}

// A group's outline of any length is kept whole: two half discs of 6,000 points each side of a
// diameter give one zone of 11,998 points, once round the disc from the lowest vertex.
TEST(Dissolve, LongOutlineKeptWhole) {
  const int32_t half = 6000;
  std::vector<TPoint2Df> points;
  for (int32_t k = 0; k < 2 * half - 2; ++k) {
    const double angle = std::numbers::pi * k / (half - 1);
    points.push_back({1000 * std::cos(angle), 1000 * std::sin(angle)});
  }
  Ring upper, lower, disc;
  for (int32_t p = 1; p <= half; ++p)
    upper.push_back(p);
  for (int32_t p = half; p <= 2 * half - 2; ++p)
    lower.push_back(p);
  lower.push_back(1);
  for (int32_t p = 1; p <= 2 * half - 2; ++p)
    disc.push_back(p);
  TStructureZonesOrvane discs = MakeStructure(points, {upper, lower});
  const DissolveReport r = DissolveStructure(discs, Grouping({{1, 8}, {2, 8}}, {{8, "Disque"}}));
  EXPECT_EQ(r.ZonesAfter, 1);
  ASSERT_EQ(discs.GetNbZones(), 1);
  EXPECT_EQ(PointList(discs.ZoneAt(0)), disc);
  EXPECT_EQ(discs.ZoneAt(0).NbPts, 11998);
  EXPECT_EQ(discs.ZoneAt(0).NomZone, "Disque");
}
