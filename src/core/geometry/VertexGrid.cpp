#include "geometry/VertexGrid.h"

#include "base/Hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace {

// No vertex at or beyond this distance is ever the nearest one (the scan starts from it).
constexpr double kFar = 1.0E15;
// Up to this many cells from 0, cells are numbered floor(v / cell); beyond, where consecutive
// doubles are whole cells apart, each double gets a number of its own.
constexpr double kExactCells = 4503599627370496.0; // 2^52
// A query that reads a chain longer than this gives the cell its index.
constexpr size_t kLongChain = 48;
// Points per leaf of a crowded cell's trees.
constexpr int32_t kLeaf = 8;
// Above this many cells on one axis a query reads every vertex instead: a guard only, as cells
// numbered as Cell does put what a query can reach in two or three of them.
constexpr int64_t kMaxCellsPerAxis = 8;

// A little above the radius: whatever the rounding of the differences and of hypot, a vertex whose
// computed distance is at most the radius lies within this of the corner on each axis.
double Reach(double radius) { return std::min(radius, kFar) * (1.0 + 1.0E-6); }

uint64_t KeyOf(int64_t a, int64_t b) {
  return static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(b);
}

// A point as a key: its two coordinates' bits, -0 read as 0 (both give the same distances).
struct PointKey {
  uint64_t x, y;
  bool operator==(const PointKey &) const = default;
};

PointKey PointKeyOf(double x, double y) {
  return {std::bit_cast<uint64_t>(x == 0 ? 0.0 : x), std::bit_cast<uint64_t>(y == 0 ? 0.0 : y)};
}

struct PointKeyHash {
  size_t operator()(const PointKey &k) const { return static_cast<size_t>(MixBits64(KeyOf(k.x, k.y))); }
};

// How far from [lo, hi] v is, as the difference to the nearer end is computed: no vertex within
// gets a smaller |v - X| (rounded subtraction is monotone and symmetric).
double Gap(double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; }

// Below the distance any vertex within gaps gx, gy can get, whatever the rounding of hypot (a
// relative error far below 1e-12, or a few units of the last place under the smallest normal).
double DistanceBelow(double gx, double gy) { return std::hypot(gx, gy) * (1.0 - 1.0E-12) - 1.0E-300; }

} // namespace

// A crowded cell: each distinct point of it once, with its first position (a later copy of a
// point is never nearer, nor first among equally near ones), in 2-d trees of decreasing sizes that
// a new point joins as a binary counter does, so that a query reads a few leaves of each.
struct VertexGrid::Crowd {
  struct Node {
    double minX, maxX, minY, maxY;
    int32_t begin, end;  // its points in `positions`
    int32_t left, right; // children, -1 for a leaf
  };
  struct Tree {
    std::vector<int32_t> positions;
    std::vector<Node> nodes;
  };
  int32_t member = 0;
  std::unordered_map<PointKey, int32_t, PointKeyHash> first;
  std::vector<Tree> trees;

  static int32_t Build(Tree &t, const TListeVertex &V, int32_t begin, int32_t end) {
    const TVertexOrvane &v0 = V.VertexAt(t.positions[static_cast<size_t>(begin)]);
    Node n{v0.X, v0.X, v0.Y, v0.Y, begin, end, -1, -1};
    for (int32_t i = begin + 1; i < end; ++i) {
      const TVertexOrvane &v = V.VertexAt(t.positions[static_cast<size_t>(i)]);
      n.minX = std::min(n.minX, v.X), n.maxX = std::max(n.maxX, v.X);
      n.minY = std::min(n.minY, v.Y), n.maxY = std::max(n.maxY, v.Y);
    }
    const auto index = static_cast<int32_t>(t.nodes.size());
    t.nodes.push_back(n);
    if (end - begin > kLeaf) {
      // Halved by count along the wider side: the depth stays logarithmic whatever the points.
      const bool alongX = n.maxX - n.minX >= n.maxY - n.minY;
      const int32_t middle = begin + (end - begin) / 2;
      std::nth_element(t.positions.begin() + begin, t.positions.begin() + middle, t.positions.begin() + end,
                       [&](int32_t a, int32_t b) {
                         return alongX ? V.VertexAt(a).X < V.VertexAt(b).X : V.VertexAt(a).Y < V.VertexAt(b).Y;
                       });
      const int32_t left = Build(t, V, begin, middle);
      const int32_t right = Build(t, V, middle, end);
      t.nodes[static_cast<size_t>(index)].left = left;
      t.nodes[static_cast<size_t>(index)].right = right;
    }
    return index;
  }

  void Insert(Tree t, const TListeVertex &V) {
    while (!trees.empty() && trees.back().positions.size() <= t.positions.size()) {
      t.positions.insert(t.positions.end(), trees.back().positions.begin(), trees.back().positions.end());
      trees.pop_back();
    }
    t.nodes.clear();
    Build(t, V, 0, static_cast<int32_t>(t.positions.size()));
    trees.push_back(std::move(t));
  }
};

