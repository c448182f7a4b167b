/*
 * Keeps shapefile polygons as vertex vectors, and a list that owns its polygons through
 * unique_ptr. The count fields FNbSommets and FNbPolygones are reset to the vector sizes after
 * each change. Indexed reads throw std::out_of_range, while indexed writes ignore a bad index. The
 * point-array builders return a ring whose first point is repeated at the end, taken either from
 * the stored coordinates or from a TListeVertex through each corner's IndexOrvane.
 */
#include "geometry/UnitPolygoneSHP.h"

#include "core/Format.h"
#include "core/Journal.h"

#include <stdexcept>

namespace {

[[noreturn]] void ThrowIndexError(int32_t Idx) {
  throw std::out_of_range(Format("List index (%d) out of bounds", {Idx}));
}

} // namespace

// --- TPolygoneSHP ---

void TPolygoneSHP::SetCouleur(uint8_t R, uint8_t V, uint8_t B) {
  // Packs red into the low byte: (255, 128, 0) gives 0x0080FF.
  FCouleur = static_cast<TGraphicsColor>(R | (V << 8) | (B << 16));
}

void TPolygoneSHP::AddSommet(const TPointSHP2F &S) {
  FSommets.push_back(S);
  FNbSommets = static_cast<int32_t>(FSommets.size());
}

void TPolygoneSHP::AddSommetByXY(double QX, double QY) {
  // The first field is the new corner's position, the same index AddSommet gives it.
  AddSommet(TPointSHP2F{static_cast<int32_t>(FSommets.size()), QX, QY, 0x00FF0000, -1});
}

TPointSHP2F TPolygoneSHP::GetSommet(int32_t Idx) const {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FSommets.size())) ThrowIndexError(Idx);
  return FSommets[static_cast<size_t>(Idx)];
}

void TPolygoneSHP::PutSommet(int32_t Idx, const TPointSHP2F &S) {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FSommets.size())) return;
  FSommets[static_cast<size_t>(Idx)] = S;
}

// Appends a copy of the first corner; on an empty polygon GetSommet(0) throws.
void TPolygoneSHP::ClosePolygone() { AddSommet(GetSommet(0)); }

void TPolygoneSHP::ClearListeSommets() {
  FSommets.clear();
  FSommets.shrink_to_fit();
  FNbSommets = 0;
}

TArrayPts2Df TPolygoneSHP::CreerListePtsPourPolygon2D() const {
  const int32_t N = GetNbSommets();
  AfficherMessage(Format("%s.CreerListePtsPourPolygon2D() : %d sommets", {ClassName, N}));
  // N corners give N + 1 points, the last a copy of the first: a triangle gives 4.
  TArrayPts2Df Result(static_cast<size_t>(N) + 1);
  for (int32_t i = 0; i < N; ++i) Result[i] = {FSommets[i].X, FSommets[i].Y};
  Result[N] = Result[0];
  return Result;
}

TArrayPts2Df TPolygoneSHP::CreerFromIndexedVertexListePtsPourPolygon2D(const TListeVertex &LesVertex) const {
  // An empty vertex list gives an empty array, not a ring.
  if (LesVertex.GetNbVertex() == 0) return {};
  const int32_t N = GetNbSommets();
  TArrayPts2Df Result(static_cast<size_t>(N) + 1);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t Idx = FSommets[i].IndexOrvane;
    // A corner whose vertex is missing ends the filling: the rest stays (0, 0).
    if (Idx < 0 || Idx >= LesVertex.GetNbVertex()) return Result;
    const TVertexOrvane &V = LesVertex.VertexAt(Idx);
    Result[i] = {V.X, V.Y};
  }
  Result[N] = Result[0];
  return Result;
}

// --- TListePolygonesSHP ---

void TListePolygonesSHP::Initialise() {
  AfficherMessage(Format("%s.Initialise", {ClassName}));
  FPolygones.clear();
  FNbPolygones = 0;
}

// The list takes ownership of P.
void TListePolygonesSHP::AddPolygone(std::unique_ptr<TPolygoneSHP> P) {
  FPolygones.push_back(std::move(P));
  FNbPolygones = static_cast<int32_t>(FPolygones.size());
}

TPolygoneSHP &TListePolygonesSHP::GetPolygone(int32_t Idx) {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FPolygones.size())) ThrowIndexError(Idx);
  return *FPolygones[static_cast<size_t>(Idx)];
}

const TPolygoneSHP &TListePolygonesSHP::GetPolygone(int32_t Idx) const {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FPolygones.size())) ThrowIndexError(Idx);
  return *FPolygones[static_cast<size_t>(Idx)];
}

void TListePolygonesSHP::PutPolygone(int32_t Idx, std::unique_ptr<TPolygoneSHP> P) {
  // A null P or an out-of-range index leaves the list unchanged.
  if (Idx < 0 || Idx >= static_cast<int32_t>(FPolygones.size()) || !P) return;
  FPolygones[static_cast<size_t>(Idx)] = std::move(P);
}

void TListePolygonesSHP::ClearListePolygones() {
  AfficherMessage(Format("%s.ClearListePolygones", {ClassName}));
  for (auto &P : FPolygones) P->ClearListeSommets();
  FPolygones.clear();
  FNbPolygones = 0;
}

void TListePolygonesSHP::SetMiniMaxi(bool WithMarge, double Marge) {
  AfficherMessage(Format("%s.SetMinMax()", {ClassName}));
  // Starts from ±1.0E10 so the first corner sets both bounds; with no corners the box stays with
  // mini above maxi.
  FCoordsMini = {1.0E10, 1.0E10};
  FCoordsMaxi = {-1.0E10, -1.0E10};
  for (const auto &P : FPolygones) {
    for (int32_t i = 0; i < P->GetNbSommets(); ++i) {
      const TPointSHP2F &S = P->SommetAt(i);
      if (FCoordsMini.X > S.X) FCoordsMini.X = S.X;
      if (FCoordsMini.Y > S.Y) FCoordsMini.Y = S.Y;
      if (FCoordsMaxi.X < S.X) FCoordsMaxi.X = S.X;
      if (FCoordsMaxi.Y < S.Y) FCoordsMaxi.Y = S.Y;
    }
  }
  // The margin widens every side: X from 10..20 with Marge 5 becomes 5..25.
  if (WithMarge) {
    FCoordsMini.X -= Marge;
    FCoordsMini.Y -= Marge;
    FCoordsMaxi.X += Marge;
    FCoordsMaxi.Y += Marge;
  }
  AfficherMessage(Format("%s: Mini = %12.2f;  Maxi = %12.2f", {"-- X", FCoordsMini.X, FCoordsMaxi.X}));
  AfficherMessage(Format("%s: Mini = %12.2f;  Maxi = %12.2f", {"-- Y", FCoordsMini.Y, FCoordsMaxi.Y}));
}
