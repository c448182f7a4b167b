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
  // A stable sort by number, done on (number, position) pairs and then applied to the vertices in
  // place, cycle by cycle: cheaper than merging the vertices themselves over and over.
  const size_t n = FVertex.size();
  BigVector<std::pair<TIdxVertexOrvane, size_t>> order(n);
  for (size_t i = 0; i < n; ++i)
    order[i] = {FVertex[i].Numero, i};
  std::sort(order.begin(), order.end());
  for (size_t start = 0; start < n; ++start) {
    if (order[start].second == start || order[start].second == n)
      continue;
    // Position k receives the vertex from position order[k]; n marks a position already filled.
    TVertexOrvane held = std::move(FVertex[start]);
    size_t k = start;
    while (order[k].second != start) {
      const size_t from = order[k].second;
      FVertex[k] = std::move(FVertex[from]);
      order[k].second = n;
      k = from;
    }
    FVertex[k] = std::move(held);
    order[k].second = n;
  }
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