VertexGrid::VertexGrid(const TListeVertex &Vertex, double radius) : FVertex(Vertex) {
  // Cells twice the width of a query: it reads one or two of them on each axis. A zero radius
  // looks at one cell of any size.
  const double cell = std::max(radius > 0 ? 4.0 * Reach(radius) : 0.0, 1.0E-6);
  FInvCell = 1.0 / cell;
  // The least positive double v with v * FInvCell >= 2^52 (the product is monotone in v).
  int64_t lo = 0, hi = std::bit_cast<int64_t>(std::numeric_limits<double>::max());
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (std::bit_cast<double>(mid) * FInvCell >= kExactCells)
      hi = mid;
    else
      lo = mid + 1;
  }
  FBitsBeyond = lo;
  FSlots.assign(1024, Slot{-1, 0});
  FNext.push_back(-1); // position 0, the sentinel, is never filed
}

VertexGrid::~VertexGrid() = default;

// Monotone in v: a point between two others never gets a cell outside theirs. Only this matters
// for exactness; the cell size itself only matters for speed. Below 2^52 cells, floor(v / cell)
// (a rounded multiplication by a positive constant, then floor); beyond, 2^52 plus how many
// doubles lie between the first one there and v, so that no two different coordinates there share
// a cell, however large. The numbers stay below 2^62 in magnitude, their differences below 2^63.
int64_t VertexGrid::Cell(double v) const {
  const double q = v * FInvCell;
  if (std::fabs(q) < kExactCells) {
    // floor(q), without a library call.
    const int64_t t = static_cast<int64_t>(q);
    return static_cast<double>(t) > q ? t - 1 : t;
  }
  const int64_t beyond = static_cast<int64_t>(kExactCells) + (std::bit_cast<int64_t>(std::fabs(v)) - FBitsBeyond);
  return v > 0 ? beyond : -beyond;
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

int32_t VertexGrid::Member(const Slot &s) const {
  return s.head >= 0 ? s.head : FCrowds[static_cast<size_t>(-2 - s.head)]->member;
}

size_t VertexGrid::SlotOf(int64_t cx, int64_t cy, uint32_t hint) const {
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hint & mask;; i = (i + 1) & mask) {
    const Slot &s = FSlots[i];
    if (s.head == -1)
      return i;
    if (s.hint == hint) {
      // The hint only says "probably": the cell of the slot's vertex says for sure.
      const TVertexOrvane &v = FVertex.VertexAt(Member(s));
      if (Cell(v.X) == cx && Cell(v.Y) == cy)
        return i;
    }
  }
}

void VertexGrid::Grow() {
  BigVector<Slot> old(FSlots.size() * 2, Slot{-1, 0});
  old.swap(FSlots);
  // Cells are distinct: each goes to the first free slot from its home, found from its hint alone.
  const size_t mask = FSlots.size() - 1;
  for (const Slot &s : old) {
    if (s.head == -1)
      continue;
    size_t i = s.hint & mask;
    while (FSlots[i].head != -1)
      i = (i + 1) & mask;
    FSlots[i] = s;
  }
}

void VertexGrid::ReserveCells(size_t cells) {
  if (FUsed > 0)
    return;
  // Up to 3/4 full: a table that the cells fill only that far never grows, one they fill beyond
  // 60 % doubles once.
  size_t size = FSlots.size();
  while (size * 3 < cells * 4)
    size *= 2;
  if (size != FSlots.size())
    BigVector<Slot>(size, Slot{-1, 0}).swap(FSlots);
}

