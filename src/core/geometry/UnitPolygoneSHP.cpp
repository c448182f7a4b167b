#include "geometry/UnitPolygoneSHP.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Hash.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "geometry/BoundingBox.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/VertexGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

[[noreturn]] void ThrowIndexError(int32_t Idx) {
  throw std::out_of_range(Format("List index (%d) out of bounds", {Idx}));
}

} // namespace

TGraphicsColor CycledImportColour(int32_t position) {
  static const TGraphicsColor Couleurs[4] = {0x00FF0000, 0x00008000, 0x000000FF, 0x00000080};
  return Couleurs[((position % 4) + 4) % 4];
}

// --- TPolygoneSHP ---

void TPolygoneSHP::SetCouleur(uint8_t R, uint8_t V, uint8_t B) {
  FCouleur = static_cast<TGraphicsColor>(R | (V << 8) | (B << 16));
}

void TPolygoneSHP::AddSommet(const TPointSHP2F &S) {
  FSommets.push_back(S);
  FNbSommets = static_cast<int32_t>(FSommets.size());
}

void TPolygoneSHP::AddSommetByXY(double QX, double QY) {
  AddSommet(TPointSHP2F{static_cast<int32_t>(FSommets.size()), QX, QY, 0x00FF0000, -1});
}

TPointSHP2F TPolygoneSHP::GetSommet(int32_t Idx) const {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FSommets.size()))
    ThrowIndexError(Idx);
  return FSommets[static_cast<size_t>(Idx)];
}

void TPolygoneSHP::PutSommet(int32_t Idx, const TPointSHP2F &S) {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FSommets.size()))
    return;
  FSommets[static_cast<size_t>(Idx)] = S;
}

void TPolygoneSHP::ClosePolygone() { AddSommet(GetSommet(0)); }

void TPolygoneSHP::ClearListeSommets() {
  FSommets.clear();
  FSommets.shrink_to_fit();
  FNbSommets = 0;
}

TArrayPts2Df TPolygoneSHP::CreerListePtsPourPolygon2D() const {
  AfficherMessage(CreerListePtsLine());
  return OutlinePoints();
}

std::string TPolygoneSHP::CreerListePtsLine() const {
  return Format("%s.CreerListePtsPourPolygon2D() : %d sommets", {ClassName, GetNbSommets()});
}

TArrayPts2Df TPolygoneSHP::OutlinePoints() const {
  const int32_t N = GetNbSommets();
  TArrayPts2Df Result(static_cast<size_t>(N) + 1);
  for (int32_t i = 0; i < N; ++i)
    Result[i] = {FSommets[i].X, FSommets[i].Y};
  Result[N] = Result[0];
  return Result;
}

TArrayPts2Df TPolygoneSHP::CreerFromIndexedVertexListePtsPourPolygon2D(const TListeVertex &LesVertex) const {
  if (LesVertex.GetNbVertex() == 0)
    return {};
  const int32_t N = GetNbSommets();
  TArrayPts2Df Result(static_cast<size_t>(N) + 1);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t Idx = FSommets[i].IndexOrvane;
    // A corner whose vertex is missing ends the filling: the rest stays (0, 0).
    if (Idx < 0 || Idx >= LesVertex.GetNbVertex())
      return Result;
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

void TListePolygonesSHP::AddPolygone(std::unique_ptr<TPolygoneSHP> P) {
  FPolygones.push_back(std::move(P));
  FNbPolygones = static_cast<int32_t>(FPolygones.size());
}

TPolygoneSHP &TListePolygonesSHP::GetPolygone(int32_t Idx) {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FPolygones.size()))
    ThrowIndexError(Idx);
  std::shared_ptr<TPolygoneSHP> &P = FPolygones[static_cast<size_t>(Idx)];
  if (P.use_count() > 1)
    P = std::make_shared<TPolygoneSHP>(*P);
  return *P;
}

