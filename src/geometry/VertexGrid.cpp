#include "geometry/VertexGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// No vertex at or beyond this distance is ever the nearest one (the scan starts from it).
constexpr double kFar = 1.0E15;
// Cell indices are clamped so that differences of two of them never overflow.
constexpr int64_t kCellLimit = int64_t(1) << 61;
// Above this many cells on one axis a query reads every point instead (only for coordinates so
// large that the spacing of doubles exceeds the cell size).
constexpr int64_t kMaxCellsPerAxis = 8;

// A little above the radius: whatever the rounding of the differences and of hypot, a vertex whose
// computed distance is at most the radius lies within this of the corner on each axis.
double Reach(double radius) { return std::min(radius, kFar) * (1.0 + 1.0E-6); }

} // namespace

VertexGrid::VertexGrid(double radius) {
  // A query spans at most two cells on each axis; a zero radius looks at one cell of any size.
  const double cell = std::max(radius > 0 ? 2.0 * Reach(radius) : 0.0, 1.0E-6);
  FInvCell = 1.0 / cell;
  FSlots.assign(1024, Slot{0, 0, -1});
}

void VertexGrid::Reserve(size_t vertices) {
  FPoints.reserve(vertices);
  size_t want = 1024;
  while (want < vertices * 2) want *= 2;  // at most half full
  if (want > FSlots.size()) {
    std::vector<Slot> old;
    old.swap(FSlots);
    FSlots.assign(want, Slot{0, 0, -1});
    for (const Slot &s : old)
      if (s.head >= 0) FSlots[SlotOf(s.cx, s.cy)] = s;
  }
}

// Monotone in v (rounded multiplication by a positive constant, floor, clamp): a point between
// two others never gets a cell outside theirs. Only this matters for exactness; the cell size
// itself only matters for speed.
int64_t VertexGrid::Cell(double v) const {
  const double q = std::floor(v * FInvCell);
  if (q <= -static_cast<double>(kCellLimit)) return -kCellLimit;
  if (q >= static_cast<double>(kCellLimit)) return kCellLimit;
  return static_cast<int64_t>(q);
}

size_t VertexGrid::SlotOf(int64_t cx, int64_t cy) const {
  const size_t mask = FSlots.size() - 1;
  // Tiles of 8 x 8 cells take 64 consecutive slots, so the cells around a corner, and the corners
  // that follow it along an outline, are read from a few cache lines; the tiles themselves are
  // spread by mixing every bit of their indices.
  uint64_t h = static_cast<uint64_t>(cx >> 3) * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(cy >> 3);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  size_t i = static_cast<size_t>((h << 6) | static_cast<uint64_t>(((cy & 7) << 3) | (cx & 7))) & mask;
  while (FSlots[i].head >= 0 && (FSlots[i].cx != cx || FSlots[i].cy != cy)) i = (i + 1) & mask;
  return i;
}

void VertexGrid::Grow() {
  std::vector<Slot> old;
  old.swap(FSlots);
  FSlots.assign(old.size() * 2, Slot{0, 0, -1});
  for (const Slot &s : old)
    if (s.head >= 0) FSlots[SlotOf(s.cx, s.cy)] = s;
}

void VertexGrid::Add(int32_t position, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const int64_t cx = Cell(x), cy = Cell(y);
  size_t i = SlotOf(cx, cy);
  if (FSlots[i].head < 0) {
    if ((FUsed + 1) * 2 > FSlots.size()) {
      Grow();
      i = SlotOf(cx, cy);
    }
    FSlots[i] = Slot{cx, cy, -1};
    ++FUsed;
  }
  FPoints.push_back(Point{x, y, position, FSlots[i].head});
  FSlots[i].head = static_cast<int32_t>(FPoints.size() - 1);
}

VertexGrid::Nearest VertexGrid::FindNearest(double x, double y, double radius) const {
  Nearest r{kFar, 0};
  // Distances are never negative, and nothing compares with NaN.
  if (!(radius >= 0)) return r;
  // From a corner with an infinite or NaN coordinate every distance is infinite or NaN.
  if (!std::isfinite(x) || !std::isfinite(y)) return r;
  // r starts at 1.0E15 as the scan does: nothing at or beyond it is ever taken.
  auto consider = [&](const Point &p) {
    const double d = std::hypot(x - p.x, y - p.y);
    if (d <= radius && (d < r.dmin || (d == r.dmin && p.position < r.best))) r = {d, p.position};
  };
  const double reach = Reach(radius);
  // Rounding is monotone: a vertex within `reach` of x lies between the rounded x - reach and
  // x + reach, so its cell lies between theirs.
  const int64_t x0 = Cell(x - reach), x1 = Cell(x + reach);
  const int64_t y0 = Cell(y - reach), y1 = Cell(y + reach);
  if (x1 - x0 >= kMaxCellsPerAxis || y1 - y0 >= kMaxCellsPerAxis) {
    for (const Point &p : FPoints) consider(p);
    return r;
  }
  for (int64_t cx = x0; cx <= x1; ++cx) {
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const Slot &s = FSlots[SlotOf(cx, cy)];
      for (int32_t k = s.head; k >= 0; k = FPoints[static_cast<size_t>(k)].next) consider(FPoints[static_cast<size_t>(k)]);
    }
  }
  return r;
}
