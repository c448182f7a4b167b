/*
 * Checks the polygon and polygon-list classes: corner numbering and access, point arrays, bounding
 * boxes, and above all the merge that turns polygon corners into shared vertices and builds the
 * Orvane zone structure from them. `ScanMerge` is the reference. It runs the plain nearest-vertex
 * scan with a tolerance and records vertices, corner indices, colours and zone point lists.
 * `ExpectSameAsScan` runs `ProcessVertex` and `GenererOrvaneStructure` on copies of the same
 * outlines and requires the scan's results bit for bit, along with matching journal lines. The
 * outline inputs are hand-made, random (from fixed seeds), extreme, crowded or generated.
 */
#include "geometry/UnitPolygoneSHP.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "formats/PolygonFile.h"
#include "geometry/UnitOrvaneZones.h"
#include "support/TestSupport.h"

#include "base/Journal.h"

#include <gtest/gtest.h>

#include <bit>
#include <tuple>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>

TEST(TPolygoneSHP, CornersNumbersAndColours) {
  TPolygoneSHP p;
  EXPECT_EQ(p.GetNumero(), 0);
  EXPECT_EQ(p.GetCouleur(), 0);
  p.AddSommet({42, 1, 2, 0, 7});
  for (int i = 0; i < 4; ++i)
    p.AddSommetByXY(10 * i, 20 * i);
  // Numbered with the count before the append, whatever the numbers already there.
  EXPECT_EQ(p.GetSommet(0), (TPointSHP2F{42, 1, 2, 0, 7}));
  // Corner 4 comes from the loop's last step (i = 3): (30, 60) with number 4. Colour 0x00FF0000
  // and vertex index -1 are what `AddSommetByXY` fills in for the fields it is not given.
  EXPECT_EQ(p.GetSommet(4), (TPointSHP2F{4, 30, 60, 0x00FF0000, -1}));
  p.AddSommetByXY(0, 0);
  EXPECT_EQ(p.GetSommet(5).Numero, 5);
  EXPECT_THROW(p.GetSommet(6), std::out_of_range);
  EXPECT_THROW(p.GetSommet(-1), std::out_of_range);

  // `PutSommet` ignores an index outside 0..count-1 without throwing, so both calls leave the six
  // corners as they were.
  p.PutSommet(10, {1, 1, 1, 1, 1});
  p.PutSommet(-1, {1, 1, 1, 1, 1});
  EXPECT_EQ(p.GetNbSommets(), 6);
  p.PutSommet(1, {9, 8, 7, 6, 5});
  EXPECT_EQ(p.GetSommet(1), (TPointSHP2F{9, 8, 7, 6, 5}));

  // The channels pack red into the low byte, green into the next and blue above it: (0x12, 0x34,
  // 0x56) gives 0x563412.
  p.SetCouleur(255, 0, 0);
  EXPECT_EQ(p.GetCouleur(), 0x000000FF);
  p.SetCouleur(0x12, 0x34, 0x56);
  EXPECT_EQ(p.GetCouleur(), 0x563412);

  p.ClearListeSommets();
  EXPECT_EQ(p.GetNbSommets(), 0);
  // Closing copies corner 0, so on an empty outline it throws like `GetSommet(0)` does.
  EXPECT_THROW(p.ClosePolygone(), std::out_of_range);
}

TEST(TPolygoneSHP, ClosePolygoneAlwaysAppendsTheFirstCorner) {
  auto t = MakePolygone(1, "t", {{0, 0}, {10, 0}, {0, 10}});
  // No check is made for an already closed outline: two calls on three corners give five, and both
  // extra corners equal corner 0.
  t->ClosePolygone();
  t->ClosePolygone();
  ASSERT_EQ(t->GetNbSommets(), 5);
  EXPECT_EQ(t->GetSommet(3), t->GetSommet(0));
  EXPECT_EQ(t->GetSommet(4), t->GetSommet(0));
}

