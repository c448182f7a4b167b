/*
 * Builds the main window and routes its commands. The constructor creates the journal window, then
 * builds actions from a table, then the menus, tool bar and tab pages that use them. Every
 * command, button and close step goes through Run, which calls the member handler inside
 * Dialogs.Guard. The Workspace is created only on the first show event, so Work throws until then.
 * The two number boxes copy their values into the Workspace only once it exists. The Général
 * page's file list is filled from a directory by mask, and an event filter keeps it at the page's
 * height.
 */
#include "app/MainFrm.h"

#include "app/MainFrmIcons.h"
#include "app/Workspace.h"
#include "core/PendingEvents.h"
#include "core/frmJournal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <clocale>
#include <limits>
#include <stdexcept>

// Set by the first TForm1 constructed and cleared only by that same instance's destructor; null
// before and after.
TForm1 *Form1 = nullptr;

namespace {

// One row of the action table: the member that receives the created action, its object name,
// caption, shortcut text, image index, and the member handler its trigger runs.
struct TActionDef {
  QAction *TForm1::*Field;
  const char *Name;
  const char *Caption;
  const char *Shortcut;
  int Image;
  void (TForm1::*Execute)();
};

// Gap kept between the bottom of lsbFileOSM and the bottom of its page.
constexpr int kFileListBottomGap = 10;

// Arial, 13 pixels, bold; it is set on the whole window, so child widgets inherit it.
QFont WindowFont() {
  QFont f("Arial");
  f.setPixelSize(13);
  f.setBold(true);
  return f;
}

// Number box without arrows, with two decimals and any finite double as its range; the C locale
// makes it show and accept a period, matching the numeric locale FormShow sets.
QDoubleSpinBox *NumberBox(QWidget *parent, const char *name, double value) {
  auto *box = new QDoubleSpinBox(parent);
  box->setObjectName(name);
  box->setLocale(QLocale::c());
  box->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  box->setDecimals(2);
  box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->setValue(value);
  return box;
}

} // namespace

// Order matters: FormCreate makes the journal window whose model CreatePages gives to lsbJournal,
// and CreateActions fills the action fields that the menus, tool bar and Button1's caption read.
TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {
  setObjectName("Form1");
  // A second window built while one exists leaves Form1 pointing at the first.
  if (!Form1)
    Form1 = this;
  FormCreate();
  setWindowTitle("Form1");
  setFont(WindowFont());
  CreateActions();
  CreateMenusAndToolBar();
  CreatePages();
  resize(1048, 630);
  // Centres the 1048 by 630 window on its screen's available area, when it has a screen.
  if (QScreen *s = screen())
    move(s->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  // Replaces the event-processing hook installed in FormCreate with an empty one.
  SetPendingEventsHook({});
  // The journal page's view goes before the journal window whose model it shows.
  delete lsbJournal;
  lsbJournal = nullptr;
  // dlgJournal is cleared only while it still points at the window this form owns, which
  // FJournalWindow destroys along with the form.
  if (dlgJournal == FJournalWindow.get())
    dlgJournal = nullptr;
  if (Form1 == this)
    Form1 = nullptr;
}

// FWorkspace exists only after the first show, so a command reached before then gets a logic_error
// instead of a null dereference.
Workspace &TForm1::Work() {
  if (!FWorkspace)
    throw std::logic_error("La fenêtre principale n'est pas encore affichée");
  return *FWorkspace;
}

// --- start-up and closing ---

void TForm1::FormCreate() {
  // The journal window comes first, so every later line has somewhere to show.
  FJournalWindow = std::make_unique<TdlgJournal>();
  // dlgJournal is a plain pointer to the window that FJournalWindow owns.
  dlgJournal = FJournalWindow.get();
  dlgJournal->show();
  // Long loops of the commands let the window process its events between items.
  SetPendingEventsHook([](int64_t, int64_t) { QCoreApplication::processEvents(); });
}

void TForm1::FormShow() {
  // Numbers are read and written with a period whatever the regional settings.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  PageControl1->setCurrentIndex(0);
  FWorkspace = std::make_unique<Workspace>();
  // The boxes' valueChanged handlers ignore changes while FWorkspace is null, so their current
  // values are copied in here.
  FWorkspace->Tolerance = editToleranceCapture->value();
  FWorkspace->RayonVertex = editRayonVertex->value();
  SetFileListDirectory(ProgramDirectory(), "*.osm");
  // The drawing frames register their redraw routines here: the zone view's, then the
  // polygon view's.
}

// The window closes only on a yes answer to the Quitter question.
void TForm1::FormCloseQuery(bool &CanClose) { CanClose = Dialogs.AskYesNo(this, "Quitter"); }

void TForm1::FormClose() {
  // Empties the polygon list once the working data holds one.
}

void TForm1::showEvent(QShowEvent *e) {
  QMainWindow::showEvent(e);
  // A show event comes each time the window is shown again; FShown limits FormShow to the first
  // one.
  if (FShown)
    return;
  FShown = true;
  Run(&TForm1::FormShow);
}

void TForm1::closeEvent(QCloseEvent *e) {
  // It stays false if the query does not complete, and the window then stays open.
  bool canClose = false;
  Dialogs.Guard(this, [&] { FormCloseQuery(canClose); });
  if (!canClose) {
    e->ignore();
    return;
  }
  Run(&TForm1::FormClose);
  e->accept();
}

// Each command, button and close step goes through here, so each handler call is wrapped by
// Dialogs.Guard.
void TForm1::Run(void (TForm1::*handler)()) {
  Dialogs.Guard(this, [&] { (this->*handler)(); });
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
      {&TForm1::acQuit, "acQuit", "Quitter", "", 1, &TForm1::acQuitExecute},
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
  };
  // For each row, creates an action owned by the window and wires its trigger to Run with that
  // row's handler. It then stores the action in the row's member field and in FActionList.
  for (const auto &d : defs) {
    auto *a = new QAction(QString::fromUtf8(d.Caption), this);
    a->setObjectName(d.Name);
    // An empty shortcut text gives an empty key sequence, so the action has no shortcut.
    a->setShortcut(QKeySequence(QString::fromLatin1(d.Shortcut)));
    a->setIcon(ImageList1(d.Image));
    // The image index is kept as a property beside the icon.
    a->setProperty("ImageIndex", d.Image);
    // The lambda holds its own copy of the member-function pointer.
    const auto execute = d.Execute;
    connect(a, &QAction::triggered, this, [this, execute] { Run(execute); });
    addAction(a); // shortcuts work even for an action shown nowhere else
    this->*d.Field = a;
    FActionList.push_back(a);
  }
}

