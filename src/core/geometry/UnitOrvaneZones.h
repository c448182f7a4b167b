// The zone structure: one shared vertex list and zones whose outlines are positions in it. The
// Orvane zone file that stores it is formats/ZoneFile.h.
#pragma once

#include "base/MyTypes.h"
#include "geometry/VertexUnit.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

// The zones, held by value; the structure owns them.
using TListeDesZones = std::vector<TUneZone>;

// -1 when Item1 has the smaller IDZone, 0 when equal, 1 otherwise.
int32_t SortZonesCriteria(const TUneZone &Item1, const TUneZone &Item2);

class TStructureZonesOrvane;

// Builds Out (emptied first) from the vertices of `Vertices` and NbZones zones whose point lists are
// given as positions in `Vertices`: zone z is Header(z) with the point list Entries[Start[z]] ..
// Entries[Start[z + 1] - 1]. The vertex list is compacted: the sentinel, then every vertex an entry
// designates, in their former order, each numbered with its new position (a name or a height is
// kept); the point lists are renumbered to match, NbPts is their length, and bounds are computed
// again for a zone whose header has any (generation leaves them at 0). Entries must lie in the
// vertex list (0, the sentinel, stays 0).
void BuildCompactedStructure(const TListeVertex &Vertices, int32_t NbZones,
                             const std::function<const TUneZone &(int32_t)> &Header, std::span<const int32_t> Start,
                             std::span<const int32_t> Entries, TStructureZonesOrvane &Out);

class TStructureZonesOrvane {
public:
  static constexpr const char *ClassName = "TStructureZonesOrvane";

  void TrierListeZones();
  void Initialise();
  bool AddZone(const TUneZone &Zone);
  // The same, the zone moved in place.
  bool AddZone(TUneZone &&Zone);
  // A copy of zone Idx; outside the list an empty zone.
  TUneZone GetZone(int32_t Idx) const;
  // The stored zone read in place, for loops over 0 .. GetNbZones() - 1.
  const TUneZone &ZoneAt(int32_t Idx) const { return FListeDesZones[static_cast<size_t>(Idx)]; }
  void ClearListeZones();
  int32_t GetNbZones() const { return FNbZones; }
  void AddVertexOrvaneByXY(double X, double Y);
  // Appends a copy of V, its number as it stands.
  void AddVertexOrvane(const TVertexOrvane &V) { FListeVertex.AddVertex(V); }
  // A copy of the vertex at position Idx (0 is the sentinel); std::out_of_range outside the list.
  TVertexOrvane GetVertexOrvane(int32_t Idx) const { return FListeVertex.GetVertex(Idx); }
  int32_t GetNbVertex() const { return FListeVertex.GetNbVertex(); }
  // Empties the vertex list and puts the sentinel back at position 0.
  void ClearListeVertex() { FListeVertex.ClearListeVertex(true); }
  const TListeVertex &ListeVertex() const { return FListeVertex; }
  void ReserveVertex(size_t n) { FListeVertex.Reserve(n); }
  // The vertices of V in place of the structure's, shared with V until either changes.
  void AssignVertex(const TListeVertex &V) { FListeVertex.AssignVertices(V); }
  void ReserveZones(size_t n) { FListeDesZones.reserve(n); }

  void SetMinMax();
  TPoint2Df GetCoordsMini() const { return FCoordsMini; }
  TPoint2Df GetCoordsMaxi() const { return FCoordsMaxi; }

  // The same vertices and zones, found quickly when both share their vertices.
  bool SameZonesAs(const TStructureZonesOrvane &Other) const;

  // Exchanges the whole content with another structure.
  void Swap(TStructureZonesOrvane &Other) noexcept;

private:
  TListeVertex FListeVertex;
  TListeDesZones FListeDesZones;
  int32_t FNbZones = 0;
  TPoint2Df FCoordsMini;
  TPoint2Df FCoordsMaxi;
};
