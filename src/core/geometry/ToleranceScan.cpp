#include "geometry/ToleranceScan.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/MyTypes.h"
#include "geometry/StructureCheck.h"
#include "geometry/UnitPolygoneSHP.h"
#include "geometry/VertexGrid.h"
#include "geometry/VertexUnit.h"
#include "io/BigBuffer.h"
#include "io/TextFile.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <utility>

namespace {

using Pt = TPoint2Df;
// Boxes as the check computes them.
using Box = CheckBox;

Box SegmentBox(const Pt &a, const Pt &b) { return CheckSegmentBox(a, b); }

// The merge's nearest-vertex search starts from this distance: no tolerance reaches it.
constexpr double kFar = 1.0E15;
// Corners per chunk of the shared search.
constexpr size_t kChunk = 16384;
// Items between two looks at the progress's cancel: a few milliseconds of work.
constexpr size_t kCancelEvery = 8192;

// --- corners ---

// The corners of every polygon in list order, in one array.
struct CornerSet {
  BigVector<Pt> At;
  std::vector<size_t> Start{0}; // polygon p: corners Start[p] .. Start[p + 1)
  size_t Seeded = 0;            // the first polygon's corners, each of which seeds a vertex
  Pt Mini, Maxi;
  size_t Count() const { return At.size(); }
  size_t Polygons() const { return Start.size() - 1; }
  // The corners the zone of polygon p lists: every one.
  size_t ZoneEnd(size_t p) const { return Start[p + 1]; }
};

CornerSet CornersOf(const TListePolygonesSHP &L) {
  CornerSet C;
  size_t n = 0;
  for (int32_t p = 0; p < L.GetNbPolygones(); ++p)
    n += static_cast<size_t>(L.GetPolygone(p).GetNbSommets());
  C.At.reserve(n);
  C.Start.reserve(static_cast<size_t>(L.GetNbPolygones()) + 1);
  const double inf = std::numeric_limits<double>::infinity();
  C.Mini = {inf, inf};
  C.Maxi = {-inf, -inf};
  for (int32_t p = 0; p < L.GetNbPolygones(); ++p) {
    const TPolygoneSHP &P = L.GetPolygone(p);
    for (int32_t i = 0; i < P.GetNbSommets(); ++i) {
      const TPointSHP2F &S = P.SommetAt(i);
      if (!std::isfinite(S.X) || !std::isfinite(S.Y))
        throw TessarelError(
            Format("Polygone %d = %s, sommet %d : coordonnées non finies (%g, %g), seuils non mesurables",
                   {P.GetNumero(), P.GetNom(), i, S.X, S.Y}));
      C.At.push_back({S.X, S.Y});
      C.Mini = {std::min(C.Mini.X, S.X), std::min(C.Mini.Y, S.Y)};
      C.Maxi = {std::max(C.Maxi.X, S.X), std::max(C.Maxi.Y, S.Y)};
    }
    C.Start.push_back(C.At.size());
  }
  C.Seeded = C.Polygons() > 0 ? C.Start[1] : 0;
  if (n == 0)
    C.Mini = C.Maxi = {0, 0};
  else if (!std::isfinite(C.Maxi.X - C.Mini.X) || !std::isfinite(C.Maxi.Y - C.Mini.Y))
    throw TessarelError(Format("Sommets trop éloignés, de (%g, %g) à (%g, %g) : seuils non mesurables",
                               {C.Mini.X, C.Mini.Y, C.Maxi.X, C.Maxi.Y}));
  return C;
}

// --- cells ---

// Cells of one size over a box, numbered row by row. A coordinate outside the box takes the
// nearest border cell, so that the cell never decreases as the coordinate grows: what lies between
// two coordinates lies between their cells.
class Cells {
public:
  // Cells of at least `size`, made larger until at most `most` of them cover the box.
  Cells(Pt mini, Pt maxi, double size, double most) : FMini(mini) {
    const double w = maxi.X - mini.X, h = maxi.Y - mini.Y;
    if (!(size > 0))
      size = 1;
    while ((std::floor(w / size) + 1) * (std::floor(h / size) + 1) > most)
      size *= 1.25;
    FInv = 1 / size;
    FColumns = static_cast<int64_t>(std::floor(w * FInv)) + 1;
    FRows = static_cast<int64_t>(std::floor(h * FInv)) + 1;
  }
  int64_t Column(double x) const { return Clamp((x - FMini.X) * FInv, FColumns); }
  int64_t Row(double y) const { return Clamp((y - FMini.Y) * FInv, FRows); }
  size_t Count() const { return static_cast<size_t>(FColumns * FRows); }
  size_t Index(int64_t column, int64_t row) const { return static_cast<size_t>(row * FColumns + column); }

private:
  static int64_t Clamp(double q, int64_t n) {
    if (!(q >= 1))
      return 0;
    if (q >= static_cast<double>(n - 1))
      return n - 1;
    return static_cast<int64_t>(q);
  }
  Pt FMini;
  double FInv;
  int64_t FColumns, FRows;
};

// A range of cells: columns C0 .. C1, rows R0 .. R1.
struct CellRange {
  int64_t C0, C1, R0, R1;
};

// Items filed by cell: cell k holds Items[Begin[k] .. Begin[k + 1]), in the order of the items.
struct CellFile {
  BigVector<uint32_t> Begin;
  BigVector<int32_t> Items;
};

// Files items 0 .. n - 1, item i as valueOf(i) in every cell of rangeOf(i) (none when its last
// column is before its first).
template <typename RangeOf, typename ValueOf>
void FileByCell(const Cells &cells, size_t n, RangeOf rangeOf, ValueOf valueOf, CellFile &out) {
  out.Begin.assign(cells.Count() + 1, 0);
  const auto visit = [&](const CellRange &r, auto &&f) {
    for (int64_t row = r.R0; row <= r.R1; ++row)
      for (int64_t column = r.C0; column <= r.C1; ++column)
        f(cells.Index(column, row));
  };
  for (size_t i = 0; i < n; ++i)
    visit(rangeOf(i), [&](size_t k) { ++out.Begin[k]; });
  // Counts to ends, then items put in backwards so that each end becomes its cell's beginning.
  uint32_t total = 0;
  for (size_t k = 0; k < cells.Count(); ++k)
    out.Begin[k] = total += out.Begin[k];
  out.Begin[cells.Count()] = total;
  out.Items.resize(total);
  for (size_t i = n; i-- > 0;)
    visit(rangeOf(i), [&](size_t k) { out.Items[--out.Begin[k]] = valueOf(i); });
}

// f(item) for the items of each cell the box covers, cell after cell; f returning false passes on
// to the next cell.
template <typename F> void ForEachInBox(const Cells &cells, const CellFile &file, const Box &box, F f) {
  for (int64_t row = cells.Row(box.Y1), r1 = cells.Row(box.Y2); row <= r1; ++row)
    for (int64_t column = cells.Column(box.X1), c1 = cells.Column(box.X2); column <= c1; ++column) {
      const size_t cell = cells.Index(column, row);
      for (uint32_t e = file.Begin[cell]; e < file.Begin[cell + 1]; ++e)
        if (!f(file.Items[e]))
          break;
    }
}

// Distances told by levels: level i holds those above Levels[i - 1] and up to Levels[i] (sorted,
// without repeats), so that "distance <= Levels[j]" is "level <= j".
using Level = uint16_t;

Level LevelOf(const std::vector<double> &Levels, double d) {
  return static_cast<Level>(std::lower_bound(Levels.begin(), Levels.end(), d) - Levels.begin());
}

// Every corner filed in its cell, cells of at least `size` and of about the corners' spacing.
Cells CornerCells(const CornerSet &C, double size, CellFile &file) {
  const double n = static_cast<double>(C.Count()), w = C.Maxi.X - C.Mini.X, h = C.Maxi.Y - C.Mini.Y;
  const Cells cells(C.Mini, C.Maxi, std::max({size, std::sqrt(w * h / n), std::max(w, h) / n}), 2 * n + 1024);
  FileByCell(
      cells, C.Count(),
      [&](size_t i) {
        const int64_t c = cells.Column(C.At[i].X), r = cells.Row(C.At[i].Y);
        return CellRange{c, c, r, r};
      },
      [](size_t i) { return static_cast<int32_t>(i); }, file);
  return cells;
}

// Lists shared by the tolerances, by chunks: for each item in turn (a corner, an edge), corners
// and the level of their distance among the radii told apart.
struct ListChunk {
  std::vector<uint32_t> Begin{0}; // item first + i: entries Begin[i] .. Begin[i + 1)
  std::vector<int32_t> Corner;
  std::vector<Level> Levels;
};
struct SharedLists {
  double Radius = -1;         // what the lists hold; -1: no lists
  std::vector<double> Levels; // the radii told apart, sorted, without repeats
  std::vector<ListChunk> Chunks;
};

// Lists at Radius (one of Levels) built chunk by chunk on the executor's threads:
// fill(k, chunk, room) fills chunk k, and calls room() every few milliseconds, which counts what it
// added, looks at the cancel and says false once the lists hold more than `most` entries. False,
// and no lists, then.
template <typename Fill>
bool BuildLists(size_t chunks, const std::vector<double> &Levels, double Radius, double most, const Executor &executor,
                const Progress &progress, Fill fill, SharedLists &out) {
  out.Radius = Radius;
  out.Chunks.assign(chunks, {});
  std::atomic<uint64_t> total{0};
  std::atomic<bool> over{false};
  executor.ForEachChunkInOrder(
      chunks,
      [&](size_t k, std::string &) {
        ListChunk &chunk = out.Chunks[k];
        size_t counted = 0;
        const auto room = [&] {
          progress.CheckCancelled();
          const uint64_t added = chunk.Corner.size() - counted;
          counted = chunk.Corner.size();
          if (static_cast<double>(total.fetch_add(added) + added) > most)
            over = true;
          return !over;
        };
        fill(k, chunk, room);
        room();
        chunk.Begin.shrink_to_fit();
        chunk.Corner.shrink_to_fit();
        chunk.Levels.shrink_to_fit();
      },
      [&](std::string_view) { progress.CheckCancelled(); });
  if (over) {
    out = {};
    return false;
  }
  out.Levels = Levels;
  return true;
}

// The lists build(radii, radius, most, lists) makes at the largest of the radii that gives at most
// `perCorner` entries per corner. The entries grow with the radius: the largest one is tried first,
// then the radii by halves. No lists when none fits, or when there are more radii than levels.
template <typename Build>
SharedLists LargestLists(const CornerSet &C, std::vector<double> radii, double perCorner, Build build) {
  std::sort(radii.begin(), radii.end());
  radii.erase(std::unique(radii.begin(), radii.end()), radii.end());
  SharedLists best;
  if (C.Count() == 0 || radii.empty() || radii.size() > std::numeric_limits<Level>::max())
    return best;
  const double most = perCorner * static_cast<double>(C.Count());
  if (build(radii, radii.back(), most, best))
    return best;
  std::ptrdiff_t fits = -1, fails = static_cast<std::ptrdiff_t>(radii.size()) - 1;
  while (fails - fits > 1) {
    const std::ptrdiff_t mid = fits + (fails - fits) / 2;
    SharedLists trial;
    if (build(radii, radii[static_cast<size_t>(mid)], most, trial)) {
      fits = mid;
      best = std::move(trial);
    } else {
      fails = mid;
    }
  }
  return best;
}

// --- the earlier corners within the largest tolerance ---

// For each corner, the earlier corners within Radius, nearest first (the lower index first among
// equally near ones), by chunks of kChunk corners: the corners whose vertices it may take at any
// tolerance up to Radius, with the level of their distance among the tolerances. A list ends on its
// first corner of the first polygon, whose vertex exists at every tolerance, so that no entry after
// it is ever read; a corner of the first polygon keeps only its first earlier copy, the vertex it
// takes.
SharedLists NearCorners(const CornerSet &C, const std::vector<double> &Tolerances, double perCorner,
                        const Executor &executor, const Progress &progress) {
  const auto build = [&](const std::vector<double> &Levels, double Radius, double most, SharedLists &out) {
    const size_t n = C.Count();
    // A corner whose computed distance is at most the radius lies within this on each axis.
    const double reach = Radius * (1.0 + 1.0E-6);
    CellFile file;
    const Cells cells = CornerCells(C, 2 * reach, file);
    const auto fill = [&](size_t k, ListChunk &chunk, const auto &room) {
      std::vector<std::pair<double, int32_t>> near;
      const size_t first = k * kChunk, last = std::min(n, first + kChunk);
      for (size_t c = first; c < last; ++c) {
        if ((c - first) % kCancelEvery == 0 && !room())
          return;
        const Pt p = C.At[c];
        near.clear();
        ForEachInBox(cells, file, Box{p.X - reach, p.Y - reach, p.X + reach, p.Y + reach}, [&](int32_t item) {
          const auto j = static_cast<size_t>(item);
          if (j >= c) // the cell's corners come in increasing order
            return false;
          // The merge's distance: from the corner to the vertex.
          const double dx = p.X - C.At[j].X, dy = p.Y - C.At[j].Y;
          if (std::fabs(dx) <= reach && std::fabs(dy) <= reach)
            if (const double d = std::hypot(dx, dy); d <= Radius)
              near.emplace_back(d, item);
          return true;
        });
        std::sort(near.begin(), near.end());
        size_t keep = near.size();
        if (c < C.Seeded) {
          keep = !near.empty() && near.front().first == 0 ? 1 : 0;
        } else {
          for (size_t i = 0; i < near.size(); ++i)
            if (static_cast<size_t>(near[i].second) < C.Seeded) {
              keep = i + 1;
              break;
            }
        }
        for (size_t i = 0; i < keep; ++i) {
          chunk.Corner.push_back(near[i].second);
          chunk.Levels.push_back(LevelOf(Levels, near[i].first));
        }
        chunk.Begin.push_back(static_cast<uint32_t>(chunk.Corner.size()));
      }
    };
    return BuildLists((n + kChunk - 1) / kChunk, Levels, Radius, most, executor, progress, fill, out);
  };
  return LargestLists(C, Tolerances, perCorner, build);
}

// --- the merge at one tolerance ---

// A merge, told by corners: a vertex keeps the coordinates of the corner that made it, so each
// corner's vertex is told by that corner.
struct Merge {
  BigVector<int32_t> Maker;  // per corner: the corner that made its vertex (itself when it made it)
  int64_t Count = 0;         // vertices, the sentinel left out
  BigVector<int32_t> MadeBy; // by the merge's grid: the corner that made each position
};

// The merge by the neighbour lists: a corner takes the first corner of its list within the
// tolerance that made a vertex (the nearest vertex, the lowest position among equally near ones),
// or makes one.
void MergeByLists(const CornerSet &C, const SharedLists &L, double t, Merge &M, const Progress &progress) {
  const size_t n = C.Count();
  M.Maker.resize(n);
  const Level level = LevelOf(L.Levels, t);
  int64_t count = static_cast<int64_t>(C.Seeded);
  for (size_t k = 0; k < L.Chunks.size(); ++k) {
    progress.CheckCancelled();
    const ListChunk &chunk = L.Chunks[k];
    const size_t first = k * kChunk, last = std::min(n, first + kChunk);
    for (size_t c = first; c < last; ++c) {
      const uint32_t b = chunk.Begin[c - first], e = chunk.Begin[c - first + 1];
      if (c < C.Seeded) {
        // Every corner of the first polygon made a vertex; it takes its own, or that of an earlier
        // copy of itself.
        M.Maker[c] = b < e ? chunk.Corner[b] : static_cast<int32_t>(c);
        continue;
      }
      int32_t maker = -1;
      for (uint32_t i = b; i < e && chunk.Levels[i] <= level; ++i) {
        const int32_t j = chunk.Corner[i];
        // A corner of the first polygon made its own vertex (its list never reaches a later copy
        // of one); another one did when it takes its own.
        if (static_cast<size_t>(j) < C.Seeded || M.Maker[static_cast<size_t>(j)] == j) {
          maker = j;
          break;
        }
      }
      if (maker < 0) {
        maker = static_cast<int32_t>(c);
        ++count;
      }
      M.Maker[c] = maker;
    }
  }
  M.Count = count;
}

// The merge by the merge's own vertex grid, for tolerances beyond the lists.
void MergeByGrid(const CornerSet &C, double t, Merge &M, const Progress &progress) {
  const size_t n = C.Count();
  M.Maker.resize(n);
  M.MadeBy.resize(n + 1);
  M.MadeBy[0] = -1;
  TListeVertex Vertex;
  Vertex.AddVertex(TVertexOrvane{0, "", -1.0, -1.0, 0.0}); // the sentinel, never filed
  VertexGrid Grid(Vertex, t);
  Grid.Reserve(n + 1);
  const auto add = [&](size_t c) {
    Vertex.AddVertexByXY(C.At[c].X, C.At[c].Y);
    const int32_t position = Vertex.GetNbVertex() - 1;
    Grid.Add(position);
    M.MadeBy[static_cast<size_t>(position)] = static_cast<int32_t>(c);
    return position;
  };
  for (size_t c = 0; c < C.Seeded; ++c)
    add(c);
  for (size_t c = 0; c < n; ++c) {
    if (c % kCancelEvery == 0)
      progress.CheckCancelled();
    if (c + 1 < n)
      Grid.Prefetch(C.At[c + 1].X, C.At[c + 1].Y);
    const VertexGrid::Nearest Near = Grid.FindNearest(C.At[c].X, C.At[c].Y, t);
    M.Maker[c] = M.MadeBy[static_cast<size_t>(Near.dmin > t ? add(c) : Near.best)];
  }
  M.Count = Vertex.GetNbVertex() - 1;
}

// --- the measures ---

bool Same(const Pt &a, const Pt &b) { return a.X == b.X && a.Y == b.Y; }

// Distinct input positions among the corners of an outline that end on one vertex, less one.
int64_t ShapeDamage(const CornerSet &C, const Merge &M, std::vector<std::pair<int32_t, int32_t>> &byVertex) {
  int64_t damage = 0;
  for (size_t p = 0; p < C.Polygons(); ++p) {
    byVertex.clear();
    for (size_t c = C.Start[p]; c < C.Start[p + 1]; ++c)
      byVertex.emplace_back(M.Maker[c], static_cast<int32_t>(c));
    std::sort(byVertex.begin(), byVertex.end());
    for (size_t g = 0; g < byVertex.size();) {
      size_t end = g + 1;
      while (end < byVertex.size() && byVertex[end].first == byVertex[g].first)
        ++end;
      for (size_t i = g + 1; i < end; ++i) {
        const Pt &at = C.At[static_cast<size_t>(byVertex[i].second)];
        bool seen = false;
        for (size_t j = g; j < i && !seen; ++j)
          seen = Same(C.At[static_cast<size_t>(byVertex[j].second)], at);
        damage += !seen;
      }
      g = end;
    }
  }
  return damage;
}

// Zones with fewer than three distinct points.
int64_t Collapsed(const CornerSet &C, const Merge &M) {
  int64_t collapsed = 0;
  for (size_t p = 0; p < C.Polygons(); ++p) {
    const Pt *seen[2] = {nullptr, nullptr};
    int distinct = 0;
    for (size_t c = C.Start[p]; c < C.ZoneEnd(p) && distinct < 3; ++c) {
      const Pt &at = C.At[static_cast<size_t>(M.Maker[c])];
      bool known = false;
      for (int k = 0; k < distinct; ++k)
        known = known || Same(*seen[k], at);
      if (!known && distinct++ < 2)
        seen[distinct - 1] = &at;
    }
    collapsed += distinct < 3;
  }
  return collapsed;
}

struct NearMissScratch {
  BigVector<int32_t> FirstZone;  // per corner that made a vertex: the first zone using it, or -1
  std::vector<Box> Bounds;       // per zone
  CellFile Used;                 // the used vertices by cell, as the corners that made them
  std::vector<int32_t> Ring;     // one outline, as the corners that made its points
  std::vector<int32_t> RingFrom; // per edge of the outline: the corner its input edge starts from
  std::vector<Pt> RingAt;
  // A vertex near an edge of the zone: what the check's conditions read.
  struct Candidate {
    int32_t Corner;      // the corner that made the vertex
    int32_t First;       // the first zone using it
    Box Segment;         // the edge's box
    double FromA, FromB; // the check's distance from the edge's first point, from its second
  };
  std::vector<Candidate> Candidates;
};

// The zone's outline as the check reads it: its points, each one repeated in a row kept once,
// closed on the first one; as the corners that made them, into S.Ring. Each edge of it joins the
// vertices of two corners in a row of the zone (the last and the first for the closing edge): the
// first of them goes into S.RingFrom.
void OutlineOf(const CornerSet &C, const Merge &M, size_t p, NearMissScratch &S) {
  S.Ring.clear();
  S.RingFrom.clear();
  for (size_t c = C.Start[p]; c < C.ZoneEnd(p); ++c) {
    const auto k = static_cast<size_t>(M.Maker[c]);
    if (S.Ring.empty() || !Same(C.At[static_cast<size_t>(S.Ring.back())], C.At[k])) {
      if (!S.Ring.empty())
        S.RingFrom.push_back(static_cast<int32_t>(c - 1));
      S.Ring.push_back(static_cast<int32_t>(k));
    }
  }
  if (S.Ring.size() == 1 ||
      (!S.Ring.empty() && !Same(C.At[static_cast<size_t>(S.Ring.back())], C.At[static_cast<size_t>(S.Ring.front())]))) {
    S.RingFrom.push_back(static_cast<int32_t>(C.ZoneEnd(p) - 1));
    S.Ring.push_back(S.Ring.front());
  }
}

// What the check's distance from p to the segment [a, b] may differ from the true distance by, and
// more: its rounding stays within a few units of the last place of the coordinates.
double Slack(const Pt &p, const Pt &a, const Pt &b, double Near) {
  const double magnitude =
      std::max({std::fabs(p.X), std::fabs(p.Y), std::fabs(a.X), std::fabs(a.Y), std::fabs(b.X), std::fabs(b.Y)});
  return 1.0E-12 * magnitude + 1.0E-9 * Near + 1.0E-300;
}

// Whether p lies farther than Near from the segment [a, b] (whose box is `box`) by more than the
// slack: farther from the box, or from the line through a and b.
bool FarFromSegment(const Pt &p, const Pt &a, const Pt &b, const Box &box, double Near, double slack) {
  const double reach = (Near + slack) * (Near + slack) * (1 + 1.0E-9);
  const double gx = std::max({box.X1 - p.X, 0.0, p.X - box.X2}), gy = std::max({box.Y1 - p.Y, 0.0, p.Y - box.Y2});
  if (gx * gx + gy * gy > reach)
    return true;
  const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
  const double cross = dx * (p.Y - a.Y) - dy * (p.X - a.X);
  return len2 > 0 && cross * cross > reach * len2;
}

// --- the corners near each zone's edges ---

// Below the distance from p to the segment [a, b] by more than any rounding of it.
double DistanceBelow(const Pt &p, const Pt &a, const Pt &b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0.0;
  const double ex = p.X - (a.X + t * dx), ey = p.Y - (a.Y + t * dy);
  return std::sqrt(ex * ex + ey * ey) * (1 - 1.0E-9) - Slack(p, a, b, 0);
}

constexpr size_t kZonesPerChunk = 512;

// The input edge that starts from corner c of zone z: to the next corner, the last one to the first.
size_t NextInZone(const CornerSet &C, size_t z, size_t c) { return c + 1 < C.ZoneEnd(z) ? c + 1 : C.Start[z]; }

// For each edge of each zone's input outline (from each corner of the zone's point list to the
// next one, the last to the first), by chunks of kZonesPerChunk zones, the corners of other zones
// within Radius of it: as the merge moves every corner by at most its tolerance t, they hold every
// vertex within a reach r of the edge the merge makes from it, whenever t + r stays within Radius.
// A distance a little below the corner's stands for it: the lists then hold more, never less.
SharedLists NearEdges(const CornerSet &C, const std::vector<double> &Reaches, double perCorner,
                      const Executor &executor, const Progress &progress) {
  const auto build = [&](const std::vector<double> &Levels, double Radius, double most, SharedLists &out) {
    const size_t zones = C.Polygons();
    const double reach = Radius * (1.0 + 1.0E-6);
    CellFile file;
    const Cells cells = CornerCells(C, 0, file);
    const auto fill = [&](size_t k, ListChunk &chunk, const auto &room) {
      for (size_t z = k * kZonesPerChunk; z < std::min(zones, (k + 1) * kZonesPerChunk); ++z) {
        if (!room())
          return;
        for (size_t c = C.Start[z]; c < C.ZoneEnd(z); ++c) {
          const Pt &a = C.At[c], &b = C.At[NextInZone(C, z, c)];
          const Box grown = SegmentBox(a, b).Grown(reach);
          ForEachInBox(cells, file, grown, [&](int32_t item) {
            const auto j = static_cast<size_t>(item);
            if ((j < C.Start[z] || j >= C.ZoneEnd(z)) && grown.Holds(C.At[j]))
              if (const double d = DistanceBelow(C.At[j], a, b); d <= Radius) {
                chunk.Corner.push_back(item);
                chunk.Levels.push_back(LevelOf(Levels, d));
              }
            return true;
          });
          chunk.Begin.push_back(static_cast<uint32_t>(chunk.Corner.size()));
        }
      }
    };
    return BuildLists((zones + kZonesPerChunk - 1) / kZonesPerChunk, Levels, Radius, most, executor, progress, fill,
                      out);
  };
  return LargestLists(C, Reaches, perCorner, build);
}

// How far from its input edge a vertex found near the edge of a merge may lie: the reach, the
// merge's tolerance, and a margin far above any rounding of the distances measured.
double EdgeReach(double Far, double t, const CornerSet &C) {
  const double magnitude =
      std::max({std::fabs(C.Mini.X), std::fabs(C.Mini.Y), std::fabs(C.Maxi.X), std::fabs(C.Maxi.Y)});
  return (Far + t) * (1 + 1.0E-6) + 1.0E-9 * magnitude + 1.0E-9;
}

// The check's count of near misses for each reach of Nears (increasing), zone by zone, for a
// merge with tolerance t: the vertices within each edge's box grown by the reach that the zone
// does not use, found once with the largest reach (then each reach counts its own), from the lists
// of corners near the zones' input edges when they reach that far, else from the used vertices
// sorted into cells.
std::vector<int64_t> NearMisses(const CornerSet &C, const Merge &M, double t, const std::vector<double> &Nears,
                                const SharedLists &E, NearMissScratch &S, const Progress &progress) {
  std::vector<int64_t> counts(Nears.size(), 0);
  const double Far = Nears.back();
  const size_t zones = C.Polygons();
  // The first zone using each vertex (by the corner that made it), the zones' boxes, and the
  // outlines' mean extent.
  S.FirstZone.assign(C.Count(), -1);
  S.Bounds.assign(zones, Box{});
  size_t used = 0, steps = 0;
  double extent = 0;
  for (size_t z = 0; z < zones; ++z)
    for (size_t c = C.Start[z]; c < C.ZoneEnd(z); ++c) {
      const auto k = static_cast<size_t>(M.Maker[c]);
      const Pt &at = C.At[k];
      S.Bounds[z].Add(at);
      if (S.FirstZone[k] < 0) {
        S.FirstZone[k] = static_cast<int32_t>(z);
        ++used;
      }
      if (c > C.Start[z]) {
        const Pt &before = C.At[static_cast<size_t>(M.Maker[c - 1])];
        extent += std::max(std::fabs(at.X - before.X), std::fabs(at.Y - before.Y));
        ++steps;
      }
    }
  if (used == 0)
    return counts;
  progress.CheckCancelled();
  const double listed = EdgeReach(Far, t, C);
  const bool byLists = listed <= E.Radius;
  const Level level = byLists ? LevelOf(E.Levels, listed) : 0;
  // Otherwise cells about the size of an edge's box grown by the reach, and no more than twice the
  // vertices.
  const double w = C.Maxi.X - C.Mini.X, h = C.Maxi.Y - C.Mini.Y;
  const double size = 0.7 * std::max(std::sqrt(w * h / static_cast<double>(used)),
                                     (steps > 0 ? extent / static_cast<double>(steps) : 0.0) + 2 * Far);
  const Cells cells(C.Mini, C.Maxi, size, byLists ? 1.0 : 2.0 * static_cast<double>(used) + 1024);
  if (!byLists)
    FileByCell(
        cells, C.Count(),
        [&](size_t k) {
          if (S.FirstZone[k] < 0)
            return CellRange{0, -1, 0, -1};
          const int64_t column = cells.Column(C.At[k].X), row = cells.Row(C.At[k].Y);
          return CellRange{column, column, row, row};
        },
        [](size_t k) { return static_cast<int32_t>(k); }, S.Used);

  size_t entry = 0; // the lists of zone b's edges: in E.Chunks[b / kZonesPerChunk], from this entry
  for (size_t b = 0; b < zones; ++b) {
    if (b % 1024 == 0)
      progress.CheckCancelled();
    if (b % kZonesPerChunk == 0)
      entry = 0;
    OutlineOf(C, M, b, S);
    S.Candidates.clear();
    for (size_t i = 0; i + 1 < S.Ring.size(); ++i) {
      const int32_t ka = S.Ring[i], kb = S.Ring[i + 1];
      const Pt &pa = C.At[static_cast<size_t>(ka)], &pb = C.At[static_cast<size_t>(kb)];
      const Box segment = SegmentBox(pa, pb), grown = segment.Grown(Far);
      const auto consider = [&](int32_t k) {
        if (k == ka || k == kb || S.FirstZone[static_cast<size_t>(k)] < 0)
          return;
        const Pt &p = C.At[static_cast<size_t>(k)];
        if (!grown.Holds(p))
          return;
        const double slack = Slack(p, pa, pb, Far);
        if (FarFromSegment(p, pa, pb, segment, Far, slack) ||
            std::find(S.Ring.begin(), S.Ring.end(), k) != S.Ring.end())
          return;
        // A vertex the zone does not use, near the edge: its distance measured from a; from b as
        // well when that could round to the other side of a reach.
        Pt nearest;
        const double fromA = SegmentDistance(p, pa, pb, nearest);
        bool close = false;
        for (const double Near : Nears)
          close = close || std::fabs(fromA - Near) <= Slack(p, pa, pb, Near);
        const double fromB = close ? SegmentDistance(p, pb, pa, nearest) : fromA;
        S.Candidates.push_back({k, S.FirstZone[static_cast<size_t>(k)], segment, fromA, fromB});
      };
      if (byLists) {
        const ListChunk &list = E.Chunks[b / kZonesPerChunk];
        const size_t from = entry + static_cast<size_t>(S.RingFrom[i]) - C.Start[b];
        for (uint32_t e = list.Begin[from]; e < list.Begin[from + 1]; ++e)
          if (list.Levels[e] <= level)
            consider(list.Corner[e]);
        continue;
      }
      ForEachInBox(cells, S.Used, grown, [&](int32_t k) {
        consider(k);
        return true;
      });
    }
    entry += C.ZoneEnd(b) - C.Start[b];
    if (S.Candidates.empty())
      continue;
    std::sort(S.Candidates.begin(), S.Candidates.end(),
              [](const auto &x, const auto &y) { return x.Corner < y.Corner; });
    const Box &B = S.Bounds[b];
    int turned = -1; // whether the check turns this outline, once asked
    for (size_t r = 0; r < Nears.size(); ++r) {
      const double Near = Nears[r];
      const Box reach = B.Grown(Near);
      for (size_t g = 0; g < S.Candidates.size();) {
        bool fromA = false, fromB = false;
        size_t end = g;
        for (; end < S.Candidates.size() && S.Candidates[end].Corner == S.Candidates[g].Corner; ++end) {
          const auto &K = S.Candidates[end];
          // Told by the first zone using the vertex, for a pair of zones looked at (the first
          // one's box grown meets the other's), the other's box grown holding it, and an edge
          // among those near the first zone whose box grown holds it.
          const Pt &p = C.At[static_cast<size_t>(K.Corner)];
          const Box &A = S.Bounds[static_cast<size_t>(K.First)];
          const bool pair = K.First < static_cast<int32_t>(b) ? A.Grown(std::max(Near, 0.0)).Meets(B)
                                                              : B.Grown(std::max(Near, 0.0)).Meets(A);
          if (!pair || reach.Empty() || !reach.Meets(A) || !reach.Holds(p) || !A.Grown(Near).Meets(K.Segment) ||
              !K.Segment.Grown(Near).Holds(p))
            continue;
          fromA = fromA || K.FromA <= Near;
          fromB = fromB || K.FromB <= Near;
        }
        if (fromA != fromB) {
          // Within the reach one way and not the other, by a rounding: the way the check measures,
          // from each edge's first point in its outline, turned or not.
          if (turned < 0) {
            S.RingAt.clear();
            for (const int32_t k : S.Ring)
              S.RingAt.push_back(C.At[static_cast<size_t>(k)]);
            turned = CheckTurnsRing(S.RingAt) ? 1 : 0;
          }
          fromA = turned ? fromB : fromA;
        }
        counts[r] += fromA;
        g = end;
      }
    }
  }
  return counts;
}

// --- the scan ---

struct Scratch {
  Merge M;
  NearMissScratch NearMiss;
  std::vector<std::pair<int32_t, int32_t>> ByVertex;
};

// Scratch memory kept from one tolerance to the next: each thread takes one while it works.
class ScratchPool {
public:
  std::unique_ptr<Scratch> Take() {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FFree.empty())
      return std::make_unique<Scratch>();
    std::unique_ptr<Scratch> s = std::move(FFree.back());
    FFree.pop_back();
    return s;
  }
  void Give(std::unique_ptr<Scratch> s) {
    std::lock_guard<std::mutex> lock(FMutex);
    FFree.push_back(std::move(s));
  }

private:
  std::mutex FMutex;
  std::vector<std::unique_ptr<Scratch>> FFree;
};

