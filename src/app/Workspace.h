// The main window's working data and the commands whose logic is not about windows. The main
// window and tessarel-cli both drive a Workspace, so they can never disagree.
#pragma once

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

  // --- imports and exports ---
};
