#include "geometry/StructureCheck.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "geometry/Rings.h"
#include "geometry/UnitOrvaneZones.h"
#include "io/TextFile.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Pt = TPoint2Df;

// --- plane geometry on the zones' own coordinates ---

using Box = CheckBox;

Box SegmentBox(const Pt &a, const Pt &b) { return CheckSegmentBox(a, b); }

bool Same(const Pt &a, const Pt &b) { return a.X == b.X && a.Y == b.Y; }
bool Before(const Pt &a, const Pt &b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); }

// How many distinct points among q[0 .. n), counted up to 3.
int DistinctUpTo3(const Pt *q, uint32_t n) {
  if (n == 0)
    return 0;
  const Pt *second = nullptr;
  for (uint32_t i = 1; i < n; ++i) {
    if (Same(q[i], q[0]) || (second && Same(q[i], *second)))
      continue;
    if (second)
      return 3;
    second = &q[i];
  }
  return second ? 2 : 1;
}

// Twice the signed area of the triangle a, b, c: positive when c lies left of a -> b.
double Orient(const Pt &a, const Pt &b, const Pt &c) { return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X); }

int Sign(double v) { return (v > 0) - (v < 0); }

// p, collinear with a and b, lies on the segment [a, b].
bool Within(const Pt &a, const Pt &b, const Pt &p) {
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// Whether the closed segments [a, b] and [c, d] meet, and one point where they do.
bool SegmentsMeet(const Pt &a, const Pt &b, const Pt &c, const Pt &d, Pt &at) {
  const double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
  if (Sign(o1) * Sign(o2) < 0 && Sign(o3) * Sign(o4) < 0) {
    const double t = o3 / (o3 - o4);
    at = {a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)};
    return true;
  }
  // Touching: an end of one on the other.
  auto touch = [&at](double o, const Pt &s, const Pt &e, const Pt &p) {
    if (o != 0 || !Within(s, e, p))
      return false;
    at = p;
    return true;
  };
  return touch(o1, a, b, c) || touch(o2, a, b, d) || touch(o3, c, d, a) || touch(o4, c, d, b);
}

// Segments from s that go the same way from it: they overlap beyond s.
bool FoldBack(const Pt &s, const Pt &a, const Pt &b) {
  return Orient(s, a, b) == 0 && (a.X - s.X) * (b.X - s.X) + (a.Y - s.Y) * (b.Y - s.Y) > 0;
}

// Direction d from v lies strictly inside the corner of a counter-clockwise ring at v, whose
// next point is n and previous point p.
bool InCorner(const Pt &v, const Pt &n, const Pt &p, const Pt &d) {
  const double o = Orient(v, n, p);
  if (o > 0)
    return Orient(v, n, d) > 0 && Orient(v, d, p) > 0;
  if (o < 0) // a reflex corner: inside unless within the outer corner, edges included
    return !(Orient(v, p, d) >= 0 && Orient(v, d, n) >= 0);
  return Orient(v, n, d) > 0; // a straight one
}

// Where the edges of the closed ring q[0 .. m] meet other than where consecutive edges join,
// appended to `points` in the order a sweep over the edges by their lowest X finds them; `order` is
// scratch.
void RingCrossings(const Pt *q, uint32_t m, std::vector<uint32_t> &order, std::vector<Pt> &points) {
  order.resize(m);
  for (uint32_t i = 0; i < m; ++i)
    order[i] = i;
  auto xmin = [q](uint32_t i) { return std::min(q[i].X, q[i + 1].X); };
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return xmin(a) < xmin(b); });
  for (uint32_t ii = 0; ii < m; ++ii) {
    const uint32_t e = order[ii];
    const Box be = SegmentBox(q[e], q[e + 1]);
    for (uint32_t jj = ii + 1; jj < m && xmin(order[jj]) <= be.X2; ++jj) {
      const uint32_t i = std::min(e, order[jj]), j = std::max(e, order[jj]);
      if (!be.Meets(SegmentBox(q[order[jj]], q[order[jj] + 1])))
        continue;
      Pt at;
      bool meet;
      if (j == i + 1) {
        meet = FoldBack(q[j], q[i], q[j + 1]);
        at = q[j];
      } else if (i == 0 && j == m - 1) {
        meet = FoldBack(q[0], q[1], q[m - 1]);
        at = q[0];
      } else {
        meet = SegmentsMeet(q[i], q[i + 1], q[j], q[j + 1], at);
      }
      if (meet)
        points.push_back(at);
    }
  }
}

// Twice the signed area of the closed ring q[0 .. m], taken from its first point: below 0 when it
// turns clockwise.
double TwiceArea(const Pt *q, uint32_t m) {
  double area2 = 0;
  for (uint32_t i = 1; i + 1 < m; ++i)
    area2 += Orient(q[0], q[i], q[i + 1]);
  return area2;
}

// --- the zones as rings ---

enum class Shape : uint8_t { Empty, Collapsed, Simple, Crossing };

struct Zone {
  // Rings[RingBegin .. RingEnd): the outline without consecutive equal points, closed (last point
  // equal to the first); a simple ring turns counter-clockwise.
  uint32_t RingBegin = 0, RingEnd = 0;
  // Positions[PosBegin .. PosEnd): the distinct vertex positions, sorted.
  uint32_t PosBegin = 0, PosEnd = 0;
  Box Bounds;
  Shape Form = Shape::Empty;
  bool Island = false;
  uint32_t Edges() const { return RingEnd - RingBegin - 1; }
};

