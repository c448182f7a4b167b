#include "ui/MainFrm.h"

#include "app/InputFiles.h"
#include "app/Workspace.h"
#include "base/Errors.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "ui/CadreDessin2D.h"
#include "ui/DlgChoixSeuil.h"
#include "ui/MainFrmIcons.h"
#include "ui/QtHelpers.h"
#include "ui/frmAide.h"
#include "ui/frmCoucheSIG.h"
#include "ui/frmJournal.h"
#include "ui/frmOSMWaysUtils.h"
#include "ui/frmTraitementDonnees6Min.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <stdexcept>

TForm1 *Form1 = nullptr;

namespace {

struct TActionDef {
  QAction *TForm1::*Field;
  const char *Name;
  const char *Caption;
  const char *Shortcut;
  int Image;
  void (TForm1::*Execute)();
};

// Every file dialog of the main window starts in the program's folder (ProgramFolderRequest).
constexpr const char *kFiltreTXT = "Fichiers TXT (*.txt)|*.txt|Tous (*.*)|*.*";
constexpr const char *kFiltreZonesOrvane = "Fichiers zones Orvane (*.txt)|*.txt|Tous (*.*)|*.*";
constexpr const char *kFiltreKML = "Fichiers KML (*.kml)|*.kml|Tous (*.*)|*.*";
constexpr const char *kFiltreOSM = "Fichiers OSM (*.osm)|*.osm|Tous (*.*)|*.*";
constexpr const char *kFiltreGPX = "Fichiers GPX (*.gpx)|*.gpx|Tous (*.*)|*.*";
constexpr const char *kFiltreRegroupement = "Fichiers de regroupement (*.txt *.csv)|*.txt;*.csv|Tous (*.*)|*.*";
constexpr const char *kFiltreCoucheSIG =
    "Couches SIG (*.gpkg *.shp *.geojson *.json *.fgb *.kml *.kmz *.gml *.tab *.mif *.csv)|"
    "*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.kml;*.kmz;*.gml;*.tab;*.mif;*.csv|Tous (*.*)|*.*";
constexpr const char *kFiltreExportCoucheSIG =
    "GeoPackage (*.gpkg)|*.gpkg|Shapefile (*.shp)|*.shp|GeoJSON (*.geojson)|*.geojson|FlatGeobuf (*.fgb)|*.fgb|"
    "KML (*.kml)|*.kml|MapInfo TAB (*.tab)|*.tab|MapInfo MIF (*.mif)|*.mif|CSV avec WKT (*.csv)|*.csv";

// Whether an import ran to its end. Its error is then told by the error box of ImportDone, which
// says why the file gave nothing; a cancel goes on as such.
template <typename Import> bool Succeeds(Import &&import) {
  try {
    import();
    return true;
  } catch (const Cancelled &) {
    throw;
  } catch (const TessarelError &) {
    return false;
  }
}

QFont WindowFont() {
  QFont f("Arial");
  f.setPixelSize(13);
  f.setBold(true);
  return f;
}

} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {
  setObjectName("Form1");
  if (!Form1)
    Form1 = this;
  FormCreate();
  setWindowTitle("Tessarel");
  setFont(WindowFont());
  CreateActions();
  CreateMenusAndToolBar();
  CreatePages();
  setAcceptDrops(true);
  resize(1048, 630);
  if (QScreen *s = screen())
    move(s->availableGeometry().center() - rect().center());
}

// The running command's progress: kept for the window's timer, which shows it on the bar, and
// cancelled by "Annuler" or Échap. Steps come on the command's thread.
class TForm1::TWindowProgress : public CancellableProgress {
public:
  explicit TWindowProgress(TForm1 &form) : F(form) {}
  void Step(int64_t done, int64_t total) override {
    FDone.store(done, std::memory_order_relaxed);
    FTotal.store(total, std::memory_order_relaxed);
    if (F.OnCommandStep)
      F.OnCommandStep(done, total);
  }
  // Done, as a share of 0 .. 1000 (-1 while the command gave no measure).
  int Share() const {
    const int64_t total = FTotal.load(std::memory_order_relaxed);
    if (total <= 0)
      return -1;
    return static_cast<int>(std::clamp<int64_t>(FDone.load(std::memory_order_relaxed), 0, total) * 1000 / total);
  }
  void Begin() {
    Reset();
    FDone = 0;
    FTotal = 0;
  }

private:
  TForm1 &F;
  std::atomic<int64_t> FDone{0}, FTotal{0};
};

TForm1::~TForm1() { // The journal page's view goes before the journal window whose model it shows.
  delete lsbJournal;
  lsbJournal = nullptr;
  if (dlgJournal == FJournalWindow.get())
    dlgJournal = nullptr;
  if (Form1 == this)
    Form1 = nullptr;
}

Workspace &TForm1::Work() {
  if (!FWorkspace)
    throw std::logic_error("La fenêtre principale n'est pas encore affichée");
  return *FWorkspace;
}

// --- start-up and closing ---

