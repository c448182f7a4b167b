#include "geometry/Simplify.h"

#include "base/Format.h"
#include "base/Journal.h"
#include "geometry/Rings.h"
#include "io/BigBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

// Twice the signed area of (a, b, c): above 0 when c lies left of a -> b. The products' rounding
// errors are added back, so that the sign holds for nearly collinear points too.
double Cross(const TPoint2Df &a, const TPoint2Df &b, const TPoint2Df &c) {
  const double dx1 = b.X - a.X, dy1 = b.Y - a.Y, dx2 = c.X - a.X, dy2 = c.Y - a.Y;
  const double p = dx1 * dy2, q = dy1 * dx2;
  return (p - q) + (std::fma(dx1, dy2, -p) - std::fma(dy1, dx2, -q));
}

int Sign(double v) { return (v > 0) - (v < 0); }

// Squared distance from p to the segment a-b.
double SegmentDistance2(const TPoint2Df &p, const TPoint2Df &a, const TPoint2Df &b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0.0;
  const double ex = a.X + t * dx - p.X, ey = a.Y + t * dy - p.Y;
  return ex * ex + ey * ey;
}

// p within the box of a-b (for a point already known to lie on the line a-b).
bool WithinBox(const TPoint2Df &p, const TPoint2Df &a, const TPoint2Df &b) {
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// Segments a-b and c-d have a point in common (touching counts).
bool SegmentsMeet(const TPoint2Df &a, const TPoint2Df &b, const TPoint2Df &c, const TPoint2Df &d) {
  const int o1 = Sign(Cross(a, b, c)), o2 = Sign(Cross(a, b, d));
  const int o3 = Sign(Cross(c, d, a)), o4 = Sign(Cross(c, d, b));
  if (o1 != o2 && o3 != o4)
    return true;
  return (o1 == 0 && WithinBox(c, a, b)) || (o2 == 0 && WithinBox(d, a, b)) || (o3 == 0 && WithinBox(a, c, d)) ||
         (o4 == 0 && WithinBox(b, c, d));
}

// Segments o-b and o-d, which share their end o, lie one along the other.
bool Overlap(const TPoint2Df &o, const TPoint2Df &b, const TPoint2Df &d) {
  return Cross(o, b, d) == 0 && (b.X - o.X) * (d.X - o.X) + (b.Y - o.Y) * (d.Y - o.Y) > 0;
}

// Up to three distinct values among v (3 means three or more).

class Simplifier {
public:
  Simplifier(const TStructureZonesOrvane &In, double Tolerance, Progress &progress);
  void Run();
  // The simplified structure, built into Out (which must be fresh).
  void Write(TStructureZonesOrvane &Out);

  SimplifyReport Report;

private:
  struct Use {
    int32_t Chain;
    int32_t RingStart; // ring index of the zone's first vertex along this chain
    bool Reversed;     // the zone walks the chain from its end to its start
  };
  struct Segment {
    int32_t Chain;
    int32_t A, B; // chain indices of two successive kept vertices, A < B
    bool Alive;
  };

  // --- reading and cutting ---
  void ReadZones();
  void FindJunctions();
  void CutIntoChains();
  int32_t ChainOf(const std::vector<int32_t> &Seq);
  int32_t RingSize(int32_t z) const { return FRingStart[z + 1] - FRingStart[z]; }
  int32_t RingAt(int32_t z, int32_t i) const { return FRing[FRingStart[z] + i]; }

  // --- chains ---
  int32_t ChainSize(int32_t c) const { return FChainStart[c + 1] - FChainStart[c]; }
  int32_t PosAt(int32_t c, int32_t i) const { return FChain[FChainStart[c] + i]; }
  const TPoint2Df &PtAt(int32_t c, int32_t i) const { return FPts[PosAt(c, i)]; }
  void DouglasPeucker(int32_t c, int32_t First, int32_t Last);
  // The vertex between A and B farthest from the segment A-B (-1 when none), its squared distance.
  int32_t Farthest(int32_t c, int32_t A, int32_t B, double &Dist2) const;
  // Keeps the farthest vertex between A and B, two successive kept vertices of chain c.
  void Split(int32_t c, int32_t A, int32_t B);

  // --- zones ---
  // The kept vertices of zone z in ring order (not closed), with their ring indices if asked.
  void Assemble(int32_t z, std::vector<int32_t> &Out, std::vector<int32_t> *RingIdx) const;
  bool ZoneNeedsMore(int32_t z);
  void FixZone(int32_t z);
  void MarkZonesDirty(int32_t c);

  // --- crossings ---
  void BuildSegments();
  int32_t AddSegment(int32_t c, int32_t A, int32_t B);
  bool Shortcut(int32_t s) const { return FSegs[s].B > FSegs[s].A + 1; }
  bool BoxesMeet(int32_t s, int32_t t) const;
  bool Crossing(int32_t s, int32_t t) const;
  void Mark(int32_t s);
  void BuildGrid();
  int32_t CellX(double x) const;
  int32_t CellY(double y) const;
  void IndexExtra(int32_t s);
  void Query(int32_t s);
  void InitialPass();

  // --- containment ---
  // 1 when p lies inside the pocket of chain c between its entries A and B (the part of the chain
  // a shortcut from A to B leaves out, closed by that shortcut), 0 on its outline, -1 outside.
  int InPocket(int32_t c, int32_t A, int32_t B, const TPoint2Df &p) const;
  // Whether a kept vertex lies inside the pocket of shortcut s: the ring it belongs to would then
  // change sides of the chain, coming to lie inside a ring it lay outside, or the other way round.
  bool PocketHoldsVertex(int32_t s);
  // Splits every shortcut whose pocket holds a kept vertex; true when it split any.
  bool ContainmentPass();

  const TStructureZonesOrvane &FIn;
  double FTol2;
  Progress &FProgress;
  BigVector<TPoint2Df> FPts;
  int32_t FNbZones = 0;
  ZonePointLists FRaw; // the point lists as read
  std::vector<uint8_t> FClosed, FFixed;
  std::vector<int32_t> FRingStart{0};
  BigVector<int32_t> FRing;  // the rings: no vertex twice in a row, not closed
  std::vector<double> FArea; // twice the signed area of each ring as read
  BigVector<uint8_t> FJunction;

  BigVector<int32_t> FChainStart{0};
  BigVector<int32_t> FChain;
  BigVector<uint8_t> FKept;
  // A chain is found by its second vertex, which is not a junction unless the chain is one edge:
  // such a vertex lies on one chain only. Chains of one edge are found by both their ends.
  BigVector<int32_t> FChainBySecond; // by vertex position, -1 when none
  std::unordered_map<uint64_t, int32_t> FChainByEdge;
  BigVector<int32_t> FSameKey; // the next chain found by the same key, or -1
  std::vector<int32_t> FUseStart{0};
  BigVector<Use> FUses;
  BigVector<int32_t> FChainZoneStart, FChainZones;

  std::vector<uint8_t> FDirty;
  std::vector<int32_t> FDirtyList;
  std::vector<int32_t> FWork;
  std::vector<std::pair<int32_t, int32_t>> FStack;

  BigVector<Segment> FSegs;
  struct Box {
    double X0, Y0, X1, Y1;
  };
  BigVector<Box> FBoxes;     // by segment
  BigVector<int32_t> FSegAt; // by chain entry: the segment that starts at that kept vertex
  std::vector<int32_t> FNewSegs, FToSplit;
  BigVector<uint8_t> FMarked;
  BigVector<uint32_t> FStamp;
  uint32_t FCurStamp = 0;
  BigVector<uint32_t> FVertexStamp; // by vertex position: the pocket it was last tested against
  uint32_t FCurVertexStamp = 0;
  double FMinX = 0, FMinY = 0, FInvCell = 1;
  int32_t FGx = 1, FGy = 1;
  BigVector<int32_t> FCellStart, FCellSegs;
  std::unordered_map<int64_t, std::vector<int32_t>> FExtra;
};

Simplifier::Simplifier(const TStructureZonesOrvane &In, double Tolerance, Progress &progress)
    : FIn(In), FTol2(Tolerance * Tolerance), FProgress(progress), FPts(VertexPoints(In.ListeVertex())), FRaw(In) {
  Report.VertexBefore = In.GetNbVertex();
  ReadZones();
}

void Simplifier::ReadZones() {
  FNbZones = FIn.GetNbZones();
  FClosed.assign(FNbZones, 0);
  FFixed.assign(FNbZones, 0);
  FArea.assign(FNbZones, 0.0);
  FRing.reserve(FRaw.Count());
  Report.CornersBefore = static_cast<int64_t>(FRaw.Count());
  std::vector<int32_t> ring;
  for (int32_t z = 0; z < FNbZones; ++z) {
    FClosed[z] = IsClosed(FRaw.Of(z));
    RingOf(FRaw.Of(z), ring);
    if (DistinctUpTo3(ring) < 3) {
      FFixed[z] = 1; // too small to simplify: kept as it is, every vertex a junction
      ring.clear();
    }
    FArea[z] = RingArea(FPts, ring);
    FRing.insert(FRing.end(), ring.begin(), ring.end());
    FRingStart.push_back(static_cast<int32_t>(FRing.size()));
  }
}

// A vertex is a junction where the zones along the boundary change: used by three zones or more,
// twice by one ring, by a zone too small to simplify, or by two zones whose rings do not both run
// through it between the same two neighbours (their shared boundary ends there, or one of them only
// touches it).
void Simplifier::FindJunctions() {
  const size_t n = FPts.size();
  FJunction.assign(n, 0);
  // For each vertex: how many rings use it, and the first one with its two neighbours there.
  struct FirstUse {
    int32_t Uses, Zone, Lower, Upper;
  };
  BigVector<FirstUse> first(n, FirstUse{0, -1, -1, -1});
  for (int32_t z = 0; z < FNbZones; ++z) {
    const int32_t m = RingSize(z);
    const int32_t *r = FRing.data() + FRingStart[z];
    for (int32_t i = 0; i < m; ++i) {
      const int32_t p = r[i], prev = r[i > 0 ? i - 1 : m - 1], next = r[i + 1 < m ? i + 1 : 0];
      const int32_t lower = std::min(prev, next), upper = std::max(prev, next);
      FirstUse &f = first[p];
      if (f.Uses == 0)
        f = {1, z, lower, upper};
      else if (++f.Uses > 2 || f.Zone == z || f.Lower != lower || f.Upper != upper)
        FJunction[p] = 1;
    }
  }
  for (int32_t z = 0; z < FNbZones; ++z)
    if (FFixed[z])
      for (const int32_t Position : FRaw.Of(z))
        FJunction[Position] = 1;
  for (size_t p = 0; p < n; ++p)
    Report.Junctions += FJunction[p] && first[p].Uses > 0;
}

// The chain whose vertices are Seq (in the orientation that starts with the smaller pair of
// positions), created when new.
int32_t Simplifier::ChainOf(const std::vector<int32_t> &Seq) {
  int32_t *head;
  if (Seq.size() > 2)
    head = &FChainBySecond[Seq[1]];
  else {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(Seq[0])) << 32) | static_cast<uint32_t>(Seq[1]);
    head = &FChainByEdge.try_emplace(key, -1).first->second;
  }
  for (int32_t c = *head; c != -1; c = FSameKey[c])
    if (ChainSize(c) == static_cast<int32_t>(Seq.size()) &&
        std::equal(Seq.begin(), Seq.end(), FChain.begin() + FChainStart[c]))
      return c;
  // A new chain (another one found by the same key only in a structure whose rings overlap).
  const int32_t created = static_cast<int32_t>(FSameKey.size());
  FSameKey.push_back(*head);
  *head = created;
  FChain.insert(FChain.end(), Seq.begin(), Seq.end());
  FChainStart.push_back(static_cast<int32_t>(FChain.size()));
  return created;
}

