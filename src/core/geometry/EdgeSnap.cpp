/*
 * Snaps vertices into the zone edges that pass near them. Every vertex some zone uses is filed
 * once into a grid of square cells. Each zone's point list is then copied entry by entry, and
 * after each edge the vertices found near it, except the zone's own, are appended in their order
 * along that edge. The copied lists go to BuildCompactedStructure, and the new structure replaces
 * the caller's only when at least one vertex was inserted.
 */
#include "geometry/EdgeSnap.h"

#include "geometry/Rings.h"
#include "geometry/UnitOrvaneZones.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The used vertices filed by square cells of a side no smaller than the tolerance.
class VertexCells {
public:
  VertexCells(const BigVector<TPoint2Df> &Pts, const std::vector<int32_t> &Used, double Cell)
      : FPts(Pts), FInv(1 / Cell) {
    // Each vertex of Used is filed in the one cell that holds it.
    for (const int32_t v : Used)
      FCells[Key(CellOf(Pts[static_cast<size_t>(v)].X), CellOf(Pts[static_cast<size_t>(v)].Y))].push_back(v);
  }
  // Every vertex filed in a cell that meets the box.
  template <typename F> void ForEachIn(double X1, double Y1, double X2, double Y2, F &&f) const {
    for (int64_t y = CellOf(Y1); y <= CellOf(Y2); ++y)
      for (int64_t x = CellOf(X1); x <= CellOf(X2); ++x)
        if (const auto it = FCells.find(Key(x, y)); it != FCells.end())
          for (const int32_t v : it->second)
            f(v);
  }

private:
  // floor, not truncation, so that negative coordinates fall in negative cells: with a cell of 8,
  // X = -1 gives cell -1, not 0.
  int64_t CellOf(double c) const { return static_cast<int64_t>(std::floor(c * FInv)); }
  // Folds the two cell indices into one map key; cells that share a key share a list, and the
  // extra vertices that brings still face the caller's distance test.
  static uint64_t Key(int64_t x, int64_t y) {
    return (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(y);
  }
  const BigVector<TPoint2Df> &FPts;
  double FInv;
  std::unordered_map<uint64_t, std::vector<int32_t>> FCells;
};

} // namespace

int64_t SnapToEdges(TStructureZonesOrvane &Structure, double Tolerance, Progress &progress) {
  // The negated test also turns a NaN tolerance away, before anything is read.
  if (!(Tolerance > 0))
    return 0;
  // Reading the lists checks every entry first, so a bad entry throws while the structure is still
  // untouched.
  const ZonePointLists Lists(Structure);
  const BigVector<TPoint2Df> Pts = VertexPoints(Structure.ListeVertex());
  // One slot per entry, filled in zone order, then sorted and made unique: the set of vertices
  // some zone uses.
  std::vector<int32_t> used(Lists.Count());
  for (int32_t z = 0, k = 0; z < Lists.Zones(); ++z)
    for (const int32_t v : Lists.Of(z))
      used[static_cast<size_t>(k++)] = v;
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  if (!used.empty() && used.front() == 0)
    used.erase(used.begin()); // the sentinel is no corner
  // Cells of a few tolerances: an edge's search covers a few of them across.
  const VertexCells Cells(Pts, used, 4 * Tolerance);
  const double tol2 = Tolerance * Tolerance;

  std::vector<int32_t> start{0}, entries, own;
  std::vector<std::pair<double, int32_t>> found;
  int64_t inserted = 0;
  // Appends to entries the vertices within the tolerance of edge p-q and strictly between its
  // ends, in order of t. With Tolerance 2, p at (0, 0) and q at (10, 0), a vertex at (4, 1.5) has
  // t = 0.4 and squared distance 2.25 <= 4, so it goes in; one at (12, 0) has t = 1.2 and stays
  // out.
  const auto snapEdge = [&](int32_t p, int32_t q) {
    found.clear();
    const TPoint2Df &a = Pts[static_cast<size_t>(p)], &b = Pts[static_cast<size_t>(q)];
    const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
    // A zero-length edge, or one with a NaN coordinate, gets nothing.
    if (!(len2 > 0))
      return;
    // The edge's box, widened by the tolerance, holds every point within the tolerance of the
    // edge.
    Cells.ForEachIn(std::min(a.X, b.X) - Tolerance, std::min(a.Y, b.Y) - Tolerance, std::max(a.X, b.X) + Tolerance,
                    std::max(a.Y, b.Y) + Tolerance, [&](int32_t v) {
                      // own is sorted by the zone loop before any of the zone's edges is snapped,
                      // as binary_search needs.
                      if (v == p || v == q || std::binary_search(own.begin(), own.end(), v))
                        return;
                      const TPoint2Df &c = Pts[static_cast<size_t>(v)];
                      const double t = ((c.X - a.X) * dx + (c.Y - a.Y) * dy) / len2;
                      // The negated test rejects a NaN t too.
                      if (!(t > 0 && t < 1))
                        return;
                      const double ex = a.X + t * dx - c.X, ey = a.Y + t * dy - c.Y;
                      if (ex * ex + ey * ey <= tol2)
                        found.push_back({t, v});
                    });
    // Sorting the pairs orders them by t, so the inserted vertices run from p to q.
    std::sort(found.begin(), found.end());
    for (const auto &[t, v] : found)
      entries.push_back(v);
    inserted += static_cast<int64_t>(found.size());
  };
  for (int32_t z = 0; z < Lists.Zones(); ++z) {
    if ((z & 255) == 0)
      progress.Advance(z, Lists.Zones());
    const std::span<const int32_t> list = Lists.Of(z);
    // The zone's own distinct vertices, so that no vertex goes into a zone that already uses it.
    own.assign(list.begin(), list.end());
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (size_t i = 0; i < list.size(); ++i) {
      entries.push_back(list[i]);
      // Only edges between two distinct entries, neither of them the sentinel 0, are searched.
      if (i + 1 < list.size() && list[i] != list[i + 1] && list[i] != 0 && list[i + 1] != 0)
        snapEdge(list[i], list[i + 1]);
    }
    // A list that does not end on its first vertex closes on it all the same.
    if (list.size() > 2 && !IsClosed(list) && list.back() != 0 && list.front() != 0)
      snapEdge(list.back(), list.front());
    start.push_back(static_cast<int32_t>(entries.size()));
  }
  // Nothing found: the structure stays as it was, its vertex list not compacted.
  if (inserted == 0)
    return 0;
  TStructureZonesOrvane Out;
  // Zones keep their headers and their order; only the point lists change.
  BuildCompactedStructure(
      Structure.ListeVertex(), Lists.Zones(),
      [&Structure](int32_t z) -> const TUneZone & { return Structure.ZoneAt(z); }, start, entries, Out);
  Out.SetMinMax();
  Structure.Swap(Out);
  return inserted;
}
