// The main window's working data and the commands whose logic is not about windows. The main
// window and tessarel-cli both drive a Workspace, so they can never disagree.
//
// Commands are transactions. Each computes a new working set (polygons, drawn vertices, zone
// structure, check findings) from the current one and puts it in place in one step once it
// succeeded; one that fails (an error of the family of base/Errors.h) or is cancelled (Cancelled,
// from its Progress) changes nothing. The working set a command replaced is kept as an undo step
// named after the command; the parts it did not change are shared between the two, not copied.
//
// A workspace is used from one thread at a time. The window runs a command on a Fork, on a worker
// thread, while its own thread goes on reading the workspace (drawing it), then puts the fork in
// place with Adopt. Parallel work inside a command runs on the workspace's executor.
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"
#include "formats/GisLayer.h"
#include "geometry/Dissolve.h"
#include "geometry/Simplify.h"
#include "geometry/StructureCheck.h"
#include "geometry/ToleranceScan.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "geometry/VertexUnit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Workspace {
public:
  explicit Workspace(const Executor &executor = Executor());
  ~Workspace();
  Workspace(Workspace &&) noexcept;
  Workspace &operator=(Workspace &&) noexcept;

  // A workspace holding the same working set, history and settings, sharing them: the commands
  // run on it change it alone.
  Workspace Fork() const;
  // Takes the working set, history and results of a fork that ran a command.
  void Adopt(Workspace &&fork);

  // --- settings (not history steps) ---

  // "Seuil de fusion des noeuds", metres: the merge's tolerance.
  void SetTolerance(double metres) { FTolerance = metres; }
  double Tolerance() const { return FTolerance; }
  // The reach of the check's near misses and islands when none is given: twice the tolerance.
  double NearDefault() const { return 2 * FTolerance; }
  // "Accrocher aux bords", an option of the merge: the structure "Générer structure Orvane" makes
  // then also takes each vertex lying within the tolerance of another zone's edge into that edge
  // (geometry/EdgeSnap.h). Off by default: corners merged to corners only.
  void SetSnapEdges(bool on) { FSnapEdges = on; }
  bool SnapEdges() const { return FSnapEdges; }
  // "Rayon des vertex", world units.
  double RayonVertex = 4.0;
  const Executor &Threads() const { return FExecutor; }

  // "Enregistrer le journal".
  void SauverJournal(const std::string &fileName) const;

  // --- the working set ---

  const TListePolygonesSHP &ListePolygones() const { return *FState.Polygones; }
  // The shared vertices of the last "Calculer", drawn on the page "Structure Orvane".
  const TListeVertex &ListeVertex() const { return FState.Vertex; }
  const TStructureZonesOrvane &StructureZonesOrvane() const { return *FState.Structure; }
  // The findings of the last check; they stay until the structure changes.
  const StructureCheckResult &Controle() const { return *FState.Controle; }
  // The polygon view, and the zone view, may be drawn.
  bool CanRedessPolygonesSHP() const { return FState.CanRedessPolygonesSHP; }
  bool CanRedessGrapheOrvane() const { return FState.CanRedessGrapheOrvane; }

  // The polygon list, or the zone structure, to change in place outside any command (tests, tools):
  // first copied when a kept state shares it; no undo step is made.
  TListePolygonesSHP &EditPolygones();
  TStructureZonesOrvane &EditStructure();
  // The polygons of a structure, one per zone in zone order, in the cycle's colours, with the
  // journal lines of a zone file's load; with `onVertex` each corner designates its vertex.
  static TListePolygonesSHP GenererPolygonesSHPByOrvane(const TStructureZonesOrvane &Structure, bool onVertex = false,
                                                        const Executor &executor = Executor());

  // --- history ---

  // The commands "Annuler" and "Rétablir" would undo or redo, by name ("" when none).
  const std::string &UndoName() const;
  const std::string &RedoName() const;
  // Puts back the working set as it was before the last command (as after it, for Redo).
  void Undo();
  void Redo();
  // Steps kept, at most: the oldest go first. The history also keeps at most a quarter of the
  // memory the system has available (MemoryForReading) for the states it alone holds.
  static constexpr size_t kMaxUndo = 20;
  // The zone structure has zones and changed since it was last written to a file or read from
  // one.
  bool StructureModified() const;

  // --- polygons, shared vertices and zone files ---

  // "Charger un fichier polygone": reads the file, then merges the corners with the tolerance.
  void LoadFichierPolygone(const std::string &fileName, Progress &progress = Progress::None());
  // "Calculer" / "Recalculer": the shared vertices again, with the tolerance (`name` names the
  // undo step). "Calculer" drops the errors, "Recalculer" lets them through: the window decides.
  void Calculer(Progress &progress = Progress::None(), const std::string &name = "Calculer");
  // "Générer structure Orvane": the zone structure from the polygons, with the tolerance.
  void GenererOrvaneStructure(Progress &progress = Progress::None());
  // "Charger un fichier de zones Orvane": reads the file into an empty structure and puts it in
  // place of the current one, the polygons rebuilt from it.
  void LoadOrvaneZones(const std::string &fileName, Progress &progress = Progress::None());
  // "Générer un fichier de zones Orvane".
  void SaveAsZonesOrvane(const std::string &fileName);
  // "Export vers fichier de polygones": the zone structure as a polygon text file.
  void SaveAsPolygons(const std::string &fileName);
  // "Simplifier la structure": the zone structure simplified with `tolerance` metres (nothing
  // changes at 0). The polygons are then rebuilt from the structure as after a zone file is read,
  // and the shared vertices drawn on "Structure Orvane" become the structure's own, so that both
  // views and every export show the simplified zones. A structure without zones leaves the
  // polygons as they are.
  SimplifyReport SimplifierStructure(double tolerance, Progress &progress = Progress::None());
  // "Regrouper les zones...": the zones grouped as the grouping file says (formats/ZoneGroupFile.h),
  // each group becoming one zone along its members' shared boundaries (geometry/Dissolve.h). The
  // polygons and the drawn vertices then follow the structure as after "Simplifier la structure".
  DissolveReport RegrouperZones(const std::string &fileName, Progress &progress = Progress::None());

  // --- structure check ---

  // "Contrôler la structure": the faults of the zone structure (journal lines and a summary),
  // with Near metres as the reach of near misses and islands. The findings are no undo step of
  // their own: they belong to the structure they were found in.
  const StructureCheckResult &ControlerStructure(double Near, Progress &progress = Progress::None());
  // The same with the default reach (NearDefault).
  const StructureCheckResult &ControlerStructure() { return ControlerStructure(NearDefault()); }
  // The findings of the last check as a CSV point layer (kind, zones, x, y, value).
  void SaveControle(const std::string &fileName) const;

  // --- choice of the tolerance ---

  // "Choisir le seuil...": what a merge of the polygons at each of `tolerances` would give, and the
  // suggested tolerance (geometry/ToleranceScan.h); the table goes to the journal. The polygons are
  // only read.
  ToleranceScan ScanTolerances(const std::vector<double> &tolerances, Progress &progress = Progress::None()) const;

  // --- imports and exports ---

  // Called before each file of "Charger polygones" with its position and its name in the list,
  // so that the window can highlight it.
  using TProcFichierOSM = std::function<void(int32_t Index, const std::string &Fichier)>;

  // "Ouvrir un fichier KML": the list takes the file's outlines (ReadKml).
  void LoadKML(const std::string &fileName, Progress &progress = Progress::None());
  // Empties the polygon list (closing the main window does); no undo step.
  void ClearPolygones();
  // "Charger un fichier OSM": asks chooseFile for the file (the window's dialog), then the list
  // holds the file's one polygon alone (LoadOSMFile). False, nothing changed, when no file was
  // chosen.
  bool ClearAndLoadOSMFile(const std::function<std::optional<std::string>()> &chooseFile,
                           Progress &progress = Progress::None());
  // The same with the file already chosen.
  void ClearAndLoadOSMFile(const std::string &fileName, Progress &progress = Progress::None());
  // One blue polygon from the file's nodes (ReadOsmOutline), added to the list.
  void LoadOSMFile(const std::string &fileName, Progress &progress = Progress::None());
  // The regular files of a folder whose names match mask ('*' any run of characters, '?' one
  // character, letters in either case), hidden files left out, in name order (bytes of the UTF-8
  // names). With the default mask: what "Charger polygones" reads, and what the main window's file
  // list shows. Throws FileError when the folder cannot be listed.
  static std::vector<std::string> ListeFichiersOSM(const std::string &dossier, const std::string &mask = "*.osm");
  // "Charger polygones": one polygon per file of `fichiers` (names in `dossier`), in order, in
  // place of the list; a file whose import fails gives its polygon, named after the file, without
  // corners, without a message.
  void LoadAllOSM(const std::string &dossier, const std::vector<std::string> &fichiers,
                  const TProcFichierOSM &onFichier = {}, Progress &progress = Progress::None());
  // The same on ListeFichiersOSM(dossier).
  void LoadAllOSM(const std::string &dossier, const TProcFichierOSM &onFichier = {},
                  Progress &progress = Progress::None());
  // "Exporter en GPX": the polygons as GPX tracks. When the conversion service cannot start
  // (its journal lines say why) nothing is written, and a ServiceError naming the file says so.
  void ExportGPX(const std::string &fileName, Progress &progress = Progress::None()) const;

  // "Importer une couche SIG...": the list takes the outlines of one polygon layer of a GIS file
  // (formats/GisLayer.h); the window frames the polygon view.
  void ImportCoucheSIG(const std::string &fileName, const GisImportOptions &options,
                       Progress &progress = Progress::None());
  // "Exporter une couche SIG...": the polygons, or the zone structure, as a polygon layer.
  void ExportCoucheSIG(const std::string &fileName, const GisExportOptions &options,
                       Progress &progress = Progress::None());
  // What the last "Ouvrir un fichier KML" says besides its journal, or "": a file of placemarks
  // that gave no outline is one for the GIS import.
  const std::string &KmlNote() const { return FKmlNote; }