class Checker {
public:
  Checker(const TStructureZonesOrvane &S, double Near, double IntersticeArea, Progress &progress)
      : FS(S), FNear(Near), FIntersticeArea(IntersticeArea), FProgress(progress) {
    FContext = GEOS_init_r();
    GEOSContext_setErrorMessageHandler_r(FContext, &Checker::GeosError, this);
  }
  ~Checker() {
    if (FTree)
      GEOSSTRtree_destroy_r(FContext, FTree);
    for (GEOSGeometry *g : FTreeBoxes)
      GEOSGeom_destroy_r(FContext, g);
    for (GEOSGeometry *g : FGeoms)
      if (g)
        GEOSGeom_destroy_r(FContext, g);
    GEOS_finish_r(FContext);
  }
  Checker(const Checker &) = delete;
  Checker &operator=(const Checker &) = delete;

  StructureCheckResult Run();

private:
  static void GeosError(const char *message, void *self) { static_cast<Checker *>(self)->FGeosError = message; }

  void Prepare();
  void CheckOwnRing(int32_t z);
  void MakeCrossingZonesValid();
  void AddPieces(const GEOSGeometry *g);
  void CheckPairs();
  void CheckPair(int32_t a, int32_t b);
  void NearMisses(int32_t a, int32_t b);
  bool MayOverlap(int32_t a, int32_t b);
  bool MayOverlap(const Zone &A, const Zone &B);
  int PointInRing(const Zone &Z, const Pt &p) const;
  bool Inside(const Zone &Outer, const Zone &Inner) const;
  void Overlap(int32_t a, int32_t b);
  void IslandDistance(int32_t a, int32_t b);
  void Interstices();
  GEOSGeometry *UnsharedEdges() const;
  void Interstice(const GEOSGeometry *Face);
  GEOSGeometry *Geometry(int32_t z);
  void EdgesIn(const Zone &Z, const Box &b, std::vector<uint32_t> &out) const;
  // The zones whose boxes meet b, in zone order.
  void ZonesMeeting(const Box &b, std::vector<int32_t> &out);

  CheckFinding &Add(CheckKind kind, int32_t z1, int32_t z2, const Pt &at, double value, const Box &box);

  const Pt *Ring(const Zone &Z) const { return FRings.data() + Z.RingBegin; }
  Pt VertexPt(int32_t pos) const {
    const TVertexOrvane &V = FS.ListeVertex().VertexAt(pos);
    return {V.X, V.Y};
  }

  const TStructureZonesOrvane &FS;
  const double FNear;
  const double FIntersticeArea;
  Progress &FProgress;
  GEOSContextHandle_t FContext = nullptr;
  std::string FGeosError;
  std::vector<Zone> FZones;
  std::vector<Pt> FRings;
  // The vertex position of each point of the zones' rings (not of the pieces after them).
  std::vector<int32_t> FRingPos;
  // The zones' boxes in an index, made for the pairs and kept for the interstices.
  GEOSSTRtree *FTree = nullptr;
  std::vector<GEOSGeometry *> FTreeBoxes;
  std::vector<int32_t> FTreeIds;
  std::vector<int32_t> FPositions;
  // For each vertex position: the first zone using it, and how many zones use it.
  struct VertexUse {
    int32_t FirstZone = -1;
    int32_t Zones = 0;
  };
  std::vector<VertexUse> FUse;
  std::vector<GEOSGeometry *> FGeoms;
  // The outer rings of the zones that cross themselves once made valid, as simple zones, the pieces
  // of zone z in FPieces[FPiecesStart[z] .. FPiecesStart[z + 1]) (none for the other zones).
  std::vector<Zone> FPieces;
  std::vector<uint32_t> FPiecesStart;
  struct Nearest {
    double D = std::numeric_limits<double>::infinity();
    int32_t Other = -1;
    Pt At;
    Box Around;
  };
  std::vector<Nearest> FIslandNearest;
  std::vector<CheckFinding> FFindings;
  int64_t FPairs = 0;
  int64_t FOverlays = 0;
  // Scratch lists of one pair.
  std::vector<uint32_t> FEdgesA, FEdgesB, FVerticesB;
  std::vector<Pt> FScratchPts;
  std::vector<int32_t> FScratchZones;
};

CheckFinding &Checker::Add(CheckKind kind, int32_t z1, int32_t z2, const Pt &at, double value, const Box &box) {
  CheckFinding F;
  F.Kind = kind;
  auto ref = [this](int32_t z) {
    CheckZone r;
    r.Index = z;
    if (z >= 0) {
      const TUneZone &U = FS.ZoneAt(z);
      r.IDZone = U.IDZone;
      r.NomZone = U.NomZone;
    }
    return r;
  };
  F.Zone1 = ref(z1);
  F.Zone2 = ref(z2);
  F.X = at.X;
  F.Y = at.Y;
  F.Value = value;
  if (box.Empty()) {
    F.BoxMin = F.BoxMax = at;
  } else {
    F.BoxMin = {box.X1, box.Y1};
    F.BoxMax = {box.X2, box.Y2};
  }
  FFindings.push_back(std::move(F));
  return FFindings.back();
}

