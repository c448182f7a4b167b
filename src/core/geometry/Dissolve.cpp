#include "geometry/Dissolve.h"

#include "base/Format.h"
#include "base/Journal.h"
#include "geometry/Rings.h"
#include "io/BigBuffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// A group as the structure holds it: its members in zone order.
struct Group {
  int32_t Number;
  std::string Name;
  std::vector<int32_t> Members;
};

// The outline of a group of zones: the directed edges its members use once, followed into rings.
// Every ring is first turned counter-clockwise, so that a boundary edge has the union on its left;
// the result is turned back as the first member turns.
class Outliner {
public:
  explicit Outliner(const BigVector<TPoint2Df> &Pts) : FPts(Pts), FFirstOut(Pts.size(), -1), FInStack(Pts.size(), -1) {}

  // The pieces of the union of the rings (each as read: no vertex twice in a row, not closed),
  // each turned counter-clockwise, sorted by lowest vertex position; HolesOut gets how many rings
  // of holes were left out.
  void Run(const std::vector<std::span<const int32_t>> &Rings, std::vector<std::vector<int32_t>> &Pieces,
           int32_t &HolesOut);

private:
  void CollectBoundary(const std::vector<std::span<const int32_t>> &Rings);
  // The next edge after edge e, turning first clockwise from e's way back among the edges leaving
  // its end that are not used yet (or are Start): the union stays on the left at once, so a walk
  // never crosses itself where the boundary touches itself. -1 when none.
  int32_t NextEdge(int32_t e, int32_t Start) const;
  // The closed walk cut into simple rings at every vertex it passes twice.
  void SplitWalk(std::vector<std::vector<int32_t>> &Loops);

  const BigVector<TPoint2Df> &FPts;
  std::vector<uint64_t> FKeys;
  std::vector<std::pair<int32_t, int32_t>> FEdges; // boundary edges, by their start
  std::vector<uint8_t> FUsed;
  BigVector<int32_t> FFirstOut; // by vertex position: its first edge in FEdges, or -1
  BigVector<int32_t> FInStack;  // by vertex position: its index in FStack, or -1
  std::vector<int32_t> FWalk, FStack;
};

void Outliner::CollectBoundary(const std::vector<std::span<const int32_t>> &Rings) {
  // Each edge by its two ends, lower first, with its way: opposite uses cancel out.
  FKeys.clear();
  for (std::span<const int32_t> r : Rings) {
    const size_t m = r.size();
    const bool forward = RingArea(FPts, r) > 0;
    for (size_t i = 0; i < m; ++i) {
      int32_t a = r[i], b = r[i + 1 < m ? i + 1 : 0];
      if (!forward)
        std::swap(a, b);
      const uint64_t lo = static_cast<uint32_t>(std::min(a, b)), hi = static_cast<uint32_t>(std::max(a, b));
      FKeys.push_back(lo << 33 | hi << 1 | (a < b ? 1u : 0u));
    }
  }
  std::sort(FKeys.begin(), FKeys.end());
  FEdges.clear();
  for (size_t i = 0; i < FKeys.size();) {
    const uint64_t key = FKeys[i] >> 1;
    int64_t net = 0;
    for (; i < FKeys.size() && FKeys[i] >> 1 == key; ++i)
      net += (FKeys[i] & 1) ? 1 : -1;
    const int32_t lo = static_cast<int32_t>(key >> 32), hi = static_cast<int32_t>(key & 0xFFFFFFFFu);
    // Zones that overlap may use an edge twice the same way: each use stays, so that every vertex
    // is left as often as it is reached.
    for (int64_t k = 0; k < std::abs(net); ++k)
      FEdges.push_back(net > 0 ? std::pair{lo, hi} : std::pair{hi, lo});
  }
  std::sort(FEdges.begin(), FEdges.end());
}

int32_t Outliner::NextEdge(int32_t e, int32_t Start) const {
  const int32_t v = FEdges[e].second;
  const int32_t first = FFirstOut[v];
  if (first < 0)
    return -1;
  const TPoint2Df &pv = FPts[v], &pu = FPts[FEdges[e].first];
  const double bx = pu.X - pv.X, by = pu.Y - pv.Y;
  int32_t best = -1;
  double bestAngle = 0;
  for (int32_t c = first; c < static_cast<int32_t>(FEdges.size()) && FEdges[c].first == v; ++c) {
    if (FUsed[c] && c != Start)
      continue;
    const TPoint2Df &pw = FPts[FEdges[c].second];
    const double dx = pw.X - pv.X, dy = pw.Y - pv.Y;
    // Clockwise angle from the way back to this edge, in (0, 2 pi]: straight back comes last.
    double angle = std::atan2(dx * by - dy * bx, bx * dx + by * dy);
    if (angle <= 0)
      angle += 2 * std::numbers::pi;
    if (best < 0 || angle < bestAngle) {
      best = c;
      bestAngle = angle;
    }
  }
  return best;
}