private:
  Workspace(const Workspace &) = default;
  Workspace &operator=(const Workspace &) = default;

  // How a state's polygons and drawn vertices follow from its structure, so that a kept state
  // may drop them and make them again.
  enum class Derived : uint8_t {
    No,
    Polygons,          // the polygons are the structure's zones (a zone file read)
    PolygonsAndVertex, // the same, each corner on its vertex, the drawn vertices the structure's
  };
  struct State {
    std::shared_ptr<const TListePolygonesSHP> Polygones;
    TListeVertex Vertex;
    std::shared_ptr<const TStructureZonesOrvane> Structure;
    std::shared_ptr<const StructureCheckResult> Controle;
    bool CanRedessPolygonesSHP = false;
    bool CanRedessGrapheOrvane = false;
    Derived From = Derived::No;
  };
  struct Step {
    std::string Name;
    State Kept;
  };

  // Puts `next` in place, the current state kept as the undo step `name`; the redo steps go.
  void Commit(State next, const std::string &name);
  // Adds the OSM file's outline to Liste and commits it as the polygons.
  void CommitWithOsmPolygon(std::shared_ptr<TListePolygonesSHP> Liste, const std::string &fileName, Progress &progress);
  // A state as kept in the history: its derived parts dropped. And back.
  static State Keep(State s);
  State Restore(State s) const;
  // Adds a step whole: the newest step of each list keeps its derived parts, so that undo or redo
  // straight after a command or an undo puts it back at once. The step it covers drops them.
  static void Push(std::vector<Step> &Steps, Step S);
  void TrimHistory();
  // The state after a command that changed the zone structure to `structure`: the polygons rebuilt
  // from it, each corner designating its vertex, and its vertices as the drawn ones. Nothing but
  // the structure while it has no zone.
  State ShowStructure(std::shared_ptr<const TStructureZonesOrvane> structure) const;
  // The commands that read the zone structure warn (journal, and standard error from the command
  // line) when it has no zone yet: they would write or find nothing, silently.
  void WarnIfNoZone() const;

  Executor FExecutor;
  double FTolerance = 20.0;
  bool FSnapEdges = false;
  State FState;
  std::vector<Step> FUndo, FRedo;
  // The structure last written to a file or read from one.
  std::weak_ptr<const TStructureZonesOrvane> FWritten;
  std::string FKmlNote;
};