void TForm1::FormCreate() {
  // The journal window comes first, so every later line has somewhere to show.
  FJournalWindow = std::make_unique<TdlgJournal>();
  dlgJournal = FJournalWindow.get();
  dlgJournal->show();
  FProgress = std::make_unique<TWindowProgress>(*this);
}

void TForm1::CancelCommand() {
  if (FProgress)
    FProgress->Cancel();
}

void TForm1::FormShow() {
  // Numbers are read and written with a period whatever the regional settings.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  PageControl1->setCurrentIndex(0);
  // The one place the window reads the thread count: every command's parallel work runs on these.
  FWorkspace = std::make_unique<Workspace>(Executor(ThreadsFromEnvironment()));
  FWorkspace->SetTolerance(editToleranceCapture->value());
  FWorkspace->SetSnapEdges(chkAccrocherBords->isChecked());
  FWorkspace->RayonVertex = editRayonVertex->value();
  SetFileListDirectory(ProgramDirectory(), "*.osm");
  FillRecentFilesMenu();
  // An error while painting goes to the error box like any other.
  CadreDessinGrapheOrvane->SetProcRedraw([this] { Run(&TForm1::RedrawGrapheOrvane, rkFree); });
  CadreDessinPolygonesSHP->SetProcRedraw([this] { Run(&TForm1::RedrawPolygonesSHP, rkFree); });
  FillControle();
  RestoreWindowState();
  UpdateUndoActions();
}

namespace {

const char *const kStructureModifiee = "La structure de zones a été modifiée depuis son dernier enregistrement.";

} // namespace

// The question names what would be lost first, then asks as it always did.
bool TForm1::ConfirmStructureLoss(const char *command) {
  if (!FWorkspace || !FWorkspace->StructureModified())
    return true;
  return Dialogs.AskYesNo(this, QString::fromUtf8(kStructureModifiee) + "\n" + QString::fromUtf8(command));
}

void TForm1::FormCloseQuery(bool &CanClose) {
  CanClose = FWorkspace && FWorkspace->StructureModified() ? ConfirmStructureLoss("Quitter")
                                                           : Dialogs.AskYesNo(this, "Quitter");
}

void TForm1::FormClose() {
  SaveWindowState();
  if (FWorkspace)
    FWorkspace->ClearPolygones();
}

void TForm1::showEvent(QShowEvent *e) {
  QMainWindow::showEvent(e);
  if (FShown)
    return;
  FShown = true;
  Run(&TForm1::FormShow, rkFree);
}

void TForm1::closeEvent(QCloseEvent *e) {
  // Closing empties the polygon list, which a running command may be going through.
  if (Busy()) {
    e->ignore();
    return;
  }
  WaitForViews();
  bool canClose = false;
  Dialogs.Guard(this, [&] { FormCloseQuery(canClose); });
  if (!canClose) {
    e->ignore();
    return;
  }
  Run(&TForm1::FormClose, rkFree);
  e->accept();
}

// While a command runs, the other commands are disabled; they come back when it ends, whichever
// way it ends. Disabling the button that has the keyboard focus sends the focus on to the next
// control ("Seuil de fusion des noeuds", its text selected, where the next digit typed would
// replace the tolerance): the focus goes back where it was, unless the user moved it meanwhile.
class TForm1::TCommandRunning {
public:
  explicit TCommandRunning(TForm1 &form) : F(form) {
    if (F.FBusy++ == 0) {
      FFocus = QApplication::focusWidget();
      F.EnableCommands(false);
      FFocusMovedTo = QApplication::focusWidget();
    }
  }
  ~TCommandRunning() {
    if (--F.FBusy == 0) {
      F.EnableCommands(true);
      F.ProgressBar1->hide();
      F.btnAnnuler->hide();
      if (FFocus && FFocus != FFocusMovedTo && QApplication::focusWidget() == FFocusMovedTo && FFocus->isEnabled() &&
          FFocus->isVisible())
        FFocus->setFocus(Qt::OtherFocusReason);
    }
  }
  TCommandRunning(const TCommandRunning &) = delete;
  TCommandRunning &operator=(const TCommandRunning &) = delete;

private:
  TForm1 &F;
  QPointer<QWidget> FFocus, FFocusMovedTo;
};

void TForm1::Run(void (TForm1::*handler)(), TRunKind kind) {
  if (kind == rkFree && QThread::currentThread() != thread()) {
    // A view's redraw routine on its own thread: the error box comes up on the window's.
    try {
      (this->*handler)();
    } catch (...) {
      QMetaObject::invokeMethod(
          this, [this, e = std::current_exception()] { Dialogs.Guard(this, [&] { std::rethrow_exception(e); }); },
          Qt::QueuedConnection);
    }
    return;
  }
  if (kind == rkFree) {
    Dialogs.Guard(this, [&] { (this->*handler)(); });
    return;
  }
  if (Busy())
    return; // a command reached some other way than its disabled action or button
  // A view still drawing reads the working set the command is about to change.
  WaitForViews();
  TCommandRunning running(*this);
  // The view in front shows what the command changed before an error box says what went wrong; a
  // cancel needs no box, the journal says it.
  Dialogs.Guard(this, [&] {
    try {
      (this->*handler)();
    } catch (const Cancelled &) {
    } catch (...) {
      DrawChangedView();
      UpdateUndoActions();
      throw;
    }
    DrawChangedView();
    UpdateUndoActions();
  });
}