void TListePolygonesSHP::SetCouleurPolygone(int32_t Idx, TGraphicsColor Couleur) {
  if (std::as_const(*this).GetPolygone(Idx).GetCouleur() != Couleur)
    GetPolygone(Idx).SetCouleur(Couleur);
}

const TPolygoneSHP &TListePolygonesSHP::GetPolygone(int32_t Idx) const {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FPolygones.size()))
    ThrowIndexError(Idx);
  return *FPolygones[static_cast<size_t>(Idx)];
}

void TListePolygonesSHP::PutPolygone(int32_t Idx, std::unique_ptr<TPolygoneSHP> P) {
  if (Idx < 0 || Idx >= static_cast<int32_t>(FPolygones.size()) || !P)
    return;
  FPolygones[static_cast<size_t>(Idx)] = std::move(P);
}

void TListePolygonesSHP::ClearListePolygones() {
  AfficherMessage(Format("%s.ClearListePolygones", {ClassName}));
  FPolygones.clear();
  FNbPolygones = 0;
}

void TListePolygonesSHP::SetMiniMaxi(bool WithMarge, double Marge) {
  AfficherMessage(Format("%s.SetMinMax()", {ClassName}));
  SetMiniMaxiOf(FCoordsMini, FCoordsMaxi, WithMarge, Marge, [&](auto enclose) {
    for (const auto &P : FPolygones)
      for (int32_t i = 0; i < P->GetNbSommets(); ++i)
        enclose(P->SommetAt(i).X, P->SommetAt(i).Y);
  });
}

// --- Merging corners into shared vertices ---

namespace {

const TGraphicsColor kCouleursCycle[4] = {0x00FFFF00, 0x0000FFFF, 0x00008000, 0x00FF00FF};

// Where merged vertices go: a plain vertex list, or the vertex list of a zone structure.
struct ListeVertexTarget {
  TListeVertex &L;
  const TListeVertex &Vertex() const { return L; }
  int32_t AddVertex(double X, double Y) {
    L.AddVertexByXY(X, Y);
    return L.GetNbVertex() - 1;
  }
  int32_t Count() const { return L.GetNbVertex(); }
};

struct StructureTarget {
  TStructureZonesOrvane &S;
  const TListeVertex &Vertex() const { return S.ListeVertex(); }
  int32_t AddVertex(double X, double Y) {
    S.AddVertexOrvaneByXY(X, Y);
    return S.GetNbVertex() - 1;
  }
  int32_t Count() const { return S.GetNbVertex(); }
};

// The extent of a zone's vertices, as a zone read from a zone file gets it, so that the centre
// written for it is its own.
void SetBoundsFromVertices(TUneZone &Zone, const TListeVertex &Vertex) {
  Zone.Bounds_X1 = Zone.Bounds_Y1 = 1.0E12;
  Zone.Bounds_X2 = Zone.Bounds_Y2 = -1.0E12;
  for (const int32_t Position : Zone.ListePointsZone.Points()) {
    const TVertexOrvane &V = Vertex.VertexAt(Position);
    Zone.Bounds_X1 = std::min(Zone.Bounds_X1, V.X);
    Zone.Bounds_Y1 = std::min(Zone.Bounds_Y1, V.Y);
    Zone.Bounds_X2 = std::max(Zone.Bounds_X2, V.X);
    Zone.Bounds_Y2 = std::max(Zone.Bounds_Y2, V.Y);
  }
}

// Seeds (first polygon only) and merges the corners of one polygon. The nearest-vertex search is
// the grid's: it gives the vertex a scan of positions 1 .. count - 1 gives whenever the scan's
// distance is within the tolerance, which is all the decisions below read.
// SetEntry(i, position) records the vertex of corner i.
template <typename Target, typename SetEntry>
void MergeCorners(TPolygoneSHP &P, bool Seed, Target &T, VertexGrid &Grid, double Near_Tolerance, SetEntry setEntry) {
  const int32_t N = P.GetNbSommets();
  if (Seed) {
    // Every corner of the first polygon gets a vertex of its own, without merging.
    for (int32_t i = 0; i < N; ++i) {
      TPointSHP2F S = P.SommetAt(i);
      const int32_t Pos = T.AddVertex(S.X, S.Y);
      Grid.Add(Pos);
      S.IndexOrvane = Pos;
      P.PutSommet(i, S);
      setEntry(i, Pos);
    }
  }
  for (int32_t i = 0; i < N; ++i) {
    TPointSHP2F S = P.SommetAt(i);
    if (i + 1 < N)
      Grid.Prefetch(P.SommetAt(i + 1).X, P.SommetAt(i + 1).Y);
    VertexGrid::Nearest Near = Grid.FindNearest(S.X, S.Y, Near_Tolerance);
    if (Near.dmin > Near_Tolerance) {
      const int32_t Pos = T.AddVertex(S.X, S.Y);
      Grid.Add(Pos);
      // The search again: only the new vertex, at the last position, can be nearer now.
      const double d = std::hypot(S.X - S.X, S.Y - S.Y);
      if (d < Near.dmin)
        Near = {d, Pos};
    }
    if (Near.dmin <= Near_Tolerance) {
      S.IndexOrvane = Near.best;
      P.PutSommet(i, S);
      setEntry(i, Near.best);
    }
  }
}

} // namespace

