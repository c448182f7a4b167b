#include "geometry/UnitPolygoneSHP.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/PendingEvents.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/VertexGrid.h"
#include "io/BigBuffer.h"

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void ThrowIndexError(int32_t Idx) {
  throw std::out_of_range(Format("List index (%d) out of bounds", {Idx}));
}

} // namespace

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
  const int32_t N = GetNbSommets();
  AfficherMessage(Format("%s.CreerListePtsPourPolygon2D() : %d sommets", {ClassName, N}));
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
  return *FPolygones[static_cast<size_t>(Idx)];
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
  for (auto &P : FPolygones)
    P->ClearListeSommets();
  FPolygones.clear();
  FNbPolygones = 0;
}

void TListePolygonesSHP::SetMiniMaxi(bool WithMarge, double Marge) {
  AfficherMessage(Format("%s.SetMinMax()", {ClassName}));
  FCoordsMini = {1.0E10, 1.0E10};
  FCoordsMaxi = {-1.0E10, -1.0E10};
  for (const auto &P : FPolygones) {
    for (int32_t i = 0; i < P->GetNbSommets(); ++i) {
      const TPointSHP2F &S = P->SommetAt(i);
      if (FCoordsMini.X > S.X)
        FCoordsMini.X = S.X;
      if (FCoordsMini.Y > S.Y)
        FCoordsMini.Y = S.Y;
      if (FCoordsMaxi.X < S.X)
        FCoordsMaxi.X = S.X;
      if (FCoordsMaxi.Y < S.Y)
        FCoordsMaxi.Y = S.Y;
    }
  }
  if (WithMarge) {
    FCoordsMini.X -= Marge;
    FCoordsMini.Y -= Marge;
    FCoordsMaxi.X += Marge;
    FCoordsMaxi.Y += Marge;
  }
  AfficherMessage(Format("%s: Mini = %12.2f;  Maxi = %12.2f", {"-- X", FCoordsMini.X, FCoordsMaxi.X}));
  AfficherMessage(Format("%s: Mini = %12.2f;  Maxi = %12.2f", {"-- Y", FCoordsMini.Y, FCoordsMaxi.Y}));
}

// --- Polygon text file ---

namespace {

// The first fields of a line as Split(Trim(Line), "\t") gives them (each trimmed, empty when the
// line has fewer), without building the 65 strings of Split for every line of a large file.
struct ChampsLigne {
  static constexpr int Count = 6;
  std::string_view F[Count];
  explicit ChampsLigne(std::string_view Line) {
    Line = Trim(Line);
    for (int i = 0; i < Count; ++i) {
      const size_t tab = Line.find('\t');
      F[i] = Trim(Line.substr(0, tab));
      if (tab == std::string_view::npos)
        break;
      Line.remove_prefix(tab + 1);
    }
  }
};

} // namespace

int32_t TListePolygonesSHP::LoadFromFichier(const std::string &FileName) {
  AfficherMessage(Format("%s.LoadFromFichier(%s)", {ClassName, FileName}));
  ClearListePolygones();
  // Read by blocks: a large file is never held whole.
  LineReader f(FileName);
  std::string Line;
  // The window follows the reading by bytes and stays live: every few thousand lines.
  int64_t Lines = 0;
  const auto Next = [&f, &Lines](std::string &L) {
    if (++Lines % 4096 == 0)
      ProcessPendingEvents(static_cast<int64_t>(f.Position()), static_cast<int64_t>(f.Size()));
    return f.Next(L);
  };
  // The corners of the block being read: each polygon then takes exactly the room it needs.
  std::vector<TPointSHP2F> Sommets;
  while (Next(Line)) {
    const ChampsLigne Header(Line);
    if (Header.F[0] != "polygone")
      continue;
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(StrToIntDef(Header.F[1], 0));
    P->SetNom(std::string(Header.F[2]));
    // Only the low 8 bits of each component count.
    P->SetCouleur(static_cast<uint8_t>(StrToIntDef(Header.F[3], 0)), static_cast<uint8_t>(StrToIntDef(Header.F[4], 0)),
                  static_cast<uint8_t>(StrToIntDef(Header.F[5], 0)));
    AfficherMessage(Format("   --> Polygone ajouté: %d = %s", {P->GetNumero(), P->GetNom()}));
    bool Closed = false;
    Sommets.clear();
    while (Next(Line)) {
      const ChampsLigne Corner(Line);
      if (Corner.F[0] == "endpolygone") {
        Closed = true;
        break;
      }
      Sommets.push_back(TPointSHP2F{StrToIntDef(Corner.F[0], 0), StrToFloatDef(Corner.F[1], 0.0),
                                    StrToFloatDef(Corner.F[2], 0.0), 0, -1});
    }
    P->ReserveSommets(Sommets.size());
    for (const TPointSHP2F &S : Sommets)
      P->AddSommet(S);
    // A file cut inside a block keeps the corners read so far.
    if (!Closed)
      AfficherMessage(Format("   >> Fin de fichier avant endpolygone: %d = %s", {P->GetNumero(), P->GetNom()}));
    AfficherMessage("---------");
    AddPolygone(std::move(P));
  }
  AfficherMessage("LISTE DES POLYGONES");
  AfficherMessage("===================");
  if (GetNbPolygones() == 0)
    return -1;
  for (const auto &P : FPolygones) {
    ProcessPendingEvents();
    const TGraphicsColor C = P->GetCouleur();
    AfficherMessage(Format("   --> Polygone: %d = %s (%d, %d, %d)",
                           {P->GetNumero(), P->GetNom(), C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF}));
    for (int32_t i = 0; i < P->GetNbSommets(); ++i) {
      const TPointSHP2F &S = P->SommetAt(i);
      AfficherMessage(Format("      %d = %f, %f", {S.Numero, S.X, S.Y}));
    }
  }
  SetMiniMaxi(false, 20.0);
  return -1;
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
    return S.GetNbreVertex() - 1;
  }
  int32_t Count() const { return S.GetNbreVertex(); }
};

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

