/*
 * Checks the two GIS layer dialogs. The import dialog is built from a file path and a GisFileInfo,
 * fills its layer, number and name combos from that info, and turns the current choices into
 * GisImportOptions. Choosing another layer refills the number and name combos with that layer's
 * fields. The export dialog is built from a target path, shows the format its extension maps to
 * and a suggested system, and turns its choices into GisExportOptions.
 */
#include "ui/frmCoucheSIG.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// A file of two layers: points first, then polygons with a number and two text fields.
GisFileInfo TwoLayers() {
  // Each layer gives a name, a geometry type, a system text, a flag, and its fields as name, type
  // and two flags. Only the point layer has the flag false, and it is the one the combo disables.
  // The fields with the first flag set are those offered in cbNumero, and the second flag is set
  // only on the String fields.
  GisFileInfo info;
  info.Driver = "GPKG";
  info.Layers = {{"mairies", "Point", "EPSG:2154 (RGF93 v1 / Lambert-93)", false, {{"nom", "String", false, true}}},
                 {"communes",
                  "Multi Polygon",
                  "EPSG:2154 (RGF93 v1 / Lambert-93)",
                  true,
                  {{"surface", "Real", false, false},
                   {"insee", "Integer", true, false},
                   {"nom", "String", false, true},
                   {"canton", "String", false, true}}},
                 {"zones", "Polygon", "", true, {{"id", "Integer64", true, false}}}};
  // Index 1 is "communes", the layer the combo starts on.
  info.DefaultLayer = 1;
  return info;
}

// The texts in order, so a whole combo is compared with one QStringList.
QStringList Items(const QComboBox *c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i)
    l << c->itemText(i);
  return l;
}

} // namespace

TEST(ImportCoucheSIG, OffersTheLayersAndFieldsWithTheDefaults) {
  TdlgImportCoucheSIG dlg(nullptr, "/données/communes.gpkg", TwoLayers());
  EXPECT_EQ(dlg.windowTitle(), "Importer une couche SIG");
  // Only the file name of the full path is shown.
  EXPECT_EQ(dlg.lbFichier->text(), "communes.gpkg");
  EXPECT_EQ(Items(dlg.cbCouche), (QStringList{"mairies (Point)", "communes (Multi Polygon)", "zones (Polygon)"}));
  EXPECT_EQ(dlg.cbCouche->currentIndex(), 1);
  // A layer without polygons is shown, not offered.
  auto *model = qobject_cast<QStandardItemModel *>(dlg.cbCouche->model());
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->item(0)->isEnabled());
  EXPECT_TRUE(model->item(2)->isEnabled());

  // Entry 0 stands for the feature's position; Options reports it as an empty IdField.
  EXPECT_EQ(Items(dlg.cbNumero), (QStringList{"(position de l'entité)", "insee"}));
  EXPECT_EQ(dlg.cbNumero->currentIndex(), 0);
  EXPECT_EQ(Items(dlg.cbNom), (QStringList{"surface (Real)", "insee (Integer)", "nom (String)", "canton (String)"}));
  EXPECT_EQ(dlg.cbNom->currentText(), "nom (String)");
  EXPECT_EQ(dlg.lbSystemeCouche->text(), "Système de la couche : EPSG:2154 (RGF93 v1 / Lambert-93)");
  EXPECT_TRUE(dlg.Boutons->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(dlg.Boutons->button(QDialogButtonBox::Cancel)->text(), "Annuler");

  // With no system typed, Srs is empty.
  GisImportOptions o = dlg.Options();
  EXPECT_EQ(o.Layer, "communes");
  EXPECT_EQ(o.IdField, "");
  EXPECT_EQ(o.NameField, "nom");
  EXPECT_EQ(o.Srs, "");

  dlg.cbNumero->setCurrentIndex(1);
  dlg.cbNom->setCurrentIndex(3);
  // The spaces around the typed system are trimmed in Options, which gives "EPSG:27572".
  dlg.edSysteme->setText(" EPSG:27572 ");
  o = dlg.Options();
  EXPECT_EQ(o.IdField, "insee");
  EXPECT_EQ(o.NameField, "canton");
  EXPECT_EQ(o.Srs, "EPSG:27572");

  // Another layer: its own fields; without a text field, no name.
  dlg.cbCouche->setCurrentIndex(2);
  EXPECT_EQ(Items(dlg.cbNumero), (QStringList{"(position de l'entité)", "id"}));
  // The zones layer has no String field, so cbNom starts on "(aucun)", which Options turns into an
  // empty NameField.
  EXPECT_EQ(Items(dlg.cbNom), (QStringList{"(aucun)", "id (Integer64)"}));
  EXPECT_EQ(dlg.cbNom->currentIndex(), 0);
  // An empty system text in the layer info gives this wording in place of "Système de la couche :
  // …".
  EXPECT_EQ(dlg.lbSystemeCouche->text(), "La couche n'indique pas de système : Lambert-93 s'il convient");
  o = dlg.Options();
  EXPECT_EQ(o.Layer, "zones");
  EXPECT_EQ(o.IdField, "");
  EXPECT_EQ(o.NameField, "");
}

TEST(ExportCoucheSIG, FormatWhatAndSystem) {
  struct Case {
    const char *file, *format, *placeholder;
  };
  // The extension is matched whatever its case (".SHP"). An unknown one shows "extension inconnue"
  // and, like GPKG and Shapefile, suggests Lambert-93; GeoJSON and KML suggest WGS84.
  const Case cases[] = {{"/t/zones.gpkg", "GPKG", "Lambert-93 (EPSG:2154)"},
                        {"/t/zones.SHP", "ESRI Shapefile", "Lambert-93 (EPSG:2154)"},
                        {"/t/zones.geojson", "GeoJSON", "WGS84 (EPSG:4326)"},
                        {"/t/zones.kml", "KML", "WGS84 (EPSG:4326)"},
                        {"/t/zones.txt", "extension inconnue", "Lambert-93 (EPSG:2154)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TdlgExportCoucheSIG dlg(nullptr, c.file);
    EXPECT_EQ(dlg.windowTitle(), "Exporter une couche SIG");
    EXPECT_EQ(dlg.lbFormat->text(), c.format);
    EXPECT_EQ(dlg.edSysteme->placeholderText(), c.placeholder);
    EXPECT_EQ(dlg.Options().What, GisExportWhat::Polygons);
  }
  TdlgExportCoucheSIG dlg(nullptr, "/t/zones.gpkg");
  // Index 1 of cbQuoi gives Zones; each dialog in the loop above starts on Polygons.
  dlg.cbQuoi->setCurrentIndex(1);
  dlg.edSysteme->setText("EPSG:3857");
  const GisExportOptions o = dlg.Options();
  EXPECT_EQ(o.What, GisExportWhat::Zones);
  EXPECT_EQ(o.Srs, "EPSG:3857");
  // Options leaves Format empty even though the label names GPKG for this path.
  EXPECT_EQ(o.Format, "");
}
