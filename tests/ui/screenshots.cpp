// The documentation's pictures, taken off screen with the samples loaded through the windows' own
// commands (scripts/screenshots.sh runs it):
//
//   tessarel_screenshots OUT_DIR
//
// Writes polygones.png and structure.png (main window, both views), structure-simplifiee.png (the
// zone view after "Simplifier la structure" with 50 m), structure-avant-regroupement.png and
// structure-regroupee.png ("Regrouper les zones..." with the sample grouping file), controle.png
// and controle-vue.png (the check of the samples merged with 5 m: its page and the zone view on an
// overlap), couche_sig.png (the GIS import dialog on the sample GeoPackage), waysutils.png and
// sixminutes.png (the tool windows on their samples), fenetre-1000x700.png and
// fenetre-1920x1080.png (the zone view at those window sizes), general-1000x700.png (the page
// "Général") aide.png (the guide) and choix_seuil.png
// ("Choisir le seuil..." on the sample outlines).
#include "app/Workspace.h"
#include "formats/GisLayer.h"
#include "geometry/StructureCheck.h"
#include "ui/DlgChoixSeuil.h"
#include "ui/MainFrm.h"
#include "ui/QtHelpers.h"
#include "ui/frmAide.h"
#include "ui/frmCoucheSIG.h"
#include "ui/frmOSMWaysUtils.h"
#include "ui/frmTraitementDonnees6Min.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

const std::string kSamples = TESSAREL_SAMPLES;

QString gOut;
int gFailures = 0;

void Save(const QPixmap &picture, const char *name) {
  if (!picture.save(gOut + "/" + name)) {
    std::fprintf(stderr, "tessarel_screenshots: %s not saved\n", name);
    ++gFailures;
  }
}

// A main window whose file dialogs answer `file`, whose questions are answered yes, and whose
// errors are printed.
std::unique_ptr<TForm1> MainWindow(const QString &settings, std::optional<std::string> &file) {
  auto form = std::make_unique<TForm1>();
  form->SettingsFile = (settings + "/tessarel.ini").toStdString();
  form->Dialogs.ChooseFile = [&file](QWidget *, const TFileRequest &) { return file; };
  form->Dialogs.AskYesNo = [](QWidget *, const QString &) { return true; };
  form->Dialogs.ShowError = [](QWidget *, const QString &m) {
    std::fprintf(stderr, "tessarel_screenshots: %s\n", m.toStdString().c_str());
    ++gFailures;
  };
  form->resize(720, 1000);
  form->show();
  QApplication::processEvents();
  return form;
}

void MainWindowPictures(const QString &settings) {
  std::optional<std::string> file = kSamples + "/communes_vienne.txt";
  {
    auto form = MainWindow(settings, file);
    form->acLoadFichierPolygone->trigger();
    form->editRayonVertex->setValue(60);
    form->acZoomTout->trigger();
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    Save(form->grab(), "polygones.png");
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    Save(form->grab(), "structure.png");

    form->acGenererOrvaneStructure->trigger();
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    form->acZoomTout->trigger();
    Save(form->grab(), "structure-avant-regroupement.png");
    file = kSamples + "/communes_vienne_groupes.txt";
    form->acRegrouperZones->trigger();
    Save(form->grab(), "structure-regroupee.png");
  }
  {
    file = kSamples + "/communes_vienne.txt";
    auto form = MainWindow(settings, file);
    form->acLoadFichierPolygone->trigger();
    form->acGenererOrvaneStructure->trigger();
    form->editRayonVertex->setValue(60);
    form->editToleranceSimplification->setValue(50);
    form->acSimplifierStructure->trigger();
    Save(form->grab(), "structure-simplifiee.png");
  }
  {
    file = kSamples + "/communes_vienne.txt";
    auto form = MainWindow(settings, file);
    form->editToleranceCapture->setValue(5);
    form->editRayonVertex->setValue(60);
    form->acLoadFichierPolygone->trigger();
    form->Button1->click();
    form->acControlerStructure->trigger();
    int overlap = -1;
    const auto &findings = form->Work().Controle().Findings;
    for (size_t r = 0; r < findings.size() && overlap < 0; ++r)
      if (findings[r].Kind == CheckKind::Overlap)
        overlap = static_cast<int>(r);
    if (overlap < 0) {
      std::fprintf(stderr, "tessarel_screenshots: no overlap in the check of the samples\n");
      ++gFailures;
      return;
    }
    form->tblControle->selectRow(overlap);
    form->resize(1048, 630); // the page's five columns in full
    Save(form->grab(), "controle.png");
    form->resize(720, 1000);
    emit form->tblControle->cellDoubleClicked(overlap, 0);
    form->acZoomTout->trigger();
    Save(form->grab(), "controle-vue.png");
  }
}