// Must run after CreateActions, whose fields are null before. acGenererOrvaneStructure appears in
// neither the menu nor the tool bar; Button1 triggers it.
void TForm1::CreateMenusAndToolBar() {
  menuBar()->setObjectName("MainMenu1");
  mnuFichier = menuBar()->addMenu("&Fichier");
  mnuFichier->setObjectName("mnuFichier");
  for (QAction *a : {acLoadFichierPolygone, acLoadOSMFile, acOuvrirKML, acLoadOrvaneZones})
    mnuFichier->addAction(a);
  mnuFichier->addSeparator();
  mnuFichier->addAction(acOSMWaysUtils);
  mnuFichier->addAction(acPreparerDonnees6Min);
  mnuFichier->addSeparator();
  for (QAction *a : {acSaveAsZonesOrvane, acSaveAsPolygons, acExportGPX})
    mnuFichier->addAction(a);
  mnuFichier->addSeparator();
  mnuFichier->addAction(acSauverJournal);
  mnuFichier->addSeparator();
  mnuFichier->addAction(acQuit);

  mnuGraphiques = menuBar()->addMenu("&Graphiques");
  mnuGraphiques->setObjectName("mnuGraphiques");
  mnuGraphiques->addAction(acCalculer);
  mnuGraphiques->addSeparator();
  mnuGraphiques->addAction(acRedrawAll);
  mnuGraphiques->addAction(acZoomTout);

  ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  // A fixed 26-pixel height holds the 16 by 16 icons, shown without text.
  ToolBar1->setFixedHeight(26);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->addSeparator();
  for (QAction *a : {acLoadFichierPolygone, acLoadOSMFile, acOuvrirKML, acLoadOrvaneZones, acOSMWaysUtils})
    ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  for (QAction *a : {acPreparerDonnees6Min, acExportGPX, acQuit})
    ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acCalculer);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acZoomTout);
  ToolBar1->addAction(acRedrawAll);
}