// The sentinel, the seeded first polygon and one vertex per corner at most. The vertex lists get
// room for half of it at once, as neighbouring outlines share most of their corners: they grow
// only past that, and the room given is put in place whole, so no more is reserved.
size_t TListePolygonesSHP::MaxVertexCount() const {
  size_t n = 1;
  for (const auto &P : FPolygones)
    n += static_cast<size_t>(P->GetNbSommets());
  if (!FPolygones.empty())
    n += static_cast<size_t>(FPolygones.front()->GetNbSommets());
  return n;
}

namespace {

// A running fingerprint: one multiplication per value, the bits spread at the end (MixBits64).
uint64_t Mix(uint64_t h, uint64_t v) { return std::rotl((h ^ v) * 0x9E3779B97F4A7C15ULL, 29); }

uint64_t BitsOf(double v) { return std::bit_cast<uint64_t>(v); }

uint64_t VertexFingerprint(const TListeVertex &L) {
  uint64_t h = static_cast<uint64_t>(L.GetNbVertex());
  for (int32_t i = 0; i < L.GetNbVertex(); ++i) {
    const TVertexOrvane &V = L.VertexAt(i);
    h = Mix(Mix(Mix(Mix(h, static_cast<uint64_t>(V.Numero)), BitsOf(V.X)), BitsOf(V.Y)), BitsOf(V.Z));
  }
  return MixBits64(h);
}

} // namespace

uint64_t TListePolygonesSHP::CornersFingerprint() const {
  uint64_t h = FPolygones.size();
  for (const auto &P : FPolygones) {
    h = Mix(h, static_cast<uint64_t>(P->GetNbSommets()));
    for (int32_t i = 0; i < P->GetNbSommets(); ++i) {
      const TPointSHP2F &S = P->SommetAt(i);
      h = Mix(Mix(Mix(h, BitsOf(S.X)), BitsOf(S.Y)), static_cast<uint32_t>(S.IndexOrvane));
    }
  }
  return MixBits64(h);
}

bool TListePolygonesSHP::SameMerge(const TListeVertex &Merged, double Near_Tolerance) const {
  return FMerge.Valid && FMerge.CountAfter.size() == FPolygones.size() &&
         BitsOf(FMerge.Tolerance) == BitsOf(Near_Tolerance) && CornersFingerprint() == FMerge.Corners &&
         VertexFingerprint(Merged) == FMerge.Vertex;
}