void Simplifier::CutIntoChains() {
  FChainBySecond.assign(FPts.size(), -1);
  FChain.reserve(FRing.size() + FRing.size() / 4);
  std::vector<int32_t> junctions, seq;
  for (int32_t z = 0; z < FNbZones; ++z) {
    if ((z & 1023) == 0)
      FProgress.Advance(z, 2 * static_cast<int64_t>(FNbZones));
    const int32_t m = RingSize(z);
    junctions.clear();
    for (int32_t i = 0; i < m; ++i)
      if (FJunction[RingAt(z, i)])
        junctions.push_back(i);
    if (m > 0 && junctions.empty()) {
      // A ring that meets no other: one closed chain from its lowest position, in the direction
      // of its smaller neighbour, so that a ring running the other way finds the same chain.
      const int32_t lowest =
          static_cast<int32_t>(std::min_element(FRing.begin() + FRingStart[z], FRing.begin() + FRingStart[z + 1]) -
                               (FRing.begin() + FRingStart[z]));
      junctions.push_back(lowest);
    }
    for (size_t j = 0; j < junctions.size(); ++j) {
      const int32_t from = junctions[j];
      const int32_t to = j + 1 < junctions.size() ? junctions[j + 1] : junctions[0] + m;
      seq.clear();
      for (int32_t i = from; i <= to; ++i)
        seq.push_back(RingAt(z, i < m ? i : i - m));
      const size_t k = seq.size() - 1;
      const bool reversed = std::pair{seq[k], seq[k - 1]} < std::pair{seq[0], seq[1]};
      if (reversed)
        std::reverse(seq.begin(), seq.end());
      FUses.push_back({ChainOf(seq), from, reversed});
    }
    FUseStart.push_back(static_cast<int32_t>(FUses.size()));
  }
  const int32_t chains = static_cast<int32_t>(FSameKey.size());
  Report.Chains = chains;
  FKept.assign(FChain.size(), 0);
  // The zones along each chain.
  FChainZoneStart.assign(chains + 1, 0);
  for (const Use &u : FUses)
    ++FChainZoneStart[u.Chain + 1];
  for (int32_t c = 0; c < chains; ++c)
    FChainZoneStart[c + 1] += FChainZoneStart[c];
  FChainZones.resize(FUses.size());
  BigVector<int32_t> fill(FChainZoneStart.begin(), FChainZoneStart.end() - 1);
  for (int32_t z = 0; z < FNbZones; ++z)
    for (int32_t u = FUseStart[z]; u < FUseStart[z + 1]; ++u)
      FChainZones[fill[FUses[u].Chain]++] = z;
}