// Rings, vertex use, and what a zone shows on its own: collapse, repeats.
void Checker::Prepare() {
  const int32_t NbZones = FS.GetNbZones();
  const int32_t NbVertex = FS.GetNbVertex();
  FZones.resize(static_cast<size_t>(NbZones));
  FUse.assign(static_cast<size_t>(NbVertex), {});
  const ZonePointLists Lists(FS);
  FRings.reserve(Lists.Count() + static_cast<size_t>(NbZones));
  FRingPos.reserve(Lists.Count() + static_cast<size_t>(NbZones));
  FPositions.reserve(Lists.Count());
  for (int32_t z = 0; z < NbZones; ++z) {
    const std::span<const int32_t> list = Lists.Of(z);
    Zone &Z = FZones[static_cast<size_t>(z)];
    // Vertex use.
    Z.PosBegin = static_cast<uint32_t>(FPositions.size());
    FPositions.insert(FPositions.end(), list.begin(), list.end());
    std::sort(FPositions.begin() + Z.PosBegin, FPositions.end());
    FPositions.erase(std::unique(FPositions.begin() + Z.PosBegin, FPositions.end()), FPositions.end());
    Z.PosEnd = static_cast<uint32_t>(FPositions.size());
    for (uint32_t k = Z.PosBegin; k < Z.PosEnd; ++k) {
      const int32_t pos = FPositions[k];
      VertexUse &U = FUse[static_cast<size_t>(pos)];
      if (U.FirstZone < 0)
        U.FirstZone = z;
      ++U.Zones;
    }
    // Consecutive repeats, by position.
    int32_t repeats = 0, firstRepeat = -1;
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i] == list[i - 1] && repeats++ == 0)
        firstRepeat = list[i];
    // The ring, by coordinates.
    Z.RingBegin = static_cast<uint32_t>(FRings.size());
    for (int32_t pos : list) {
      const Pt p = VertexPt(pos);
      if (FRings.size() == Z.RingBegin || !Same(FRings.back(), p)) {
        FRings.push_back(p);
        FRingPos.push_back(pos);
      }
      Z.Bounds.Add(p);
    }
    if (FRings.size() > Z.RingBegin &&
        (FRings.size() - Z.RingBegin == 1 || !Same(FRings.back(), FRings[Z.RingBegin]))) {
      FRings.push_back(FRings[Z.RingBegin]);
      FRingPos.push_back(FRingPos[Z.RingBegin]);
    }
    Z.RingEnd = static_cast<uint32_t>(FRings.size());
    if (repeats > 0) {
      const Pt p = VertexPt(firstRepeat);
      Add(CheckKind::RepeatedVertex, z, -1, p, repeats, Z.Bounds);
    }
    if (list.empty()) {
      Add(CheckKind::Collapsed, z, -1, {0, 0}, 0, Z.Bounds);
      continue;
    }
    const int distinct = DistinctUpTo3(Ring(Z), Z.RingEnd - Z.RingBegin - 1);
    if (distinct < 3) {
      const Pt centre{(Z.Bounds.X1 + Z.Bounds.X2) / 2, (Z.Bounds.Y1 + Z.Bounds.Y2) / 2};
      Add(CheckKind::Collapsed, z, -1, centre, distinct, Z.Bounds);
      Z.Form = Shape::Collapsed;
      continue;
    }
    CheckOwnRing(z);
  }
  for (Zone &Z : FZones) {
    if (Z.Form == Shape::Empty)
      continue;
    Z.Island = true;
    for (uint32_t k = Z.PosBegin; k < Z.PosEnd && Z.Island; ++k)
      Z.Island = FUse[static_cast<size_t>(FPositions[k])].Zones == 1;
  }
  FIslandNearest.resize(FZones.size());
  FGeoms.assign(FZones.size(), nullptr);
}

void Checker::CheckOwnRing(int32_t z) {
  Zone &Z = FZones[static_cast<size_t>(z)];
  const Pt *q = Ring(Z);
  const uint32_t m = Z.Edges();
  std::vector<Pt> &points = FScratchPts;
  points.clear();
  RingCrossings(q, m, FEdgesA, points);
  if (!points.empty()) {
    Z.Form = Shape::Crossing;
    const Pt first = points.front();
    std::sort(points.begin(), points.end(), Before);
    points.erase(std::unique(points.begin(), points.end(), Same), points.end());
    Add(CheckKind::SelfCrossing, z, -1, first, static_cast<double>(points.size()), Z.Bounds);
    return;
  }
  Z.Form = Shape::Simple;
  // Counter-clockwise, so that a zone's inside lies left of each of its edges.
  if (TwiceArea(q, m) < 0) {
    std::reverse(FRings.begin() + Z.RingBegin, FRings.begin() + Z.RingEnd);
    std::reverse(FRingPos.begin() + Z.RingBegin, FRingPos.begin() + Z.RingEnd);
  }
}

void Checker::EdgesIn(const Zone &Z, const Box &b, std::vector<uint32_t> &out) const {
  out.clear();
  const Pt *q = Ring(Z);
  for (uint32_t i = 0, m = Z.Edges(); i < m; ++i)
    if (b.Meets(SegmentBox(q[i], q[i + 1])))
      out.push_back(i);
}

// Every pair of zones whose boxes, grown by the distance, meet: the pairs come from an STRtree of
// the zones' boxes, never from all pairs.
void Checker::CheckPairs() {
  FTree = GEOSSTRtree_create_r(FContext, 10);
  FTreeIds.resize(FZones.size());
  for (size_t z = 0; z < FZones.size(); ++z) {
    FTreeIds[z] = static_cast<int32_t>(z);
    if (FZones[z].Form == Shape::Empty)
      continue;
    const Box &b = FZones[z].Bounds;
    GEOSGeometry *g = GEOSGeom_createRectangle_r(FContext, b.X1, b.Y1, b.X2, b.Y2);
    if (!g)
      throw TessarelError("GEOS: " + FGeosError);
    FTreeBoxes.push_back(g);
    GEOSSTRtree_insert_r(FContext, FTree, g, &FTreeIds[z]);
  }
  std::vector<int32_t> found;
  const int64_t total = static_cast<int64_t>(FZones.size());
  for (int32_t a = 0; a < static_cast<int32_t>(FZones.size()); ++a) {
    FProgress.Advance(a, total);
    const Zone &A = FZones[static_cast<size_t>(a)];
    if (A.Form == Shape::Empty)
      continue;
    ZonesMeeting(A.Bounds.Grown(std::max(FNear, 0.0)), found);
    for (int32_t b : found)
      if (b > a) {
        CheckPair(a, b);
        ++FPairs;
      }
  }
}

