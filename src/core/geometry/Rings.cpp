/*
 * Ring helpers: vertex coordinates copied by position, every zone's point list gathered into one
 * checked array with per-zone end offsets, a point list turned into an open ring, and distinct
 * vertices counted up to three.
 */
#include "geometry/Rings.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "geometry/UnitOrvaneZones.h"

#include <algorithm>

BigVector<TPoint2Df> VertexPoints(const TListeVertex &Vertices) {
  BigVector<TPoint2Df> Pts(static_cast<size_t>(Vertices.GetNbVertex()));
  for (int32_t i = 0; i < Vertices.GetNbVertex(); ++i)
    Pts[static_cast<size_t>(i)] = {Vertices.VertexAt(i).X, Vertices.VertexAt(i).Y};
  return Pts;
}

ZonePointLists::ZonePointLists(const TStructureZonesOrvane &Structure) {
  const int32_t NbZones = Structure.GetNbZones();
  const int32_t NbVertex = Structure.GetNbVertex();
  size_t total = 0;
  for (int32_t z = 0; z < NbZones; ++z)
    total += Structure.ZoneAt(z).ListePointsZone.Points().size();
  FEntries.reserve(total);
  FStart.reserve(static_cast<size_t>(NbZones) + 1);
  for (int32_t z = 0; z < NbZones; ++z) {
    for (const int32_t Position : Structure.ZoneAt(z).ListePointsZone.Points()) {
      // Position 0 passes the check, so the sentinel may appear in a list.
      if (Position < 0 || Position >= NbVertex)
        throw TessarelError(
            Format("Zone %d : le point %d ne désigne aucun vertex", {Structure.ZoneAt(z).IDZone, Position}));
      FEntries.push_back(Position);
    }
    FStart.push_back(static_cast<int32_t>(FEntries.size()));
  }
}

void RingOf(std::span<const int32_t> List, std::vector<int32_t> &Ring) {
  Ring.assign(List.begin(), List.end());
  Ring.erase(std::unique(Ring.begin(), Ring.end()), Ring.end());
  // The size test keeps a lone vertex: [5, 7, 7, 9, 5, 5] gives [5, 7, 9], and [4, 4] gives [4].
  while (Ring.size() > 1 && Ring.front() == Ring.back())
    Ring.pop_back();
}

int DistinctUpTo3(std::span<const int32_t> List) {
  // -1 marks an empty slot, so an entry of -1 is never counted; [3, 3, 8, 3] gives 2.
  int32_t a = -1, b = -1;
  for (const int32_t x : List) {
    if (x == a || x == b)
      continue;
    if (a == -1)
      a = x;
    else if (b == -1)
      b = x;
    else
      return 3;
  }
  return (a != -1) + (b != -1);
}