bool TForm1::Execute(const std::string &name, const TCommand &command,
                     const std::function<bool(const Workspace &)> &accept) {
  auto fork = std::make_unique<Workspace>(Work().Fork());
  FProgress->Begin();
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  btnAnnuler->show();
  FProgressTimer->start();
  Workers worker;
  const std::exception_ptr failure = RunWhileHandlingEvents(worker, [&] { command(*fork, *FProgress); });
  FProgressTimer->stop();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled &) {
      AfficherMessage(name + " annulé");
    } catch (const std::exception &e) {
      AfficherMessage(name + " : " + e.what());
    }
    std::rethrow_exception(failure);
  }
  if (accept && !accept(*fork))
    return false;
  Work().Adopt(std::move(*fork));
  // What the views draw may have changed, whether the command says so (ViewsChanged) or not.
  for (TCdrDessin2D *frame : {CadreDessinPolygonesSHP, CadreDessinGrapheOrvane})
    frame->Outdated();
  return true;
}

void TForm1::UpdateUndoActions() {
  if (!FWorkspace)
    return;
  const std::string &undo = FWorkspace->UndoName(), &redo = FWorkspace->RedoName();
  acAnnuler->setText(undo.empty() ? QString("Annuler") : "Annuler " + QString::fromStdString(undo));
  acRetablir->setText(redo.empty() ? QString::fromUtf8("Rétablir")
                                   : QString::fromUtf8("Rétablir ") + QString::fromStdString(redo));
  acAnnuler->setEnabled(!Busy() && !undo.empty());
  acRetablir->setEnabled(!Busy() && !redo.empty());
}

void TForm1::EnableCommands(bool enabled) {
  for (QAction *a : FActionList)
    a->setEnabled(enabled);
  for (QPushButton *b : {btnLoadAllOSM, Button3, Button1})
    b->setEnabled(enabled);
  mnuFichiersRecents->setEnabled(enabled && !mnuFichiersRecents->isEmpty());
  UpdateUndoActions();
}

void TForm1::ShowProgress() {
  const int share = FProgress->Share();
  if (share < 0)
    return;
  ProgressBar1->setValue(share);
  ProgressBar1->show();
}

// --- building the window ---

