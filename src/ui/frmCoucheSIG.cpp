/*
 * Builds the import and export dialogs for GIS layers, each a form above OK and Annuler whose
 * Options reads back the current choices as strings. The import dialog keeps the GisFileInfo it is
 * given, greys out layers without polygons, and on each change of layer refills the number and
 * name lists from that layer's fields. The export dialog shows the format found from the file
 * name, and its system placeholder follows that format.
 */
#include "ui/frmCoucheSIG.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// The explicit length converts the whole UTF-8 string, even past an embedded NUL byte.
QString Text(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QDialogButtonBox *OkCancel(QDialog *dlg) {
  auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  b->setObjectName("Boutons");
  b->button(QDialogButtonBox::Ok)->setText("OK");
  b->button(QDialogButtonBox::Cancel)->setText("Annuler");
  QObject::connect(b, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  return b;
}

QLabel *FileLabel(QWidget *parent, const std::string &fileName) {
  // The label shows only the bare file name; the full path goes in its tool tip.
  auto *l = new QLabel(QFileInfo(Text(fileName)).fileName(), parent);
  l->setObjectName("lbFichier");
  l->setToolTip(Text(fileName));
  return l;
}

QLineEdit *SystemBox(QWidget *parent) {
  auto *e = new QLineEdit(parent);
  e->setObjectName("edSysteme");
  e->setMinimumWidth(260);
  return e;
}

} // namespace

TdlgImportCoucheSIG::TdlgImportCoucheSIG(QWidget *parent, const std::string &fileName, GisFileInfo info)
    : QDialog(parent), FInfo(std::move(info)) {
  setObjectName("dlgImportCoucheSIG");
  setWindowTitle("Importer une couche SIG");
  lbFichier = FileLabel(this, fileName);
  cbCouche = new QComboBox(this);
  cbCouche->setObjectName("cbCouche");
  cbNumero = new QComboBox(this);
  cbNumero->setObjectName("cbNumero");
  cbNom = new QComboBox(this);
  cbNom->setObjectName("cbNom");
  lbSystemeCouche = new QLabel(this);
  lbSystemeCouche->setObjectName("lbSystemeCouche");
  edSysteme = SystemBox(this);
  edSysteme->setPlaceholderText("celui de la couche (ex. EPSG:2154)");
  Boutons = OkCancel(this);

  auto *form = new QFormLayout;
  form->addRow("Fichier :", lbFichier);
  form->addRow("Couche :", cbCouche);
  form->addRow("Numéro :", cbNumero);
  form->addRow("Nom :", cbNom);
  form->addRow("Système :", edSysteme);
  form->addRow("", lbSystemeCouche);
  auto *l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(Boutons);

  // Item i matches layer i because the box starts empty and is filled in layer order. A model that
  // is not a QStandardItemModel gives null here, and then no layer is greyed out.
  auto *model = qobject_cast<QStandardItemModel *>(cbCouche->model());
  for (size_t i = 0; i < FInfo.Layers.size(); ++i) {
    const GisLayerInfo &layer = FInfo.Layers[i];
    cbCouche->addItem(Text(layer.Name + " (" + layer.GeometryType + ")"), Text(layer.Name));
    if (!layer.Polygons && model)
      model->item(static_cast<int>(i))->setEnabled(false);
  }
  // Connected before the index is set, so setCurrentIndex refills the lists when it moves the
  // index. The direct call covers the case where it does not move, e.g. DefaultLayer 0 on a box
  // already at 0 after the first addItem.
  connect(cbCouche, &QComboBox::currentIndexChanged, this, &TdlgImportCoucheSIG::ShowLayer);
  cbCouche->setCurrentIndex(FInfo.DefaultLayer);
  ShowLayer(FInfo.DefaultLayer);
  // A negative DefaultLayer, shown as "Aucune couche de polygones", leaves OK disabled.
  Boutons->button(QDialogButtonBox::Ok)->setEnabled(FInfo.DefaultLayer >= 0);
}

void TdlgImportCoucheSIG::ShowLayer(int index) {
  cbNumero->clear();
  cbNom->clear();
  if (index < 0 || index >= static_cast<int>(FInfo.Layers.size())) {
    lbSystemeCouche->setText("Aucune couche de polygones");
    return;
  }
  const GisLayerInfo &layer = FInfo.Layers[static_cast<size_t>(index)];
  // This entry's data is an empty string, so Options gives an empty IdField when the feature's
  // position is chosen.
  cbNumero->addItem("(position de l'entité)", QString());
  for (const GisField &f : layer.Fields) {
    if (f.Integer)
      cbNumero->addItem(Text(f.Name), Text(f.Name));
    cbNom->addItem(Text(f.Name + " (" + f.Type + ")"), Text(f.Name));
  }
  // With no default name field, "(aucun)" is put first and max(-1, 0) = 0 selects it. Otherwise
  // DefaultNameField's index is selected in the list of every field.
  if (layer.DefaultNameField() < 0)
    cbNom->insertItem(0, "(aucun)", QString());
  cbNom->setCurrentIndex(std::max(layer.DefaultNameField(), 0));
  lbSystemeCouche->setText(layer.System.empty()
                               ? QString("La couche n'indique pas de système : Lambert-93 s'il convient")
                               : "Système de la couche : " + Text(layer.System));
}

GisImportOptions TdlgImportCoucheSIG::Options() const {
  GisImportOptions o;
  // currentData holds the bare layer or field name, not the shown text with its type in
  // parentheses.
  o.Layer = cbCouche->currentData().toString().toStdString();
  o.IdField = cbNumero->currentData().toString().toStdString();
  o.NameField = cbNom->currentData().toString().toStdString();
  o.Srs = edSysteme->text().trimmed().toStdString();
  return o;
}

TdlgExportCoucheSIG::TdlgExportCoucheSIG(QWidget *parent, const std::string &fileName) : QDialog(parent) {
  setObjectName("dlgExportCoucheSIG");
  setWindowTitle("Exporter une couche SIG");
  lbFichier = FileLabel(this, fileName);
  // An empty driver name shows "extension inconnue", and the dialog still opens.
  const std::string driver = GisDriverForFile(fileName);
  lbFormat = new QLabel(driver.empty() ? QString("extension inconnue") : Text(driver), this);
  lbFormat->setObjectName("lbFormat");
  cbQuoi = new QComboBox(this);
  cbQuoi->setObjectName("cbQuoi");
  cbQuoi->addItem("Polygones", static_cast<int>(GisExportWhat::Polygons));
  cbQuoi->addItem("Structure de zones (vertex partagés)", static_cast<int>(GisExportWhat::Zones));
  edSysteme = SystemBox(this);
  const bool wgs84 = driver == "GeoJSON" || driver == "KML";
  edSysteme->setPlaceholderText(wgs84 ? "WGS84 (EPSG:4326)" : "Lambert-93 (EPSG:2154)");
  Boutons = OkCancel(this);

  auto *form = new QFormLayout;
  form->addRow("Fichier :", lbFichier);
  form->addRow("Format :", lbFormat);
  form->addRow("Exporter :", cbQuoi);
  form->addRow("Système :", edSysteme);
  auto *l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(Boutons);
}

GisExportOptions TdlgExportCoucheSIG::Options() const {
  GisExportOptions o;
  o.What = static_cast<GisExportWhat>(cbQuoi->currentData().toInt());
  o.Srs = edSysteme->text().trimmed().toStdString();
  return o;
}
