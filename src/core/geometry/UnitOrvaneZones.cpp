/*
 * Holds a zone structure: one vertex list shared by all zones, whose point lists are positions in
 * it. A zone count is kept alongside the zone vector, and AddZone and ClearListeZones keep the two
 * in step. BuildCompactedStructure fills a structure from another vertex list, keeping only the
 * vertices some zone uses and renumbering the point lists to match. SameZonesAs skips the
 * vertex-by-vertex comparison when both lists share their storage.
 */
#include "geometry/UnitOrvaneZones.h"

#include "base/Format.h"
#include "base/Journal.h"
#include "io/BigBuffer.h"

#include <algorithm>
#include <new>

int32_t SortZonesCriteria(const TUneZone &Item1, const TUneZone &Item2) {
  if (Item1.IDZone < Item2.IDZone)
    return -1;
  if (Item1.IDZone == Item2.IDZone)
    return 0;
  return 1;
}

void TStructureZonesOrvane::TrierListeZones() {
  AfficherMessage(Format("%s.TrierListeZones", {ClassName}));
  // The stable sort keeps zones of equal IDZone in the order they were added.
  std::stable_sort(FListeDesZones.begin(), FListeDesZones.end(),
                   [](const TUneZone &a, const TUneZone &b) { return SortZonesCriteria(a, b) < 0; });
}

void TStructureZonesOrvane::Initialise() {
  FListeVertex.Initialise();
  FListeDesZones.clear();
  ClearListeZones();
}

bool TStructureZonesOrvane::AddZone(const TUneZone &Zone) {
  try {
    FListeDesZones.push_back(Zone);
  } catch (const std::bad_alloc &) {
    return false;
  }
  FNbZones = static_cast<int32_t>(FListeDesZones.size());
  return true;
}

bool TStructureZonesOrvane::AddZone(TUneZone &&Zone) {
  try {
    FListeDesZones.push_back(std::move(Zone));
  } catch (const std::bad_alloc &) {
    return false;
  }
  FNbZones = static_cast<int32_t>(FListeDesZones.size());
  return true;
}

TUneZone TStructureZonesOrvane::GetZone(int32_t Idx) const {
  // A negative or too large Idx gives a default-constructed zone rather than throwing.
  if (Idx < 0 || Idx >= static_cast<int32_t>(FListeDesZones.size()))
    return {};
  return FListeDesZones[static_cast<size_t>(Idx)];
}

void TStructureZonesOrvane::ClearListeZones() {
  FListeDesZones.clear();
  FNbZones = 0;
}

void TStructureZonesOrvane::AddVertexOrvaneByXY(double X, double Y) { FListeVertex.AddVertexByXY(X, Y); }

void TStructureZonesOrvane::SetMinMax() {
  FListeVertex.SetMiniMaxi(false, 0);
  FCoordsMini = FListeVertex.GetCoordsMini();
  FCoordsMaxi = FListeVertex.GetCoordsMaxi();
  AfficherMessage(
      Format("%s.SetMinMax(%f %f -> %f %f", {ClassName, FCoordsMini.X, FCoordsMini.Y, FCoordsMaxi.X, FCoordsMaxi.Y}));
}

bool TStructureZonesOrvane::SameZonesAs(const TStructureZonesOrvane &Other) const {
  if (FListeDesZones.size() != Other.FListeDesZones.size() || GetNbVertex() != Other.GetNbVertex())
    return false;
  // With the same vertex count, shared storage means the same vertices; otherwise each position,
  // sentinel included, is compared.
  if (FListeVertex.StorageId() != Other.FListeVertex.StorageId())
    for (int32_t i = 0; i < GetNbVertex(); ++i)
      if (!(FListeVertex.VertexAt(i) == Other.FListeVertex.VertexAt(i)))
        return false;
  return FListeDesZones == Other.FListeDesZones;
}

void TStructureZonesOrvane::Swap(TStructureZonesOrvane &Other) noexcept {
  std::swap(FListeVertex, Other.FListeVertex);
  std::swap(FListeDesZones, Other.FListeDesZones);
  std::swap(FNbZones, Other.FNbZones);
  std::swap(FCoordsMini, Other.FCoordsMini);
  std::swap(FCoordsMaxi, Other.FCoordsMaxi);
}

void BuildCompactedStructure(const TListeVertex &Vertices, int32_t NbZones,
                             const std::function<const TUneZone &(int32_t)> &Header, std::span<const int32_t> Start,
                             std::span<const int32_t> Entries, TStructureZonesOrvane &Out) {
  const int32_t n = Vertices.GetNbVertex();
  BigVector<int32_t> newPos(static_cast<size_t>(n), -1);
  // -1 marks a position no entry uses; 0 marks a used one not yet numbered.
  for (int32_t p : Entries)
    newPos[p] = 0;
  // Numbers start at 1 because the sentinel keeps 0. For example, with n = 5 and entries {0, 3, 1,
  // 3}, position 1 becomes 1 and 3 becomes 2. next ends at 3, the new list's size.
  int32_t next = 1;
  for (int32_t p = 1; p < n; ++p)
    if (newPos[p] == 0)
      newPos[p] = next++;
  // The sentinel maps to 0 even when no entry names it.
  if (n > 0)
    newPos[0] = 0;
  Out.Initialise();
  Out.ReserveVertex(static_cast<size_t>(next));
  Out.ReserveZones(static_cast<size_t>(NbZones));
  // Kept vertices are appended in their former order, so the one at old position p lands at
  // newPos[p].
  for (int32_t p = 1; p < n; ++p)
    if (newPos[p] > 0) {
      const TVertexOrvane &V = Vertices.VertexAt(p);
      // Numbered with its position either way.
      if (V.Nom.empty() && V.Z == 0)
        Out.AddVertexOrvaneByXY(V.X, V.Y);
      else
        Out.AddVertexOrvane(TVertexOrvane{newPos[p], V.Nom, V.X, V.Y, V.Z});
    }
  for (int32_t z = 0; z < NbZones; ++z) {
    TUneZone Z = Header(z);
    // All-zero bounds mean the header had none, and they stay 0. Otherwise they restart from ±1E12
    // and grow over the zone's vertices, read at their old positions.
    const bool bounds = Z.Bounds_X1 != 0 || Z.Bounds_Y1 != 0 || Z.Bounds_X2 != 0 || Z.Bounds_Y2 != 0;
    if (bounds) {
      Z.Bounds_X1 = Z.Bounds_Y1 = 1.0E12;
      Z.Bounds_X2 = Z.Bounds_Y2 = -1.0E12;
    }
    Z.ListePointsZone.Clear();
    for (int32_t k = Start[z]; k < Start[z + 1]; ++k) {
      Z.ListePointsZone.Set(k - Start[z], newPos[Entries[k]]);
      if (bounds) {
        const TVertexOrvane &q = Vertices.VertexAt(Entries[k]);
        Z.Bounds_X1 = std::min(Z.Bounds_X1, q.X), Z.Bounds_Y1 = std::min(Z.Bounds_Y1, q.Y);
        Z.Bounds_X2 = std::max(Z.Bounds_X2, q.X), Z.Bounds_Y2 = std::max(Z.Bounds_Y2, q.Y);
      }
    }
    // NbPts is the span's length: Start {0, 4, 7} gives zone 1 three points.
    Z.NbPts = Start[z + 1] - Start[z];
    Out.AddZone(std::move(Z));
  }
}