void TForm1::CreateActions() {
  // The action list, in its order: name, caption, shortcut, image, handler.
  static const TActionDef defs[] = {
      {&TForm1::acLoadFichierPolygone, "acLoadFichierPolygone", "Charger un fichier polygone", "Ctrl+O", 0,
       &TForm1::acLoadFichierPolygoneExecute},
      {&TForm1::acSauverJournal, "acSauverJournal", "Enregistrer le journal", "", 5, &TForm1::acSauverJournalExecute},
      {&TForm1::acLoadOSMFile, "acLoadOSMFile", "Charger un fichier OSM", "", 0, &TForm1::acLoadOSMFileExecute},
      {&TForm1::acRedrawAll, "acRedrawAll", "Redessiner tout", "F4", 6, &TForm1::acRedrawAllExecute},
      {&TForm1::acZoomTout, "acZoomTout", "Zoom tout", "F5", 7, &TForm1::acZoomToutExecute},
      {&TForm1::acQuit, "acQuit", "Quitter", "Ctrl+Q", 1, &TForm1::acQuitExecute},
      {&TForm1::acOuvrirKML, "acOuvrirKML", "Ouvrir un fichier KML", "Ctrl+K", 0, &TForm1::acOuvrirKMLExecute},
      // Ctrl+S loads a zone file; it saves nothing.
      {&TForm1::acLoadOrvaneZones, "acLoadOrvaneZones", "Charger un fichier de zones Orvane", "Ctrl+S", 0,
       &TForm1::acLoadOrvaneZonesExecute},
      {&TForm1::acExportGPX, "acExportGPX", "Exporter en GPX", "", 8, &TForm1::acExportGPXExecute},
      {&TForm1::acCalculer, "acCalculer", "Calculer", "", 9, &TForm1::acCalculerExecute},
      {&TForm1::acSaveAsZonesOrvane, "acSaveAsZonesOrvane", "Générer un fichier de zones Orvane", "", 10,
       &TForm1::acSaveAsZonesOrvaneExecute},
      {&TForm1::acGenererOrvaneStructure, "acGenererOrvaneStructure", "Générer structure Orvane", "", 9,
       &TForm1::acGenererOrvaneStructureExecute},
      {&TForm1::acSaveAsPolygons, "acSaveAsPolygons", "Export vers fichier de polygones", "", 10,
       &TForm1::acSaveAsPolygonsExecute},
      {&TForm1::acOSMWaysUtils, "acOSMWaysUtils", "Outils OSM Ways", "", 11, &TForm1::acOSMWaysUtilsExecute},
      {&TForm1::acPreparerDonnees6Min, "acPreparerDonnees6Min", "Préparer données 6 minutes", "", 12,
       &TForm1::acPreparerDonnees6MinExecute},
      {&TForm1::acControlerStructure, "acControlerStructure", "Contrôler la structure", "", 13,
       &TForm1::acControlerStructureExecute},
      {&TForm1::acSimplifierStructure, "acSimplifierStructure", "Simplifier la structure", "", 9,
       &TForm1::acSimplifierStructureExecute},
      // GIS layers through GDAL: the map sheets of the image list.
      {&TForm1::acImporterCoucheSIG, "acImporterCoucheSIG", "Importer une couche SIG...", "", 3,
       &TForm1::acImporterCoucheSIGExecute},
      {&TForm1::acExporterCoucheSIG, "acExporterCoucheSIG", "Exporter une couche SIG...", "", 4,
       &TForm1::acExporterCoucheSIGExecute},
      {&TForm1::acRegrouperZones, "acRegrouperZones", "Regrouper les zones...", "", 9,
       &TForm1::acRegrouperZonesExecute},
      {&TForm1::acZoomArriere, "acZoomArriere", "Zoom arrière", "F6", 7, &TForm1::acZoomArriereExecute},
      {&TForm1::acChoisirSeuil, "acChoisirSeuil", "Choisir le seuil...", "", 9, &TForm1::acChoisirSeuilExecute},
  };
  for (const auto &d : defs) {
    auto *a = new QAction(QString::fromUtf8(d.Caption), this);
    a->setObjectName(d.Name);
    a->setShortcut(QKeySequence(QString::fromLatin1(d.Shortcut)));
    a->setIcon(ImageList1(d.Image));
    a->setProperty("ImageIndex", d.Image);
    const auto execute = d.Execute;
    // "Quitter" only asks to close; the close itself waits for no command. "Choisir le seuil..."
    // only opens its dialog, from which "Appliquer" runs "Calculer" as a command.
    const TRunKind kind = d.Field == &TForm1::acQuit || d.Field == &TForm1::acChoisirSeuil ? rkFree : rkCommand;
    connect(a, &QAction::triggered, this, [this, execute, kind] { Run(execute, kind); });
    addAction(a); // shortcuts work even for an action shown nowhere else
    this->*d.Field = a;
    FActionList.push_back(a);
  }
  // "Édition": each names the command it would undo or redo.
  acAnnuler = new QAction("Annuler", this);
  acAnnuler->setObjectName("acAnnuler");
  acAnnuler->setShortcut(QKeySequence::Undo);
  acRetablir = new QAction(QString::fromUtf8("Rétablir"), this);
  acRetablir->setObjectName("acRetablir");
  acRetablir->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  for (auto [a, execute] :
       {std::pair{acAnnuler, &TForm1::acAnnulerExecute}, {acRetablir, &TForm1::acRetablirExecute}}) {
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, execute] { Run(execute); });
    addAction(a);
  }
  // "Aide": open while a command runs.
  acGuide = new QAction(QString::fromUtf8("Guide d'utilisation"), this);
  acGuide->setObjectName("acGuide");
  acGuide->setShortcut(QKeySequence(Qt::Key_F1));
  acAPropos = new QAction(QString::fromUtf8("À propos de Tessarel"), this);
  acAPropos->setObjectName("acAPropos");
  for (auto [a, execute] : {std::pair{acGuide, &TForm1::acGuideExecute}, {acAPropos, &TForm1::acAProposExecute}}) {
    connect(a, &QAction::triggered, this, [this, execute] { Run(execute, rkFree); });
    addAction(a);
  }
}

void TForm1::CreateMenusAndToolBar() {
  menuBar()->setObjectName("MainMenu1");
  mnuFichier = menuBar()->addMenu("&Fichier");
  mnuFichier->setObjectName("mnuFichier");
  for (QAction *a : {acLoadFichierPolygone, acLoadOSMFile, acOuvrirKML, acLoadOrvaneZones, acImporterCoucheSIG})
    mnuFichier->addAction(a);
  mnuFichier->addSeparator();
  mnuFichier->addAction(acOSMWaysUtils);
  mnuFichier->addAction(acPreparerDonnees6Min);
  mnuFichier->addSeparator();
  for (QAction *a : {acSaveAsZonesOrvane, acSaveAsPolygons, acExportGPX, acExporterCoucheSIG})
    mnuFichier->addAction(a);
  mnuFichier->addSeparator();
  mnuFichier->addAction(acSauverJournal);
  mnuFichier->addSeparator();
  mnuFichiersRecents = mnuFichier->addMenu(QString::fromUtf8("Fichiers récents"));
  mnuFichiersRecents->setObjectName("mnuFichiersRecents");
  mnuFichiersRecents->menuAction()->setObjectName("mnuFichiersRecents");
  mnuFichier->addSeparator();
  mnuFichier->addAction(acQuit);

  mnuEdition = menuBar()->addMenu(QString::fromUtf8("É&dition"));
  mnuEdition->setObjectName("mnuEdition");
  mnuEdition->addAction(acAnnuler);
  mnuEdition->addAction(acRetablir);

  mnuGraphiques = menuBar()->addMenu("&Graphiques");
  mnuGraphiques->setObjectName("mnuGraphiques");
  mnuGraphiques->addAction(acCalculer);
  mnuGraphiques->addAction(acChoisirSeuil);
  mnuGraphiques->addAction(acSimplifierStructure);
  mnuGraphiques->addAction(acRegrouperZones);
  mnuGraphiques->addSeparator();
  mnuGraphiques->addAction(acRedrawAll);
  mnuGraphiques->addAction(acZoomTout);
  mnuGraphiques->addAction(acZoomArriere);
  mnuGraphiques->addSeparator();
  mnuGraphiques->addAction(acControlerStructure);

  mnuAide = menuBar()->addMenu("&Aide");
  mnuAide->setObjectName("mnuAide");
  mnuAide->addAction(acGuide);
  mnuAide->addAction(acAPropos);

  ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setFixedHeight(26);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->addSeparator();
  for (QAction *a :
       {acLoadFichierPolygone, acLoadOSMFile, acOuvrirKML, acLoadOrvaneZones, acImporterCoucheSIG, acOSMWaysUtils})
    ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  for (QAction *a : {acPreparerDonnees6Min, acExportGPX, acExporterCoucheSIG, acQuit})
    ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acCalculer);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acZoomTout);
  ToolBar1->addAction(acZoomArriere);
  ToolBar1->addAction(acRedrawAll);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acControlerStructure);
}

