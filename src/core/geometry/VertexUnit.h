// The vertex store: an ordered list of numbered vertices with bounding box, sort and search. Copies
// of a list share its vertices until one of them changes (a zone structure built from a merge
// holds the same vertices as the merge's list, hundreds of thousands of them).
#pragma once

#include "base/MyTypes.h"
#include "io/BigBuffer.h"

#include <memory>
#include <vector>

class TListeVertex {
public:
  static constexpr const char *ClassName = "TListeVertex";

  void Initialise();
  // Empties the list; with DoReInit puts the sentinel (number 0 at (-1, -1)) at position 0.
  void ClearListeVertex(bool DoReInit);
  void AddVertex(const TVertexOrvane &S);
  // Appends (XX, YY) numbered with the count before the append.
  void AddVertexByXY(double XX, double YY);
  int32_t GetNbVertex() const { return FNbVertex; }
  // A copy of the vertex at position Idx (its low 32 bits); std::out_of_range outside the list.
  TVertexOrvane GetVertex(TIdxVertexOrvane Idx) const;
  // The stored vertex at position i, unchecked: for loops over 0 .. GetNbVertex() - 1.
  const TVertexOrvane &VertexAt(int32_t i) const { return (*FVertex)[static_cast<size_t>(i)]; }
  void TrierVertex();
  // The vertex numbered Idx: binary search, then a scan in position order; Numero 0 when absent.
  TVertexOrvane FindVertexByIdx(TIdxVertexOrvane Idx) const;
  // Position found by the binary search over positions I1..I2, or -1.
  int64_t FindDepth(int64_t I1, int64_t I2, TIdxVertexOrvane QIdx) const;
  void SetMiniMaxi(bool WithMarge, double Marge);
  TPoint2Df GetCoordsMini() const { return FCoordsMini; }
  TPoint2Df GetCoordsMaxi() const { return FCoordsMaxi; }
  void Reserve(size_t n) { Own().reserve(n); }
  // The vertices of Source in place of these, shared until either list changes; the bounding box
  // stays this list's own.
  void AssignVertices(const TListeVertex &Source);
  // Where the vertices are held: lists that share them give the same address (null while the
  // list never held any).
  const void *StorageId() const { return FVertex.get(); }

private:
  using Storage = BigVector<TVertexOrvane>; // OSM files bring millions of nodes
  // The vertices to change: copied first when another list shares them.
  Storage &Own();
  // Null while the list never held any vertex.
  std::shared_ptr<Storage> FVertex;
  int32_t FNbVertex = 0;
  TPoint2Df FCoordsMini;
  TPoint2Df FCoordsMaxi;
};