int32_t Simplifier::Farthest(int32_t c, int32_t A, int32_t B, double &Dist2) const {
  int32_t best = -1;
  Dist2 = -1;
  const TPoint2Df &a = PtAt(c, A), &b = PtAt(c, B);
  for (int32_t i = A + 1; i < B; ++i) {
    const double d = SegmentDistance2(PtAt(c, i), a, b);
    if (d > Dist2) {
      Dist2 = d;
      best = i;
    }
  }
  return best;
}

void Simplifier::DouglasPeucker(int32_t c, int32_t First, int32_t Last) {
  uint8_t *kept = FKept.data() + FChainStart[c];
  std::vector<std::pair<int32_t, int32_t>> &stack = FStack;
  stack.assign(1, {First, Last});
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    double d2;
    const int32_t k = Farthest(c, a, b, d2);
    if (k < 0 || !(d2 > FTol2))
      continue;
    kept[k] = 1;
    stack.push_back({a, k});
    stack.push_back({k, b});
  }
}

void Simplifier::Assemble(int32_t z, std::vector<int32_t> &Out, std::vector<int32_t> *RingIdx) const {
  Out.clear();
  if (RingIdx)
    RingIdx->clear();
  const int32_t m = RingSize(z);
  for (int32_t u = FUseStart[z]; u < FUseStart[z + 1]; ++u) {
    const Use &use = FUses[u];
    const int32_t k = ChainSize(use.Chain) - 1;
    const uint8_t *kept = FKept.data() + FChainStart[use.Chain];
    // Every vertex but the last in the zone's direction: the next chain starts with it.
    for (int32_t step = 0; step < k; ++step) {
      const int32_t i = use.Reversed ? k - step : step;
      if (!kept[i])
        continue;
      Out.push_back(PosAt(use.Chain, i));
      if (RingIdx)
        RingIdx->push_back(use.RingStart + step < m ? use.RingStart + step : use.RingStart + step - m);
    }
  }
}

