/*
 * Implements the vertex list behind the shared, copy-on-write storage. Each change goes through
 * Own(), so a list sharing its vertices with another copies them first and the other keeps what it
 * had. After every change, FNbVertex is set back to the storage's size. FindVertexByIdx relies on
 * TrierVertex having ordered the vertices by Numero for its binary search, and falls back to a
 * scan otherwise.
 */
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

// With no storage yet, this creates an empty one. With storage shared by another list (use_count
// above 1), it replaces the pointer with a private copy, so later writes never reach the other
// list.
TListeVertex::Storage &TListeVertex::Own() {
  if (!FVertex)
    FVertex = std::make_shared<Storage>();
  else if (FVertex.use_count() > 1)
    FVertex = std::make_shared<Storage>(*FVertex);
  return *FVertex;
}

void TListeVertex::AssignVertices(const TListeVertex &Source) {
  FVertex = Source.FVertex;
  FNbVertex = Source.FNbVertex;
}

void TListeVertex::ClearListeVertex(bool DoReInit) {
  // Vertices shared with another list stay its own, untouched and not copied.
  if (FVertex && FVertex.use_count() > 1)
    FVertex.reset();
  // After the reset above, Own allocates fresh empty storage rather than copying vertices only to
  // clear them.
  Storage &V = Own();
  V.clear();
  if (DoReInit)
    V.push_back(TVertexOrvane{0, "", -1.0, -1.0, 0.0});
  // This is 1 with the sentinel and 0 without.
  FNbVertex = static_cast<int32_t>(V.size());
  AfficherMessage(Format("%s.ClearListeVertex", {ClassName}));
}

void TListeVertex::AddVertex(const TVertexOrvane &S) {
  Storage &V = Own();
  V.push_back(S);
  FNbVertex = static_cast<int32_t>(V.size());
}

void TListeVertex::AddVertexByXY(double XX, double YY) {
  Storage &V = Own();
  V.push_back(TVertexOrvane{static_cast<TIdxVertexOrvane>(V.size()), "", XX, YY, 0.0});
  FNbVertex = static_cast<int32_t>(V.size());
}

TVertexOrvane TListeVertex::GetVertex(TIdxVertexOrvane Idx) const {
  int32_t pos = static_cast<int32_t>(Idx);
  if (pos < 0 || pos >= FNbVertex)
    throw std::out_of_range(Format("List index (%d) out of bounds", {pos}));
  return VertexAt(pos);
}

void TListeVertex::TrierVertex() {
  AfficherMessage(Format("%s.TrierVertex", {ClassName}));
  auto byNumero = [](const TVertexOrvane &a, const TVertexOrvane &b) { return a.Numero < b.Numero; };
  // Already sorted or never filled: return without calling Own, so shared storage is not copied
  // for nothing. stable_sort keeps equal numbers in their position order.
  if (!FVertex || std::is_sorted(FVertex->begin(), FVertex->end(), byNumero))
    return;
  Storage &V = Own();
  std::stable_sort(V.begin(), V.end(), byNumero);
}

int64_t TListeVertex::FindDepth(int64_t I1, int64_t I2, TIdxVertexOrvane QIdx) const {
  // The recursion of the binary search, unrolled: the same positions are visited.
  while (true) {
    // On an empty range (0, -1) Pvt is 0, but the check below returns -1 before any vertex is
    // read.
    int64_t Pvt = (I1 + I2) / 2;
    if (I1 > I2)
      return -1;
    TIdxVertexOrvane n = VertexAt(static_cast<int32_t>(Pvt)).Numero;
    if (n == QIdx)
      return Pvt;
    if (QIdx < n)
      I2 = Pvt - 1;
    else
      I1 = Pvt + 1;
  }
}

TVertexOrvane TListeVertex::FindVertexByIdx(TIdxVertexOrvane Idx) const {
  // On unsorted vertices the binary search can miss a number that is present, so the scan below
  // still looks at every position.
  int64_t P = FindDepth(0, static_cast<int64_t>(FNbVertex) - 1, Idx);
  if (P >= 0)
    return VertexAt(static_cast<int32_t>(P));
  for (int32_t i = 0; i < FNbVertex; ++i)
    if (VertexAt(i).Numero == Idx)
      return VertexAt(i);
  return TVertexOrvane{};
}

void TListeVertex::SetMiniMaxi(bool WithMarge, double Marge) {
  AfficherMessage(Format("%s.SetMinMax()", {ClassName}));
  // Position 0 (the sentinel, when there is one) is not enclosed.
  SetMiniMaxiOf(FCoordsMini, FCoordsMaxi, WithMarge, Marge, [&](auto enclose) {
    for (int32_t i = 1; i < FNbVertex; ++i)
      enclose(VertexAt(i).X, VertexAt(i).Y);
  });
}
