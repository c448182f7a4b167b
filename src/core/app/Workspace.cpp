#include "app/Workspace.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "formats/GisLayer.h"
#include "formats/PolygonFile.h"
#include "formats/ZoneFile.h"
#include "formats/ZoneGroupFile.h"
#include "geometry/EdgeSnap.h"
#include "io/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

// Start-up of the main window: the polygon list, the vertex list, then the zone structure.
Workspace::Workspace(const Executor &executor) : FExecutor(executor) {
  auto Polygones = std::make_shared<TListePolygonesSHP>();
  Polygones->Initialise();
  FState.Polygones = std::move(Polygones);
  FState.Vertex.Initialise();
  auto Structure = std::make_shared<TStructureZonesOrvane>();
  Structure->Initialise();
  FState.Structure = std::move(Structure);
  FState.Controle = std::make_shared<const StructureCheckResult>();
}

Workspace::~Workspace() = default;
Workspace::Workspace(Workspace &&) noexcept = default;
Workspace &Workspace::operator=(Workspace &&) noexcept = default;

Workspace Workspace::Fork() const { return Workspace(*this); }

void Workspace::Adopt(Workspace &&fork) {
  // The settings are the window's own: only what the command made comes back.
  FState = std::move(fork.FState);
  FUndo = std::move(fork.FUndo);
  FRedo = std::move(fork.FRedo);
  FWritten = std::move(fork.FWritten);
  FKmlNote = std::move(fork.FKmlNote);
}

void Workspace::SauverJournal(const std::string &fileName) const { Journal::Instance().SaveToFile(fileName); }

TListePolygonesSHP &Workspace::EditPolygones() {
  if (FState.Polygones.use_count() > 1)
    FState.Polygones = std::make_shared<TListePolygonesSHP>(*FState.Polygones);
  FState.From = Derived::No;
  // The only owner of the list now: changing it in place changes no kept state.
  return const_cast<TListePolygonesSHP &>(*FState.Polygones);
}

TStructureZonesOrvane &Workspace::EditStructure() {
  if (FState.Structure.use_count() > 1)
    FState.Structure = std::make_shared<TStructureZonesOrvane>(*FState.Structure);
  FState.From = Derived::No;
  return const_cast<TStructureZonesOrvane &>(*FState.Structure);
}

// --- history ---

void Workspace::Commit(State next, const std::string &name) {
  Push(FUndo, {name, std::move(FState)});
  FState = std::move(next);
  FRedo.clear();
  TrimHistory();
}

Workspace::State Workspace::Keep(State s) {
  // What follows from the structure is made again when the state comes back.
  if (s.From != Derived::No)
    s.Polygones.reset();
  if (s.From == Derived::PolygonsAndVertex)
    s.Vertex = TListeVertex();
  return s;
}

void Workspace::Push(std::vector<Step> &Steps, Step S) {
  if (!Steps.empty())
    Steps.back().Kept = Keep(std::move(Steps.back().Kept));
  Steps.push_back(std::move(S));
}

Workspace::State Workspace::Restore(State s) const {
  if (s.Polygones)
    return s;
  // Made again as the command made them, without its journal lines.
  const JournalSilence Silence;
  const bool OnVertex = s.From == Derived::PolygonsAndVertex;
  s.Polygones =
      std::make_shared<const TListePolygonesSHP>(GenererPolygonesSHPByOrvane(*s.Structure, OnVertex, FExecutor));
  if (OnVertex) {
    s.Vertex = s.Structure->ListeVertex();
    s.Vertex.SetMiniMaxi(true, 22.0);
  }
  return s;
}

namespace {

// The memory a part holds, roughly: its own records, not the allocator's share.
size_t BytesOf(const TListePolygonesSHP &L) {
  size_t n = sizeof(L);
  for (int32_t p = 0; p < L.GetNbPolygones(); ++p) {
    const TPolygoneSHP &P = L.GetPolygone(p);
    n += sizeof(P) + P.GetNom().capacity() + static_cast<size_t>(P.GetNbSommets()) * sizeof(TPointSHP2F);
  }
  return n;
}

size_t BytesOf(const TListeVertex &V) { return static_cast<size_t>(V.GetNbVertex()) * sizeof(TVertexOrvane); }

size_t BytesOf(const TStructureZonesOrvane &S) {
  size_t n = BytesOf(S.ListeVertex());
  for (int32_t z = 0; z < S.GetNbZones(); ++z)
    n += sizeof(TUneZone) + S.ZoneAt(z).NomZone.capacity() + S.ZoneAt(z).ListePointsZone.Points().size_bytes();
  return n;
}

} // namespace

