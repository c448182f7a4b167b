#include "geometry/VertexGrid.h"

#include "base/Hash.h"

#include <algorithm>
#include <cmath>

namespace {

// No vertex at or beyond this distance is ever the nearest one (the scan starts from it).
constexpr double kFar = 1.0E15;
// Cell indices are clamped so that differences of two of them never overflow.
constexpr int64_t kCellLimit = int64_t(1) << 61;
// Above this many cells on one axis a query reads every vertex instead (only for coordinates so
// large that the spacing of doubles exceeds the cell size).
constexpr int64_t kMaxCellsPerAxis = 8;

// A little above the radius: whatever the rounding of the differences and of hypot, a vertex whose
// computed distance is at most the radius lies within this of the corner on each axis.
double Reach(double radius) { return std::min(radius, kFar) * (1.0 + 1.0E-6); }

uint64_t KeyOf(int64_t a, int64_t b) {
  return static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(b);
}

} // namespace

VertexGrid::VertexGrid(const TListeVertex &Vertex, double radius) : FVertex(Vertex) {
  // Cells twice the width of a query: it reads one or two of them on each axis. A zero radius
  // looks at one cell of any size.
  const double cell = std::max(radius > 0 ? 4.0 * Reach(radius) : 0.0, 1.0E-6);
  FInvCell = 1.0 / cell;
  FSlots.assign(1024, Slot{-1, 0});
  FNext.push_back(-1); // position 0, the sentinel, is never filed
}

// Monotone in v (rounded multiplication by a positive constant, floor, clamp): a point between
// two others never gets a cell outside theirs. Only this matters for exactness; the cell size
// itself only matters for speed.
int64_t VertexGrid::Cell(double v) const {
  const double q = v * FInvCell;
  if (!(q > -static_cast<double>(kCellLimit)))
    return -kCellLimit;
  if (q >= static_cast<double>(kCellLimit))
    return kCellLimit;
  // floor(q), without a library call.
  const int64_t t = static_cast<int64_t>(q);
  return static_cast<double>(t) > q ? t - 1 : t;
}

uint32_t VertexGrid::HintOf(int64_t cx, int64_t cy) const {
  // Tiles of 16 x 16 cells take 256 consecutive slots, so the cells around a corner, and the
  // corners that follow it along an outline, are read from a few cache lines; the tiles
  // themselves are spread by mixing every bit of their indices.
  const uint64_t tile = MixBits64(KeyOf(cx >> 4, cy >> 4));
  return static_cast<uint32_t>((tile << 8) | static_cast<uint64_t>(((cy & 15) << 4) | (cx & 15)));
}

void VertexGrid::Prefetch(double x, double y) const {
#if defined(__GNUC__)
  if (std::isfinite(x) && std::isfinite(y))
    __builtin_prefetch(&FSlots[HintOf(Cell(x), Cell(y)) & (FSlots.size() - 1)]);
#else
  (void)x;
  (void)y;
#endif
}

size_t VertexGrid::SlotOf(int64_t cx, int64_t cy, uint32_t hint) const {
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hint & mask;; i = (i + 1) & mask) {
    const Slot &s = FSlots[i];
    if (s.head < 0)
      return i;
    if (s.hint == hint) {
      // The hint only says "probably": the cell of the slot's vertex says for sure.
      const TVertexOrvane &v = FVertex.VertexAt(s.head);
      if (Cell(v.X) == cx && Cell(v.Y) == cy)
        return i;
    }
  }
}

void VertexGrid::Grow() {
  std::vector<Slot> old(FSlots.size() * 2, Slot{-1, 0});
  old.swap(FSlots);
  // Cells are distinct: each goes to the first free slot from its home, found from its hint alone.
  const size_t mask = FSlots.size() - 1;
  for (const Slot &s : old) {
    if (s.head < 0)
      continue;
    size_t i = s.hint & mask;
    while (FSlots[i].head >= 0)
      i = (i + 1) & mask;
    FSlots[i] = s;
  }
}

void VertexGrid::Add(int32_t position) {
  FNext.resize(static_cast<size_t>(position) + 1, -1);
  const TVertexOrvane &v = FVertex.VertexAt(position);
  if (!std::isfinite(v.X) || !std::isfinite(v.Y))
    return;
  const int64_t cx = Cell(v.X), cy = Cell(v.Y);
  const uint32_t hint = HintOf(cx, cy);
  size_t i = SlotOf(cx, cy, hint);
  if (FSlots[i].head < 0) {
    // At most 60 % full, so that a probe stays short.
    if ((FUsed + 1) * 5 > FSlots.size() * 3) {
      Grow();
      i = SlotOf(cx, cy, hint);
    }
    FSlots[i].hint = hint;
    ++FUsed;
  }
  FNext[static_cast<size_t>(position)] = FSlots[i].head;
  FSlots[i].head = position;
}

VertexGrid::Nearest VertexGrid::FindNearest(double x, double y, double radius) const {
  Nearest r{kFar, 0};
  // Distances are never negative, and nothing compares with NaN.
  if (!(radius >= 0))
    return r;
  // From a corner with an infinite or NaN coordinate every distance is infinite or NaN.
  if (!std::isfinite(x) || !std::isfinite(y))
    return r;
  // r starts at 1.0E15 as the scan does: nothing at or beyond it is ever taken.
  const double reach = Reach(radius);
  auto consider = [&](int32_t position) {
    const TVertexOrvane &v = FVertex.VertexAt(position);
    const double dx = x - v.X, dy = y - v.Y;
    // Farther than `reach` on one axis is farther than the radius: no need to ask hypot.
    if (std::fabs(dx) > reach || std::fabs(dy) > reach)
      return;
    const double d = std::hypot(dx, dy);
    if (d <= radius && (d < r.dmin || (d == r.dmin && position < r.best)))
      r = {d, position};
  };
  // Rounding is monotone: a vertex within `reach` of x lies between the rounded x - reach and
  // x + reach, so its cell lies between theirs.
  const int64_t x0 = Cell(x - reach), x1 = Cell(x + reach);
  const int64_t y0 = Cell(y - reach), y1 = Cell(y + reach);
  if (x1 - x0 >= kMaxCellsPerAxis || y1 - y0 >= kMaxCellsPerAxis) {
    for (int32_t p = 1; p < static_cast<int32_t>(FNext.size()); ++p)
      consider(p);
    return r;
  }
  for (int64_t cx = x0; cx <= x1; ++cx)
    for (int64_t cy = y0; cy <= y1; ++cy)
      for (int32_t k = FSlots[SlotOf(cx, cy, HintOf(cx, cy))].head; k >= 0; k = FNext[static_cast<size_t>(k)])
        consider(k);
  return r;
}