void TForm1::CreatePages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  setCentralWidget(PageControl1);

  auto page = [this](const char *name, const char *caption) {
    auto *w = new QWidget;
    w->setObjectName(name);
    PageControl1->addTab(w, QString::fromUtf8(caption));
    return w;
  };
  TabSheet3 = page("TabSheet3", "Général");
  TabSheet4 = page("TabSheet4", "Polygones SHP");
  TabSheet5 = page("TabSheet5", "Structure Orvane");
  TabSheet1 = page("TabSheet1", "Journal");

  // "Général": the file list on the left, as tall as the page; on the right, the commands and the
  // settings, each label left of its box, all taking the room their font needs.
  lsbFileOSM = new QListWidget(TabSheet3);
  lsbFileOSM->setObjectName("lsbFileOSM");
  lsbFileOSM->setUniformItemSizes(true);
  lsbFileOSM->setMinimumWidth(240);

  btnLoadAllOSM = new QPushButton("Charger polygones", TabSheet3);
  btnLoadAllOSM->setObjectName("btnLoadAllOSM");
  connect(btnLoadAllOSM, &QPushButton::clicked, this, [this] { Run(&TForm1::btnLoadAllOSMClick); });

  Label1 = new QLabel("Seuil de fusion des noeuds", TabSheet3);
  Label1->setObjectName("Label1");
  editToleranceCapture = NumberBox(TabSheet3, "editToleranceCapture", 20.0);
  connect(editToleranceCapture, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (FWorkspace)
      FWorkspace->SetTolerance(v);
  });

  Label2 = new QLabel("Rayon des vertex", TabSheet3);
  Label2->setObjectName("Label2");
  editRayonVertex = NumberBox(TabSheet3, "editRayonVertex", 4.0);
  connect(editRayonVertex, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (FWorkspace) {
      WaitForViews();
      FWorkspace->RayonVertex = v;
      CadreDessinGrapheOrvane->Outdated();
    }
  });
  // The merge's option, under its tolerance: corners also go into the edges within reach.
  chkAccrocherBords = new QCheckBox("Accrocher aux bords", TabSheet3);
  chkAccrocherBords->setObjectName("chkAccrocherBords");
  connect(chkAccrocherBords, &QCheckBox::toggled, this, [this](bool on) {
    if (FWorkspace)
      FWorkspace->SetSnapEdges(on);
  });

  // Read by "Simplifier la structure" when it runs.
  Label3 = new QLabel("Seuil de simplification", TabSheet3);
  Label3->setObjectName("Label3");
  editToleranceSimplification = NumberBox(TabSheet3, "editToleranceSimplification", 20.0);

  Button3 = new QPushButton("Recalculer", TabSheet3);
  Button3->setObjectName("Button3");
  connect(Button3, &QPushButton::clicked, this, [this] { Run(&TForm1::Button3Click); });

  Button1 = new QPushButton(acGenererOrvaneStructure->text(), TabSheet3);
  Button1->setObjectName("Button1");
  connect(Button1, &QPushButton::clicked, acGenererOrvaneStructure, &QAction::trigger);

  // The settings: one row each; row 1, under the merge tolerance, holds the options of the merge.
  FReglages = new QGridLayout;
  FReglages->setObjectName("Reglages");
  FReglages->setColumnStretch(2, 1);
  FReglages->addWidget(Label1, 0, 0);
  FReglages->addWidget(editToleranceCapture, 0, 1);
  FReglages->addWidget(chkAccrocherBords, 1, 1, 1, 2);
  FReglages->addWidget(Label2, 2, 0);
  FReglages->addWidget(editRayonVertex, 2, 1);
  FReglages->addWidget(Label3, 3, 0);
  FReglages->addWidget(editToleranceSimplification, 3, 1);
  for (QDoubleSpinBox *box : {editToleranceCapture, editRayonVertex, editToleranceSimplification})
    box->setMinimumWidth(80);
  auto *right = new QVBoxLayout;
  right->addWidget(btnLoadAllOSM, 0, Qt::AlignLeft);
  right->addSpacing(12);
  right->addLayout(FReglages);
  right->addSpacing(18);
  right->addWidget(Button3, 0, Qt::AlignLeft);
  right->addWidget(Button1, 0, Qt::AlignLeft);
  right->addStretch(1);
  for (QPushButton *b : {btnLoadAllOSM, Button3, Button1})
    b->setMinimumWidth(191);
  auto *general = new QHBoxLayout(TabSheet3);
  general->setContentsMargins(4, 5, 8, 10);
  general->setSpacing(24);
  general->addWidget(lsbFileOSM, 1);
  general->addLayout(right, 2);

  CreateViews();

  // A second view on the journal, sharing the journal window's lines and selection.
  lsbJournal = new TJournalView(FJournalWindow->Model());
  lsbJournal->setObjectName("lsbJournal");
  auto *l = new QVBoxLayout(TabSheet1);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(lsbJournal);

  CreateControlePage();

  for (QWidget *p : {TabSheet3, TabSheet4, TabSheet5, TabSheet1, TabSheet6})
    p->installEventFilter(this);

  ProgressBar1 = new QProgressBar;
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 1000);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setMaximumWidth(300);
  ProgressBar1->hide();
  btnAnnuler = new QPushButton("Annuler");
  btnAnnuler->setObjectName("btnAnnuler");
  btnAnnuler->hide();
  connect(btnAnnuler, &QPushButton::clicked, this, [this] { CancelCommand(); });
  auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (Busy())
      CancelCommand();
  });
  statusBar()->setObjectName("StatusBar1");
  // How the mouse moves the map, while a view is in front; a passing message covers it.
  lbAideSouris = new QLabel(TCdrDessin2D::MouseHelp());
  lbAideSouris->setObjectName("lbAideSouris");
  lbAideSouris->hide();
  statusBar()->addWidget(lbAideSouris, 1);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    QWidget *page = PageControl1->currentWidget();
    lbAideSouris->setVisible(page == TabSheet4 || page == TabSheet5);
  });
  statusBar()->addPermanentWidget(ProgressBar1);
  statusBar()->addPermanentWidget(btnAnnuler);
  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(40);
  connect(FProgressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *e) {
  if (e->type() == QEvent::Resize) {
    if (watched == PageControl1->currentWidget())
      SizeHiddenPages(PageControl1->currentWidget());
  }
  return QMainWindow::eventFilter(watched, e);
}

