// The zones' rings, walked in one place: the point lists of a structure read once and checked, and
// the ring helpers that simplification, grouping and the check share.
#pragma once

#include "base/MyTypes.h"
#include "io/BigBuffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TListeVertex;
class TStructureZonesOrvane;

// The coordinates of every vertex of a list, by position.
BigVector<TPoint2Df> VertexPoints(const TListeVertex &Vertices);

// The point lists of a structure's zones, in one array: zone z's entries are Of(z). Every entry is
// checked to designate a vertex of the structure; one that does not throws TessarelError naming
// the zone and the entry.
class ZonePointLists {
public:
  explicit ZonePointLists(const TStructureZonesOrvane &Structure);
  int32_t Zones() const { return static_cast<int32_t>(FStart.size()) - 1; }
  std::span<const int32_t> Of(int32_t z) const {
    return {FEntries.data() + FStart[static_cast<size_t>(z)],
            static_cast<size_t>(FStart[static_cast<size_t>(z) + 1] - FStart[static_cast<size_t>(z)])};
  }
  // Entries of every zone.
  size_t Count() const { return FEntries.size(); }

private:
  BigVector<int32_t> FEntries;
  std::vector<int32_t> FStart{0};
};

// A point list ends on its first vertex again.
inline bool IsClosed(std::span<const int32_t> List) { return List.size() > 1 && List.front() == List.back(); }

// A point list as a ring: a vertex repeated in a row kept once, the repeats of the first vertex at
// the end dropped (the ring is not closed).
void RingOf(std::span<const int32_t> List, std::vector<int32_t> &Ring);

// The distinct vertices of a list, counted up to 3.
int DistinctUpTo3(std::span<const int32_t> List);

// Twice the signed area of the ring of points Pts[R[0]], Pts[R[1]], ... (not closed): above 0
// when it turns counter-clockwise, 0 below three points. Taken from its first point, so that
// Lambert-93 magnitudes cost no precision.
template <typename Points, typename Ring> double RingArea(const Points &Pts, const Ring &R) {
  if (R.size() < 3)
    return 0;
  double area = 0;
  const auto &o = Pts[R[0]];
  for (size_t i = 1; i + 1 < R.size(); ++i) {
    const auto &a = Pts[R[i]], &b = Pts[R[i + 1]];
    area += (a.X - o.X) * (b.Y - o.Y) - (b.X - o.X) * (a.Y - o.Y);
  }
  return area;
}