bool Simplifier::ZoneNeedsMore(int32_t z) {
  Assemble(z, FWork, nullptr);
  if (DistinctUpTo3(FWork) < 3)
    return true;
  return FArea[z] != 0 && Sign(RingArea(FPts, FWork)) != Sign(FArea[z]);
}

// Puts back, one at a time, the vertex farthest from its shortcut among the zone's chains until
// the zone has three distinct vertices and turns the way it turned.
void Simplifier::FixZone(int32_t z) {
  while (ZoneNeedsMore(z)) {
    int32_t bestChain = -1, bestA = 0, bestB = 0;
    double bestD2 = -1;
    for (int32_t u = FUseStart[z]; u < FUseStart[z + 1]; ++u) {
      const int32_t c = FUses[u].Chain;
      const uint8_t *kept = FKept.data() + FChainStart[c];
      for (int32_t a = 0, b = 1; b < ChainSize(c); ++b) {
        if (!kept[b])
          continue;
        double d2;
        if (b > a + 1 && Farthest(c, a, b, d2) >= 0 && d2 > bestD2) {
          bestD2 = d2;
          bestChain = c, bestA = a, bestB = b;
        }
        a = b;
      }
    }
    if (bestChain < 0)
      return; // nothing left to put back
    Split(bestChain, bestA, bestB);
    ++Report.KeptForZones;
  }
}

void Simplifier::MarkZonesDirty(int32_t c) {
  for (int32_t k = FChainZoneStart[c]; k < FChainZoneStart[c + 1]; ++k)
    if (!FDirty[FChainZones[k]]) {
      FDirty[FChainZones[k]] = 1;
      FDirtyList.push_back(FChainZones[k]);
    }
}

void Simplifier::Split(int32_t c, int32_t A, int32_t B) {
  double d2;
  const int32_t k = Farthest(c, A, B, d2);
  if (k < 0)
    return;
  FKept[FChainStart[c] + k] = 1;
  MarkZonesDirty(c);
  FSegs[FSegAt[FChainStart[c] + A]].Alive = false;
  FNewSegs.push_back(AddSegment(c, A, k));
  FNewSegs.push_back(AddSegment(c, k, B));
  FMarked.resize(FSegs.size(), 0);
  FStamp.resize(FSegs.size(), 0);
}

