// Polygons (outlines of municipalities or zones) and the working polygon list, with the merging of
// corners into shared vertices. Their files are read and written by the modules of formats/:
// polygon text file (PolygonFile.cpp), KML import (PolygoneKML.cpp), GPX export (PolygoneGPX.cpp),
// OSM outline (OSMUtilities.cpp).
#pragma once

#include "base/MyTypes.h"
#include "geometry/VertexUnit.h"

#include <exception>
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
  // The coordinates of the corners' shared vertices (by position in LesVertex), closed.
  TArrayPts2Df CreerFromIndexedVertexListePtsPourPolygon2D(const TListeVertex &LesVertex) const;

  // Reads the nodes of an OpenStreetMap file as the corners of this polygon (OSMUtilities.cpp).
  // False when the file could not be read or the conversion service did not start, with the
  // reason kept for LastError.
  bool LoadFromOSMFile(const std::string &FileName, TGraphicsColor Couleur, const std::string &CodeSysteme);
  // Why the last LoadFromOSMFile returned false (null after a success).
  const std::exception_ptr &LastError() const { return FLastError; }

private:
  std::vector<TPointSHP2F> FSommets;
  int32_t FNbSommets = 0;
  int32_t FNumero = 0;
  int32_t FCodeINSEE = 0;
  std::string FNom;
  TGraphicsColor FCouleur = 0;
  std::exception_ptr FLastError;
};

class TListePolygonesSHP {
public:
  static constexpr const char *ClassName = "TListePolygonesSHP";

  void Initialise();
  // The list takes ownership.
  void AddPolygone(std::unique_ptr<TPolygoneSHP> P);
  // The stored polygon itself; std::out_of_range outside the list.
  TPolygoneSHP &GetPolygone(int32_t Idx);
  const TPolygoneSHP &GetPolygone(int32_t Idx) const;
  // Replaces (and releases) the polygon at Idx; a position outside the list is ignored.
  void PutPolygone(int32_t Idx, std::unique_ptr<TPolygoneSHP> P);
  int32_t GetNbPolygones() const { return FNbPolygones; }
  void ClearListePolygones();
  void SetMiniMaxi(bool WithMarge, double Marge);
  TPoint2Df GetCoordsMini() const { return FCoordsMini; }
  TPoint2Df GetCoordsMaxi() const { return FCoordsMaxi; }

  // Replaces the list with the polygons of a polygon text file (PolygonFile.cpp); -1 in every case.
  // A file that cannot be read throws FileError.
  int32_t LoadFromFichier(const std::string &FileName);
  // Replaces the list with the outlines of a KML file (PolygoneKML.cpp). False when the file does
  // not exist or could not be read to its end, with the reason kept for LastError (a FileError, a
  // ParseError with the line, or the conversion service's failure to start).
  bool LoadFromKML(const std::string &FileName, const std::string &CodeSysteme);
  // The placemarks of a KML file that hold a geometry (point, line, polygon, ...), as GIS tools
  // write them: LoadFromKML reads tracks folders only, the GIS import reads these. 0 when the
  // file cannot be read.
  static int32_t CountKmlPlacemarks(const std::string &FileName);
  // Writes the list as GPX 1.1 tracks (PolygoneGPX.cpp). False, with nothing written, when the
  // conversion service cannot start (the reason kept for LastError); a failed write throws
  // FileError.
  bool ExportToGPX(const std::string &FileName, const std::string &CodeSysteme);
  // Why the last LoadFromKML or ExportToGPX returned false (null after a success).
  const std::exception_ptr &LastError() const { return FLastError; }

  // Merges the corners into the structure's shared vertices, one zone per polygon; -1. When
  // `Merged` is the vertex list of the last ProcessVertex, with the same tolerance, and neither it
  // nor any corner changed since (their fingerprints say so), that merge is taken as it is instead
  // of being made again: the merge depends on nothing else, so the structure is the same.
  int32_t GenererOrvaneStructure(TStructureZonesOrvane &StructureZonesOrvane, double Near_Tolerance,
                                 const TListeVertex *Merged = nullptr);
  // Merges the corners into OutListeVertex; true when done.
  bool ProcessVertex(TListeVertex &OutListeVertex, double Near_Tolerance);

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
  void GenererFromMerge(TStructureZonesOrvane &StructureZonesOrvane, const TListeVertex &Merged);
  MergeFingerprint FMerge;

  std::vector<std::unique_ptr<TPolygoneSHP>> FPolygones;
  int32_t FNbPolygones = 0;
  TPoint2Df FCoordsMini;
  TPoint2Df FCoordsMaxi;
  std::exception_ptr FLastError;
};