// The main window at the sizes of a small and a large screen: the zone view framed by "Zoom tout",
// the page "Général", and the guide.
void ScreenSizePictures(const QString &settings) {
  std::optional<std::string> file = kSamples + "/communes_vienne.txt";
  auto form = MainWindow(settings, file);
  form->acLoadFichierPolygone->trigger();
  form->acGenererOrvaneStructure->trigger();
  form->editRayonVertex->setValue(60);
  const std::pair<QSize, const char *> sizes[] = {{QSize(1000, 700), "fenetre-1000x700.png"},
                                                  {QSize(1920, 1080), "fenetre-1920x1080.png"}};
  for (const auto &[size, name] : sizes) {
    form->resize(size);
    QApplication::processEvents();
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    form->acZoomTout->trigger();
    Save(form->grab(), name);
  }
  form->resize(1000, 700);
  form->PageControl1->setCurrentWidget(form->TabSheet3);
  QApplication::processEvents();
  Save(form->grab(), "general-1000x700.png");
  form->acGuide->trigger();
  if (auto *guide = form->findChild<TdlgGuide *>()) {
    QApplication::processEvents();
    Save(guide->grab(), "aide.png");
  }
}

// "Choisir le seuil..." on the sample outlines, once its scan has ended.
void ToleranceDialogPicture(const QString &settings) {
  std::optional<std::string> file = kSamples + "/communes_vienne.txt";
  auto form = MainWindow(settings, file);
  form->acLoadFichierPolygone->trigger();
  TdlgChoixSeuil dlg(form.get(), form->Work().Fork(), form->editToleranceCapture, {});
  dlg.show();
  while (dlg.Scanning()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  QApplication::processEvents();
  Save(dlg.grab(), "choix_seuil.png");
}

void ToolWindowPictures(const QString &settings) {
  {
    const std::string gpkg = kSamples + "/communes_vienne.gpkg";
    TdlgImportCoucheSIG dlg(nullptr, gpkg, ReadGisLayers(gpkg));
    dlg.cbNumero->setCurrentIndex(1);
    dlg.show();
    dlg.adjustSize();
    Save(dlg.grab(), "couche_sig.png");
  }
  {
    TDialogs dialogs;
    dialogs.ChooseFile = [](QWidget *, const TFileRequest &) {
      return std::optional<std::string>(kSamples + "/rocade_troncons.osm");
    };
    dialogs.AskYesNo = [](QWidget *, const QString &) { return true; };
    dialogs.ShowError = [](QWidget *, const QString &m) {
      std::fprintf(stderr, "tessarel_screenshots: %s\n", m.toStdString().c_str());
      ++gFailures;
    };
    TdlgOSMWaysUtils dlg(nullptr, dialogs);
    dlg.show();
    dlg.acOpenOSM->trigger();
    // The divider dragged to show the whole grid, colour swatches included.
    const int grid = dlg.grdWays->horizontalHeader()->length() + 2 * dlg.grdWays->frameWidth();
    dlg.PairSplitter1->setSizes({grid, dlg.PairSplitter1->width() - grid});
    QApplication::processEvents();
    dlg.acZoomAll->trigger();
    QApplication::processEvents();
    Save(dlg.grab(), "waysutils.png");
  }
  {
    // The samples are converted into a copy, not into the repository.
    const std::filesystem::path data = std::filesystem::path(settings.toStdString()) / "6min";
    std::filesystem::create_directories(data);
    for (const auto &e : std::filesystem::directory_iterator(kSamples + "/6min"))
      std::filesystem::copy_file(e.path(), data / e.path().filename());
    TDialogs dialogs;
    dialogs.ChooseFile = [data](QWidget *, const TFileRequest &) { return std::optional<std::string>(data.string()); };
    dialogs.AskYesNo = [](QWidget *, const QString &) { return true; };
    dialogs.ShowError = [](QWidget *, const QString &m) {
      std::fprintf(stderr, "tessarel_screenshots: %s\n", m.toStdString().c_str());
      ++gFailures;
    };
    TdlgTraitementDonnees6Min dlg(nullptr, dialogs, (settings + "/6min.ini").toStdString());
    dlg.show();
    dlg.btnChoisirDossier->click();
    dlg.btnExporterTout->click();
    QApplication::processEvents();
    Save(dlg.grab(), "sixminutes.png");
  }
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessarel_screenshots OUT_DIR\n");
    return 2;
  }
  gOut = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir settings;
  InstallQtFrench(app);
  MainWindowPictures(settings.path());
  ScreenSizePictures(settings.path());
  ToleranceDialogPicture(settings.path());
  ToolWindowPictures(settings.path());
  return gFailures == 0 ? 0 : 1;
}