// The rows of tolerances that give the same merge (Group: positions in Tolerances, by increasing
// tolerance): one merge, and the near misses of every reach from one search.
void MeasureGroup(const CornerSet &C, const SharedLists &L, const SharedLists &E, const std::vector<double> &Tolerances,
                  const std::vector<size_t> &Group, Scratch &S, const Progress &progress,
                  std::vector<ToleranceRow> &Rows) {
  const double t = Tolerances[Group.front()];
  if (t <= L.Radius)
    MergeByLists(C, L, t, S.M, progress);
  else
    MergeByGrid(C, t, S.M, progress);
  const int64_t damage = ShapeDamage(C, S.M, S.ByVertex), collapsed = Collapsed(C, S.M);
  std::vector<double> nears;
  for (const size_t i : Group)
    nears.push_back(2 * Tolerances[i]);
  const std::vector<int64_t> nearMisses = NearMisses(C, S.M, t, nears, E, S.NearMiss, progress);
  for (size_t g = 0; g < Group.size(); ++g)
    Rows[Group[g]] = {Tolerances[Group[g]], S.M.Count, damage, collapsed, nearMisses[g]};
}

// The tolerances by increasing order, cut where the merge may change: two tolerances in a row give
// the same merge when both are within the lists and no list holds a distance above the smaller one
// and up to the larger one, for every corner then makes the same choices at both.
std::vector<std::vector<size_t>> SameMergeGroups(const std::vector<double> &Tolerances, const SharedLists &L) {
  std::vector<size_t> order(Tolerances.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Tolerances[a] < Tolerances[b]; });
  std::vector<double> sorted;
  for (const size_t i : order)
    sorted.push_back(Tolerances[i]);
  // Levels the lists hold: a distance above one tolerance and up to the next.
  std::vector<char> held(L.Levels.size(), 0);
  for (const ListChunk &chunk : L.Chunks)
    for (const Level level : chunk.Levels)
      held[level] = 1;
  std::vector<std::vector<size_t>> groups;
  for (size_t g = 0; g < order.size(); ++g) {
    const bool same =
        g > 0 && (sorted[g] == sorted[g - 1] || (sorted[g] <= L.Radius && !held[LevelOf(L.Levels, sorted[g])]));
    if (!same)
      groups.emplace_back();
    groups.back().push_back(order[g]);
  }
  // The larger groups, the longer ones to measure, first: the threads then end together.
  std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
  return groups;
}