int32_t Simplifier::AddSegment(int32_t c, int32_t A, int32_t B) {
  const int32_t s = static_cast<int32_t>(FSegs.size());
  FSegs.push_back({c, A, B, true});
  const TPoint2Df &a = PtAt(c, A), &b = PtAt(c, B);
  FBoxes.push_back({std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)});
  FSegAt[FChainStart[c] + A] = s;
  return s;
}

void Simplifier::BuildSegments() {
  FSegAt.assign(FChain.size(), -1);
  size_t count = 0;
  for (size_t c = 0; c + 1 < FChainStart.size(); ++c)
    count += static_cast<size_t>(std::count(FKept.begin() + FChainStart[c] + 1, FKept.begin() + FChainStart[c + 1], 1));
  FSegs.reserve(count + count / 8);
  FBoxes.reserve(count + count / 8);
  for (int32_t c = 0; c < static_cast<int32_t>(FChainStart.size()) - 1; ++c) {
    const uint8_t *kept = FKept.data() + FChainStart[c];
    for (int32_t a = 0, b = 1; b < ChainSize(c); ++b)
      if (kept[b]) {
        AddSegment(c, a, b);
        a = b;
      }
  }
  FMarked.assign(FSegs.size(), 0);
  FStamp.assign(FSegs.size(), 0);
}

bool Simplifier::BoxesMeet(int32_t s, int32_t t) const {
  const Box &a = FBoxes[s], &b = FBoxes[t];
  return a.X1 >= b.X0 && b.X1 >= a.X0 && a.Y1 >= b.Y0 && b.Y1 >= a.Y0;
}

// Two segments of the rings meet anywhere but at a vertex they share (touching counts: a ring
// that touches itself or another ring is as wrong as one that crosses it).
bool Simplifier::Crossing(int32_t s, int32_t t) const {
  const int32_t p0 = PosAt(FSegs[s].Chain, FSegs[s].A), p1 = PosAt(FSegs[s].Chain, FSegs[s].B);
  const int32_t q0 = PosAt(FSegs[t].Chain, FSegs[t].A), q1 = PosAt(FSegs[t].Chain, FSegs[t].B);
  const TPoint2Df &a = FPts[p0], &b = FPts[p1], &c = FPts[q0], &d = FPts[q1];
  if ((p0 == q0 && p1 == q1) || (p0 == q1 && p1 == q0))
    return false;
  if (p0 == q0)
    return Overlap(a, b, d);
  if (p0 == q1)
    return Overlap(a, b, c);
  if (p1 == q0)
    return Overlap(b, a, d);
  if (p1 == q1)
    return Overlap(b, a, c);
  return SegmentsMeet(a, b, c, d);
}

void Simplifier::Mark(int32_t s) {
  if (Shortcut(s) && !FMarked[s]) {
    FMarked[s] = 1;
    FToSplit.push_back(s);
  }
}

int32_t Simplifier::CellX(double x) const {
  const double v = (x - FMinX) * FInvCell;
  return v >= 0 ? static_cast<int32_t>(std::min(v, static_cast<double>(FGx - 1))) : 0;
}

int32_t Simplifier::CellY(double y) const {
  const double v = (y - FMinY) * FInvCell;
  return v >= 0 ? static_cast<int32_t>(std::min(v, static_cast<double>(FGy - 1))) : 0;
}

// A uniform grid over the segments, each filed in every cell its box covers; the cell is about
// the size of a segment.
void Simplifier::BuildGrid() {
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL, extent = 0;
  int64_t counted = 0;
  for (const Box &b : FBoxes)
    if (std::isfinite(b.X0) && std::isfinite(b.Y0) && std::isfinite(b.X1) && std::isfinite(b.Y1)) {
      minX = std::min(minX, b.X0), maxX = std::max(maxX, b.X1);
      minY = std::min(minY, b.Y0), maxY = std::max(maxY, b.Y1);
      extent += std::max(b.X1 - b.X0, b.Y1 - b.Y0);
      ++counted;
    }
  if (!(minX <= maxX)) // no finite point
    minX = maxX = minY = maxY = 0;
  FMinX = minX, FMinY = minY;
  const double w = std::max(maxX - minX, 1e-9), h = std::max(maxY - minY, 1e-9);
  const double nSegs = std::max<double>(static_cast<double>(FSegs.size()), 1);
  double cell = std::max(counted ? extent / static_cast<double>(counted) : 0.0, std::sqrt(w * h / nSegs));
  // At most about two cells per segment.
  while ((std::floor(w / cell) + 1) * (std::floor(h / cell) + 1) > 2 * nSegs + 16)
    cell *= 1.5;
  FInvCell = 1 / cell;
  FGx = static_cast<int32_t>(std::floor(w / cell)) + 1;
  FGy = static_cast<int32_t>(std::floor(h / cell)) + 1;
  const size_t cells = static_cast<size_t>(FGx) * static_cast<size_t>(FGy);
  FCellStart.assign(cells + 1, 0);
  auto forCells = [this](int32_t s, auto &&f) {
    const Box &b = FBoxes[s];
    const int32_t x0 = CellX(b.X0), x1 = CellX(b.X1), y0 = CellY(b.Y0), y1 = CellY(b.Y1);
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x)
        f(static_cast<size_t>(y) * static_cast<size_t>(FGx) + static_cast<size_t>(x));
  };
  for (int32_t s = 0; s < static_cast<int32_t>(FSegs.size()); ++s)
    forCells(s, [this](size_t cellIdx) { ++FCellStart[cellIdx + 1]; });
  for (size_t i = 0; i < cells; ++i)
    FCellStart[i + 1] += FCellStart[i];
  FCellSegs.resize(static_cast<size_t>(FCellStart[cells]));
  BigVector<int32_t> fill(FCellStart.begin(), FCellStart.end() - 1);
  for (int32_t s = 0; s < static_cast<int32_t>(FSegs.size()); ++s)
    forCells(s, [&](size_t cellIdx) { FCellSegs[fill[cellIdx]++] = s; });
}