TEST(TPolygoneSHP, PointArrays) {
  ClearJournal();
  auto sq = MakePolygone(1, "sq", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The result always ends with a copy of the first corner, so four corners give five points.
  TArrayPts2Df pts = sq->CreerListePtsPourPolygon2D();
  EXPECT_EQ(pts, (TArrayPts2Df{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  TPolygoneSHP empty;
  // Even with no corners, one closing point at (0, 0) is returned.
  EXPECT_EQ(empty.CreerListePtsPourPolygon2D(), (TArrayPts2Df{{0, 0}}));
  // Each call writes one journal line giving the corner count, closing point not included.
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TPolygoneSHP.CreerListePtsPourPolygon2D() : 4 sommets",
                                                      "TPolygoneSHP.CreerListePtsPourPolygon2D() : 0 sommets"}));

  TListeVertex noVertex;
  noVertex.ClearListeVertex(false);
  // With no vertex list at all (no sentinel), the result is empty, with not even a closing point.
  EXPECT_TRUE(sq->CreerFromIndexedVertexListePtsPourPolygon2D(noVertex).empty());

  TListeVertex lv;
  // `Initialise` puts the sentinel at position 0, at (-1, -1), so the added vertices take
  // positions 1 (100, 200) and 2 (300, 400).
  lv.Initialise();
  lv.AddVertexByXY(100, 200);
  lv.AddVertexByXY(300, 400);
  TPolygoneSHP q;
  for (int32_t idx : {2, 1, 0})
    q.AddSommet({0, 0, 0, 0, idx});
  // Each corner's `IndexOrvane` selects a vertex. Index 0 reads the sentinel's (-1, -1), and the
  // closing point repeats the first corner's (300, 400).
  EXPECT_EQ(q.CreerFromIndexedVertexListePtsPourPolygon2D(lv),
            (TArrayPts2Df{{300, 400}, {100, 200}, {-1, -1}, {300, 400}}));
  // A corner without vertex stops the filling: the rest, closing point included, stays (0, 0).
  q.PutSommet(1, {0, 0, 0, 0, 3});
  // Index 3 is past the last vertex (position 2).
  EXPECT_EQ(q.CreerFromIndexedVertexListePtsPourPolygon2D(lv), (TArrayPts2Df{{300, 400}, {0, 0}, {0, 0}, {0, 0}}));
  q.PutSommet(1, {0, 0, 0, 0, -1});
  // A negative index stops the filling the same way index 3 does.
  EXPECT_EQ(q.CreerFromIndexedVertexListePtsPourPolygon2D(lv), (TArrayPts2Df{{300, 400}, {0, 0}, {0, 0}, {0, 0}}));
}

TEST(TListePolygonesSHP, OwnershipAndBoundingBox) {
  ClearJournal();
  TListePolygonesSHP l;
  l.Initialise();
  EXPECT_EQ(l.GetNbPolygones(), 0);
  // Before any `SetMiniMaxi`, the box reads (0, 0).
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{0, 0}));
  l.SetMiniMaxi(true, 22);
  // With no polygons, the box keeps its start values 1.0E10 and -1.0E10, each moved inward by the
  // margin 22.
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{1.0E10 - 22, 1.0E10 - 22}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{-1.0E10 + 22, -1.0E10 + 22}));

  l.AddPolygone(MakePolygone(1, "a", {{100, 200}}));
  l.SetMiniMaxi(true, 22);
  // A single corner (100, 200) with margin 22 gives 100 ± 22 and 200 ± 22.
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{78, 178}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{122, 222}));

  l.AddPolygone(MakePolygone(2, "b", {{-5, 300}, {50, -7}}));
  // With `false`, no margin is applied: the box is the plain extent of (100, 200), (-5, 300) and
  // (50, -7).
  l.SetMiniMaxi(false, 22);
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{-5, -7}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{100, 300}));

  // The stored polygon itself, not a copy.
  l.GetPolygone(1).SetNom("changé");
  EXPECT_EQ(l.GetPolygone(1).GetNom(), "changé");
  EXPECT_THROW(l.GetPolygone(2), std::out_of_range);
  l.PutPolygone(0, MakePolygone(9, "nouveau", {}));
  // An out-of-range index is ignored: the count stays 2, and position 0 holds the replacement
  // numbered 9.
  l.PutPolygone(5, MakePolygone(10, "hors liste", {}));
  EXPECT_EQ(l.GetPolygone(0).GetNumero(), 9);
  EXPECT_EQ(l.GetNbPolygones(), 2);

  ClearJournal();
  l.ClearListePolygones();
  EXPECT_EQ(l.GetNbPolygones(), 0);
  // The box is not touched by clearing.
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{-5, -7}));
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TListePolygonesSHP.ClearListePolygones"}));
}

// --- Merging corners into shared vertices ---

