#include "app/Workspace.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "formats/GisLayer.h"
#include "formats/PolygonFile.h"
#include "formats/ZoneFile.h"
#include "formats/ZoneGroupFile.h"

#include <algorithm>
#include <filesystem>

// Start-up of the main window: the polygon list, the vertex list, then the zone structure.
Workspace::Workspace(const Executor &executor) : FExecutor(executor) {
  FListePolygones.Initialise();
  FListeVertex.Initialise();
  FStructureZonesOrvane.Initialise();
}

Workspace::~Workspace() = default;

void Workspace::SauverJournal(const std::string &fileName) const { Journal::Instance().SaveToFile(fileName); }

// --- polygons, shared vertices and zone files ---

void Workspace::LoadFichierPolygone(const std::string &fileName, Progress &progress) {
  FCanRedessPolygonesSHP = false;
  TListePolygonesSHP Lue = ReadPolygonFile(fileName, FExecutor, progress);
  TListeVertex Vertex;
  const bool Fusion = Lue.ProcessVertex(Vertex, FTolerance, progress);
  FListePolygones = std::move(Lue);
  FListeVertex = std::move(Vertex);
  FCanRedessGrapheOrvane = Fusion;
  FCanRedessPolygonesSHP = true;
}

void Workspace::Calculer(Progress &progress) {
  // The corners and colours the merge writes are the polygons' own: merged on a copy, put in place
  // once done.
  TListePolygonesSHP Liste = FListePolygones;
  TListeVertex Vertex;
  const bool Fusion = Liste.ProcessVertex(Vertex, FTolerance, progress);
  FListePolygones = std::move(Liste);
  FListeVertex = std::move(Vertex);
  FCanRedessGrapheOrvane = Fusion;
}

void Workspace::GenererOrvaneStructure(Progress &progress) {
  TListePolygonesSHP Liste = FListePolygones;
  TStructureZonesOrvane Structure;
  // The merge of the last load or "Calculer" is taken again when nothing changed since.
  Liste.GenererOrvaneStructure(Structure, FTolerance, &FListeVertex, FExecutor, progress);
  FListePolygones = std::move(Liste);
  FStructureZonesOrvane = std::move(Structure);
  FControle = {}; // findings about the structure replaced
}

void Workspace::LoadOrvaneZones(const std::string &fileName, Progress &progress) {
  TStructureZonesOrvane Loaded = ReadZoneFile(fileName, progress);
  FStructureZonesOrvane = std::move(Loaded);
  FControle = {};
  GenererPolygonesSHPByOrvane(FStructureZonesOrvane, FListePolygones);
}

void Workspace::GenererPolygonesSHPByOrvane(const TStructureZonesOrvane &Structure, TListePolygonesSHP &Liste) {
  AfficherMessage(Format("%s.GenererPolygonesSHPByOrvane", {"TForm1"}));
  Liste.ClearListePolygones();
  for (int32_t p = 0; p < Structure.GetNbZones(); ++p) {
    const TUneZone &Z = Structure.ZoneAt(p);
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(Z.IDZone);
    P->SetNom(Z.NomZone);
    for (const int32_t Position : Z.ListePointsZone.Points()) {
      const TVertexOrvane V = Structure.GetVertexOrvane(Position);
      P->SetCouleur(CycledImportColour(p));
      P->AddSommetByXY(V.X, V.Y);
    }
    Liste.AddPolygone(std::move(P));
  }
  // Names are logged as they are: the system's 8-bit code page is UTF-8 here.
  for (int32_t i = 0; i < Liste.GetNbPolygones(); ++i) {
    const TPolygoneSHP &P = Liste.GetPolygone(i);
    AfficherMessage(Format("%d - %s (%d sommets)", {i, P.GetNom(), P.GetNbSommets()}));
  }
  Liste.SetMiniMaxi(false, 0.0);
  FCanRedessPolygonesSHP = true;
}

void Workspace::SaveAsZonesOrvane(const std::string &fileName) const {
  WriteZoneFile(fileName, FStructureZonesOrvane, FExecutor);
}

void Workspace::SaveAsPolygons(const std::string &fileName) const { WritePolygonFile(fileName, FStructureZonesOrvane); }

// --- structure check ---

const StructureCheckResult &Workspace::ControlerStructure(double Near, Progress &progress) {
  FControle = CheckStructure(FStructureZonesOrvane, Near, progress);
  return FControle;
}

void Workspace::SaveControle(const std::string &fileName) const {
  const std::string extension = LowerCaseAscii(std::filesystem::path(fileName).extension().string());
  if (extension != ".gpkg") {
    WriteFindingsCSV(fileName, FControle.Findings);
    return;
  }
  std::vector<GisPointFeature> points;
  for (const CheckFinding &F : FControle.Findings)
    points.push_back({CheckKindName(F.Kind), FindingZonesText(F), F.X, F.Y, F.Value});
  ExportGisPoints(fileName, points);
}

ToleranceScan Workspace::ScanTolerances(const std::vector<double> &tolerances, Progress &progress) const {
  AfficherMessage(
      Format("ScanTolerances(%d seuils, %d polygones)", {tolerances.size(), FListePolygones.GetNbPolygones()}));
  const ToleranceScan Scan = ::ScanTolerances(FListePolygones, tolerances, FExecutor, progress);
  for (const std::string &line : ToleranceScanLines(Scan))
    AfficherMessage(line);
  return Scan;
}

SimplifyReport Workspace::SimplifierStructure(double tolerance, Progress &progress) {
  const SimplifyReport Report = SimplifyStructure(FStructureZonesOrvane, tolerance, progress);
  ShowStructure();
  return Report;
}

DissolveReport Workspace::RegrouperZones(const std::string &fileName, Progress &progress) {
  AfficherMessage(Format("RegrouperZones(%s)", {fileName}));
  const ZoneGrouping Grouping = ReadZoneGroupFile(fileName);
  AfficherMessage(Format("%d zones à regrouper lues", {Grouping.GroupOfZone.size()}));
  const DissolveReport Report = DissolveStructure(FStructureZonesOrvane, Grouping, progress);
  FControle = {};
  ShowStructure();
  return Report;
}

void Workspace::ShowStructure() {
  // Before "Générer structure Orvane" there is nothing to show: the polygons stay.
  if (FStructureZonesOrvane.GetNbZones() == 0)
    return;
  GenererPolygonesSHPByOrvane(FStructureZonesOrvane, FListePolygones);
  // Each corner designates its vertex, as after a merge, so that the zone view fills the zones.
  for (int32_t p = 0; p < FListePolygones.GetNbPolygones(); ++p) {
    TPolygoneSHP &P = FListePolygones.GetPolygone(p);
    const TUneZone &Z = FStructureZonesOrvane.ZoneAt(p);
    const std::span<const int32_t> Points = Z.ListePointsZone.Points();
    for (int32_t i = 0; i < P.GetNbSommets(); ++i) {
      TPointSHP2F S = P.SommetAt(i);
      S.IndexOrvane = Points[static_cast<size_t>(i)];
      P.PutSommet(i, S);
    }
  }
  FListeVertex = FStructureZonesOrvane.ListeVertex();
  FListeVertex.SetMiniMaxi(true, 22.0);
  FCanRedessGrapheOrvane = true;
}