void Workspace::TrimHistory() {
  while (FUndo.size() > kMaxUndo)
    FUndo.erase(FUndo.begin());
  // The parts the history alone holds, each counted once; the oldest steps go while they take more
  // than a quarter of the memory available.
  const size_t Budget = MemoryForReading() / 4;
  for (;;) {
    std::set<const void *> Counted{FState.Polygones.get(), FState.Structure.get(), FState.Vertex.StorageId(),
                                   FState.Structure->ListeVertex().StorageId()};
    size_t Held = 0;
    const auto Count = [&](const void *Part, auto &&Bytes) {
      if (Part && Counted.insert(Part).second)
        Held += Bytes();
    };
    for (const std::vector<Step> *Steps : {&FUndo, &FRedo})
      for (const Step &S : *Steps) {
        const State &K = S.Kept;
        Count(K.Polygones.get(), [&] { return BytesOf(*K.Polygones); });
        Count(K.Structure.get(), [&] { return BytesOf(*K.Structure) - BytesOf(K.Structure->ListeVertex()); });
        Count(K.Structure->ListeVertex().StorageId(), [&] { return BytesOf(K.Structure->ListeVertex()); });
        Count(K.Vertex.StorageId(), [&] { return BytesOf(K.Vertex); });
      }
    if (Held <= Budget || FUndo.size() + FRedo.size() <= 1)
      return;
    if (!FUndo.empty())
      FUndo.erase(FUndo.begin());
    else
      FRedo.erase(FRedo.begin());
  }
}

const std::string &Workspace::UndoName() const {
  static const std::string none;
  return FUndo.empty() ? none : FUndo.back().Name;
}

const std::string &Workspace::RedoName() const {
  static const std::string none;
  return FRedo.empty() ? none : FRedo.back().Name;
}

void Workspace::Undo() {
  if (FUndo.empty())
    return;
  Step S = std::move(FUndo.back());
  FUndo.pop_back();
  State Back = Restore(std::move(S.Kept));
  Push(FRedo, {S.Name, std::exchange(FState, std::move(Back))});
}

void Workspace::Redo() {
  if (FRedo.empty())
    return;
  Step S = std::move(FRedo.back());
  FRedo.pop_back();
  State Again = Restore(std::move(S.Kept));
  Push(FUndo, {S.Name, std::exchange(FState, std::move(Again))});
}

bool Workspace::StructureModified() const {
  return FState.Structure->GetNbZones() > 0 && FWritten.lock() != FState.Structure;
}

// --- polygons, shared vertices and zone files ---

void Workspace::LoadFichierPolygone(const std::string &fileName, Progress &progress) {
  auto Lue = std::make_shared<TListePolygonesSHP>(ReadPolygonFile(fileName, FExecutor, progress));
  State Next = FState;
  Next.CanRedessGrapheOrvane = Lue->ProcessVertex(Next.Vertex, FTolerance, progress);
  Next.Polygones = std::move(Lue);
  Next.CanRedessPolygonesSHP = true;
  Next.From = Derived::No;
  Commit(std::move(Next), "Charger un fichier polygone");
}

void Workspace::Calculer(Progress &progress, const std::string &name) {
  // The corners and colours the merge writes are the polygons' own: merged on a copy, put in place
  // once done.
  auto Liste = std::make_shared<TListePolygonesSHP>(*FState.Polygones);
  State Next = FState;
  Next.CanRedessGrapheOrvane = Liste->ProcessVertex(Next.Vertex, FTolerance, progress);
  Next.Polygones = std::move(Liste);
  Next.From = Derived::No;
  Commit(std::move(Next), name);
}

