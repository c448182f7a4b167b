#include "app/Workspace.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "formats/GisLayer.h"
#include "formats/ZoneGroupFile.h"

#include <algorithm>
#include <filesystem>

// Start-up of the main window: the polygon list, the vertex list, then the zone structure.
Workspace::Workspace() {
  FListePolygones.Initialise();
  FListeVertex.Initialise();
  FStructureZonesOrvane.Initialise();
}

Workspace::~Workspace() = default;

void Workspace::SauverJournal(const std::string &fileName) const { Journal::Instance().SaveToFile(fileName); }

// --- polygons, shared vertices and zone files ---

void Workspace::LoadFichierPolygone(const std::string &fileName) {
  FCanRedessPolygonesSHP = false;
  FListePolygones.LoadFromFichier(fileName);
  FCanRedessGrapheOrvane = FListePolygones.ProcessVertex(FListeVertex, Tolerance);
  FCanRedessPolygonesSHP = true;
}

void Workspace::Calculer() { FCanRedessGrapheOrvane = FListePolygones.ProcessVertex(FListeVertex, Tolerance); }

void Workspace::GenererOrvaneStructure() {
  FControle = {}; // findings about the structure replaced
  // The merge of the last load or "Calculer" is taken again when nothing changed since.
  FListePolygones.GenererOrvaneStructure(FStructureZonesOrvane, Tolerance, &FListeVertex);
}

bool Workspace::LoadOrvaneZones(const std::string &fileName) {
  // Positions in the file's point lists are right only in a list holding just the sentinel.
  TStructureZonesOrvane Loaded;
  Loaded.Initialise();
  FLastError = nullptr;
  if (!Loaded.LoadFromFile(fileName)) {
    FLastError = Loaded.LastError();
    return false;
  }
  FStructureZonesOrvane.Swap(Loaded);
  FControle = {};
  GenererPolygonesSHPByOrvane(FStructureZonesOrvane, FListePolygones);
  return true;
}

void Workspace::GenererPolygonesSHPByOrvane(const TStructureZonesOrvane &Structure, TListePolygonesSHP &Liste) {
  AfficherMessage(Format("%s.GenererPolygonesSHPByOrvane", {"TForm1"}));
  Liste.ClearListePolygones();
  for (int32_t p = 0; p < Structure.GetNbZones(); ++p) {
    const TUneZone &Z = Structure.ZoneAt(p);
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(Z.IDZone);
    P->SetNom(Z.NomZone);
    for (int i = 0; i <= MAX_SIZE_PARAM_ARRAY && Z.ListePointsZone[i] != -1; ++i) {
      const TVertexOrvane V = Structure.GetVertexOrvane(Z.ListePointsZone[i]);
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
  FStructureZonesOrvane.ExportToZonesOrvane(fileName);
}

void Workspace::SaveAsPolygons(const std::string &fileName) const { FStructureZonesOrvane.ExportToSHP(fileName); }

// --- structure check ---

const StructureCheckResult &Workspace::ControlerStructure(double Near) {
  FControle = CheckStructure(FStructureZonesOrvane, Near);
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
  WriteGisPoints(fileName, points);
}
SimplifyReport Workspace::SimplifierStructure(double tolerance) {
  const SimplifyReport Report = SimplifyStructure(FStructureZonesOrvane, tolerance);
  ShowStructure();
  return Report;
}

DissolveReport Workspace::RegrouperZones(const std::string &fileName) {
  AfficherMessage(Format("RegrouperZones(%s)", {fileName}));
  const ZoneGrouping Grouping = ReadZoneGroupFile(fileName);
  AfficherMessage(Format("%d zones à regrouper lues", {Grouping.GroupOfZone.size()}));
  const DissolveReport Report = DissolveStructure(FStructureZonesOrvane, Grouping);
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
    for (int32_t i = 0; i < P.GetNbSommets(); ++i) {
      TPointSHP2F S = P.SommetAt(i);
      S.IndexOrvane = Z.ListePointsZone[i];
      P.PutSommet(i, S);
    }
  }
  FListeVertex = FStructureZonesOrvane.ListeVertex();
  FListeVertex.SetMiniMaxi(true, 22.0);
  FCanRedessGrapheOrvane = true;
}
