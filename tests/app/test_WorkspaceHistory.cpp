// Commands as transactions: a command that fails or is cancelled leaves the working set as it was,
// undo gives back the state before a command and redo the state after it.
#include "app/Workspace.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kSamples = TESSAREL_SAMPLES;

// Everything a command may change, written out: polygons with their corners, drawn vertices, the
// structure's vertices and zones, the findings and the two drawing flags.
std::string Snapshot(const Workspace &w) {
  std::string s;
  const TListePolygonesSHP &L = w.ListePolygones();
  for (int32_t p = 0; p < L.GetNbPolygones(); ++p) {
    const TPolygoneSHP &P = L.GetPolygone(p);
    s += Format("P %d %s %d:", {P.GetNumero(), P.GetNom(), P.GetCouleur()});
    for (int32_t i = 0; i < P.GetNbSommets(); ++i) {
      const TPointSHP2F &S = P.SommetAt(i);
      s += Format(" %d,%.17g,%.17g,%d,%d", {S.Numero, S.X, S.Y, S.Couleur, S.IndexOrvane});
    }
    s += "\n";
  }
  const auto vertices = [&s](const TListeVertex &V) {
    for (int32_t i = 0; i < V.GetNbVertex(); ++i)
      s += Format(" %d,%.17g,%.17g", {V.VertexAt(i).Numero, V.VertexAt(i).X, V.VertexAt(i).Y});
    s += "\n";
  };
  s += "V";
  vertices(w.ListeVertex());
  const TStructureZonesOrvane &S = w.StructureZonesOrvane();
  s += "S";
  vertices(S.ListeVertex());
  for (int32_t z = 0; z < S.GetNbZones(); ++z) {
    const TUneZone &Z = S.ZoneAt(z);
    s += Format("Z %d %s %d:", {Z.IDZone, Z.NomZone, Z.Couleur});
    for (int32_t e : Z.ListePointsZone.Points())
      s += Format(" %d", {e});
    s += "\n";
  }
  s += Format("C %d %d %d\n", {static_cast<int64_t>(w.Controle().Findings.size()), w.CanRedessPolygonesSHP() ? 1 : 0,
                               w.CanRedessGrapheOrvane() ? 1 : 0});
  return s;
}

// A workspace with the sample outlines loaded, merged, generated and checked.
void LoadSamples(Workspace &w) {
  w.SetTolerance(5);
  w.LoadFichierPolygone(kSamples + "/communes_vienne.txt");
  w.GenererOrvaneStructure();
  w.ControlerStructure();
}

struct Command {
  const char *name;
  std::function<void(Workspace &, Progress &)> run;
};

// Every command that changes the working set, on inputs that work.
std::vector<Command> Commands() {
  return {
      {"Charger un fichier polygone",
       [](Workspace &w, Progress &p) { w.LoadFichierPolygone(kSamples + "/communes_vienne.txt", p); }},
      {"Calculer", [](Workspace &w, Progress &p) { w.Calculer(p); }},
      {"Générer structure Orvane", [](Workspace &w, Progress &p) { w.GenererOrvaneStructure(p); }},
      {"Charger un fichier de zones Orvane",
       [](Workspace &w, Progress &p) { w.LoadOrvaneZones(kSamples + "/communes_vienne_zones.txt", p); }},
      {"Simplifier la structure", [](Workspace &w, Progress &p) { w.SimplifierStructure(50, p); }},
      {"Regrouper les zones",
       [](Workspace &w, Progress &p) { w.RegrouperZones(kSamples + "/communes_vienne_groupes.txt", p); }},
      {"Ouvrir un fichier KML", [](Workspace &w, Progress &p) { w.LoadKML(kSamples + "/Communes-Nantes.kml", p); }},
      {"Charger un fichier OSM",
       [](Workspace &w, Progress &p) { w.ClearAndLoadOSMFile(kSamples + "/ZT101-Beaulieu.osm", p); }},
      {"Charger polygones", [](Workspace &w, Progress &p) { w.LoadAllOSM(kSamples, {}, p); }},
      {"Importer une couche SIG",
       [](Workspace &w, Progress &p) { w.ImportCoucheSIG(kSamples + "/communes_vienne.gpkg", {}, p); }},
  };
}

} // namespace

// Inputs that fail: the error reaches the caller, the working set and the history stay as they
// were.
TEST(WorkspaceHistory, FailingInputsChangeNothing) {
  TempDir dir;
  std::string binary(4096, '\0');
  for (size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<char>(i * 131 + 7);
  WriteFile(dir.file("binaire.txt"), binary);
  WriteFile(dir.file("vide.kml"), "");
  WriteFile(dir.file("coupe.kml"), "<kml><Document><Folder><name>Tracks</name><Folder>");
  WriteFile(dir.file("coupe.osm"), "<osm><node lat='46.5' lon='3.0'>");
  WriteFile(dir.file("zones.txt"), "$VERTEX\r\n1\t0\t0\r\n-1\r\n$ZONES\r\n1\t0\t$FF\tA\r\n1, 9\r\n-1\r\n");
  WriteFile(dir.file("groupes.txt"), "zone;groupe\r\n86001;x\r\n");
  const struct {
    const char *what;
    std::function<void(Workspace &)> run;
  } cases[] = {
      {"missing polygon file", [&](Workspace &w) { w.LoadFichierPolygone(dir.file("absent.txt")); }},
      {"missing zone file", [&](Workspace &w) { w.LoadOrvaneZones(dir.file("absent.txt")); }},
      {"zone file naming no vertex", [&](Workspace &w) { w.LoadOrvaneZones(dir.file("zones.txt")); }},
      {"empty KML", [&](Workspace &w) { w.LoadKML(dir.file("vide.kml")); }},
      {"malformed KML", [&](Workspace &w) { w.LoadKML(dir.file("coupe.kml")); }},
      {"binary KML", [&](Workspace &w) { w.LoadKML(dir.file("binaire.txt")); }},
      {"malformed OSM", [&](Workspace &w) { w.ClearAndLoadOSMFile(dir.file("coupe.osm")); }},
      {"malformed OSM added", [&](Workspace &w) { w.LoadOSMFile(dir.file("coupe.osm")); }},
      {"binary grouping file", [&](Workspace &w) { w.RegrouperZones(dir.file("binaire.txt")); }},
      {"wrong grouping line", [&](Workspace &w) { w.RegrouperZones(dir.file("groupes.txt")); }},
      {"missing GIS layer", [&](Workspace &w) { w.ImportCoucheSIG(dir.file("absent.gpkg"), {}); }},
      {"binary GIS layer", [&](Workspace &w) { w.ImportCoucheSIG(dir.file("binaire.txt"), {}); }},
  };
  Workspace w;
  LoadSamples(w);
  const std::string before = Snapshot(w);
  const std::string undo = w.UndoName();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.run(w), TessarelError);
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(w.UndoName(), undo);
  }
  ClearJournal();
}

