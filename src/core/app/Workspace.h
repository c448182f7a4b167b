// The main window's working data and the commands whose logic is not about windows. The main
// window and tessarel-cli both drive a Workspace, so they can never disagree.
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

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Commands fail by throwing an error of the family of base/Errors.h; long ones take a Progress and
// throw Cancelled when it asks them to stop. Parallel work runs on the workspace's executor.
class Workspace {
public:
  explicit Workspace(const Executor &executor = Executor());
  ~Workspace();
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;

  // "Seuil de fusion des noeuds", metres: the merge's tolerance.
  void SetTolerance(double metres) { FTolerance = metres; }
  double Tolerance() const { return FTolerance; }
  // The reach of the check's near misses and islands when none is given: twice the tolerance.
  double NearDefault() const { return 2 * FTolerance; }
  // "Rayon des vertex", world units.
  double RayonVertex = 4.0;
  const Executor &Threads() const { return FExecutor; }

  // "Enregistrer le journal".
  void SauverJournal(const std::string &fileName) const;

  // --- polygons, shared vertices and zone files ---

  // The working data, created and initialised with the workspace and never replaced: commands
  // change their content only, so views may keep references to them. The windows and the command
  // line change them only through the commands below.
  TListePolygonesSHP &ListePolygones() { return FListePolygones; }
  const TListePolygonesSHP &ListePolygones() const { return FListePolygones; }
  // The shared vertices of the last "Calculer", drawn on the page "Structure Orvane".
  const TListeVertex &ListeVertex() const { return FListeVertex; }
  TStructureZonesOrvane &StructureZonesOrvane() { return FStructureZonesOrvane; }
  const TStructureZonesOrvane &StructureZonesOrvane() const { return FStructureZonesOrvane; }

  // The polygon view, and the zone view, may be drawn.
  bool CanRedessPolygonesSHP() const { return FCanRedessPolygonesSHP; }
  void SetCanRedessPolygonesSHP(bool v) { FCanRedessPolygonesSHP = v; }
  bool CanRedessGrapheOrvane() const { return FCanRedessGrapheOrvane; }

  // "Charger un fichier polygone": reads the file, then merges the corners with the tolerance. The
  // window clears the polygon flag before its dialog (SetCanRedessPolygonesSHP(false)) and frames
  // both views afterwards. A read error leaves the polygon flag false and merges nothing.
  void LoadFichierPolygone(const std::string &fileName, Progress &progress = Progress::None());
  // "Calculer" / "Recalculer": the shared vertices again, with the tolerance. "Calculer" drops the
  // errors, "Recalculer" lets them through: the window decides.
  void Calculer(Progress &progress = Progress::None());
  // "Générer structure Orvane": the zone structure from the polygons, with the tolerance. An error
  // leaves the structure as it was.
  void GenererOrvaneStructure(Progress &progress = Progress::None());
  // "Charger un fichier de zones Orvane": reads the file into an empty structure and, only when
  // the whole file was read, puts it in place of the current one and rebuilds the polygons from
  // it. An error (a file that does not exist included) changes nothing.
  void LoadOrvaneZones(const std::string &fileName, Progress &progress = Progress::None());
  // Rebuilds the polygon list from a zone structure: one polygon per zone, cycle colours.
  void GenererPolygonesSHPByOrvane(const TStructureZonesOrvane &Structure, TListePolygonesSHP &Liste);
  // "Générer un fichier de zones Orvane".
  void SaveAsZonesOrvane(const std::string &fileName) const;
  // "Export vers fichier de polygones": the zone structure as a polygon text file.
  void SaveAsPolygons(const std::string &fileName) const;
  // "Simplifier la structure": the zone structure simplified with `tolerance` metres (nothing
  // changes at 0). The polygons are then rebuilt from the structure as after a zone file is read,
  // and the shared vertices drawn on "Structure Orvane" become the structure's own, so that both
  // views and every export show the simplified zones. A structure without zones leaves the
  // polygons as they are.
  SimplifyReport SimplifierStructure(double tolerance, Progress &progress = Progress::None());
  // "Regrouper les zones...": the zones grouped as the grouping file says (formats/ZoneGroupFile.h),
  // each group becoming one zone along its members' shared boundaries (geometry/Dissolve.h). The
  // polygons and the drawn vertices then follow the structure as after "Simplifier la structure",
  // and the findings of the last check, about zones that are gone, are dropped. A file that cannot
  // be read or a wrong line throws FileError / ParseError and changes nothing.
  DissolveReport RegrouperZones(const std::string &fileName, Progress &progress = Progress::None());