void TForm1::SetFileListDirectory(const std::string &Dir, const std::string &Mask) {
  FFileListDir = Dir;
  lsbFileOSM->clear();
  std::vector<std::string> names;
  try {
    names = Workspace::ListeFichiersOSM(Dir, Mask);
  } catch (const FileError &) {
    // A folder that cannot be read lists nothing.
  }
  for (const std::string &n : names) {
    auto *item = new QListWidgetItem(QString::fromStdString(n), lsbFileOSM);
    item->setSizeHint(QSize(lsbFileOSM->fontMetrics().horizontalAdvance(item->text()) + 8, 16));
  }
}

// --- commands ---

// A file that gives no polygon leaves the working set as it was: the error box says why.
void TForm1::acLoadFichierPolygoneExecute() {
  const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Open, ""));
  if (!f)
    return;
  const bool read = Execute(
      "Charger un fichier polygone", [&](Workspace &w, Progress &p) { w.LoadFichierPolygone(*f, p); },
      [](const Workspace &w) { return w.ListePolygones().GetNbPolygones() > 0; });
  if (read) {
    ReinitialiseCadreDessinSHP();
    ReinitialiseCadreDessinOrvane();
    ViewsChanged();
  }
  ImportDone(*f, read, "Aucun polygone importé", false, "aucune ligne \"polygone\" dans le fichier");
}

void TForm1::acSauverJournalExecute() {
  TFileRequest r = ProgramFolderRequest(TFileRequest::Save, "");
  r.FileName = "Journal01.txt";
  if (auto f = ChooseFile(r)) {
    Work().SauverJournal(*f);
    Saved(*f);
  }
}

// The list then holds the file's polygon alone. A file that cannot be read, or holds no node,
// leaves it as it was: the error box says why.
void TForm1::acLoadOSMFileExecute() {
  const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Open, kFiltreOSM));
  if (!f)
    return;
  bool failed = false, read = false;
  try {
    read = Execute(
        "Charger un fichier OSM", [&](Workspace &w, Progress &p) { w.ClearAndLoadOSMFile(*f, p); },
        [](const Workspace &w) { return w.ListePolygones().GetPolygone(0).GetNbSommets() > 0; });
  } catch (const Cancelled &) {
    throw;
  } catch (const TessarelError &) {
    failed = true;
  }
  if (read)
    ViewsChanged();
  ImportDone(*f, read, "Fichier OSM non importé", true,
             failed ? "service de conversion indisponible, voir le journal" : "aucun noeud dans le fichier");
}