namespace {

// The zone of polygon P at position p, its point list still empty (room for every corner). P is
// only read: the caller gives it the zone's colour (ColourZone).
TUneZone ZoneOf(const TPolygoneSHP &P, int32_t p) {
  const int32_t N = P.GetNbSommets();
  TUneZone Zone;
  Zone.Couleur = kCouleursCycle[p % 4];
  Zone.Drawn = true;
  Zone.IDMassif = 0;
  Zone.IDZone = P.GetNumero();
  Zone.NomZone = P.GetNom();
  Zone.NbPts = N;
  Zone.ListePointsZone.Clear();
  Zone.ListePointsZone.Reserve(Zone.NbPts);
  return Zone;
}

// Polygon P at position p takes its zone's colour.
void ColourZone(TPolygoneSHP &P, int32_t p) { P.SetCouleur(kCouleursCycle[p % 4]); }

} // namespace

// The structure GenererOrvaneStructure's merge gives, built from the same merge already made: the
// same vertices in the same order, each corner on the vertex it was merged into, and the journal
// lines with the vertex count after each polygon.
void TListePolygonesSHP::GenererFromMerge(TStructureZonesOrvane &StructureZonesOrvane, const TListeVertex &Merged,
                                          const Executor &executor, Progress &progress) {
  // The structure's list is its sentinel followed by the merged vertices: the merge's list itself
  // when it starts with the same sentinel, which the structure then shares instead of copying.
  const TListeVertex &Own = StructureZonesOrvane.ListeVertex();
  if (Merged.GetNbVertex() > 0 && Own.GetNbVertex() == 1 && Merged.VertexAt(0) == Own.VertexAt(0)) {
    StructureZonesOrvane.AssignVertex(Merged);
  } else {
    StructureZonesOrvane.ReserveVertex(static_cast<size_t>(Merged.GetNbVertex()));
    for (int32_t i = 1; i < Merged.GetNbVertex(); ++i)
      StructureZonesOrvane.AddVertexOrvane(Merged.VertexAt(i));
  }
  StructureZonesOrvane.ReserveZones(static_cast<size_t>(GetNbPolygones()));
  // The zones are made by chunks side by side, reading the polygons and the vertices only; each
  // chunk's zones are then put in place, and their polygons coloured and logged, in their order on
  // this thread (the window, which draws the polygons meanwhile, too).
  const size_t NbPolygones = FPolygones.size();
  constexpr size_t kPerChunk = 1024;
  std::vector<std::vector<TUneZone>> Made((NbPolygones + kPerChunk - 1) / kPerChunk);
  const TListeVertex &Vertex = StructureZonesOrvane.ListeVertex();
  size_t Taken = 0;
  executor.ForEachChunkInOrder(
      Made.size(),
      [&](size_t c, std::string &) {
        const size_t Last = std::min(NbPolygones, (c + 1) * kPerChunk);
        Made[c].reserve(Last - c * kPerChunk);
        for (size_t p = c * kPerChunk; p < Last; ++p) {
          const TPolygoneSHP &P = *FPolygones[p];
          TUneZone Zone = ZoneOf(P, static_cast<int32_t>(p));
          for (int32_t i = 0; i < P.GetNbSommets(); ++i)
            Zone.ListePointsZone.Set(i, P.SommetAt(i).IndexOrvane);
          SetBoundsFromVertices(Zone, Vertex);
          Made[c].push_back(std::move(Zone));
        }
      },
      [&](std::string_view) {
        const size_t c = Taken++;
        size_t p = c * kPerChunk;
        for (TUneZone &Zone : Made[c]) {
          progress.Advance(static_cast<int64_t>(p), static_cast<int64_t>(NbPolygones));
          const TPolygoneSHP &P = *FPolygones[p];
          SetCouleurPolygone(static_cast<int32_t>(p), kCouleursCycle[p % 4]);
          StructureZonesOrvane.AddZone(std::move(Zone));
          AfficherMessage(
              Format("Polygone traité: %d (%d sommets) -> %d vertex", {p, P.GetNbSommets(), FMerge.CountAfter[p]}));
          ++p;
        }
        std::vector<TUneZone>().swap(Made[c]);
      });
}