void Simplifier::IndexExtra(int32_t s) {
  const Box &b = FBoxes[s];
  for (int32_t y = CellY(b.Y0); y <= CellY(b.Y1); ++y)
    for (int32_t x = CellX(b.X0); x <= CellX(b.X1); ++x)
      FExtra[static_cast<int64_t>(y) * FGx + x].push_back(s);
}

// Every pair of segments filed in a cell, at least one of them a shortcut, tested once: in the
// cell holding the lower-left corner of the overlap of their boxes.
void Simplifier::InitialPass() {
  for (int32_t y = 0; y < FGy; ++y) {
    FProgress.Advance(FNbZones, 2 * static_cast<int64_t>(FNbZones));
    for (int32_t x = 0; x < FGx; ++x) {
      const size_t cellIdx = static_cast<size_t>(y) * static_cast<size_t>(FGx) + static_cast<size_t>(x);
      for (int32_t i = FCellStart[cellIdx]; i < FCellStart[cellIdx + 1]; ++i) {
        const int32_t s = FCellSegs[i];
        for (int32_t j = i + 1; j < FCellStart[cellIdx + 1]; ++j) {
          const int32_t t = FCellSegs[j];
          if (!(Shortcut(s) || Shortcut(t)) || !BoxesMeet(s, t))
            continue;
          const double lx = std::max(FBoxes[s].X0, FBoxes[t].X0), ly = std::max(FBoxes[s].Y0, FBoxes[t].Y0);
          if (CellX(lx) != x || CellY(ly) != y || !Crossing(s, t))
            continue;
          Mark(s);
          Mark(t);
        }
      }
    }
  }
}

void Simplifier::Query(int32_t s) {
  if (++FCurStamp == 0) {
    std::fill(FStamp.begin(), FStamp.end(), 0);
    FCurStamp = 1;
  }
  FStamp[s] = FCurStamp;
  auto test = [&](int32_t t) {
    if (FStamp[t] == FCurStamp || !FSegs[t].Alive)
      return;
    FStamp[t] = FCurStamp;
    if ((Shortcut(s) || Shortcut(t)) && BoxesMeet(s, t) && Crossing(s, t)) {
      Mark(s);
      Mark(t);
    }
  };
  const Box &b = FBoxes[s];
  for (int32_t y = CellY(b.Y0); y <= CellY(b.Y1); ++y)
    for (int32_t x = CellX(b.X0); x <= CellX(b.X1); ++x) {
      const size_t cellIdx = static_cast<size_t>(y) * static_cast<size_t>(FGx) + static_cast<size_t>(x);
      for (int32_t i = FCellStart[cellIdx]; i < FCellStart[cellIdx + 1]; ++i)
        test(FCellSegs[i]);
      if (auto it = FExtra.find(static_cast<int64_t>(cellIdx)); it != FExtra.end())
        for (int32_t t : it->second)
          test(t);
    }
}

int Simplifier::InPocket(int32_t c, int32_t A, int32_t B, const TPoint2Df &p) const {
  bool in = false;
  for (int32_t i = A; i <= B; ++i) {
    const TPoint2Df &a = PtAt(c, i), &b = PtAt(c, i < B ? i + 1 : A);
    const int o = Sign(Cross(a, b, p));
    if (o == 0 && WithinBox(p, a, b))
      return 0;
    if ((a.Y > p.Y) != (b.Y > p.Y) && (b.Y > a.Y) == (o > 0))
      in = !in;
  }
  return in ? 1 : -1;
}