void Checker::ZonesMeeting(const Box &b, std::vector<int32_t> &out) {
  out.clear();
  GEOSGeometry *q = GEOSGeom_createRectangle_r(FContext, b.X1, b.Y1, b.X2, b.Y2);
  if (!q)
    throw TessarelError("GEOS: " + FGeosError);
  GEOSSTRtree_query_r(
      FContext, FTree, q,
      [](void *item, void *found) {
        static_cast<std::vector<int32_t> *>(found)->push_back(*static_cast<int32_t *>(item));
      },
      &out);
  GEOSGeom_destroy_r(FContext, q);
  std::sort(out.begin(), out.end());
}

void Checker::CheckPair(int32_t a, int32_t b) {
  const Zone &A = FZones[static_cast<size_t>(a)];
  const Zone &B = FZones[static_cast<size_t>(b)];
  NearMisses(a, b);
  NearMisses(b, a);
  const bool polygons =
      (A.Form == Shape::Simple || A.Form == Shape::Crossing) && (B.Form == Shape::Simple || B.Form == Shape::Crossing);
  if (polygons && A.Bounds.Meets(B.Bounds) && MayOverlap(a, b))
    Overlap(a, b);
  if (A.Island || B.Island)
    IslandDistance(a, b);
}

// The vertices of zone a within the distance of zone b's outline that b does not use. A vertex
// used by several zones is told once for b, by the first zone that uses it.
void Checker::NearMisses(int32_t a, int32_t b) {
  const Zone &A = FZones[static_cast<size_t>(a)];
  const Zone &B = FZones[static_cast<size_t>(b)];
  const Box reach = B.Bounds.Grown(FNear);
  if (reach.Empty() || !reach.Meets(A.Bounds))
    return;
  bool edgesListed = false;
  const Pt *q = Ring(B);
  for (uint32_t k = A.PosBegin; k < A.PosEnd; ++k) {
    const int32_t pos = FPositions[k];
    const Pt v = VertexPt(pos);
    if (!reach.Holds(v) || FUse[static_cast<size_t>(pos)].FirstZone != a ||
        std::binary_search(FPositions.begin() + B.PosBegin, FPositions.begin() + B.PosEnd, pos))
      continue;
    if (!edgesListed) {
      EdgesIn(B, A.Bounds.Grown(FNear), FEdgesB);
      edgesListed = true;
    }
    double best = std::numeric_limits<double>::infinity();
    Pt bestAt;
    for (uint32_t e : FEdgesB) {
      if (!SegmentBox(q[e], q[e + 1]).Grown(FNear).Holds(v))
        continue;
      Pt at;
      const double d = SegmentDistance(v, q[e], q[e + 1], at);
      if (d < best)
        best = d, bestAt = at;
    }
    if (best <= FNear) {
      Box around;
      around.Add(v);
      around.Add(bestAt);
      Add(CheckKind::NearMiss, a, b, v, best, around);
    }
  }
}

// Whether zones a and b may overlap: false only when they certainly do not. A zone that crosses
// itself is looked at through the outer rings of its valid form, which hold all of it.
bool Checker::MayOverlap(int32_t a, int32_t b) {
  const Zone &A = FZones[static_cast<size_t>(a)];
  const Zone &B = FZones[static_cast<size_t>(b)];
  if (A.Form != Shape::Crossing && B.Form != Shape::Crossing)
    return MayOverlap(A, B);
  const auto pieces = [this](int32_t z, const Zone &Z) {
    return Z.Form == Shape::Crossing ? std::span<const Zone>(FPieces.data() + FPiecesStart[static_cast<size_t>(z)],
                                                             FPieces.data() + FPiecesStart[static_cast<size_t>(z) + 1])
                                     : std::span<const Zone>(&Z, 1);
  };
  for (const Zone &PA : pieces(a, A))
    for (const Zone &PB : pieces(b, B))
      if (PA.Bounds.Meets(PB.Bounds) && MayOverlap(PA, PB))
        return true;
  return false;
}

// Whether two simple zones may overlap: false only when they certainly do not. Their outlines
// then meet only at shared vertices and along edges they share in opposite directions, neither
// lies inside the other, and at each shared vertex their corners lie side by side.
bool Checker::MayOverlap(const Zone &A, const Zone &B) {
  const Box strip = A.Bounds.Meet(B.Bounds);
  EdgesIn(A, strip, FEdgesA);
  EdgesIn(B, strip, FEdgesB);
  const Pt *qa = Ring(A);
  const Pt *qb = Ring(B);
  for (uint32_t ea : FEdgesA) {
    const Pt &a1 = qa[ea], &a2 = qa[ea + 1];
    const Box ba = SegmentBox(a1, a2);
    for (uint32_t eb : FEdgesB) {
      const Pt &b1 = qb[eb], &b2 = qb[eb + 1];
      if (!ba.Meets(SegmentBox(b1, b2)))
        continue;
      const bool s11 = Same(a1, b1), s12 = Same(a1, b2), s21 = Same(a2, b1), s22 = Same(a2, b2);
      if (s11 && s22)
        return true; // an edge shared in the same direction: both zones on its left
      if (s12 && s21)
        continue;
      if (s11 || s12 || s21 || s22) {
        const Pt &s = s11 || s12 ? a1 : a2;
        if (FoldBack(s, s11 || s12 ? a2 : a1, s11 || s21 ? b2 : b1))
          return true;
        continue;
      }
      Pt at;
      if (SegmentsMeet(a1, a2, b1, b2, at))
        return true;
    }
  }
  // Corners at shared vertices: one edge of either inside the other's corner.
  const uint32_t ma = A.Edges(), mb = B.Edges();
  FVerticesB.clear();
  for (uint32_t j = 0; j < mb; ++j)
    if (strip.Holds(qb[j]))
      FVerticesB.push_back(j);
  for (uint32_t i = 0; i < ma && !FVerticesB.empty(); ++i) {
    if (!strip.Holds(qa[i]))
      continue;
    for (uint32_t j : FVerticesB) {
      if (!Same(qa[i], qb[j]))
        continue;
      const Pt &v = qa[i];
      const Pt &na = qa[i + 1], &pa = qa[i == 0 ? ma - 1 : i - 1];
      const Pt &nb = qb[j + 1], &pb = qb[j == 0 ? mb - 1 : j - 1];
      if (InCorner(v, na, pa, nb) || InCorner(v, na, pa, pb) || InCorner(v, nb, pb, na) || InCorner(v, nb, pb, pa))
        return true;
    }
  }
  return (A.Bounds.Contains(B.Bounds) && Inside(A, B)) || (B.Bounds.Contains(A.Bounds) && Inside(B, A));
}

