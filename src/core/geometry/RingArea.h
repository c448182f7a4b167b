// The signed area of a ring given as positions in a point list.
#pragma once

#include <cstddef>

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
