#include "geometry/UnitOrvaneZones.h"

#include "base/Format.h"
#include "base/Journal.h"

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

TUneZone TStructureZonesOrvane::GetZone(int32_t Idx) const {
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

void TStructureZonesOrvane::Swap(TStructureZonesOrvane &Other) noexcept {
  std::swap(FListeVertex, Other.FListeVertex);
  std::swap(FListeDesZones, Other.FListeDesZones);
  std::swap(FNbZones, Other.FNbZones);
  std::swap(FCoordsMini, Other.FCoordsMini);
  std::swap(FCoordsMaxi, Other.FCoordsMaxi);
  std::swap(FLastError, Other.FLastError);
}
