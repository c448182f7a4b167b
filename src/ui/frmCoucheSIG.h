// The small dialogs of "Importer une couche SIG..." and "Exporter une couche SIG...": which layer
// of the file and which fields give the numbers and names (the import's defaults chosen), the
// layer's system; what to export and in which system. Both only gather options: the commands run
// in Workspace.
#pragma once

#include "formats/GisLayer.h"

#include <QDialog>

#include <string>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class TdlgImportCoucheSIG : public QDialog {
  Q_OBJECT
public:
  TdlgImportCoucheSIG(QWidget *parent, const std::string &fileName, GisFileInfo info);

  // The choices; a field left at its default (position, first text field) and an empty system
  // give empty options.
  GisImportOptions Options() const;

  QLabel *lbFichier;
  // Every layer, "name (geometry)"; those without polygons cannot be chosen.
  QComboBox *cbCouche;
  // "(position de l'entité)" then the integer fields.
  QComboBox *cbNumero;
  // Every field, the first text field chosen; "(aucun)" when the layer has none.
  QComboBox *cbNom;
  QLabel *lbSystemeCouche;
  // Empty: the layer's own system.
  QLineEdit *edSysteme;
  QDialogButtonBox *Boutons;

private:
  void ShowLayer(int index);
  GisFileInfo FInfo;
};

class TdlgExportCoucheSIG : public QDialog {
  Q_OBJECT
public:
  TdlgExportCoucheSIG(QWidget *parent, const std::string &fileName);

  GisExportOptions Options() const;

  QLabel *lbFichier;
  QLabel *lbFormat;
  // "Polygones" or "Structure de zones".
  QComboBox *cbQuoi;
  // Empty: Lambert-93 (WGS84 for GeoJSON and KML).
  QLineEdit *edSysteme;
  QDialogButtonBox *Boutons;
};