void Workspace::GenererOrvaneStructure(Progress &progress) {
  auto Liste = std::make_shared<TListePolygonesSHP>(*FState.Polygones);
  auto Structure = std::make_shared<TStructureZonesOrvane>();
  // The merge of the last load or "Calculer" is taken again when nothing changed since: the
  // polygons then stay as they are, shared with the state before.
  Liste->GenererOrvaneStructure(*Structure, FTolerance, &FState.Vertex, FExecutor, progress);
  if (FSnapEdges)
    AfficherMessage(Format("Accrocher aux bords : %d vertex pris dans les bords voisins",
                           {SnapToEdges(*Structure, FTolerance, progress)}));
  State Next = FState;
  // What came out as it was stays shared with the state before: a generation repeated costs no
  // memory in the history.
  if (!Liste->SharesPolygonsWith(*FState.Polygones))
    Next.Polygones = std::move(Liste);
  if (!Structure->SameZonesAs(*FState.Structure))
    Next.Structure = std::move(Structure);
  Next.Controle = std::make_shared<const StructureCheckResult>(); // findings about the structure replaced
  Next.From = Derived::No;
  Commit(std::move(Next), "Générer structure Orvane");
}

void Workspace::LoadOrvaneZones(const std::string &fileName, Progress &progress) {
  auto Structure = std::make_shared<const TStructureZonesOrvane>(ReadZoneFile(fileName, progress));
  State Next = FState;
  Next.Polygones =
      std::make_shared<const TListePolygonesSHP>(GenererPolygonesSHPByOrvane(*Structure, false, FExecutor));
  Next.Structure = Structure;
  Next.Controle = std::make_shared<const StructureCheckResult>();
  Next.CanRedessPolygonesSHP = true;
  // The drawn vertices stay those of the last merge.
  Next.From = Derived::Polygons;
  Commit(std::move(Next), "Charger un fichier de zones Orvane");
  FWritten = Structure;
}

TListePolygonesSHP Workspace::GenererPolygonesSHPByOrvane(const TStructureZonesOrvane &Structure, bool onVertex,
                                                          const Executor &executor) {
  AfficherMessage(Format("%s.GenererPolygonesSHPByOrvane", {"TForm1"}));
  TListePolygonesSHP Liste;
  Liste.ClearListePolygones();
  // The polygons are made by chunks of zones side by side, then put in the list in zone order.
  const int32_t Zones = Structure.GetNbZones();
  std::vector<std::unique_ptr<TPolygoneSHP>> Made(static_cast<size_t>(Zones));
  constexpr int32_t kZonesPerChunk = 2048;
  executor.ForEachChunkInOrder(
      static_cast<size_t>((Zones + kZonesPerChunk - 1) / kZonesPerChunk),
      [&](size_t c, std::string &) {
        const int32_t first = static_cast<int32_t>(c) * kZonesPerChunk;
        for (int32_t p = first; p < std::min(Zones, first + kZonesPerChunk); ++p) {
          const TUneZone &Z = Structure.ZoneAt(p);
          auto P = std::make_unique<TPolygoneSHP>();
          P->SetNumero(Z.IDZone);
          P->SetNom(Z.NomZone);
          P->ReserveSommets(Z.ListePointsZone.Points().size());
          // Drawn on the vertices (after a simplification or a grouping), a zone keeps its colour;
          // read from a file, the zones take the colours of an import (a zone without points keeps
          // the polygon's own).
          if (!Z.ListePointsZone.Points().empty())
            P->SetCouleur(onVertex ? static_cast<TGraphicsColor>(Z.Couleur) : CycledImportColour(p));
          for (const int32_t Position : Z.ListePointsZone.Points()) {
            const TVertexOrvane &V = Structure.GetVertexOrvane(Position);
            // Each corner designates its vertex, as after a merge, so that the zone view fills the
            // zones.
            P->AddSommet(TPointSHP2F{P->GetNbSommets(), V.X, V.Y, 0x00FF0000, onVertex ? Position : -1});
          }
          Made[static_cast<size_t>(p)] = std::move(P);
        }
      },
      [](std::string_view) {});
  for (auto &P : Made)
    Liste.AddPolygone(std::move(P));
  // Names are logged as they are: the system's 8-bit code page is UTF-8 here.
  if (!Journal::Silenced())
    for (int32_t i = 0; i < Liste.GetNbPolygones(); ++i) {
      const TPolygoneSHP &P = Liste.GetPolygone(i);
      AfficherMessage(Format("%d - %s (%d sommets)", {i, P.GetNom(), P.GetNbSommets()}));
    }
  Liste.SetMiniMaxi(false, 0.0);
  return Liste;
}