// A cancel at the first, a middle and a late step of every command changes nothing.
TEST(WorkspaceHistory, CancelledCommandsChangeNothing) {
  for (const Command &c : Commands()) {
    for (const int64_t after : {0, 2, 20}) {
      SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(after));
      Workspace w;
      LoadSamples(w);
      const std::string before = Snapshot(w);
      RecordingProgress progress(after);
      try {
        c.run(w, progress);
      } catch (const Cancelled &) {
      }
      // A command with fewer steps than that ran to its end: it is then an undo step.
      if (progress.Cancelled())
        EXPECT_EQ(Snapshot(w), before);
      else
        EXPECT_EQ(w.UndoName(), c.name);
    }
  }
  ClearJournal();
}

// After each command, undo gives back the state before it and redo the state after it; undo and
// redo go as far as the history goes, named after their commands.
TEST(WorkspaceHistory, UndoAndRedoEveryCommand) {
  Workspace w;
  LoadSamples(w);
  std::vector<std::string> states{Snapshot(w)};
  std::vector<std::string> names;
  for (const Command &c : Commands()) {
    SCOPED_TRACE(c.name);
    const std::string before = Snapshot(w);
    c.run(w, Progress::None());
    const std::string after = Snapshot(w);
    EXPECT_EQ(w.UndoName(), c.name);
    EXPECT_EQ(w.RedoName(), "");
    w.Undo();
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(w.RedoName(), c.name);
    w.Redo();
    EXPECT_EQ(Snapshot(w), after);
    states.push_back(after);
    names.push_back(c.name);
  }
  // All the way back, then forward again.
  for (size_t k = names.size(); k-- > 0;) {
    EXPECT_EQ(w.UndoName(), names[k]);
    w.Undo();
    EXPECT_EQ(Snapshot(w), states[k]) << names[k];
  }
  for (size_t k = 0; k < names.size(); ++k) {
    w.Redo();
    EXPECT_EQ(Snapshot(w), states[k + 1]) << names[k];
  }
  // A new command after an undo drops what could be redone.
  w.Undo();
  w.Calculer();
  EXPECT_EQ(w.RedoName(), "");
  ClearJournal();
}

// The history keeps at most kMaxUndo steps; settings are no steps; a structure changed since it
// was last written or read says so.
TEST(WorkspaceHistory, BoundedAndTellsUnsavedWork) {
  TempDir dir;
  Workspace w;
  EXPECT_EQ(w.UndoName(), "");
  w.Undo(); // nothing to undo
  w.Redo();
  EXPECT_FALSE(w.StructureModified());
  w.LoadFichierPolygone(kSamples + "/communes_vienne.txt");
  EXPECT_FALSE(w.StructureModified()); // no zone yet
  w.GenererOrvaneStructure();
  EXPECT_TRUE(w.StructureModified());
  w.SaveAsZonesOrvane(dir.file("z.txt"));
  EXPECT_FALSE(w.StructureModified());
  w.SimplifierStructure(50);
  EXPECT_TRUE(w.StructureModified());
  w.Undo();
  EXPECT_FALSE(w.StructureModified()); // the structure written is back
  w.LoadOrvaneZones(dir.file("z.txt"));
  EXPECT_FALSE(w.StructureModified());
  w.SetTolerance(3);
  EXPECT_EQ(w.UndoName(), "Charger un fichier de zones Orvane");

  for (size_t i = 0; i < Workspace::kMaxUndo + 5; ++i)
    w.Calculer();
  size_t steps = 0;
  while (!w.UndoName().empty()) {
    w.Undo();
    ++steps;
  }
  EXPECT_EQ(steps, Workspace::kMaxUndo);
  ClearJournal();
}

// A fork runs a command on its own: the workspace it came from is untouched until it adopts it.
TEST(WorkspaceHistory, ForkAndAdopt) {
  Workspace w;
  LoadSamples(w);
  const std::string before = Snapshot(w);
  Workspace fork = w.Fork();
  fork.SimplifierStructure(50);
  EXPECT_EQ(Snapshot(w), before);
  const std::string simplified = Snapshot(fork);
  w.Adopt(std::move(fork));
  EXPECT_EQ(Snapshot(w), simplified);
  EXPECT_EQ(w.UndoName(), "Simplifier la structure");
  w.Undo();
  EXPECT_EQ(Snapshot(w), before);
  ClearJournal();
}