void TForm1::acRedrawAllExecute() {
  CadreDessinGrapheOrvane->DrawNow();
  CadreDessinPolygonesSHP->DrawNow();
}

// Twice as much around the centre of the view in front (both views when neither is).
void TForm1::acZoomArriereExecute() {
  QWidget *page = PageControl1->currentWidget();
  if (page != TabSheet5)
    CadreDessinPolygonesSHP->ZoomOut();
  if (page != TabSheet4)
    CadreDessinGrapheOrvane->ZoomOut();
}

// A file written: said in the status bar.
void TForm1::Saved(const std::string &fileName) {
  statusBar()->showMessage(QString::fromUtf8("Fichier enregistré : ") + QString::fromStdString(fileName), 10000);
}

// The guide in a window of its own, beside the main window; opened once, brought to the front.
void TForm1::acGuideExecute() {
  if (!FGuide)
    FGuide = new TdlgGuide(this);
  FGuide->show();
  FGuide->raise();
  FGuide->activateWindow();
}

void TForm1::acAProposExecute() {
  auto *box = new QMessageBox(QMessageBox::Information, QString::fromUtf8("À propos de Tessarel"), AboutText(),
                              QMessageBox::Ok, this);
  box->setObjectName("dlgAPropos");
  box->setTextFormat(Qt::RichText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

void TForm1::acZoomToutExecute() {
  ReinitialiseCadreDessinSHP();
  ReinitialiseCadreDessinOrvane();
  CadreDessinGrapheOrvane->DrawNow();
  CadreDessinPolygonesSHP->DrawNow();
}

void TForm1::acQuitExecute() { close(); }

void TForm1::acOuvrirKMLExecute() {
  const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Open, kFiltreKML));
  if (!f)
    return;
  bool failed = false, read = false;
  try {
    read = Execute(
        "Ouvrir un fichier KML", [&](Workspace &w, Progress &p) { w.LoadKML(*f, p); },
        [](const Workspace &w) { return w.ListePolygones().GetNbPolygones() > 0; });
  } catch (const Cancelled &) {
    throw;
  } catch (const TessarelError &) {
    failed = true;
  }
  if (read) {
    ReinitialiseCadreDessinSHP();
    ViewsChanged();
  }
  ImportDone(*f, read, "Fichier KML non importé", true,
             failed ? "contenu non reconnu, voir le journal" : "aucun contour dans le fichier");
}

// Reading a zone file replaces the structure: one changed since it was last written is asked for.
void TForm1::acLoadOrvaneZonesExecute() {
  if (!ConfirmStructureLoss("Charger un fichier de zones Orvane"))
    return;
  const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Open, kFiltreZonesOrvane));
  if (!f)
    return;
  // No reframing: "Zoom tout" frames the new polygons.
  const bool read = Succeeds([&] {
    if (!Execute(
            "Charger un fichier de zones Orvane", [&](Workspace &w, Progress &p) { w.LoadOrvaneZones(*f, p); },
            [](const Workspace &w) { return w.StructureZonesOrvane().GetNbZones() > 0; }))
      throw FileError(*f, "aucune zone");
  });
  if (read)
    ViewsChanged();
  ImportDone(*f, read, "Aucune zone importée", false, "aucune zone dans le fichier (sections $VERTEX et $ZONES)");
}

void TForm1::acExportGPXExecute() {
  // Without the conversion service nothing is written: said in the error box, not only in the
  // journal.
  if (const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Save, kFiltreGPX, ".gpx"))) {
    Execute("Exporter en GPX", [&](Workspace &w, Progress &p) { w.ExportGPX(*f, p); });
    Saved(*f);
  }
}

// Errors are dropped: the views keep what they showed.
void TForm1::acCalculerExecute() {
  try {
    Recompute("Calculer");
  } catch (const Cancelled &) {
    throw;
  } catch (...) {
  }
}

void TForm1::acSaveAsZonesOrvaneExecute() {
  if (const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Save, kFiltreTXT, ".txt"))) {
    Execute("Générer un fichier de zones Orvane", [&](Workspace &w, Progress &) { w.SaveAsZonesOrvane(*f); });
    Saved(*f);
  }
}

// The generation tells its progress in the journal: its page comes to the front. It gives the
// polygons their colours.
void TForm1::acGenererOrvaneStructureExecute() {
  PageControl1->setCurrentWidget(TabSheet1);
  Execute("Générer structure Orvane", [](Workspace &w, Progress &p) { w.GenererOrvaneStructure(p); });
  ViewsChanged();
}

// The zone view then shows the simplified zones, framed.
void TForm1::acSimplifierStructureExecute() {
  const double tolerance = editToleranceSimplification->value();
  Execute("Simplifier la structure", [&](Workspace &w, Progress &p) { w.SimplifierStructure(tolerance, p); });
  ViewsChanged();
  PageControl1->setCurrentWidget(TabSheet5);
  acZoomToutExecute();
}

