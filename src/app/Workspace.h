// The main window's working data and the commands whose logic is not about windows. The main
// window and tessarel-cli both drive a Workspace, so they can never disagree.
#pragma once

#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "geometry/VertexUnit.h"

#include <string>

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

private:
  TListePolygonesSHP FListePolygones;
  bool FCanRedessPolygonesSHP = false;
  TListeVertex FListeVertex;
  TStructureZonesOrvane FStructureZonesOrvane;
  bool FCanRedessGrapheOrvane = false;
};