namespace {

using Outline = std::vector<TPointSHP2F>;

// Polygon p is numbered 100 + p and named "P" followed by p. Corners are copied as given, so each
// keeps its preset colour-free fields and `IndexOrvane` -1 until a merge sets them.
TListePolygonesSHP MakeListe(const std::vector<Outline> &outlines) {
  TListePolygonesSHP l;
  l.Initialise();
  for (size_t p = 0; p < outlines.size(); ++p) {
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(static_cast<int32_t>(100 + p));
    std::string nom = "P";
    nom += std::to_string(p);
    P->SetNom(nom);
    for (const auto &S : outlines[p])
      P->AddSommet(S);
    l.AddPolygone(std::move(P));
  }
  return l;
}

// Corners are numbered by position, with colour 0 and vertex index -1 (not yet merged).
Outline Corners(std::initializer_list<TPoint2Df> pts) {
  Outline o;
  for (const auto &pt : pts)
    o.push_back({static_cast<int32_t>(o.size()), pt.X, pt.Y, 0, -1});
  return o;
}

// The merge as the plain scan does it, step by step: every corner scans the whole vertex list,
// twice. Kept as the reference the indexed merge must match exactly.
struct ScanResult {
  std::vector<TVertexOrvane> Vertex;
  std::vector<Outline> Outlines;
  std::vector<TGraphicsColor> Couleurs;
  std::vector<TListePointsZone> Zones;
};

// Takes the outlines by value so it can write vertex indices into its own copy. The first
// outline's corners all become vertices first. Then each corner of every outline, the first
// included, searches for its nearest vertex, adds itself as a vertex when that one lies farther
// than `tol`, and searches again, taking the result only when it lies within `tol`. With `tol` -1,
// a vertex is added, but 0 <= -1 fails, so the corner keeps -1. With NaN, both comparisons fail,
// and the corner also keeps -1.
ScanResult ScanMerge(std::vector<Outline> outlines, double tol) {
  static const TGraphicsColor cycle[4] = {0x00FFFF00, 0x0000FFFF, 0x00008000, 0x00FF00FF};
  ScanResult r;
  TListeVertex v;
  v.ClearListeVertex(true);
  // Starts at 1.0E15 and skips the sentinel at position 0. Because the comparison is strict, ties
  // go to the lowest position. When no vertex is nearer than 1.0E15, `best` stays 0, the sentinel.
  auto nearest = [&](const TPointSHP2F &S, double &dmin, int32_t &best) {
    dmin = 1.0E15;
    best = 0;
    for (int32_t i = 1; i < v.GetNbVertex(); ++i) {
      double d = GetDistance(S, v.GetVertex(i));
      if (d < dmin) {
        dmin = d;
        best = i;
      }
    }
  };
  for (size_t p = 0; p < outlines.size(); ++p) {
    Outline &o = outlines[p];
    TListePointsZone zone;
    // Colours cycle by polygon position modulo 4, so polygon 4 takes polygon 0's colour.
    r.Couleurs.push_back(cycle[p % 4]);
    if (p == 0) {
      // Seeding gives every corner of the first outline its own vertex, duplicates included. The
      // pass below then reassigns each duplicate to the lowest equal vertex: a square's closing
      // corner goes to vertex 1, and vertex 5 is left unused.
      for (size_t i = 0; i < o.size(); ++i) {
        v.AddVertexByXY(o[i].X, o[i].Y);
        o[i].IndexOrvane = v.GetNbVertex() - 1;
        zone.Set(static_cast<int>(i), o[i].IndexOrvane);
      }
    }
    for (size_t i = 0; i < o.size(); ++i) {
      double dmin;
      int32_t best;
      nearest(o[i], dmin, best);
      if (dmin > tol)
        v.AddVertexByXY(o[i].X, o[i].Y);
      // A second search is needed because the vertex just added, or an equal one at a lower
      // position, becomes the answer. Its distance is 0, so it passes any tolerance of 0 or more.
      nearest(o[i], dmin, best);
      if (dmin <= tol) {
        o[i].IndexOrvane = best;
        zone.Set(static_cast<int>(i), best);
      }
    }
    r.Zones.push_back(zone);
  }
  // Position 0, the sentinel, is copied too, so the counts compare directly with the list under
  // test.
  for (int32_t i = 0; i < v.GetNbVertex(); ++i)
    r.Vertex.push_back(v.GetVertex(i));
  r.Outlines = std::move(outlines);
  return r;
}

// Bitwise equality, so that NaN coordinates compare equal to themselves.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

::testing::AssertionResult SameVertices(const std::vector<TVertexOrvane> &expected, const TListeVertex &got) {
  // Compares the count, then `Numero` and X/Y bit for bit. Z and `Nom` are not looked at here.
  if (static_cast<int32_t>(expected.size()) != got.GetNbVertex())
    return ::testing::AssertionFailure() << got.GetNbVertex() << " vertices, expected " << expected.size();
  for (int32_t i = 0; i < got.GetNbVertex(); ++i) {
    const TVertexOrvane &e = expected[i], &g = got.VertexAt(i);
    if (e.Numero != g.Numero || !SameBits(e.X, g.X) || !SameBits(e.Y, g.Y))
      return ::testing::AssertionFailure() << "vertex " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameCorners(const ScanResult &expected, const TListePolygonesSHP &got) {
  // Walks the polygons of `got` and compares only each polygon's colour and each corner's
  // `IndexOrvane`.
  for (int32_t p = 0; p < got.GetNbPolygones(); ++p) {
    const TPolygoneSHP &P = got.GetPolygone(p);
    if (P.GetCouleur() != expected.Couleurs[p])
      return ::testing::AssertionFailure() << "colour of polygon " << p;
    for (int32_t i = 0; i < P.GetNbSommets(); ++i)
      if (P.SommetAt(i).IndexOrvane != expected.Outlines[p][i].IndexOrvane)
        return ::testing::AssertionFailure()
               << "polygon " << p << " corner " << i << ": vertex " << P.SommetAt(i).IndexOrvane << ", expected "
               << expected.Outlines[p][i].IndexOrvane;
  }
  return ::testing::AssertionSuccess();
}

// Both merges against the scan, on the same outlines and tolerance.
void ExpectSameAsScan(const std::vector<Outline> &outlines, double tol) {
  // Three runs on fresh copies of the outlines: `ProcessVertex` alone, `GenererOrvaneStructure`
  // making its own merge (journal kept in `lines[0]`), and `GenererOrvaneStructure` handed an
  // earlier merge, checked in the loop below.
  SCOPED_TRACE("tolerance " + std::to_string(tol));
  const ScanResult expected = ScanMerge(outlines, tol);

  TListePolygonesSHP a = MakeListe(outlines);
  TListeVertex v;
  v.Initialise();
  a.ProcessVertex(v, tol);
  EXPECT_TRUE(SameVertices(expected.Vertex, v));
  EXPECT_TRUE(SameCorners(expected, a));

  TListePolygonesSHP b = MakeListe(outlines);
  TStructureZonesOrvane s;
  s.Initialise();
  std::vector<std::string> lines[2];
  int listener = Journal::Instance().AddListener([&](const std::string &l) { lines[0].push_back(l); });
  b.GenererOrvaneStructure(s, tol);
  Journal::Instance().RemoveListener(listener);

  // The merge of ProcessVertex taken as it is: the same structure and journal lines; once a corner
  // moved, the merge is made again.
  for (bool moved : {false, true}) {
    std::vector<Outline> changed = outlines;
    TListePolygonesSHP c = MakeListe(outlines);
    TListeVertex cv;
    cv.Initialise();
    c.ProcessVertex(cv, tol);
    if (moved) {
      // When the last outline has no corner, there is nothing to move, and that round is skipped.
      if (changed.empty() || changed.back().empty())
        continue;
      // The same corner is moved in the merged list `c` and in `changed`, so `d`, built from
      // `changed`, gives the structure a fresh merge makes.
      TPointSHP2F S = c.GetPolygone(c.GetNbPolygones() - 1).SommetAt(0);
      S.X += 1000;
      c.GetPolygone(c.GetNbPolygones() - 1).PutSommet(0, S);
      changed.back()[0].X += 1000;
    }
    TStructureZonesOrvane s2, s3;
    s2.Initialise();
    s3.Initialise();
    lines[1].clear();
    listener = Journal::Instance().AddListener([&](const std::string &l) { lines[1].push_back(l); });
    c.GenererOrvaneStructure(s2, tol, &cv);
    Journal::Instance().RemoveListener(listener);
    const TStructureZonesOrvane *want = &s;
    if (moved) {
      TListePolygonesSHP d = MakeListe(changed);
      // `lines[0]` now holds the fresh run's journal on the moved outlines, the one the reused run
      // must reproduce.
      lines[0].clear();
      listener = Journal::Instance().AddListener([&](const std::string &l) { lines[0].push_back(l); });
      d.GenererOrvaneStructure(s3, tol);
      Journal::Instance().RemoveListener(listener);
      want = &s3;
    }
    SCOPED_TRACE(moved ? "corner moved after the merge" : "merge taken again");
    ASSERT_EQ(s2.GetNbVertex(), want->GetNbVertex());
    // Compared bit for bit: NaN coordinates equal themselves.
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (int32_t i = 0; i < s2.GetNbVertex(); ++i) {
      const TVertexOrvane a = s2.GetVertexOrvane(i), e = want->GetVertexOrvane(i);
      EXPECT_EQ(std::make_tuple(a.Numero, a.Nom, bits(a.X), bits(a.Y), bits(a.Z)),
                std::make_tuple(e.Numero, e.Nom, bits(e.X), bits(e.Y), bits(e.Z)))
          << i;
    }
    ASSERT_EQ(s2.GetNbZones(), want->GetNbZones());
    for (int32_t p = 0; p < s2.GetNbZones(); ++p) {
      TUneZone a = s2.ZoneAt(p), e = want->ZoneAt(p);
      // The bounds are compared bit for bit first. They are then zeroed on both sides so that the
      // remaining fields can be compared with `==`, which would fail on NaN bounds.
      EXPECT_EQ((std::vector<uint64_t>{bits(a.Bounds_X1), bits(a.Bounds_Y1), bits(a.Bounds_X2), bits(a.Bounds_Y2)}),
                (std::vector<uint64_t>{bits(e.Bounds_X1), bits(e.Bounds_Y1), bits(e.Bounds_X2), bits(e.Bounds_Y2)}))
          << p;
      a.Bounds_X1 = a.Bounds_Y1 = a.Bounds_X2 = a.Bounds_Y2 = e.Bounds_X1 = e.Bounds_Y1 = e.Bounds_X2 = e.Bounds_Y2 = 0;
      EXPECT_EQ(a, e) << p;
    }
    EXPECT_EQ(lines[1], lines[0]);
  }
  EXPECT_TRUE(SameVertices(expected.Vertex, s.ListeVertex()));
  EXPECT_TRUE(SameCorners(expected, b));
  // There is one zone per outline, empty outlines included.
  ASSERT_EQ(s.GetNbZones(), static_cast<int32_t>(outlines.size()));
  for (int32_t p = 0; p < s.GetNbZones(); ++p) {
    const TUneZone &z = s.ZoneAt(p);
    EXPECT_EQ(z.ListePointsZone, expected.Zones[p]) << "zone " << p;
    EXPECT_EQ(z.IDZone, 100 + p);
    EXPECT_EQ(z.NomZone, std::string("P").append(std::to_string(p)));
    EXPECT_EQ(z.Couleur, expected.Couleurs[p]);
    EXPECT_EQ(z.NbPts, static_cast<int32_t>(outlines[p].size()));
    EXPECT_EQ(z.IDMassif, 0);
    EXPECT_TRUE(z.Drawn);
    // The extent of the zone's vertices, as a zone read from a file has it.
    double x1 = 1.0E12, y1 = 1.0E12, x2 = -1.0E12, y2 = -1.0E12;
    for (int i = 0; expected.Zones[p][i] != -1; ++i) {
      const TVertexOrvane &V = expected.Vertex[static_cast<size_t>(expected.Zones[p][i])];
      x1 = std::min(x1, V.X), y1 = std::min(y1, V.Y), x2 = std::max(x2, V.X), y2 = std::max(y2, V.Y);
    }
    EXPECT_EQ((std::vector<double>{z.Bounds_X1, z.Bounds_Y1, z.Bounds_X2, z.Bounds_Y2}),
              (std::vector<double>{x1, y1, x2, y2}))
        << "zone " << p;
  }
}

// Outlines over a set of true points: neighbours reuse points, each copy moved by up to `jitter`
// on each axis; some corners written twice, some outlines closed. `grid` spaces the points,
// `integer` rounds the copies (many equal distances).
std::vector<Outline> RandomOutlines(std::mt19937 &rng, int polygons, double grid, double jitter, bool integer,
                                    double dupRate) {
  // `pick` chooses a start cell in the 12 x 12 grid. Taken modulo 3 and minus 1, it gives a step
  // of -1, 0 or 1; `len` gives 0 to 14 corners, so some outlines are empty.
  std::uniform_int_distribution<int> pick(0, 11), len(0, 14);
  std::uniform_real_distribution<double> u(-1, 1), coin(0, 1);
  std::vector<TPoint2Df> truth;
  // The true points lie on a 12 x 12 grid. X is shifted by up to 0.3 grid; Y sits exactly on the
  // grid lines.
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      truth.push_back({650000 + i * grid + u(rng) * grid * 0.3, 6860000 + j * grid});
  std::vector<Outline> outlines;
  for (int p = 0; p < polygons; ++p) {
    Outline o;
    int ci = pick(rng), cj = pick(rng), n = len(rng);
    for (int k = 0; k < n; ++k) {
      ci = std::clamp(ci + pick(rng) % 3 - 1, 0, 11);
      cj = std::clamp(cj + pick(rng) % 3 - 1, 0, 11);
      const TPoint2Df &t = truth[ci * 12 + cj];
      double x = t.X + u(rng) * jitter, y = t.Y + u(rng) * jitter;
      if (integer)
        x = std::round(x), y = std::round(y);
      o.push_back({static_cast<int32_t>(o.size()), x, y, 0, -1});
      // A duplicated corner copies the previous one entirely, its number included.
      if (coin(rng) < dupRate)
        o.push_back(o.back());
    }
    // About half the outlines are closed by repeating their first corner.
    if (!o.empty() && coin(rng) < 0.5)
      o.push_back(o.front());
    outlines.push_back(o);
  }
  return outlines;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Merging, TwoSquaresSharingAnEdge) {
  // The second square's corners on the shared edge lie 5 m from the first square's.
  const std::vector<Outline> squares = {
      Corners({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}),
      Corners({{105, 3}, {200, 0}, {200, 100}, {103, 104}, {105, 3}}),
  };
  {
    TListePolygonesSHP l = MakeListe(squares);
    TStructureZonesOrvane s;
    s.Initialise();
    ClearJournal();
    l.GenererOrvaneStructure(s, 20);
    // Sentinel, five seeded vertices, and the two unshared corners of the second square.
    ASSERT_EQ(s.GetNbVertex(), 8);
    // With tolerance 20: (105, 3) lies √34 ≈ 5.83 m from (100, 0) and takes vertex 2. (103, 104)
    // lies 5 m from (100, 100) and takes vertex 3. (200, 0) and (200, 100) are 100 m from any
    // vertex and become 6 and 7.
    EXPECT_EQ(s.GetVertexOrvane(6), (TVertexOrvane{6, "", 200, 0, 0}));
    EXPECT_EQ(s.GetVertexOrvane(7), (TVertexOrvane{7, "", 200, 100, 0}));
    EXPECT_EQ(s.GetZone(0).ListePointsZone.Count(), 5);
    // The closing corner of the first square takes the first corner's vertex; 5 is left unused.
    std::vector<int32_t> z0, z1;
    for (int i = 0; i < 5; ++i)
      z0.push_back(s.GetZone(0).ListePointsZone[i]);
    for (int i = 0; i < 5; ++i)
      z1.push_back(s.GetZone(1).ListePointsZone[i]);
    EXPECT_EQ(z0, (std::vector<int32_t>{1, 2, 3, 4, 1}));
    EXPECT_EQ(z1, (std::vector<int32_t>{2, 6, 7, 3, 2}));
    EXPECT_EQ(s.GetZone(1).ListePointsZone[5], -1);
    // The header gives the precision with two decimals. Each polygon line gives the vertex count
    // after that polygon, sentinel included.
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{
                                  "TListePolygonesSHP.GenererOrvaneStructure(Precision: 20.00 m)",
                                  "TListeVertex.ClearListeVertex",
                                  "Polygone traité: 0 (5 sommets) -> 6 vertex",
                                  "Polygone traité: 1 (5 sommets) -> 8 vertex",
                              }));
  }
  {
    TListePolygonesSHP l = MakeListe(squares);
    TListeVertex v;
    v.Initialise();
    ClearJournal();
    l.ProcessVertex(v, 1);
    // No corner of the second square merges, except its closing corner onto its own first one.
    ASSERT_EQ(v.GetNbVertex(), 10);
    std::vector<int32_t> idx;
    for (int i = 0; i < 5; ++i)
      idx.push_back(l.GetPolygone(1).GetSommet(i).IndexOrvane);
    EXPECT_EQ(idx, (std::vector<int32_t>{6, 7, 8, 9, 6}));
    // The expected box is the corners' extent widened by 22 on every side: (0 - 22, 0 - 22) to
    // (200 + 22, 104 + 22).
    EXPECT_EQ(v.GetCoordsMini(), (TPoint2Df{-22, -22}));
    EXPECT_EQ(v.GetCoordsMaxi(), (TPoint2Df{222, 126}));
    EXPECT_EQ(JournalLines()[0], "TListePolygonesSHP.ProcessVertex(Precision: 1.00 m)");
    EXPECT_EQ(JournalLines()[3], "Polygone traité: 1 (5 sommets) -> 10 vertex");
  }
}

TEST(Merging, ToleranceBoundaries) {
  struct Case {
    double tol;
    TPoint2Df second;
    int32_t expected; // vertex of the second polygon's corner
  };
  // The first polygon seeds vertex 1 at (0, 0); (3, 4) is exactly 5 m away.
  const Case
      cases[] =
          {
              {5, {3, 4}, 1},          {4.999, {3, 4}, 2}, {0, {0, 0}, 1},        {0, {0, 1e-300}, 2},
              {-1, {0, 0}, -1},        {kNaN, {0, 0}, -1}, {kInf, {3e9, 4e9}, 1}, {1e15, {3e14, 4e14}, 1},
              {1e16, {3e15, 4e15}, 0}, // nothing below 1.0E15: the sentinel
          };
  // Each case shows one boundary. With tolerance 5, (3, 4) at exactly 5 m merges, and with 4.999
  // it does not. At 0, an equal point merges, but one 1e-300 away does not. With -1 or NaN, the
  // corner keeps -1. A distance of 5e15 is never below the 1.0E15 start, so the sentinel 0 is
  // taken.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tol);
    TListePolygonesSHP l = MakeListe({Corners({{0, 0}}), Corners({c.second})});
    TListeVertex v;
    v.Initialise();
    l.ProcessVertex(v, c.tol);
    EXPECT_EQ(l.GetPolygone(1).GetSommet(0).IndexOrvane, c.expected);
    ExpectSameAsScan({Corners({{0, 0}}), Corners({c.second})}, c.tol);
  }
}

