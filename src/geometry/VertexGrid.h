// A uniform grid over the vertices of a merge, so that finding the vertex nearest to a corner
// looks at a few cells instead of the whole vertex list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VertexGrid {
public:
  // The radius that queries will use decides the cell size.
  explicit VertexGrid(double radius);

  // Adds the vertex at `position` of the vertex list; positions must grow from call to call.
  // Vertices with a coordinate that is not finite are never near anything and are not stored.
  void Add(int32_t position, double x, double y);

  struct Nearest {
    double dmin;
    int32_t best;
  };
  // Among the stored vertices whose distance GetDistance-style (hypot of the two differences) to
  // (x, y) is at most `radius` and below 1.0E15, the nearest one, the lowest position among
  // equally near ones: the same vertex a scan of positions 1, 2, ... with a strict comparison
  // starting from 1.0E15 finds whenever that scan's minimum is within `radius`. {1.0E15, 0} when
  // there is none. A radius above the constructor's only costs time.
  Nearest FindNearest(double x, double y, double radius) const;

  void Reserve(size_t vertices);

private:
  struct Slot {
    int64_t cx;
    int64_t cy;
    int32_t head; // last vertex added to the cell, -1 for an empty slot
  };
  struct Point {
    double x;
    double y;
    int32_t position;
    int32_t next; // previous point of the same cell, -1 at the end
  };

  int64_t Cell(double v) const;
  size_t SlotOf(int64_t cx, int64_t cy) const;
  void Grow();

  double FInvCell;
  std::vector<Slot> FSlots;
  size_t FUsed = 0;
  std::vector<Point> FPoints;
};