// v with 4 significant digits, as its shortest text reads back.
double FourDigits(double v) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 4);
  double rounded = v;
  std::from_chars(text, written.ptr, rounded);
  return rounded;
}

} // namespace

std::vector<double> LogSpacedTolerances(double From, double To, int Steps) {
  std::vector<double> tolerances;
  for (int i = 0; i < Steps; ++i) {
    if (i == 0 || i == Steps - 1)
      tolerances.push_back(i == 0 ? From : To);
    else
      tolerances.push_back(FourDigits(From * std::pow(To / From, static_cast<double>(i) / (Steps - 1))));
  }
  return tolerances;
}

int SuggestTolerance(const std::vector<ToleranceRow> &Rows) {
  if (Rows.empty())
    return -1;
  std::vector<int> order(Rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return Rows[static_cast<size_t>(a)].Tolerance < Rows[static_cast<size_t>(b)].Tolerance;
  });
  const auto row = [&](size_t i) -> const ToleranceRow & { return Rows[static_cast<size_t>(order[i])]; };
  size_t safe = 1;
  while (safe < order.size() && row(safe).ShapeDamage == row(0).ShapeDamage && row(safe).Collapsed == row(0).Collapsed)
    ++safe;
  size_t closed = 0;
  for (size_t i = 1; i < safe; ++i)
    if (row(i).NearMisses < row(i - 1).NearMisses)
      closed = i;
  const double low = row(closed).Tolerance, high = row(safe - 1).Tolerance;
  if (!(low > 0))
    return order[closed];
  const double middle = (std::log(low) + std::log(high)) / 2;
  size_t best = closed;
  for (size_t i = closed + 1; i < safe; ++i)
    if (std::fabs(std::log(row(i).Tolerance) - middle) < std::fabs(std::log(row(best).Tolerance) - middle))
      best = i;
  return order[best];
}

