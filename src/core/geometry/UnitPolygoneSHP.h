// Polygons (outlines of municipalities or zones) and the working polygon list, with the merging of
// corners into shared vertices. Their files are read and written by the modules of formats/:
// polygon text file (PolygonFile.h), KML import (PolygoneKML.h), GPX export (PolygoneGPX.h), OSM
// outline (OSMUtilities.h), GIS layers (GisLayer.h).
#pragma once

#include "base/MyTypes.h"
#include "base/Parallel.h"
#include "base/Progress.h"
#include "geometry/VertexUnit.h"

#include <memory>
#include <string>
#include <vector>

class TStructureZonesOrvane;

// The colours imports give their polygons in turn by position (blue, green, red, maroon).
TGraphicsColor CycledImportColour(int32_t position);

class TPolygoneSHP {
public:
  static constexpr const char *ClassName = "TPolygoneSHP";

  void SetNumero(int32_t N) { FNumero = N; }
  int32_t GetNumero() const { return FNumero; }
  void SetNom(const std::string &N) { FNom = N; }
  const std::string &GetNom() const { return FNom; }
  void SetCouleur(TGraphicsColor C) { FCouleur = C; }
  // Red in the low byte, green in the next, blue in the third.
  void SetCouleur(uint8_t R, uint8_t V, uint8_t B);
  TGraphicsColor GetCouleur() const { return FCouleur; }

  void AddSommet(const TPointSHP2F &S);
  // A blue corner numbered with the count before the append, vertex index -1.
  void AddSommetByXY(double QX, double QY);
  // A copy of corner Idx; std::out_of_range outside the list.
  TPointSHP2F GetSommet(int32_t Idx) const;
  // Overwrites corner Idx; a position outside the list is ignored.
  void PutSommet(int32_t Idx, const TPointSHP2F &S);
  // Appends a copy of corner 0, whatever the last corner is; std::out_of_range when empty.
  void ClosePolygone();
  int32_t GetNbSommets() const { return FNbSommets; }
  void ClearListeSommets();
  // The corners read in place, for loops over 0 .. GetNbSommets() - 1.
  const TPointSHP2F &SommetAt(int32_t Idx) const { return FSommets[static_cast<size_t>(Idx)]; }
  void ReserveSommets(size_t n) { FSommets.reserve(n); }

  // The corners' own coordinates, first corner repeated at the end.
  TArrayPts2Df CreerListePtsPourPolygon2D() const;
  // The same without its journal line, which CreerListePtsLine gives.
  TArrayPts2Df OutlinePoints() const;
  std::string CreerListePtsLine() const;
  // The coordinates of the corners' shared vertices (by position in LesVertex), closed.
  TArrayPts2Df CreerFromIndexedVertexListePtsPourPolygon2D(const TListeVertex &LesVertex) const;

private:
  std::vector<TPointSHP2F> FSommets;
  int32_t FNbSommets = 0;
  int32_t FNumero = 0;
  int32_t FCodeINSEE = 0;
  std::string FNom;
  TGraphicsColor FCouleur = 0;
};

class TListePolygonesSHP {
public:
  static constexpr const char *ClassName = "TListePolygonesSHP";

  // Copies share their polygons until one of them changes a polygon (GetPolygone without const),
  // which then gets a polygon of its own: a list of 40,000 polygons is copied in a few hundred
  // microseconds, and states that a command did not change share their polygons.

  void Initialise();
  // The list takes ownership.
  void AddPolygone(std::unique_ptr<TPolygoneSHP> P);
  // The stored polygon, to change: first copied when another list shares it. std::out_of_range
  // outside the list.
  TPolygoneSHP &GetPolygone(int32_t Idx);
  // The stored polygon, to read.
  const TPolygoneSHP &GetPolygone(int32_t Idx) const;
  // The same polygons, shared with Other: none of them changed since one list was copied from the
  // other.
  bool SharesPolygonsWith(const TListePolygonesSHP &Other) const { return FPolygones == Other.FPolygones; }
  // Gives polygon Idx its colour, leaving a polygon that has it already (and shared) untouched.
  void SetCouleurPolygone(int32_t Idx, TGraphicsColor Couleur);
  // Replaces (and releases) the polygon at Idx; a position outside the list is ignored.
  void PutPolygone(int32_t Idx, std::unique_ptr<TPolygoneSHP> P);
  int32_t GetNbPolygones() const { return FNbPolygones; }
  void ClearListePolygones();
  void SetMiniMaxi(bool WithMarge, double Marge);
  TPoint2Df GetCoordsMini() const { return FCoordsMini; }
  TPoint2Df GetCoordsMaxi() const { return FCoordsMaxi; }

  // Merges the corners into the structure's shared vertices, one zone per polygon, giving each
  // polygon its zone's colour; -1. When `Merged` is the vertex list of the last ProcessVertex, with
  // the same tolerance, and neither it nor any corner changed since (their fingerprints say so),
  // that merge is taken as it is instead of being made again: the merge depends on nothing else,
  // so the structure is the same. An error (memory, Cancelled) is thrown; the structure then holds
  // a part of the zones, the caller's to drop.
  int32_t GenererOrvaneStructure(TStructureZonesOrvane &StructureZonesOrvane, double Near_Tolerance,
                                 const TListeVertex *Merged = nullptr, const Executor &executor = Executor(),
                                 Progress &progress = Progress::None());
  // Merges the corners into OutListeVertex, writing into each corner its vertex and giving each
  // polygon its colour; true when done.
  bool ProcessVertex(TListeVertex &OutListeVertex, double Near_Tolerance, Progress &progress = Progress::None());

private:
  size_t MaxVertexCount() const;
  // What the last ProcessVertex merged and gave: corners (with their vertices) and vertex list.
  struct MergeFingerprint {
    uint64_t Corners = 0, Vertex = 0;
    double Tolerance = 0.0;
    bool Valid = false;              // made, and every corner was merged into a vertex
    std::vector<int32_t> CountAfter; // the vertex count after each polygon
  };
  uint64_t CornersFingerprint() const;
  bool SameMerge(const TListeVertex &Merged, double Near_Tolerance) const;
  void GenererFromMerge(TStructureZonesOrvane &StructureZonesOrvane, const TListeVertex &Merged,
                        const Executor &executor, Progress &progress);
  MergeFingerprint FMerge;

  std::vector<std::shared_ptr<TPolygoneSHP>> FPolygones;
  int32_t FNbPolygones = 0;
  TPoint2Df FCoordsMini;
  TPoint2Df FCoordsMaxi;
};