// 1 inside the ring, -1 outside, 0 on it.
int Checker::PointInRing(const Zone &Z, const Pt &p) const {
  const Pt *q = Ring(Z);
  bool in = false;
  for (uint32_t i = 0, m = Z.Edges(); i < m; ++i) {
    const Pt &a = q[i], &b = q[i + 1];
    if (Orient(a, b, p) == 0 && Within(a, b, p))
      return 0;
    if ((a.Y > p.Y) != (b.Y > p.Y)) {
      const double o = Orient(a, b, p);
      if ((b.Y > a.Y) == (o > 0))
        in = !in;
    }
  }
  return in ? 1 : -1;
}

// Inner lies inside Outer, knowing that their outlines do not cross: a vertex or a mid-edge of
// Inner off Outer's outline tells.
bool Checker::Inside(const Zone &Outer, const Zone &Inner) const {
  const Pt *q = Ring(Inner);
  for (uint32_t i = 0, m = Inner.Edges(); i < m; ++i)
    if (const int w = PointInRing(Outer, q[i]))
      return w > 0;
  for (uint32_t i = 0, m = Inner.Edges(); i < m; ++i)
    if (const int w = PointInRing(Outer, {(q[i].X + q[i + 1].X) / 2, (q[i].Y + q[i + 1].Y) / 2}))
      return w > 0;
  return true; // the same outline: let the overlay tell
}

// The zone as a GEOS polygon; a ring that crosses itself made valid first.
GEOSGeometry *Checker::Geometry(int32_t z) {
  GEOSGeometry *&g = FGeoms[static_cast<size_t>(z)];
  if (g)
    return g;
  const Zone &Z = FZones[static_cast<size_t>(z)];
  GEOSCoordSequence *seq =
      GEOSCoordSeq_copyFromBuffer_r(FContext, &Ring(Z)->X, Z.RingEnd - Z.RingBegin, /*hasZ*/ 0, /*hasM*/ 0);
  GEOSGeometry *ring = seq ? GEOSGeom_createLinearRing_r(FContext, seq) : nullptr;
  GEOSGeometry *poly = ring ? GEOSGeom_createPolygon_r(FContext, ring, nullptr, 0) : nullptr;
  if (poly && Z.Form == Shape::Crossing) {
    GEOSGeometry *valid = GEOSMakeValid_r(FContext, poly);
    GEOSGeom_destroy_r(FContext, poly);
    poly = valid;
  }
  if (!poly)
    throw TessarelError("GEOS: " + FGeosError);
  return g = poly;
}

// Each zone that crosses itself made valid once, before any pair is looked at, and the outer rings
// of its valid form kept as simple pieces: a pair whose pieces certainly do not overlap then needs no
// overlay, which on such a zone costs many times more than on a simple one.
void Checker::MakeCrossingZonesValid() {
  FPiecesStart.assign(FZones.size() + 1, 0);
  for (size_t z = 0; z < FZones.size(); ++z) {
    if (FZones[z].Form == Shape::Crossing) {
      FProgress.CheckCancelled();
      AddPieces(Geometry(static_cast<int32_t>(z)));
    }
    FPiecesStart[z + 1] = static_cast<uint32_t>(FPieces.size());
  }
}

// The outer ring of each polygon of g, counter-clockwise, as a simple zone.
void Checker::AddPieces(const GEOSGeometry *g) {
  const int type = GEOSGeomTypeId_r(FContext, g);
  if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
    for (int i = 0, n = GEOSGetNumGeometries_r(FContext, g); i < n; ++i)
      AddPieces(GEOSGetGeometryN_r(FContext, g, i));
    return;
  }
  if (type != GEOS_POLYGON)
    return; // points and lines hold no area
  const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(FContext, GEOSGetExteriorRing_r(FContext, g));
  unsigned size = 0;
  if (!seq || !GEOSCoordSeq_getSize_r(FContext, seq, &size) || size < 4)
    return;
  Zone P;
  P.RingBegin = static_cast<uint32_t>(FRings.size());
  for (unsigned i = 0; i < size; ++i) {
    Pt p;
    GEOSCoordSeq_getXY_r(FContext, seq, i, &p.X, &p.Y);
    FRings.push_back(p);
    P.Bounds.Add(p);
  }
  P.RingEnd = static_cast<uint32_t>(FRings.size());
  P.Form = Shape::Simple;
  if (TwiceArea(Ring(P), P.Edges()) < 0)
    std::reverse(FRings.begin() + P.RingBegin, FRings.begin() + P.RingEnd);
  FPieces.push_back(P);
}