ToleranceScan ScanTolerances(const TListePolygonesSHP &Polygones, const std::vector<double> &Tolerances,
                             const ToleranceScanOptions &Options, const Executor &executor, Progress &progress) {
  for (const double t : Tolerances)
    if (!(t >= 0 && t < kFar))
      throw TessarelError(Format("Seuil de fusion hors limites : %g m (de 0 à 1E15 m exclu)", {t}));
  const auto total = static_cast<int64_t>(Tolerances.size());
  progress.Step(0, total);
  const CornerSet C = CornersOf(Polygones);
  const SharedLists L = NearCorners(C, Tolerances, Options.NearCornersPerCorner, executor, progress);
  ToleranceScan Scan;
  Scan.Rows.resize(Tolerances.size());
  const std::vector<std::vector<size_t>> groups = SameMergeGroups(Tolerances, L);
  // The corners near the zones' edges, as far as the groups' reaches and merges need and the room
  // allows.
  std::vector<double> reaches;
  for (const std::vector<size_t> &group : groups)
    reaches.push_back(EdgeReach(2 * Tolerances[group.back()], Tolerances[group.front()], C));
  SharedLists E = NearEdges(C, reaches, Options.EdgeCornersPerCorner, executor, progress);
  // The groups the lists serve, then, the lists let go, the others: each with its own memory.
  std::vector<size_t> byLists, byCells;
  for (size_t g = 0; g < groups.size(); ++g)
    (reaches[g] <= E.Radius ? byLists : byCells).push_back(g);
  ScratchPool pool;
  int64_t done = 0;
  const auto measure = [&](const std::vector<size_t> &which) {
    size_t taken = 0;
    executor.ForEachChunkInOrder(
        which.size(),
        [&](size_t i, std::string &) {
          std::unique_ptr<Scratch> s = pool.Take();
          MeasureGroup(C, L, E, Tolerances, groups[which[i]], *s, progress, Scan.Rows);
          pool.Give(std::move(s));
        },
        [&](std::string_view) {
          done += static_cast<int64_t>(groups[which[taken++]].size());
          progress.Advance(done, total);
        });
  };
  measure(byLists);
  E = {};
  measure(byCells);
  Scan.Suggested = SuggestTolerance(Scan.Rows);
  return Scan;
}

