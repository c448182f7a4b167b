// The main window's working data and the commands whose logic is not about windows. The main
// window and tessarel-cli both drive a Workspace, so they can never disagree.
#pragma once

#include "formats/GisLayer.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "geometry/VertexUnit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Workspace {
public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;

  // "Seuil de fusion des noeuds", metres.
  double Tolerance = 20.0;
  // "Rayon des vertex", world units.
  double RayonVertex = 4.0;

  // "Enregistrer le journal".
  void SauverJournal(const std::string &fileName) const;

  // --- polygons, shared vertices and zone files ---

  // The working data, created and initialised with the workspace and never replaced: commands
  // change their content only, so views may keep references to them.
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

  // "Charger un fichier polygone": reads the file, then merges the corners with Tolerance. The
  // window clears the polygon flag before its dialog (SetCanRedessPolygonesSHP(false)) and frames
  // both views afterwards. A read error leaves the polygon flag false and merges nothing.
  void LoadFichierPolygone(const std::string &fileName);
  // "Calculer" / "Recalculer": the shared vertices again, with Tolerance. "Calculer" drops the
  // errors, "Recalculer" lets them through: the window decides.
  void Calculer();
  // "Générer structure Orvane": the zone structure from the polygons, with Tolerance.
  void GenererOrvaneStructure();
  // "Charger un fichier de zones Orvane": reads the file into an empty structure and, only when
  // the whole file was read, puts it in place of the current one and rebuilds the polygons from
  // it. False (nothing changed) when the file does not exist; an error changes nothing either.
  bool LoadOrvaneZones(const std::string &fileName);
  // Rebuilds the polygon list from a zone structure: one polygon per zone, cycle colours.
  void GenererPolygonesSHPByOrvane(const TStructureZonesOrvane &Structure, TListePolygonesSHP &Liste);
  // "Générer un fichier de zones Orvane".
  void SaveAsZonesOrvane(const std::string &fileName) const;
  // "Export vers fichier de polygones": the zone structure as a polygon text file.
  void SaveAsPolygons(const std::string &fileName) const;

  // --- imports and exports ---

  // Called before each file of "Charger polygones" with its position and its name in the list,
  // so that the window can highlight it.
  using TProcFichierOSM = std::function<void(int32_t Index, const std::string &Fichier)>;

  // "Ouvrir un fichier KML": the list takes the file's outlines. False when the file could not be
  // read (the journal says why; the list then holds what was read before the error). On true the
  // window frames the polygon view.
  bool LoadKML(const std::string &fileName);
  // "Charger un fichier OSM", after the list was emptied (the window empties it before its dialog,
  // so that cancelling leaves it empty): one blue polygon from the file's nodes, added whatever it
  // holds. The reader's result, which the window does not use.
  bool LoadOSMFile(const std::string &fileName);
  // The ".osm" files of a folder (letter case of the extension aside, hidden files left out), in
  // name order: what "Charger polygones" reads. Throws FileError when the folder cannot be listed.
  static std::vector<std::string> ListeFichiersOSM(const std::string &dossier);
  // "Charger polygones": empties the list, then one polygon per file of `fichiers` (names in
  // `dossier`), in order; a file whose import fails is left out without a message.
  void LoadAllOSM(const std::string &dossier, const std::vector<std::string> &fichiers,
                  const TProcFichierOSM &onFichier = {});
  // The same on ListeFichiersOSM(dossier).
  void LoadAllOSM(const std::string &dossier, const TProcFichierOSM &onFichier = {});
  // "Exporter en GPX": the polygons as GPX tracks. Nothing is written when the conversion library
  // does not start.
  // False, with nothing written, when the conversion service cannot start (its journal lines
  // say why).
  bool ExportGPX(const std::string &fileName);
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
  TListePolygonesSHP FListePolygones;
  bool FCanRedessPolygonesSHP = false;
  TListeVertex FListeVertex;
  TStructureZonesOrvane FStructureZonesOrvane;
  bool FCanRedessGrapheOrvane = false;
  std::string FKmlNote;
};