TEST(Merging, ColoursEmptyListAndProgress) {
  TListePolygonesSHP l = MakeListe({Corners({{0, 0}}), {}, Corners({{1, 1}}), Corners({{2, 2}}), Corners({{3, 3}})});
  RecordingProgress progress;
  TStructureZonesOrvane s;
  s.Initialise();
  // One progress step is reported per polygon, the empty one included, as (done, total) from (0,
  // 5) to (4, 5).
  l.GenererOrvaneStructure(s, 20, nullptr, Executor(), progress);
  EXPECT_EQ(progress.Steps, (std::vector<std::pair<int64_t, int64_t>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
  std::vector<TGraphicsColor> colours;
  for (int p = 0; p < 5; ++p)
    colours.push_back(l.GetPolygone(p).GetCouleur());
  EXPECT_EQ(colours, (std::vector<TGraphicsColor>{0x00FFFF00, 0x0000FFFF, 0x00008000, 0x00FF00FF, 0x00FFFF00}));
  // A polygon without corners still gets its zone, without points.
  EXPECT_EQ(s.GetZone(1).NbPts, 0);
  EXPECT_EQ(s.GetZone(1).ListePointsZone[0], -1);

  TListePolygonesSHP empty = MakeListe({});
  TListeVertex v;
  v.Initialise();
  // An empty list leaves only the sentinel. The box is then the start values moved inward by the
  // margin 22.
  empty.ProcessVertex(v, 20);
  EXPECT_EQ(v.GetNbVertex(), 1);
  EXPECT_EQ(v.GetCoordsMini(), (TPoint2Df{1.0E10 - 22, 1.0E10 - 22}));
  // `s` already held five zones. Afterwards it holds none and only the sentinel vertex, so the
  // structure is rebuilt from scratch.
  empty.GenererOrvaneStructure(s, 20);
  EXPECT_EQ(s.GetNbZones(), 0);
  EXPECT_EQ(s.GetNbVertex(), 1);
}

// An outline of any length goes whole into its zone, without a word in the journal.
TEST(Merging, LongOutlineKeepsItsWholeZone) {
  Outline o;
  // The corners are 100 m apart, more than the tolerance, so corner i becomes vertex i + 1.
  for (int i = 0; i < 10005; ++i)
    o.push_back({i, i * 100.0, 0, 0, -1});
  TListePolygonesSHP l = MakeListe({o});
  TStructureZonesOrvane s;
  s.Initialise();
  ClearJournal();
  l.GenererOrvaneStructure(s, 20);
  const TUneZone z = s.GetZone(0);
  EXPECT_EQ(z.ListePointsZone.Count(), 10005);
  EXPECT_EQ(z.ListePointsZone[10000], 10001);
  EXPECT_EQ(z.ListePointsZone[10004], 10005);
  EXPECT_EQ(z.NbPts, 10005);
  EXPECT_EQ(l.GetPolygone(0).GetSommet(10004).IndexOrvane, 10005);
  // Index 2 follows the header and the vertex-list clearing line; the long outline adds no other
  // line.
  EXPECT_EQ(JournalLines()[2], "Polygone traité: 0 (10005 sommets) -> 10006 vertex");
}

TEST(Merging, SameAsScanOnRandomOutlines) {
  // A fixed seed makes the random outlines the same on every run.
  std::mt19937 rng(20240611);
  struct Set {
    const char *what;
    double grid, jitter;
    bool integer;
    double dup;
    std::vector<double> tolerances;
  };
  // The tolerances include 0, negative values, NaN, infinity, and values at and above the 1.0E15
  // search start.
  const Set sets[] = {
      {"jittered shared corners", 100, 5, false, 0.1, {20, 10, 5, 0.5, 0, -1, kNaN}},
      {"exact copies", 100, 0, false, 0.2, {20, 0, 1e-9, -0.5}},
      {"integer corners, many equal distances", 6, 4, true, 0.1, {0, 1, 2, 2.5, 4, 5, 7.5, 40}},
      {"tolerance wider than the set", 50, 10, true, 0, {1e4, 1e15, 1e16, kInf}},
  };
  for (const Set &set : sets) {
    SCOPED_TRACE(set.what);
    for (int round = 0; round < 6; ++round) {
      const std::vector<Outline> outlines = RandomOutlines(rng, 40, set.grid, set.jitter, set.integer, set.dup);
      for (double tol : set.tolerances)
        ExpectSameAsScan(outlines, tol);
    }
  }
}

TEST(Merging, SameAsScanOnExtremeCoordinates) {
  // `tiny` is the smallest positive subnormal double; `max` is the largest finite double.
  const double big = 1.0E300, max = std::numeric_limits<double>::max(), tiny = 5e-324;
  const std::vector<Outline> outlines = {
      Corners({{0, 0}, {-0.0, 0}, {tiny, 0}, {kNaN, 0}, {kInf, 5}, {big, big}}),
      Corners({{0, -0.0}, {kNaN, 0}, {kNaN, kNaN}, {kInf, 5}, {-kInf, kInf}, {tiny, tiny}, {2 * tiny, 0}}),
      Corners({{big, big}, {big, -big}, {max, max}, {-max, -max}, {max, -max}, {big * 1.0000001, big}}),
      Corners({{1e17, 1e17}, {1e17 + 16, 1e17}, {1e19, 0}, {1e19 + 4096, 0}, {3e15, 4e15}, {0, 1e15}}),
      Corners({{max, max}, {1e19 + 2048, 0}, {5, 5}, {0, 0}}),
  };
  // Every tolerance runs against outlines holding NaN, infinities, signed zeros, subnormals and
  // values near the double limit.
  for (double tol : {0.0, 1e-320, 1.0, 20.0, 5000.0, 1e14, 1e15, 1e16, 1e300, kInf, -1.0, kNaN})
    ExpectSameAsScan(outlines, tol);
}

// Outlines whose corners crowd a few cells of the merge (far more corners in a cell than a query
// reads one by one): copies of a few points, points closer than the tolerance, and coordinates so
// large that doubles lie cells apart; the first outline seeds the crowd, the others query it and
// add to it.
TEST(Merging, SameAsScanOnCrowdedCells) {
  std::mt19937 rng(20250101);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Set {
    const char *what;
    std::function<TPoint2Df()> point;
    std::vector<double> tolerances;
  };
  const Set sets[] = {
      {"copies of a few points",
       [&] {
         // Only four X values, 7 m apart, at one Y, so most corners are exact copies.
         return TPoint2Df{650000.0 + std::floor(unit(rng) * 4) * 7, 6860000.0};
       },
       {20, 5, 0}},
      {"within a metre",
       [&] {
         return TPoint2Df{650000 + unit(rng), 6860000 + unit(rng)};
       },
       {20, 0.3, 0.01, 0}},
      {"within a metre, whole centimetres",
       [&] {
         return TPoint2Df{650000 + std::round(unit(rng) * 100) / 100, 6860000 + std::round(unit(rng) * 100) / 100};
       },
       {20, 0.05, 0.01, 0}},
      {"near 1e300",
       [&] {
         // Near 1e300, the relative spread of 1e-12 still spans about 1e288, so the 1e288
         // tolerance merges some corners and not others.
         return TPoint2Df{1e300 * (1 + unit(rng) * 1e-12), 1e300};
       },
       {20, 1e288, 1e300, 0}},
      {"near 1e20",
       [&] {
         // Between 2^66 and 2^67, doubles are 16384 apart, so each of these X values is exact and
         // neighbouring values differ by one double spacing.
         return TPoint2Df{1e20 + std::round(unit(rng) * 300) * 16384, -1e20};
       },
       {0, 1, 20000, 1e6}},
  };
  for (const Set &set : sets) {
    SCOPED_TRACE(set.what);
    for (int round = 0; round < 3; ++round) {
      std::vector<Outline> outlines;
      for (int p = 0; p < 6; ++p) {
        Outline o;
        // The first outline's 300 corners seed the crowd; the five outlines of 60 corners then
        // query it and add to it.
        const int n = p == 0 ? 300 : 60;
        for (int i = 0; i < n; ++i) {
          const TPoint2Df pt = set.point();
          o.push_back({i, pt.X, pt.Y, 0, -1});
        }
        outlines.push_back(o);
      }
      for (double tol : set.tolerances)
        ExpectSameAsScan(outlines, tol);
    }
  }
}

// A generated tessellation numbers every corner after the true point it copies: with 2 x jitter
// below the tolerance, corners merge exactly when their numbers match.
TEST(Merging, GeneratedTessellationJoinsCopiesOfTheSamePoint) {
  TempDir dir;
  const std::string f = dir.file("p.txt");
  WriteFile(f, GridPolygonText(1, 6, 5, 8, 5, 0.05));
  TListePolygonesSHP l = ReadPolygonFile(f);
  TListeVertex v;
  v.Initialise();
  l.ProcessVertex(v, 20);
  std::map<int32_t, int32_t> vertexOfNumber, numberOfVertex;
  for (int p = 0; p < l.GetNbPolygones(); ++p) {
    for (int i = 0; i < l.GetPolygone(p).GetNbSommets(); ++i) {
      const TPointSHP2F S = l.GetPolygone(p).GetSommet(i);
      // `emplace` keeps the first pairing seen. Each later corner must match it, so numbers and
      // vertices correspond one to one.
      EXPECT_EQ(vertexOfNumber.emplace(S.Numero, S.IndexOrvane).first->second, S.IndexOrvane);
      EXPECT_EQ(numberOfVertex.emplace(S.IndexOrvane, S.Numero).first->second, S.Numero);
    }
  }
  // cols 6, rows 5: (cols + 1)(rows + 1) + (K - 1) edges + 2, edges = cols(rows + 1) + rows(cols + 1).
  EXPECT_EQ(v.GetNbVertex(), 7 * 6 + 7 * (6 * 6 + 5 * 7) + 2);
}

// The structure made from the load's merge, its zones made by chunks side by side, against the one
// the merge made afresh gives: over several chunks, with an outline of 10,005 corners in the middle
// one, the same zones, colours, journal lines and progress.
TEST(Merging, StructureFromMergeByChunksAsMadeAfresh) {
  std::vector<Outline> outlines;
  for (int p = 0; p < 2500; ++p) {
    // Fifty squares per row, 100 m wide, so neighbours share edges and corners.
    const double x = (p % 50) * 100.0, y = (p / 50) * 100.0;
    // Polygon 1500 is replaced by 10,005 corners 0.001 m apart, 5 m below its row.
    if (p == 1500) {
      Outline big;
      for (int i = 0; i < 10005; ++i)
        big.push_back({i, x + i * 0.001, y - 5, 0, -1});
      outlines.push_back(big);
      continue;
    }
    outlines.push_back(Corners({{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}, {x, y}}));
  }
  // The same comparison runs with one thread and with four.
  for (const size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    struct Made {
      TStructureZonesOrvane Structure;
      std::vector<std::string> Lines;
      std::vector<std::pair<int64_t, int64_t>> Progress;
      std::vector<TGraphicsColor> Colours;
    } fromMerge, afresh;
    for (Made *m : {&fromMerge, &afresh}) {
      TListePolygonesSHP l = MakeListe(outlines);
      TListeVertex v;
      v.Initialise();
      l.ProcessVertex(v, 20);
      // The merge gave the polygons these colours too: the structure must give them again.
      for (int32_t p = 0; p < l.GetNbPolygones(); ++p)
        l.GetPolygone(p).SetCouleur(0);
      m->Structure.Initialise();
      const int listener = Journal::Instance().AddListener([m](const std::string &line) { m->Lines.push_back(line); });
      RecordingProgress progress;
      // Only `fromMerge` passes the merged vertex list; `afresh` passes null and merges on its
      // own.
      l.GenererOrvaneStructure(m->Structure, 20, m == &fromMerge ? &v : nullptr, Executor(threads), progress);
      m->Progress = progress.Steps;
      Journal::Instance().RemoveListener(listener);
      for (int32_t p = 0; p < l.GetNbPolygones(); ++p)
        m->Colours.push_back(l.GetPolygone(p).GetCouleur());
    }
    ASSERT_EQ(fromMerge.Structure.GetNbZones(), 2500);
    ASSERT_EQ(afresh.Structure.GetNbZones(), 2500);
    for (int32_t z = 0; z < 2500; ++z)
      ASSERT_EQ(fromMerge.Structure.ZoneAt(z), afresh.Structure.ZoneAt(z)) << z;
    EXPECT_EQ(fromMerge.Structure.ZoneAt(1500).NbPts, 10005);
    EXPECT_EQ(fromMerge.Lines, afresh.Lines);
    EXPECT_EQ(fromMerge.Progress, afresh.Progress);
    EXPECT_EQ(fromMerge.Colours, afresh.Colours);
  }
}
