// A uniform grid over the vertices of a merge, so that finding the vertex nearest to a corner
// looks at a few cells instead of the whole vertex list. A cell that a query finds crowded (many
// copies of one point, or many points closer than the radius) gets an index of its own.
#pragma once

#include "geometry/VertexUnit.h"
#include "io/BigBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class VertexGrid {
public:
  // A grid over the vertices of `Vertex` (read in place, never changed here); the radius that
  // queries will use decides the cell size.
  VertexGrid(const TListeVertex &Vertex, double radius);
  ~VertexGrid();

  // Files the vertex at `position` of the list; positions are added in increasing order, each
  // once, so that the ones filed are 1, 2, ... up to the last one added. A vertex with a
  // coordinate that is not finite is never near anything and goes in no cell.
  void Add(int32_t position);

  struct Nearest {
    double dmin;
    int32_t best;
  };
  // Among the vertices filed whose distance GetDistance-style (hypot of the two differences) to
  // (x, y) is at most `radius` and below 1.0E15, the nearest one, the lowest position among
  // equally near ones: the same vertex a scan of positions 1, 2, ... with a strict comparison
  // starting from 1.0E15 finds whenever that scan's minimum is within `radius`. {1.0E15, 0} when
  // there is none. A radius above the constructor's only costs time.
  Nearest FindNearest(double x, double y, double radius);

  // Starts reading the memory a query at (x, y) will need: called for the next corner while the
  // current one is worked on, it hides most of the waiting for memory.
  void Prefetch(double x, double y) const;

  // Room for this many vertices (address space only, until used).
  void Reserve(size_t vertices) { FNext.reserve(vertices); }
  // A table for about this many occupied cells from the start, instead of doubling up to it;
  // before the first Add only.
  void ReserveCells(size_t cells);

  // How many vertices the queries have measured so far: their cost.
  uint64_t VerticesRead() const { return FRead; }

private:
  // An occupied cell: its last vertex, and the hash bits that place it (its home slot is hint
  // modulo the table size), kept so that growing the table reads no vertex and most lookups
  // check no key.
  struct Slot {
    int32_t head; // -1 for an empty slot, -2 - n for the cell of FCrowds[n]
    uint32_t hint;
  };
  struct Crowd;

  int64_t Cell(double v) const;
  uint32_t HintOf(int64_t cx, int64_t cy) const;
  // The slot of cell (cx, cy): the one holding it, or the empty one where it would go.
  size_t SlotOf(int64_t cx, int64_t cy, uint32_t hint) const;
  void Grow();
  // A vertex of the cell of slot s.
  int32_t Member(const Slot &s) const;
  void Consider(int32_t position, double x, double y, double radius, double reach, Nearest &r) const;
  // The cell of slot i, a chain until now, gets its index.
  void MakeCrowd(size_t i);
  void AddToCrowd(Crowd &c, int32_t position);
  void SearchCrowd(const Crowd &c, double x, double y, double radius, double reach, Nearest &r);

  const TListeVertex &FVertex;
  double FInvCell;
  // The bits of the least positive coordinate whose cell number is no longer floor(v / cell).
  int64_t FBitsBeyond;
  // In memory put in place in one go once large (io/BigBuffer.h): the table of a large merge
  // doubles up to millions of slots.
  BigVector<Slot> FSlots;
  size_t FUsed = 0;
  // For each position, the previous vertex of its cell (-1 at the end of the chain).
  std::vector<int32_t> FNext;
  std::vector<std::unique_ptr<Crowd>> FCrowds;
  uint64_t FRead = 0;
};