void Checker::Overlap(int32_t a, int32_t b) {
  ++FOverlays;
  GEOSGeometry *inter = GEOSIntersection_r(FContext, Geometry(a), Geometry(b));
  if (!inter) {
    // Outlines GEOS finds invalid where the sweep did not (a few ulps apart): made valid, again.
    GEOSGeometry *va = GEOSMakeValid_r(FContext, Geometry(a));
    GEOSGeometry *vb = GEOSMakeValid_r(FContext, Geometry(b));
    if (va && vb)
      inter = GEOSIntersection_r(FContext, va, vb);
    GEOSGeom_destroy_r(FContext, va);
    GEOSGeom_destroy_r(FContext, vb);
    if (!inter)
      throw TessarelError("GEOS: " + FGeosError);
  }
  double area = 0;
  GEOSArea_r(FContext, inter, &area);
  if (area > kOverlapMinArea) {
    Pt at;
    Box box;
    if (GEOSGeometry *p = GEOSPointOnSurface_r(FContext, inter)) {
      GEOSGeomGetX_r(FContext, p, &at.X);
      GEOSGeomGetY_r(FContext, p, &at.Y);
      GEOSGeom_destroy_r(FContext, p);
    }
    GEOSGeom_getXMin_r(FContext, inter, &box.X1);
    GEOSGeom_getYMin_r(FContext, inter, &box.Y1);
    GEOSGeom_getXMax_r(FContext, inter, &box.X2);
    GEOSGeom_getYMax_r(FContext, inter, &box.Y2);
    Add(CheckKind::Overlap, a, b, at, area, box);
  }
  GEOSGeom_destroy_r(FContext, inter);
}

// For an island among the two zones: their distance, when within reach, and the island's point
// nearest to the other.
void Checker::IslandDistance(int32_t a, int32_t b) {
  const Zone &A = FZones[static_cast<size_t>(a)];
  const Zone &B = FZones[static_cast<size_t>(b)];
  const Pt *qa = Ring(A);
  const Pt *qb = Ring(B);
  const Box reach = A.Bounds.Meet(B.Bounds.Grown(FNear));
  double d = std::numeric_limits<double>::infinity();
  Pt onA, onB;
  for (uint32_t i = 0, ma = A.Edges(); i < ma && d > 0; ++i) {
    const Box ba = SegmentBox(qa[i], qa[i + 1]);
    if (!ba.Meets(reach))
      continue;
    for (uint32_t j = 0, mb = B.Edges(); j < mb && d > 0; ++j) {
      const Box bb = SegmentBox(qb[j], qb[j + 1]);
      if (!bb.Grown(FNear).Meets(ba))
        continue;
      Pt at;
      if (SegmentsMeet(qa[i], qa[i + 1], qb[j], qb[j + 1], at)) {
        d = 0, onA = onB = at;
        break;
      }
      // Segments that do not meet are nearest at an end of one of them.
      for (int k = 0; k < 4; ++k) {
        const Pt &p = k == 0 ? qa[i] : k == 1 ? qa[i + 1] : k == 2 ? qb[j] : qb[j + 1];
        const Pt &s = k < 2 ? qb[j] : qa[i];
        const Pt &e = k < 2 ? qb[j + 1] : qa[i + 1];
        Pt n;
        const double dk = SegmentDistance(p, s, e, n);
        if (dk < d) {
          d = dk;
          onA = k < 2 ? p : n;
          onB = k < 2 ? n : p;
        }
      }
    }
  }
  if (d > 0) {
    // One inside the other: no outline meets the other, any vertex tells.
    if (B.Form == Shape::Simple || B.Form == Shape::Crossing)
      if (B.Bounds.Contains(A.Bounds) && PointInRing(B, qa[0]) > 0)
        d = 0, onA = onB = qa[0];
    if (A.Form == Shape::Simple || A.Form == Shape::Crossing)
      if (A.Bounds.Contains(B.Bounds) && PointInRing(A, qb[0]) > 0)
        d = 0, onA = onB = qb[0];
  }
  if (d > FNear)
    return;
  Box around;
  around.Add(onA);
  around.Add(onB);
  auto keep = [&](int32_t island, int32_t other, const Pt &at) {
    Nearest &N = FIslandNearest[static_cast<size_t>(island)];
    if (d < N.D)
      N = {d, other, at, around};
  };
  if (A.Island)
    keep(a, b, onA);
  if (B.Island)
    keep(b, a, onB);
}