void Workspace::WarnIfNoZone() const {
  if (FState.Structure->GetNbZones() == 0)
    AfficherAvertissement("structure vide : lancer Générer structure Orvane");
}

void Workspace::SaveAsZonesOrvane(const std::string &fileName) {
  WarnIfNoZone();
  WriteZoneFile(fileName, *FState.Structure, FExecutor);
  FWritten = FState.Structure;
}

void Workspace::SaveAsPolygons(const std::string &fileName) {
  WarnIfNoZone();
  WritePolygonFile(fileName, *FState.Structure);
  FWritten = FState.Structure;
}

// --- structure check ---

const StructureCheckResult &Workspace::ControlerStructure(double Near, Progress &progress) {
  WarnIfNoZone();
  FState.Controle = std::make_shared<const StructureCheckResult>(CheckStructure(*FState.Structure, Near, progress));
  return *FState.Controle;
}

void Workspace::SaveControle(const std::string &fileName) const {
  const std::vector<CheckFinding> &Findings = FState.Controle->Findings;
  const std::string extension = LowerCaseAscii(std::filesystem::path(fileName).extension().string());
  if (extension != ".gpkg") {
    WriteFindingsCSV(fileName, Findings);
    return;
  }
  std::vector<GisPointFeature> points;
  for (const CheckFinding &F : Findings)
    points.push_back({CheckKindName(F.Kind), FindingZonesText(F), F.X, F.Y, F.Value});
  WriteGisPoints(fileName, points);
}

ToleranceScan Workspace::ScanTolerances(const std::vector<double> &tolerances, Progress &progress) const {
  AfficherMessage(
      Format("ScanTolerances(%d seuils, %d polygones)", {tolerances.size(), FState.Polygones->GetNbPolygones()}));
  const ToleranceScan Scan = ::ScanTolerances(*FState.Polygones, tolerances, FExecutor, progress);
  for (const std::string &line : ToleranceScanLines(Scan))
    AfficherMessage(line);
  return Scan;
}

SimplifyReport Workspace::SimplifierStructure(double tolerance, Progress &progress) {
  WarnIfNoZone();
  auto Structure = std::make_shared<TStructureZonesOrvane>(*FState.Structure);
  const SimplifyReport Report = SimplifyStructure(*Structure, tolerance, progress);
  Commit(ShowStructure(std::move(Structure)), "Simplifier la structure");
  return Report;
}

DissolveReport Workspace::RegrouperZones(const std::string &fileName, Progress &progress) {
  AfficherMessage(Format("RegrouperZones(%s)", {fileName}));
  WarnIfNoZone();
  const ZoneGrouping Grouping = ReadZoneGroupFile(fileName);
  AfficherMessage(Format("%d zones à regrouper lues", {Grouping.GroupOfZone.size()}));
  auto Structure = std::make_shared<TStructureZonesOrvane>(*FState.Structure);
  const DissolveReport Report = DissolveStructure(*Structure, Grouping, progress);
  State Next = ShowStructure(std::move(Structure));
  // The findings of the last check are about zones that are gone.
  Next.Controle = std::make_shared<const StructureCheckResult>();
  Commit(std::move(Next), "Regrouper les zones");
  return Report;
}

Workspace::State Workspace::ShowStructure(std::shared_ptr<const TStructureZonesOrvane> structure) const {
  State Next = FState;
  Next.Structure = std::move(structure);
  // Before "Générer structure Orvane" there is nothing to show: the polygons stay.
  if (Next.Structure->GetNbZones() == 0)
    return Next;
  Next.Polygones =
      std::make_shared<const TListePolygonesSHP>(GenererPolygonesSHPByOrvane(*Next.Structure, true, FExecutor));
  Next.CanRedessPolygonesSHP = true;
  Next.Vertex = Next.Structure->ListeVertex();
  Next.Vertex.SetMiniMaxi(true, 22.0);
  Next.CanRedessGrapheOrvane = true;
  Next.From = Derived::PolygonsAndVertex;
  return Next;
}