int32_t TListePolygonesSHP::GenererOrvaneStructure(TStructureZonesOrvane &StructureZonesOrvane, double Near_Tolerance,
                                                   const TListeVertex *Merged, const Executor &executor,
                                                   Progress &progress) {
  AfficherMessage(Format("%s.GenererOrvaneStructure(Precision: %.2f m)", {ClassName, Near_Tolerance}));
  if (Merged && Near_Tolerance >= 0 && SameMerge(*Merged, Near_Tolerance)) {
    StructureZonesOrvane.ClearListeZones();
    StructureZonesOrvane.ClearListeVertex();
    GenererFromMerge(StructureZonesOrvane, *Merged, executor, progress);
    return -1;
  }
  StructureZonesOrvane.ClearListeZones();
  StructureZonesOrvane.ClearListeVertex();
  StructureTarget T{StructureZonesOrvane};
  VertexGrid Grid(T.Vertex(), Near_Tolerance);
  const size_t MaxVertex = MaxVertexCount();
  StructureZonesOrvane.ReserveVertex(MaxVertex / 2 + 1);
  StructureZonesOrvane.ReserveZones(static_cast<size_t>(GetNbPolygones()));
  Grid.Reserve(MaxVertex);
  Grid.ReserveCells(MaxVertex / 2 + 1);
  const int32_t NbPolygones = GetNbPolygones();
  for (int32_t p = 0; p < NbPolygones; ++p) {
    progress.Advance(p, NbPolygones);
    TPolygoneSHP &P = GetPolygone(p);
    const int32_t N = P.GetNbSommets();
    ColourZone(P, p);
    TUneZone Zone = ZoneOf(P, p);
    MergeCorners(P, p == 0, T, Grid, Near_Tolerance,
                 [&Zone](int32_t i, int32_t Pos) { Zone.ListePointsZone.Set(i, Pos); });
    SetBoundsFromVertices(Zone, T.Vertex());
    StructureZonesOrvane.AddZone(std::move(Zone));
    AfficherMessage(Format("Polygone traité: %d (%d sommets) -> %d vertex", {p, N, T.Count()}));
  }
  return -1;
}

bool TListePolygonesSHP::ProcessVertex(TListeVertex &OutListeVertex, double Near_Tolerance, Progress &progress) {
  AfficherMessage(Format("%s.ProcessVertex(Precision: %.2f m)", {ClassName, Near_Tolerance}));
  OutListeVertex.ClearListeVertex(true);
  ListeVertexTarget T{OutListeVertex};
  VertexGrid Grid(T.Vertex(), Near_Tolerance);
  const size_t MaxVertex = MaxVertexCount();
  OutListeVertex.Reserve(MaxVertex / 2 + 1);
  Grid.Reserve(MaxVertex);
  Grid.ReserveCells(MaxVertex / 2 + 1);
  const int32_t NbPolygones = GetNbPolygones();
  FMerge = {};
  FMerge.CountAfter.reserve(static_cast<size_t>(NbPolygones));
  int64_t Assigned = 0, Expected = 0; // corners given a vertex (seeded ones twice)
  for (int32_t p = 0; p < NbPolygones; ++p) {
    progress.Advance(p, NbPolygones);
    TPolygoneSHP &P = GetPolygone(p);
    P.SetCouleur(kCouleursCycle[p % 4]);
    MergeCorners(P, p == 0, T, Grid, Near_Tolerance, [&Assigned](int32_t, int32_t) { ++Assigned; });
    Expected += P.GetNbSommets() * (p == 0 ? 2 : 1);
    FMerge.CountAfter.push_back(T.Count());
    AfficherMessage(Format("Polygone traité: %d (%d sommets) -> %d vertex", {p, P.GetNbSommets(), T.Count()}));
  }
  OutListeVertex.SetMiniMaxi(true, 22.0);
  FMerge.Corners = CornersFingerprint();
  FMerge.Vertex = VertexFingerprint(OutListeVertex);
  FMerge.Tolerance = Near_Tolerance;
  FMerge.Valid = Assigned == Expected;
  return true;
}