bool Simplifier::PocketHoldsVertex(int32_t s) {
  const Segment &seg = FSegs[s];
  Box pocket{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int32_t i = seg.A; i <= seg.B; ++i) {
    const TPoint2Df &p = PtAt(seg.Chain, i);
    pocket = {std::min(pocket.X0, p.X), std::min(pocket.Y0, p.Y), std::max(pocket.X1, p.X), std::max(pocket.Y1, p.Y)};
  }
  if (!(pocket.X0 < pocket.X1 && pocket.Y0 < pocket.Y1))
    return false; // a pocket without area holds nothing
  if (++FCurVertexStamp == 0) {
    std::fill(FVertexStamp.begin(), FVertexStamp.end(), 0);
    FCurVertexStamp = 1;
  }
  FVertexStamp[PosAt(seg.Chain, seg.A)] = FVertexStamp[PosAt(seg.Chain, seg.B)] = FCurVertexStamp;
  const auto holds = [&](int32_t t) {
    // A vertex strictly inside the pocket's box lies in the box of each segment that ends on it.
    const Box &b = FBoxes[t];
    if (b.X1 <= pocket.X0 || b.X0 >= pocket.X1 || b.Y1 <= pocket.Y0 || b.Y0 >= pocket.Y1 || !FSegs[t].Alive)
      return false;
    for (const int32_t end : {FSegs[t].A, FSegs[t].B}) {
      const int32_t pos = PosAt(FSegs[t].Chain, end);
      if (FVertexStamp[pos] == FCurVertexStamp)
        continue;
      FVertexStamp[pos] = FCurVertexStamp;
      const TPoint2Df &p = FPts[pos];
      if (pocket.X0 < p.X && p.X < pocket.X1 && pocket.Y0 < p.Y && p.Y < pocket.Y1 &&
          InPocket(seg.Chain, seg.A, seg.B, p) > 0)
        return true;
    }
    return false;
  };
  for (int32_t y = CellY(pocket.Y0); y <= CellY(pocket.Y1); ++y)
    for (int32_t x = CellX(pocket.X0); x <= CellX(pocket.X1); ++x) {
      const size_t cellIdx = static_cast<size_t>(y) * static_cast<size_t>(FGx) + static_cast<size_t>(x);
      for (int32_t i = FCellStart[cellIdx]; i < FCellStart[cellIdx + 1]; ++i)
        if (holds(FCellSegs[i]))
          return true;
      if (auto it = FExtra.find(static_cast<int64_t>(cellIdx)); it != FExtra.end())
        for (int32_t t : it->second)
          if (holds(t))
            return true;
    }
  return false;
}

bool Simplifier::ContainmentPass() {
  bool split = false;
  const int32_t count = static_cast<int32_t>(FSegs.size());
  for (int32_t s = 0; s < count; ++s) {
    if ((s & 4095) == 0)
      FProgress.CheckCancelled();
    if (FSegs[s].Alive && Shortcut(s) && PocketHoldsVertex(s)) {
      const Segment seg = FSegs[s];
      Split(seg.Chain, seg.A, seg.B);
      ++Report.KeptAgainstContainment;
      split = true;
    }
  }
  return split;
}

void Simplifier::Run() {
  FindJunctions();
  CutIntoChains();
  for (int32_t c = 0; c < static_cast<int32_t>(Report.Chains); ++c) {
    const int32_t k = ChainSize(c) - 1;
    uint8_t *kept = FKept.data() + FChainStart[c];
    kept[0] = kept[k] = 1;
    if (PosAt(c, 0) != PosAt(c, k)) {
      DouglasPeucker(c, 0, k);
      continue;
    }
    // A closed chain: cut at its vertex farthest from its ends.
    int32_t far = -1;
    double farD2 = -1;
    for (int32_t i = 1; i < k; ++i) {
      const double dx = PtAt(c, i).X - PtAt(c, 0).X, dy = PtAt(c, i).Y - PtAt(c, 0).Y;
      if (dx * dx + dy * dy > farD2)
        farD2 = dx * dx + dy * dy, far = i;
    }
    if (far < 0)
      continue;
    kept[far] = 1;
    DouglasPeucker(c, 0, far);
    DouglasPeucker(c, far, k);
  }
  // Crossings first, then the zones' own needs, until neither puts a vertex back.
  BuildSegments();
  BuildGrid();
  InitialPass();
  FDirty.assign(FNbZones, 1);
  FDirtyList.resize(FNbZones);
  for (int32_t z = 0; z < FNbZones; ++z)
    FDirtyList[z] = z;
  FVertexStamp.assign(FPts.size(), 0);
  std::vector<int32_t> work;
  for (;;) {
    if (!FToSplit.empty()) {
      work.swap(FToSplit);
      for (int32_t s : work) {
        FMarked[s] = 0;
        if (FSegs[s].Alive) {
          Split(FSegs[s].Chain, FSegs[s].A, FSegs[s].B);
          ++Report.KeptAgainstCrossings;
        }
      }
    } else if (!FDirtyList.empty()) {
      work.swap(FDirtyList);
      for (int32_t z : work)
        FDirty[z] = 0;
      for (int32_t z : work)
        if (!FFixed[z])
          FixZone(z);
    } else if (!ContainmentPass())
      break;
    work.clear();
    const std::vector<int32_t> fresh = std::move(FNewSegs);
    FNewSegs.clear();
    for (int32_t s : fresh)
      if (FSegs[s].Alive)
        IndexExtra(s);
    for (int32_t s : fresh)
      if (FSegs[s].Alive)
        Query(s);
  }
}