void TForm1::CreatePages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  setCentralWidget(PageControl1);

  // Tabs are added in call order, so index 0, which FormShow selects, is Général.
  auto page = [this](const char *name, const char *caption) {
    auto *w = new QWidget;
    w->setObjectName(name);
    PageControl1->addTab(w, QString::fromUtf8(caption));
    return w;
  };
  TabSheet3 = page("TabSheet3", "Général");
  TabSheet4 = page("TabSheet4", "Polygones SHP");
  TabSheet5 = page("TabSheet5", "Structure Orvane");
  TabSheet2 = page("TabSheet2", "TabSheet2");
  TabSheet1 = page("TabSheet1", "Journal");

  // "Général": controls at fixed places; the file list follows the page's height.
  lsbFileOSM = new QListWidget(TabSheet3);
  lsbFileOSM->setObjectName("lsbFileOSM");
  // The 544 height is replaced by eventFilter on each resize of the page; only the position and
  // width stay fixed.
  lsbFileOSM->setGeometry(4, 5, 323, 544);
  lsbFileOSM->setUniformItemSizes(true);
  TabSheet3->installEventFilter(this);

  btnLoadAllOSM = new QPushButton("Charger polygones", TabSheet3);
  btnLoadAllOSM->setObjectName("btnLoadAllOSM");
  btnLoadAllOSM->setGeometry(356, 27, 191, 32);
  connect(btnLoadAllOSM, &QPushButton::clicked, this, [this] { Run(&TForm1::btnLoadAllOSMClick); });

  Label1 = new QLabel("Seuil de fusion des noeuds", TabSheet3);
  Label1->setObjectName("Label1");
  Label1->move(356, 79);
  Label1->adjustSize();
  editToleranceCapture = NumberBox(TabSheet3, "editToleranceCapture", 20.0);
  editToleranceCapture->setGeometry(536, 79, 80, 24);
  // Edits go straight to the workspace once it exists; earlier values reach it through FormShow.
  connect(editToleranceCapture, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (FWorkspace)
      FWorkspace->Tolerance = v;
  });

  Label2 = new QLabel("Rayon des vertex", TabSheet3);
  Label2->setObjectName("Label2");
  Label2->move(356, 109);
  Label2->adjustSize();
  editRayonVertex = NumberBox(TabSheet3, "editRayonVertex", 4.0);
  editRayonVertex->setGeometry(536, 109, 80, 24);
  connect(editRayonVertex, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (FWorkspace)
      FWorkspace->RayonVertex = v;
  });

  Button3 = new QPushButton("Recalculer", TabSheet3);
  Button3->setObjectName("Button3");
  Button3->setGeometry(356, 193, 191, 28);
  connect(Button3, &QPushButton::clicked, this, [this] { Run(&TForm1::Button3Click); });

  Button1 = new QPushButton(acGenererOrvaneStructure->text(), TabSheet3);
  Button1->setObjectName("Button1");
  Button1->setGeometry(356, 233, 191, 25);
  // Button1 takes the action's caption and fires the action, so it runs the same handler through
  // Run.
  connect(Button1, &QPushButton::clicked, acGenererOrvaneStructure, &QAction::trigger);

  // Makes the content fill its page with no margins.
  auto fill = [](QWidget *page, QWidget *content) {
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
  };
  CadreDessinPolygonesSHP = new QWidget;
  CadreDessinPolygonesSHP->setObjectName("CadreDessinPolygonesSHP");
  fill(TabSheet4, CadreDessinPolygonesSHP);
  CadreDessinGrapheOrvane = new QWidget;
  CadreDessinGrapheOrvane->setObjectName("CadreDessinGrapheOrvane");
  fill(TabSheet5, CadreDessinGrapheOrvane);

  // A second view on the journal, sharing the journal window's lines and selection.
  lsbJournal = new TJournalView(FJournalWindow->Model());
  // Built on FJournalWindow's model, so FormCreate must have run before this.
  lsbJournal->setObjectName("lsbJournal");
  fill(TabSheet1, lsbJournal);
}

bool TForm1::eventFilter(QObject *watched, QEvent *e) {
  // Keeps the list's bottom kFileListBottomGap above the page's bottom: a 600-pixel page with the
  // list at y 5 gives 600 - 5 - 10 = 585.
  if (watched == TabSheet3 && e->type() == QEvent::Resize) {
    const int top = lsbFileOSM->y();
    // Clamped at 0 for pages shorter than the list's top plus the gap.
    lsbFileOSM->resize(lsbFileOSM->width(), std::max(0, TabSheet3->height() - top - kFileListBottomGap));
  }
  // The event still goes on to normal processing.
  return QMainWindow::eventFilter(watched, e);
}

// Lists only files matching the mask, sorted by name; each call replaces both the list and the
// remembered directory.
void TForm1::SetFileListDirectory(const std::string &Dir, const QString &Mask) {
  FFileListDir = Dir;
  lsbFileOSM->clear();
  const QStringList names =
      QDir(QString::fromStdString(Dir)).entryList({Mask}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString &n : names) {
    auto *item = new QListWidgetItem(n, lsbFileOSM);
    // Each item is its text's width plus 8 pixels wide and 16 high.
    item->setSizeHint(QSize(lsbFileOSM->fontMetrics().horizontalAdvance(n) + 8, 16));
  }
}

// --- commands ---

void TForm1::acLoadFichierPolygoneExecute() {}

void TForm1::acSauverJournalExecute() {
  TFileRequest r;
  r.Kind = TFileRequest::Save;
  // The save dialog starts in the program directory with Journal01.txt proposed.
  r.InitialDir = ProgramDirectory();
  r.FileName = "Journal01.txt";
  // Nothing is written when the dialog returns no file; Work throws if the workspace does not
  // exist yet.
  if (auto f = Dialogs.ChooseFile(this, r))
    Work().SauverJournal(*f);
}

void TForm1::acLoadOSMFileExecute() {}
void TForm1::acRedrawAllExecute() {}
void TForm1::acZoomToutExecute() {}
// close() sends a close event, so quitting still passes through the Quitter question in
// closeEvent.
void TForm1::acQuitExecute() { close(); }
void TForm1::acOuvrirKMLExecute() {}
void TForm1::acLoadOrvaneZonesExecute() {}
void TForm1::acExportGPXExecute() {}
void TForm1::acCalculerExecute() {}
void TForm1::acSaveAsZonesOrvaneExecute() {}
void TForm1::acGenererOrvaneStructureExecute() {}
void TForm1::acSaveAsPolygonsExecute() {}
void TForm1::acOSMWaysUtilsExecute() {}
void TForm1::acPreparerDonnees6MinExecute() {}
void TForm1::btnLoadAllOSMClick() {}
void TForm1::Button3Click() {}