void VertexGrid::Add(int32_t position) {
  FNext.resize(static_cast<size_t>(position) + 1, -1);
  const TVertexOrvane &v = FVertex.VertexAt(position);
  if (!std::isfinite(v.X) || !std::isfinite(v.Y))
    return;
  const int64_t cx = Cell(v.X), cy = Cell(v.Y);
  const uint32_t hint = HintOf(cx, cy);
  size_t i = SlotOf(cx, cy, hint);
  if (FSlots[i].head < -1) {
    AddToCrowd(*FCrowds[static_cast<size_t>(-2 - FSlots[i].head)], position);
    return;
  }
  if (FSlots[i].head == -1) {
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

void VertexGrid::AddToCrowd(Crowd &c, int32_t position) {
  const TVertexOrvane &v = FVertex.VertexAt(position);
  if (c.first.emplace(PointKeyOf(v.X, v.Y), position).second)
    c.Insert(Crowd::Tree{{position}, {}}, FVertex);
}

void VertexGrid::MakeCrowd(size_t i) {
  std::vector<int32_t> chain;
  for (int32_t k = FSlots[i].head; k >= 0; k = FNext[static_cast<size_t>(k)])
    chain.push_back(k);
  auto c = std::make_unique<Crowd>();
  c->member = chain.front();
  Crowd::Tree all;
  // In position order, so that each point keeps its first position.
  for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
    const TVertexOrvane &v = FVertex.VertexAt(*k);
    if (c->first.emplace(PointKeyOf(v.X, v.Y), *k).second)
      all.positions.push_back(*k);
  }
  c->Insert(std::move(all), FVertex);
  FSlots[i].head = -2 - static_cast<int32_t>(FCrowds.size());
  FCrowds.push_back(std::move(c));
}

void VertexGrid::Consider(int32_t position, double x, double y, double radius, double reach, Nearest &r) const {
  const TVertexOrvane &v = FVertex.VertexAt(position);
  const double dx = x - v.X, dy = y - v.Y;
  // Farther than `reach` on one axis is farther than the radius: no need to ask hypot.
  if (std::fabs(dx) > reach || std::fabs(dy) > reach)
    return;
  const double d = std::hypot(dx, dy);
  if (d <= radius && (d < r.dmin || (d == r.dmin && position < r.best)))
    r = {d, position};
}

void VertexGrid::SearchCrowd(const Crowd &c, double x, double y, double radius, double reach, Nearest &r) {
  int32_t stack[128];
  for (const Crowd::Tree &t : c.trees) {
    int n = 0;
    stack[n++] = 0;
    while (n > 0) {
      const Crowd::Node &node = t.nodes[static_cast<size_t>(stack[--n])];
      const double gx = Gap(x, node.minX, node.maxX), gy = Gap(y, node.minY, node.maxY);
      // Nothing inside can be taken: too far on one axis, or farther than the radius or than the
      // nearest vertex so far (an equally near one may still come first).
      if (gx > reach || gy > reach || DistanceBelow(gx, gy) > std::min(r.dmin, radius))
        continue;
      if (node.left < 0) {
        for (int32_t k = node.begin; k < node.end; ++k)
          Consider(t.positions[static_cast<size_t>(k)], x, y, radius, reach, r);
        FRead += static_cast<uint64_t>(node.end - node.begin);
        continue;
      }
      // The nearer child first, so that the farther one is mostly cut off.
      const Crowd::Node &a = t.nodes[static_cast<size_t>(node.left)], &b = t.nodes[static_cast<size_t>(node.right)];
      const bool leftNearer = std::hypot(Gap(x, a.minX, a.maxX), Gap(y, a.minY, a.maxY)) <=
                              std::hypot(Gap(x, b.minX, b.maxX), Gap(y, b.minY, b.maxY));
      stack[n++] = leftNearer ? node.right : node.left;
      stack[n++] = leftNearer ? node.left : node.right;
    }
  }
}

VertexGrid::Nearest VertexGrid::FindNearest(double x, double y, double radius) {
  Nearest r{kFar, 0};
  // Distances are never negative, and nothing compares with NaN.
  if (!(radius >= 0))
    return r;
  // From a corner with an infinite or NaN coordinate every distance is infinite or NaN.
  if (!std::isfinite(x) || !std::isfinite(y))
    return r;
  // r starts at 1.0E15 as the scan does: nothing at or beyond it is ever taken.
  const double reach = Reach(radius);
  // Rounding is monotone: a vertex within `reach` of x lies between the rounded x - reach and
  // x + reach, so its cell lies between theirs.
  const int64_t x0 = Cell(x - reach), x1 = Cell(x + reach);
  const int64_t y0 = Cell(y - reach), y1 = Cell(y + reach);
  if (x1 - x0 >= kMaxCellsPerAxis || y1 - y0 >= kMaxCellsPerAxis) {
    for (int32_t p = 1; p < static_cast<int32_t>(FNext.size()); ++p)
      Consider(p, x, y, radius, reach, r);
    FRead += FNext.size() - 1;
    return r;
  }
  for (int64_t cx = x0; cx <= x1; ++cx)
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const size_t i = SlotOf(cx, cy, HintOf(cx, cy));
      const int32_t head = FSlots[i].head;
      if (head < -1) {
        const Crowd &c = *FCrowds[static_cast<size_t>(-2 - head)];
        // On a vertex of the cell: nothing is nearer, and a copy of the point lies in no other
        // cell, so its first position is the answer.
        if (const auto on = c.first.find(PointKeyOf(x, y)); on != c.first.end())
          return {0.0, on->second};
        SearchCrowd(c, x, y, radius, reach, r);
        continue;
      }
      size_t length = 0;
      for (int32_t k = head; k >= 0; k = FNext[static_cast<size_t>(k)], ++length)
        Consider(k, x, y, radius, reach, r);
      FRead += length;
      if (length > kLongChain)
        MakeCrowd(i);
    }
  return r;
}