// The edges of the zones' outlines that no other edge runs along the other way, as one GEOS
// multi-line (null when there is none): an edge two zones share, each turning its own way, lies
// inside the union of the zones, the others bound it.
GEOSGeometry *Checker::UnsharedEdges() const {
  // Each edge filed under its lower vertex position: the higher one, and +1 when it runs upwards.
  struct Run {
    int32_t Other;
    int32_t Way;
    uint32_t At; // the edge's first point in FRings
  };
  std::vector<uint32_t> start(FUse.size() + 1, 0);
  const auto forEdge = [this](auto &&f) {
    for (const Zone &Z : FZones)
      if (Z.Form == Shape::Simple || Z.Form == Shape::Crossing)
        for (uint32_t i = Z.RingBegin; i + 1 < Z.RingEnd; ++i)
          f(i, FRingPos[i], FRingPos[i + 1]);
  };
  forEdge([&](uint32_t, int32_t p, int32_t q) { ++start[static_cast<size_t>(std::min(p, q)) + 1]; });
  for (size_t v = 0; v + 1 < start.size(); ++v)
    start[v + 1] += start[v];
  std::vector<Run> runs(start.back());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  forEdge([&](uint32_t i, int32_t p, int32_t q) {
    runs[fill[static_cast<size_t>(std::min(p, q))]++] = {std::max(p, q), p < q ? 1 : -1, i};
  });
  std::vector<GEOSGeometry *> lines;
  for (size_t v = 0; v + 1 < start.size(); ++v) {
    const auto first = runs.begin() + start[v], last = runs.begin() + start[v + 1];
    std::sort(first, last, [](const Run &a, const Run &b) { return a.Other < b.Other; });
    for (auto it = first; it != last;) {
      auto end = it;
      int32_t net = 0;
      for (; end != last && end->Other == it->Other; ++end)
        net += end->Way;
      if (net != 0) {
        const Pt &a = FRings[it->At], &b = FRings[it->At + 1];
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(FContext, 2, 2);
        GEOSCoordSeq_setXY_r(FContext, seq, 0, a.X, a.Y);
        GEOSCoordSeq_setXY_r(FContext, seq, 1, b.X, b.Y);
        lines.push_back(GEOSGeom_createLineString_r(FContext, seq));
      }
      it = end;
    }
  }
  if (lines.empty())
    return nullptr;
  return GEOSGeom_createCollection_r(FContext, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
}

// The holes of the union of the zones: the faces that the unshared edges, noded, close and that no
// zone covers. Those of more than kOverlapMinArea and less than the largest interstice are told.
void Checker::Interstices() {
  if (!(FIntersticeArea > kOverlapMinArea))
    return;
  FProgress.CheckCancelled();
  GEOSGeometry *edges = UnsharedEdges();
  if (!edges)
    return;
  GEOSGeometry *noded = GEOSNode_r(FContext, edges);
  GEOSGeom_destroy_r(FContext, edges);
  if (!noded)
    throw TessarelError("GEOS: " + FGeosError);
  const GEOSGeometry *input[] = {noded};
  GEOSGeometry *faces = GEOSPolygonize_r(FContext, input, 1);
  GEOSGeom_destroy_r(FContext, noded);
  if (!faces)
    throw TessarelError("GEOS: " + FGeosError);
  try {
    for (int i = 0, n = GEOSGetNumGeometries_r(FContext, faces); i < n; ++i) {
      FProgress.CheckCancelled();
      Interstice(GEOSGetGeometryN_r(FContext, faces, i));
    }
  } catch (...) {
    GEOSGeom_destroy_r(FContext, faces);
    throw;
  }
  GEOSGeom_destroy_r(FContext, faces);
}

// A face of the unshared edges: an interstice when its area is within bounds and no zone covers it
// (no zone edge runs inside a face, so one point inside it tells). Its zones are the first two, in
// zone order, whose outline it touches.
void Checker::Interstice(const GEOSGeometry *Face) {
  double area = 0;
  if (!GEOSArea_r(FContext, Face, &area) || !(area > kOverlapMinArea && area < FIntersticeArea))
    return;
  Pt at;
  GEOSGeometry *p = GEOSPointOnSurface_r(FContext, Face);
  if (!p)
    throw TessarelError("GEOS: " + FGeosError);
  GEOSGeomGetX_r(FContext, p, &at.X);
  GEOSGeomGetY_r(FContext, p, &at.Y);
  GEOSGeom_destroy_r(FContext, p);
  Box box;
  GEOSGeom_getXMin_r(FContext, Face, &box.X1);
  GEOSGeom_getYMin_r(FContext, Face, &box.Y1);
  GEOSGeom_getXMax_r(FContext, Face, &box.X2);
  GEOSGeom_getYMax_r(FContext, Face, &box.Y2);
  // Its outline is made of the zones' edges, cut where they cross: within a millimetre.
  constexpr double kTouch = 1.0E-3;
  std::vector<int32_t> &found = FScratchZones;
  ZonesMeeting(box.Grown(kTouch), found);
  for (const int32_t z : found) {
    const Zone &Z = FZones[static_cast<size_t>(z)];
    if ((Z.Form == Shape::Simple || Z.Form == Shape::Crossing) && Z.Bounds.Holds(at) && PointInRing(Z, at) >= 0)
      return;
  }
  FScratchPts.clear();
  const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(FContext, GEOSGetExteriorRing_r(FContext, Face));
  unsigned size = 0;
  if (seq && GEOSCoordSeq_getSize_r(FContext, seq, &size))
    for (unsigned i = 0; i < size; ++i) {
      Pt c;
      GEOSCoordSeq_getXY_r(FContext, seq, i, &c.X, &c.Y);
      FScratchPts.push_back(c);
    }
  int32_t zones[2] = {-1, -1};
  int32_t nearest = -1;
  double nearestD = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < found.size() && zones[1] < 0; ++k) {
    const int32_t z = found[k];
    const Zone &Z = FZones[static_cast<size_t>(z)];
    if (Z.Form != Shape::Simple && Z.Form != Shape::Crossing)
      continue;
    // The face's corners lie on the edges of the zones around it: the nearest corner tells.
    EdgesIn(Z, box.Grown(kTouch), FEdgesB);
    const Pt *q = Ring(Z);
    double d = std::numeric_limits<double>::infinity();
    for (const Pt &c : FScratchPts)
      for (const uint32_t e : FEdgesB) {
        Pt n;
        d = std::min(d, SegmentDistance(c, q[e], q[e + 1], n));
      }
    if (d <= kTouch)
      zones[zones[0] < 0 ? 0 : 1] = z;
    else if (d < nearestD)
      nearestD = d, nearest = z;
  }
  if (zones[0] < 0)
    zones[0] = nearest >= 0 || found.empty() ? nearest : found.front();
  Add(CheckKind::Interstice, zones[0], zones[1], at, area, box);
}