  // --- structure check ---

  // "Contrôler la structure": the faults of the zone structure (journal lines and a summary),
  // with Near metres as the reach of near misses and islands. The findings stay until the next
  // check or until the structure is generated or loaded again.
  const StructureCheckResult &ControlerStructure(double Near, Progress &progress = Progress::None());
  // The same with the default reach (NearDefault).
  const StructureCheckResult &ControlerStructure() { return ControlerStructure(NearDefault()); }
  const StructureCheckResult &Controle() const { return FControle; }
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

  // "Ouvrir un fichier KML": the list takes the file's outlines. When the file could not be read
  // (ReadKml's errors; the journal says why) the list stays as it was. On success the window
  // frames the polygon view.
  void LoadKML(const std::string &fileName, Progress &progress = Progress::None());
  // Empties the polygon list (closing the main window does).
  void ClearPolygones();
  // "Charger un fichier OSM": empties the list, then asks chooseFile for the file (the window's
  // dialog; nothing when the user cancels, and the list stays empty) and reads it with
  // LoadOSMFile. False when no file was chosen.
  bool ClearAndLoadOSMFile(const std::function<std::optional<std::string>()> &chooseFile,
                           Progress &progress = Progress::None());
  // The same with the file already chosen.
  void ClearAndLoadOSMFile(const std::string &fileName, Progress &progress = Progress::None());
  // One blue polygon from the file's nodes (ReadOsmOutline), added to the list. A file that could
  // not be read still adds a polygon, named after the file, without corners; the error is then
  // thrown.
  void LoadOSMFile(const std::string &fileName, Progress &progress = Progress::None());
  // The regular files of a folder whose names match mask ('*' any run of characters, '?' one
  // character, letters in either case), hidden files left out, in name order (bytes of the UTF-8
  // names). With the default mask: what "Charger polygones" reads, and what the main window's file
  // list shows. Throws FileError when the folder cannot be listed.
  static std::vector<std::string> ListeFichiersOSM(const std::string &dossier, const std::string &mask = "*.osm");
  // "Charger polygones": empties the list, then one polygon per file of `fichiers` (names in
  // `dossier`), in order; a file whose import fails is left out without a message.
  void LoadAllOSM(const std::string &dossier, const std::vector<std::string> &fichiers,
                  const TProcFichierOSM &onFichier = {}, Progress &progress = Progress::None());
  // The same on ListeFichiersOSM(dossier).
  void LoadAllOSM(const std::string &dossier, const TProcFichierOSM &onFichier = {},
                  Progress &progress = Progress::None());
  // "Exporter en GPX": the polygons as GPX tracks. When the conversion service cannot start
  // (its journal lines say why) nothing is written, and a ServiceError naming the file says so.
  void ExportGPX(const std::string &fileName, Progress &progress = Progress::None());

  // "Importer une couche SIG...": the list takes the outlines of one polygon layer of a GIS file
  // (formats/GisLayer.h). An error (FileError) leaves the list as it was; on success the polygon
  // view may be drawn, and the window frames it.
  void ImportCoucheSIG(const std::string &fileName, const GisImportOptions &options);
  // "Exporter une couche SIG...": the polygons, or the zone structure, as a polygon layer.
  void ExportCoucheSIG(const std::string &fileName, const GisExportOptions &options) const;
  // What the last "Ouvrir un fichier KML" says besides its journal, or "": a file of placemarks
  // that gave no outline is one for the GIS import.
  const std::string &KmlNote() const { return FKmlNote; }

private:
  // After a command that changed the zone structure: the polygons rebuilt from it, each corner
  // designating its vertex, and the structure's vertices as the drawn ones. Nothing while the
  // structure has no zone.
  void ShowStructure();

  Executor FExecutor;
  double FTolerance = 20.0;
  TListePolygonesSHP FListePolygones;
  bool FCanRedessPolygonesSHP = false;
  TListeVertex FListeVertex;
  TStructureZonesOrvane FStructureZonesOrvane;
  bool FCanRedessGrapheOrvane = false;
  StructureCheckResult FControle;
  std::string FKmlNote;
};