// The grouping file, then the zone view shows the grouped zones, framed. A file that cannot be
// read or a wrong line ends in the error box, the structure unchanged.
void TForm1::acRegrouperZonesExecute() {
  const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Open, kFiltreRegroupement));
  if (!f)
    return;
  Execute("Regrouper les zones", [&](Workspace &w, Progress &p) { w.RegrouperZones(*f, p); });
  ViewsChanged();
  PageControl1->setCurrentWidget(TabSheet5);
  acZoomToutExecute();
}

void TForm1::acSaveAsPolygonsExecute() {
  if (const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Save, kFiltreTXT, ".txt"))) {
    Execute("Export vers fichier de polygones", [&](Workspace &w, Progress &) { w.SaveAsPolygons(*f); });
    Saved(*f);
  }
}

// The tool windows work on data of their own; each opening starts afresh and ends released.
void TForm1::acOSMWaysUtilsExecute() {
  // Its file dialogs start in the folder last used, as the main window's do.
  TDialogs dialogs = Dialogs;
  dialogs.ChooseFile = [this](QWidget *parent, const TFileRequest &r) { return ChooseFileFromLastFolder(parent, r); };
  TdlgOSMWaysUtils dlg(this, dialogs, "", Work().Threads());
  dlg.exec();
}

void TForm1::acPreparerDonnees6MinExecute() {
  TdlgTraitementDonnees6Min dlg(this, Dialogs, "", Work().Threads());
  dlg.exec();
}

// A file, then its layer and fields in a small dialog; the polygon view is framed on the outlines.
void TForm1::acImporterCoucheSIGExecute() {
  const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Open, kFiltreCoucheSIG));
  if (!f)
    return;
  const GisFileInfo info = ReadGisLayers(*f);
  const auto import = [&](const GisImportOptions &options) {
    Execute("Importer une couche SIG", [&](Workspace &w, Progress &p) { w.ImportCoucheSIG(*f, options, p); });
  };
  if (info.DefaultLayer < 0) {
    import({}); // says why the file has no layer to offer
    return;
  }
  TdlgImportCoucheSIG dlg(this, *f, info);
  if (dlg.exec() != QDialog::Accepted)
    return;
  import(dlg.Options());
  AddRecentFile(*f);
  ReinitialiseCadreDessinSHP();
  ViewsChanged();
}

void TForm1::acExporterCoucheSIGExecute() {
  const auto f = ChooseFile(ProgramFolderRequest(TFileRequest::Save, kFiltreExportCoucheSIG, ".gpkg"));
  if (!f)
    return;
  TdlgExportCoucheSIG dlg(this, *f);
  if (dlg.exec() == QDialog::Accepted) {
    const GisExportOptions options = dlg.Options();
    Execute("Exporter une couche SIG", [&](Workspace &w, Progress &p) { w.ExportCoucheSIG(*f, options, p); });
    Saved(*f);
  }
}

// The scan reads a fork of the working set; "Appliquer" is "Calculer", cancelled from the dialog.
void TForm1::acChoisirSeuilExecute() {
  TdlgChoixSeuil dlg(this, Work().Fork(), editToleranceCapture,
                     {[this] { acCalculer->trigger(); }, [this] { CancelCommand(); },
                      [this](int64_t done, int64_t total) {
                        if (OnCommandStep)
                          OnCommandStep(done, total);
                      }});
  dlg.exec();
}

// "Charger polygones": every file of the list, the one being read highlighted.
void TForm1::btnLoadAllOSMClick() {
  std::vector<std::string> fichiers;
  for (int i = 0; i < lsbFileOSM->count(); ++i)
    fichiers.push_back(lsbFileOSM->item(i)->text().toStdString());
  // The files are announced on the command's thread: the list follows on the window's.
  QPointer<QListWidget> list = lsbFileOSM;
  const auto highlight = [list](int32_t i, const std::string &) {
    QMetaObject::invokeMethod(
        list, [list, i] { list->setCurrentRow(i); }, Qt::QueuedConnection);
  };
  Execute("Charger polygones", [&](Workspace &w, Progress &p) { w.LoadAllOSM(FFileListDir, fichiers, highlight, p); });
  QCoreApplication::processEvents(); // the last file highlighted
  ViewsChanged();
}

// "Recalculer": "Calculer" with its errors let through to the error box.
void TForm1::Button3Click() { Recompute("Recalculer"); }

void TForm1::Recompute(const char *name) {
  Execute(name, [name](Workspace &w, Progress &p) { w.Calculer(p, name); });
  ViewsChanged();
  acRedrawGrapheOrvaneExecute();
  acZoomToutExecute();
}

void TForm1::acRedrawGrapheOrvaneExecute() { CadreDessinGrapheOrvane->DrawNow(); }

// Undo and redo put a whole working set back: the view in front is drawn again at once, the other
// when its page is shown; the findings shown are the restored structure's.
void TForm1::acAnnulerExecute() {
  Work().Undo();
  FillControle();
  ViewsChanged();
}

void TForm1::acRetablirExecute() {
  Work().Redo();
  FillControle();
  ViewsChanged();
}