void Outliner::SplitWalk(std::vector<std::vector<int32_t>> &Loops) {
  FStack.clear();
  for (int32_t x : FWalk) {
    const int32_t at = FInStack[x];
    if (at < 0) {
      FInStack[x] = static_cast<int32_t>(FStack.size());
      FStack.push_back(x);
      continue;
    }
    Loops.emplace_back(FStack.begin() + at, FStack.end());
    for (size_t k = static_cast<size_t>(at) + 1; k < FStack.size(); ++k)
      FInStack[FStack[k]] = -1;
    FStack.resize(static_cast<size_t>(at) + 1);
  }
  Loops.emplace_back(FStack.begin(), FStack.end());
  for (int32_t x : FStack)
    FInStack[x] = -1;
}

void Outliner::Run(const std::vector<std::span<const int32_t>> &Rings, std::vector<std::vector<int32_t>> &Pieces,
                   int32_t &HolesOut) {
  Pieces.clear();
  HolesOut = 0;
  CollectBoundary(Rings);
  const int32_t count = static_cast<int32_t>(FEdges.size());
  for (int32_t i = count - 1; i >= 0; --i)
    FFirstOut[FEdges[i].first] = i;
  FUsed.assign(static_cast<size_t>(count), 0);
  std::vector<std::vector<int32_t>> loops;
  for (int32_t start = 0; start < count; ++start) {
    if (FUsed[start])
      continue;
    FUsed[start] = 1;
    FWalk.assign(1, FEdges[start].first);
    for (int32_t e = start;;) {
      const int32_t next = NextEdge(e, start);
      if (next < 0 || next == start)
        break;
      FUsed[next] = 1;
      FWalk.push_back(FEdges[next].first);
      e = next;
    }
    SplitWalk(loops);
  }
  for (const auto &[from, to] : FEdges)
    FFirstOut[from] = -1;
  for (std::vector<int32_t> &loop : loops) {
    if (loop.size() < 3)
      continue;
    const double area = RingArea(FPts, loop);
    if (area > 0)
      Pieces.push_back(std::move(loop));
    else if (area < 0)
      ++HolesOut;
  }
  for (std::vector<int32_t> &p : Pieces)
    std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
  std::sort(Pieces.begin(), Pieces.end(),
            [](const std::vector<int32_t> &a, const std::vector<int32_t> &b) { return a[0] < b[0]; });
}

// The ring of a point list: no vertex twice in a row, the closing repeats dropped.

void LogCounts(const char *When, int32_t Zones, int64_t Vertex, int64_t Corners) {
  AfficherMessage(Format("%s regroupement: %d zones, %d vertex, %d sommets", {When, Zones, Vertex, Corners}));
}

} // namespace

