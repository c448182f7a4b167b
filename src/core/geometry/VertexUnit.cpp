#include "geometry/VertexUnit.h"

#include "base/Format.h"
#include "base/Journal.h"
#include "geometry/BoundingBox.h"

#include <algorithm>
#include <stdexcept>

void TListeVertex::Initialise() {
  AfficherMessage(Format("%s.Initialise", {ClassName}));
  ClearListeVertex(true);
}

void TListeVertex::ClearListeVertex(bool DoReInit) {
  FVertex.clear();
  if (DoReInit)
    FVertex.push_back(TVertexOrvane{0, "", -1.0, -1.0, 0.0});
  FNbVertex = static_cast<int32_t>(FVertex.size());
  AfficherMessage(Format("%s.ClearListeVertex", {ClassName}));
}

void TListeVertex::AddVertex(const TVertexOrvane &S) {
  FVertex.push_back(S);
  FNbVertex = static_cast<int32_t>(FVertex.size());
}

void TListeVertex::AddVertexByXY(double XX, double YY) {
  FVertex.push_back(TVertexOrvane{static_cast<TIdxVertexOrvane>(FVertex.size()), "", XX, YY, 0.0});
  FNbVertex = static_cast<int32_t>(FVertex.size());
}

TVertexOrvane TListeVertex::GetVertex(TIdxVertexOrvane Idx) const {
  int32_t pos = static_cast<int32_t>(Idx);
  if (pos < 0 || pos >= static_cast<int32_t>(FVertex.size()))
    throw std::out_of_range(Format("List index (%d) out of bounds", {pos}));
  return FVertex[static_cast<size_t>(pos)];
}

void TListeVertex::TrierVertex() {
  AfficherMessage(Format("%s.TrierVertex", {ClassName}));
  auto byNumero = [](const TVertexOrvane &a, const TVertexOrvane &b) { return a.Numero < b.Numero; };
  if (std::is_sorted(FVertex.begin(), FVertex.end(), byNumero))
    return;
  std::stable_sort(FVertex.begin(), FVertex.end(), byNumero);
}

int64_t TListeVertex::FindDepth(int64_t I1, int64_t I2, TIdxVertexOrvane QIdx) const {
  // The recursion of the binary search, unrolled: the same positions are visited.
  while (true) {
    int64_t Pvt = (I1 + I2) / 2;
    if (I1 > I2)
      return -1;
    TIdxVertexOrvane n = FVertex[static_cast<size_t>(Pvt)].Numero;
    if (n == QIdx)
      return Pvt;
    if (QIdx < n)
      I2 = Pvt - 1;
    else
      I1 = Pvt + 1;
  }
}

TVertexOrvane TListeVertex::FindVertexByIdx(TIdxVertexOrvane Idx) const {
  int64_t P = FindDepth(0, static_cast<int64_t>(FVertex.size()) - 1, Idx);
  if (P >= 0)
    return FVertex[static_cast<size_t>(P)];
  for (const auto &v : FVertex)
    if (v.Numero == Idx)
      return v;
  return TVertexOrvane{};
}

void TListeVertex::SetMiniMaxi(bool WithMarge, double Marge) {
  AfficherMessage(Format("%s.SetMinMax()", {ClassName}));
  // Position 0 (the sentinel, when there is one) is not enclosed.
  SetMiniMaxiOf(FCoordsMini, FCoordsMaxi, WithMarge, Marge, [&](auto enclose) {
    for (size_t i = 1; i < FVertex.size(); ++i)
      enclose(FVertex[i].X, FVertex[i].Y);
  });
}