void Simplifier::Write(TStructureZonesOrvane &Out) {
  std::vector<int32_t> entriesStart{0};
  BigVector<int32_t> entries;
  std::vector<int32_t> ringIdx;
  for (int32_t z = 0; z < FNbZones; ++z) {
    if ((z & 1023) == 0)
      FProgress.Advance(FNbZones + z, 2 * static_cast<int64_t>(FNbZones));
    if (FFixed[z] || RingSize(z) == 0) {
      entries.insert(entries.end(), FRaw.Of(z).begin(), FRaw.Of(z).end());
    } else {
      Assemble(z, FWork, &ringIdx);
      // The ring starts again where it started, or at the first vertex kept after that.
      const size_t first = static_cast<size_t>(std::min_element(ringIdx.begin(), ringIdx.end()) - ringIdx.begin());
      std::rotate(FWork.begin(), FWork.begin() + static_cast<ptrdiff_t>(first), FWork.end());
      entries.insert(entries.end(), FWork.begin(), FWork.end());
      if (FClosed[z])
        entries.push_back(FWork[0]);
    }
    entriesStart.push_back(static_cast<int32_t>(entries.size()));
  }
  BuildCompactedStructure(
      FIn.ListeVertex(), FNbZones, [this](int32_t z) -> const TUneZone & { return FIn.ZoneAt(z); },
      std::span<const int32_t>(entriesStart), std::span<const int32_t>(entries.data(), entries.size()), Out);
  Report.VertexAfter = Out.GetNbVertex();
  Report.CornersAfter = static_cast<int64_t>(entries.size());
}

void LogCounts(const char *When, int32_t Zones, int64_t Vertex, int64_t Corners) {
  AfficherMessage(Format("%s simplification: %d zones, %d vertex, %d sommets", {When, Zones, Vertex, Corners}));
}

} // namespace

SimplifyReport SimplifyStructure(TStructureZonesOrvane &Structure, double Tolerance, Progress &progress) {
  AfficherMessage(Format("SimplifierStructure(Tolérance: %.2f m)", {Tolerance}));
  if (!(Tolerance > 0)) {
    SimplifyReport Report;
    Report.VertexBefore = Report.VertexAfter = Structure.GetNbVertex();
    for (int32_t z = 0; z < Structure.GetNbZones(); ++z)
      Report.CornersBefore += Structure.ZoneAt(z).ListePointsZone.Count();
    Report.CornersAfter = Report.CornersBefore;
    LogCounts("Avant", Structure.GetNbZones(), Report.VertexBefore, Report.CornersBefore);
    AfficherMessage("Tolérance nulle ou négative: structure inchangée");
    LogCounts("Après", Structure.GetNbZones(), Report.VertexAfter, Report.CornersAfter);
    return Report;
  }
  Simplifier S(Structure, Tolerance, progress);
  LogCounts("Avant", Structure.GetNbZones(), S.Report.VertexBefore, S.Report.CornersBefore);
  S.Run();
  TStructureZonesOrvane Out;
  S.Write(Out);
  AfficherMessage(Format("%d jonctions, %d chaînes simplifiées", {S.Report.Junctions, S.Report.Chains}));
  AfficherMessage(Format("%d vertex gardés contre les croisements, %d pour garder trois vertex et le sens des zones",
                         {S.Report.KeptAgainstCrossings, S.Report.KeptForZones}));
  if (S.Report.KeptAgainstContainment > 0)
    AfficherMessage(Format("%d vertex gardés pour qu'aucun contour n'en vienne à englober un autre",
                           {S.Report.KeptAgainstContainment}));
  Out.SetMinMax();
  Structure.Swap(Out);
  LogCounts("Après", Structure.GetNbZones(), S.Report.VertexAfter, S.Report.CornersAfter);
  return S.Report;
}