DissolveReport DissolveStructure(TStructureZonesOrvane &Structure, const ZoneGrouping &Grouping, Progress &progress) {
  DissolveReport Report;
  const int32_t nbZones = Structure.GetNbZones();
  const TListeVertex &Vertices = Structure.ListeVertex();
  const int32_t n = Vertices.GetNbVertex();
  Report.ZonesBefore = nbZones;
  Report.VertexBefore = n;

  // The point lists as read, checked.
  const ZonePointLists raw(Structure);
  Report.CornersBefore = static_cast<int64_t>(raw.Count());
  auto rawOf = [&](int32_t z) { return raw.Of(z); };
  LogCounts("Avant", nbZones, Report.VertexBefore, Report.CornersBefore);

  // The groups, in the order of their first member.
  std::vector<Group> groups;
  std::vector<int32_t> groupOf(static_cast<size_t>(nbZones), -1);
  std::unordered_map<int32_t, int32_t> groupIndex;
  std::unordered_set<int32_t> numbers;
  for (int32_t z = 0; z < nbZones; ++z) {
    const TUneZone &Z = Structure.ZoneAt(z);
    numbers.insert(Z.IDZone);
    const auto it = Grouping.GroupOfZone.find(Z.IDZone);
    if (it == Grouping.GroupOfZone.end()) {
      ++Report.ZonesLeft;
      continue;
    }
    auto [g, fresh] = groupIndex.try_emplace(it->second, static_cast<int32_t>(groups.size()));
    if (fresh) {
      const auto name = Grouping.NameOfGroup.find(it->second);
      groups.push_back({it->second, name != Grouping.NameOfGroup.end() ? name->second : Z.NomZone, {}});
    }
    groups[g->second].Members.push_back(z);
    groupOf[z] = g->second;
  }
  for (const auto &[zone, group] : Grouping.GroupOfZone)
    Report.UnknownZones += !numbers.count(zone);
  Report.Groups = static_cast<int32_t>(groups.size());
  // A group numbered as a zone left as it is: two unrelated zones will have that number.
  std::vector<int32_t> taken;
  for (int32_t z = 0; z < nbZones; ++z)
    if (groupOf[z] < 0 && groupIndex.count(Structure.ZoneAt(z).IDZone))
      taken.push_back(Structure.ZoneAt(z).IDZone);
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  Report.NumbersTaken = static_cast<int32_t>(taken.size());

  const BigVector<TPoint2Df> pts = VertexPoints(Vertices);
  Outliner outliner(pts);
  std::vector<TUneZone> headers;
  std::vector<int32_t> entriesStart{0};
  BigVector<int32_t> entries;
  entries.reserve(raw.Count());
  std::vector<std::vector<int32_t>> memberRings, pieces;
  std::vector<std::span<const int32_t>> rings;
  auto add = [&](const TUneZone &Header, const auto &Points) {
    headers.push_back(Header);
    entries.insert(entries.end(), Points.begin(), Points.end());
    entriesStart.push_back(static_cast<int32_t>(entries.size()));
  };
  for (int32_t z = 0; z < nbZones; ++z) {
    if ((z & 255) == 0)
      progress.Advance(z, nbZones);
    const int32_t g = groupOf[z];
    if (g < 0) {
      add(Structure.ZoneAt(z), rawOf(z));
      continue;
    }
    const Group &G = groups[g];
    if (G.Members[0] != z)
      continue; // written with the group's first member
    TUneZone Header = Structure.ZoneAt(z);
    Header.IDZone = G.Number;
    Header.NomZone = G.Name;
    if (G.Members.size() == 1) {
      add(Header, rawOf(z));
      continue;
    }
    // The members' rings; the first that encloses an area tells the way the result turns.
    memberRings.resize(G.Members.size());
    rings.clear();
    double turn = 0;
    for (size_t k = 0; k < G.Members.size(); ++k) {
      RingOf(rawOf(G.Members[k]), memberRings[k]);
      const double area = RingArea(pts, memberRings[k]);
      if (area == 0)
        continue;
      if (turn == 0)
        turn = area;
      rings.push_back(memberRings[k]);
    }
    int32_t holes = 0;
    outliner.Run(rings, pieces, holes);
    if (pieces.empty()) {
      add(Header, rawOf(z));
      continue;
    }
    const bool closed = IsClosed(rawOf(z));
    for (std::vector<int32_t> &p : pieces) {
      if (turn < 0)
        std::reverse(p.begin() + 1, p.end()); // still from its lowest vertex
      if (closed)
        p.push_back(p.front());
      add(Header, p);
    }
    if (pieces.size() > 1) {
      ++Report.GroupsInPieces;
      AfficherMessage(
          Format("Groupe %d (%s) : une zone par morceau (morceaux séparés : %d)", {G.Number, G.Name, pieces.size()}));
    }
    if (holes > 0) {
      Report.HolesDropped += holes;
      AfficherMessage(
          Format("Groupe %d (%s) : contour extérieur seul (trous laissés de côté : %d)", {G.Number, G.Name, holes}));
    }
  }

  TStructureZonesOrvane Out;
  BuildCompactedStructure(
      Vertices, static_cast<int32_t>(headers.size()), [&](int32_t z) -> const TUneZone & { return headers[z]; },
      std::span<const int32_t>(entriesStart), std::span<const int32_t>(entries.data(), entries.size()), Out);
  Out.SetMinMax();
  Structure.Swap(Out);
  Report.ZonesAfter = Structure.GetNbZones();
  Report.VertexAfter = Structure.GetNbVertex();
  Report.CornersAfter = static_cast<int64_t>(entries.size());
  AfficherMessage(Format("%d groupes, %d zones absentes du regroupement restent telles quelles",
                         {Report.Groups, Report.ZonesLeft}));
  if (Report.UnknownZones > 0)
    AfficherMessage(
        Format("%d numéros de zone du regroupement ne désignent aucune zone de la structure", {Report.UnknownZones}));
  if (!taken.empty()) {
    // The first ten numbers, and how many there are when there are more.
    constexpr size_t kNamed = 10;
    std::string list;
    for (size_t i = 0; i < std::min(taken.size(), kNamed); ++i)
      FormatTo(list, i ? ", %d" : "%d", {taken[i]});
    if (taken.size() > kNamed)
      FormatTo(list, "... (%d numéros)", {taken.size()});
    AfficherAvertissement(Format("Numéros de groupe déjà portés par une zone hors du regroupement (deux zones auront "
                                 "le même numéro) : %s",
                                 {list}));
  }
  LogCounts("Après", Report.ZonesAfter, Report.VertexAfter, Report.CornersAfter);
  return Report;
}