ToleranceScan ScanTolerances(const TListePolygonesSHP &Polygones, const std::vector<double> &Tolerances,
                             const Executor &executor, Progress &progress) {
  return ScanTolerances(Polygones, Tolerances, ToleranceScanOptions(), executor, progress);
}

std::vector<std::string> ToleranceScanLines(const ToleranceScan &Scan) {
  std::vector<std::string> lines{"  Seuil (m)     Vertex  Fusions internes  Zones dégénérées  Vertex proches"};
  for (const ToleranceRow &R : Scan.Rows)
    lines.push_back(Format("%11s%11d%18d%18d%16d",
                           {FloatToStrShortest(R.Tolerance), R.Vertex, R.ShapeDamage, R.Collapsed, R.NearMisses}));
  lines.push_back(Scan.Suggested < 0
                      ? std::string("Seuil conseillé : aucun")
                      : Format("Seuil conseillé : %s m",
                               {FloatToStrShortest(Scan.Rows[static_cast<size_t>(Scan.Suggested)].Tolerance)}));
  return lines;
}

void WriteToleranceScanCSV(const std::string &FileName, const ToleranceScan &Scan) {
  AtomicTextWriter f(FileName);
  f.WriteLine("tolerance_m,vertex,shape_damage,collapsed,near_misses,suggested");
  for (size_t i = 0; i < Scan.Rows.size(); ++i) {
    const ToleranceRow &R = Scan.Rows[i];
    f.WriteLine(Format("%s,%d,%d,%d,%d,%d", {FloatToStrShortest(R.Tolerance), R.Vertex, R.ShapeDamage, R.Collapsed,
                                             R.NearMisses, static_cast<int>(i) == Scan.Suggested ? 1 : 0}));
  }
  f.Commit();
}