StructureCheckResult Checker::Run() {
  Prepare();
  MakeCrossingZonesValid();
  CheckPairs();
  Interstices();
  for (size_t z = 0; z < FZones.size(); ++z) {
    const Nearest &N = FIslandNearest[z];
    if (N.Other >= 0)
      Add(CheckKind::Island, static_cast<int32_t>(z), N.Other, N.At, N.D, N.Around);
  }
  std::stable_sort(FFindings.begin(), FFindings.end(), [](const CheckFinding &a, const CheckFinding &b) {
    if (a.Kind != b.Kind)
      return a.Kind < b.Kind;
    if (a.Zone1.Index != b.Zone1.Index)
      return a.Zone1.Index < b.Zone1.Index;
    return a.Zone2.Index < b.Zone2.Index;
  });
  StructureCheckResult R;
  R.Near = FNear;
  R.Pairs = FPairs;
  R.Overlays = FOverlays;
  for (const Zone &Z : FZones)
    if (!Z.Bounds.Empty()) {
      R.BoxMin = {std::min(R.BoxMin.X, Z.Bounds.X1), std::min(R.BoxMin.Y, Z.Bounds.Y1)};
      R.BoxMax = {std::max(R.BoxMax.X, Z.Bounds.X2), std::max(R.BoxMax.Y, Z.Bounds.Y2)};
    }
  for (const CheckFinding &F : FFindings)
    ++R.CountByKind[static_cast<size_t>(F.Kind)];
  R.Findings = std::move(FFindings);
  return R;
}

struct KindText {
  const char *Name;
  const char *Value; // the value's format, the value as a float
};

const KindText kKinds[kCheckKindCount] = {
    {"Zone dégénérée", "%.0f vertex distincts"}, {"Vertex répété", "%.0f répétitions"},
    {"Auto-intersection", "%.0f croisements"},   {"Chevauchement", "surface %.2f m²"},
    {"Vertex proche", "distance %.2f m"},        {"Zone isolée", "distance %.2f m"},
    {"Interstice", "surface %.2f m²"},
};

} // namespace

double SegmentDistance(const TPoint2Df &p, const TPoint2Df &a, const TPoint2Df &b, TPoint2Df &nearest) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0.0;
  nearest = {a.X + t * dx, a.Y + t * dy};
  return std::hypot(p.X - nearest.X, p.Y - nearest.Y);
}

bool CheckTurnsRing(std::span<const TPoint2Df> Ring) {
  if (Ring.size() < 2)
    return false;
  const uint32_t m = static_cast<uint32_t>(Ring.size() - 1);
  if (DistinctUpTo3(Ring.data(), m) < 3)
    return false;
  std::vector<uint32_t> order;
  std::vector<Pt> points;
  RingCrossings(Ring.data(), m, order, points);
  return points.empty() && TwiceArea(Ring.data(), m) < 0;
}

const char *CheckKindName(CheckKind Kind) { return kKinds[static_cast<size_t>(Kind)].Name; }

std::string FindingValueText(const CheckFinding &F) {
  return Format(kKinds[static_cast<size_t>(F.Kind)].Value, {F.Value});
}

std::string FindingZonesText(const CheckFinding &F) {
  return F.Zone2.Index < 0 ? Format("%d", {F.Zone1.IDZone}) : Format("%d %d", {F.Zone1.IDZone, F.Zone2.IDZone});
}

std::string FindingLine(const CheckFinding &F) {
  if (F.Zone2.Index < 0)
    return Format("  >> %s : zone %d = %s en (%.2f, %.2f) : %s",
                  {CheckKindName(F.Kind), F.Zone1.IDZone, F.Zone1.NomZone, F.X, F.Y, FindingValueText(F)});
  return Format("  >> %s : zones %d = %s et %d = %s en (%.2f, %.2f) : %s",
                {CheckKindName(F.Kind), F.Zone1.IDZone, F.Zone1.NomZone, F.Zone2.IDZone, F.Zone2.NomZone, F.X, F.Y,
                 FindingValueText(F)});
}

StructureCheckResult CheckStructure(const TStructureZonesOrvane &Structure, double Near, Progress &progress) {
  return CheckStructure(Structure, Near, IntersticeAreaDefault(Near), progress);
}

StructureCheckResult CheckStructure(const TStructureZonesOrvane &Structure, double Near, double IntersticeArea,
                                    Progress &progress) {
  if (!(Near <= kMostNear))
    throw TessarelError(Format("Contrôle non fait : voisinage de %g m, au plus %g m", {Near, kMostNear}));
  AfficherMessage(Format("%s.ControlerStructure(Voisinage: %.2f m)", {TStructureZonesOrvane::ClassName, Near}));
  Checker C(Structure, Near, IntersticeArea, progress);
  StructureCheckResult R = C.Run();
  for (const CheckFinding &F : R.Findings)
    AfficherMessage(FindingLine(F));
  const auto &N = R.CountByKind;
  AfficherMessage(Format(
      "Contrôle: %d zones, %d constats - %s: %d ; %s: %d ; %s: %d ; %s: %d ; %s: %d ; %s: %d ; %s: %d",
      {Structure.GetNbZones(), static_cast<int64_t>(R.Findings.size()), kKinds[0].Name, N[0], kKinds[1].Name, N[1],
       kKinds[2].Name, N[2], kKinds[3].Name, N[3], kKinds[4].Name, N[4], kKinds[5].Name, N[5], kKinds[6].Name, N[6]}));
  return R;
}

void WriteFindingsCSV(const std::string &FileName, const std::vector<CheckFinding> &Findings) {
  AtomicTextWriter f(FileName);
  f.WriteLine("kind,zones,x,y,value");
  for (const CheckFinding &F : Findings)
    f.WriteLine(Format("%s,%s,%.2f,%.2f,%.2f", {CheckKindName(F.Kind), FindingZonesText(F), F.X, F.Y, F.Value}));
  f.Commit();
}