int32_t TListePolygonesSHP::GenererOrvaneStructure(TStructureZonesOrvane &StructureZonesOrvane, double Near_Tolerance) {
  AfficherMessage(Format("%s.GenererOrvaneStructure(Precision: %.2f m)", {ClassName, Near_Tolerance}));
  try {
    StructureZonesOrvane.ClearListeZones();
    StructureZonesOrvane.ClearListeVertex();
    StructureTarget T{StructureZonesOrvane};
    VertexGrid Grid(T.Vertex(), Near_Tolerance);
    const size_t MaxVertex = MaxVertexCount();
    StructureZonesOrvane.ReserveVertex(MaxVertex / 2 + 1);
    StructureZonesOrvane.ReserveZones(static_cast<size_t>(GetNbPolygones()));
    Grid.Reserve(MaxVertex);
    const int32_t NbPolygones = GetNbPolygones();
    for (int32_t p = 0; p < NbPolygones; ++p) {
      ProcessPendingEvents(p, NbPolygones);
      TPolygoneSHP &P = GetPolygone(p);
      const TGraphicsColor Couleur = kCouleursCycle[p % 4];
      P.SetCouleur(Couleur);
      const int32_t N = P.GetNbSommets();
      TUneZone Zone;
      Zone.Couleur = Couleur;
      Zone.Drawn = true;
      Zone.Bounds_X1 = Zone.Bounds_Y1 = Zone.Bounds_X2 = Zone.Bounds_Y2 = 0;
      Zone.IDMassif = 0;
      Zone.IDZone = P.GetNumero();
      Zone.NomZone = P.GetNom();
      // A zone holds at most 10001 points: a longer outline is cut, and the cut is said.
      Zone.NbPts = std::min(N, MAX_SIZE_PARAM_ARRAY + 1);
      Zone.ListePointsZone.Clear();
      if (N > MAX_SIZE_PARAM_ARRAY + 1)
        AfficherMessage(Format("  >> Polygone %d = %s: %d sommets, zone coupée à %d points",
                               {P.GetNumero(), P.GetNom(), N, MAX_SIZE_PARAM_ARRAY + 1}));
      MergeCorners(P, p == 0, T, Grid, Near_Tolerance,
                   [&Zone](int32_t i, int32_t Pos) { Zone.ListePointsZone.Set(i, Pos); });
      StructureZonesOrvane.AddZone(Zone);
      AfficherMessage(Format("Polygone traité: %d (%d sommets) -> %d vertex", {p, N, T.Count()}));
    }
  } catch (...) {
    // Generation ends silently on any error; the structure keeps what was built.
  }
  return -1;
}

bool TListePolygonesSHP::ProcessVertex(TListeVertex &OutListeVertex, double Near_Tolerance) {
  AfficherMessage(Format("%s.ProcessVertex(Precision: %.2f m)", {ClassName, Near_Tolerance}));
  OutListeVertex.ClearListeVertex(true);
  ListeVertexTarget T{OutListeVertex};
  VertexGrid Grid(T.Vertex(), Near_Tolerance);
  const size_t MaxVertex = MaxVertexCount();
  OutListeVertex.Reserve(MaxVertex / 2 + 1);
  Grid.Reserve(MaxVertex);
  const int32_t NbPolygones = GetNbPolygones();
  for (int32_t p = 0; p < NbPolygones; ++p) {
    ProcessPendingEvents(p, NbPolygones);
    TPolygoneSHP &P = GetPolygone(p);
    P.SetCouleur(kCouleursCycle[p % 4]);
    MergeCorners(P, p == 0, T, Grid, Near_Tolerance, [](int32_t, int32_t) {});
    AfficherMessage(Format("Polygone traité: %d (%d sommets) -> %d vertex", {p, P.GetNbSommets(), T.Count()}));
  }
  OutListeVertex.SetMiniMaxi(true, 22.0);
  return true;
}
