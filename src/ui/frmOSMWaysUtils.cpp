// Before any Qt header: Qt's "slots" keyword would eat a member of that name.
#include "roads/OSMUtilitiesWays.h"

#include "ui/frmOSMWaysUtils.h"

#include "base/Colours.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OsmWaysFile.h"
#include "formats/RoadSectionsFile.h"
#include "ui/CadreDessin2D.h"
#include "ui/QtHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One command of the window: the QAction field it fills, its object name, caption, an index into
// the pictures table of CreateActions, its shortcut text and its handler; CreateActions turns each
// row into an action.
struct TActionDef {
  // Pointer to the QAction member of the window; CreateActions stores the new action through it
  // with this->*Field.
  QAction *TdlgOSMWaysUtils::*Field;
  const char *Name;
  const char *Caption;
  int Image;
  const char *Shortcut;
  void (TdlgOSMWaysUtils::*Execute)(); // null: the command does nothing
};

// One grid column: its header title and designed width in pixels; SetColumns only ever widens this
// width.
struct TColumnDef {
  const char *Title;
  int Width;
};
// The column order matches the cells array built in ListerTroncons, and the count of entries sets
// the grid's column count.
const TColumnDef kColonnes[] = {{"Tronçon", 120},  {"Canal", 70},         {"Station", 80},   {"Nb Pts", 45},
                                {"Long. (m)", 40}, {"V max. (km/h)", 40}, {"Temps (s)", 40}, {"Couleur", 50}};
// The last column, "Couleur": ListerTroncons gives its cells a swatch icon and SetColumns widens
// it to fit the swatch and the HTML code.
constexpr int kColonneCouleur = 7;

// The component library's colour list: standard and extended colours by value, system colours as
// 0x80000000 + their index (their swatch follows the palette), then the custom entry.
struct TColorEntry {
  // The text shown in cmbColors for this entry.
  const char *Name;
  // Stored as the combo item's data, so ColorOfEntry gives it back.
  TGraphicsColor Color;
  QPalette::ColorRole Role; // system colours only
};
// Sets the high bit over the index, e.g. Sys(5) gives 0x80000005, so these values differ from
// every plain 0x00BBGGRR colour in the table.
constexpr TGraphicsColor Sys(int index) { return static_cast<TGraphicsColor>(0x80000000u | unsigned(index)); }
// Item i of cmbColors is entry i of this table, since CreateColourList adds them in order and only
// then appends the custom entry.
const TColorEntry kCouleurs[] = {
    {"clBlack", 0x000000, QPalette::NoRole},
    {"clMaroon", 0x000080, QPalette::NoRole},
    {"clGreen", 0x008000, QPalette::NoRole},
    {"clOlive", 0x008080, QPalette::NoRole},
    {"clNavy", 0x800000, QPalette::NoRole},
    {"clPurple", 0x800080, QPalette::NoRole},
    {"clTeal", 0x808000, QPalette::NoRole},
    {"clGray", 0x808080, QPalette::NoRole},
    {"clSilver", 0xC0C0C0, QPalette::NoRole},
    {"clRed", 0x0000FF, QPalette::NoRole},
    {"clLime", 0x00FF00, QPalette::NoRole},
    {"clYellow", 0x00FFFF, QPalette::NoRole},
    {"clBlue", 0xFF0000, QPalette::NoRole},
    {"clFuchsia", 0xFF00FF, QPalette::NoRole},
    {"clAqua", 0xFFFF00, QPalette::NoRole},
    {"clWhite", 0xFFFFFF, QPalette::NoRole},
    {"clMoneyGreen", 0xC0DCC0, QPalette::NoRole},
    {"clSkyBlue", 0xF0CAA6, QPalette::NoRole},
    {"clCream", 0xF0FBFF, QPalette::NoRole},
    {"clMedGray", 0xA4A0A0, QPalette::NoRole},
    {"clScrollBar", Sys(0), QPalette::Button},
    {"clBackground", Sys(1), QPalette::Window},
    {"clActiveCaption", Sys(2), QPalette::Highlight},
    {"clInactiveCaption", Sys(3), QPalette::Mid},
    {"clMenu", Sys(4), QPalette::Window},
    {"clWindow", Sys(5), QPalette::Base},
    {"clWindowFrame", Sys(6), QPalette::Shadow},
    {"clMenuText", Sys(7), QPalette::WindowText},
    {"clWindowText", Sys(8), QPalette::Text},
    {"clCaptionText", Sys(9), QPalette::HighlightedText},
    {"clActiveBorder", Sys(10), QPalette::Button},
    {"clInactiveBorder", Sys(11), QPalette::Button},
    {"clAppWorkspace", Sys(12), QPalette::Dark},
    {"clHighlight", Sys(13), QPalette::Highlight},
    {"clHighlightText", Sys(14), QPalette::HighlightedText},
    {"clBtnFace", Sys(15), QPalette::Button},
    {"clBtnShadow", Sys(16), QPalette::Dark},
    {"clGrayText", Sys(17), QPalette::PlaceholderText},
    {"clBtnText", Sys(18), QPalette::ButtonText},
    {"clInactiveCaptionText", Sys(19), QPalette::WindowText},
    {"clBtnHighlight", Sys(20), QPalette::Light},
    {"cl3DDkShadow", Sys(21), QPalette::Shadow},
    {"cl3DLight", Sys(22), QPalette::Midlight},
    {"clInfoText", Sys(23), QPalette::ToolTipText},
    {"clInfoBk", Sys(24), QPalette::ToolTipBase},
    {"clHotLight", Sys(26), QPalette::Link},
    {"clGradientActiveCaption", Sys(27), QPalette::Highlight},
    {"clGradientInactiveCaption", Sys(28), QPalette::Mid},
    {"clMenuHighlight", Sys(29), QPalette::Highlight},
    {"clMenuBar", Sys(30), QPalette::Window},
};
// The custom item is appended after every table entry, so its combo index equals the table's
// count; the combo's index handler tests against it.
constexpr int kCustomEntry = static_cast<int>(std::size(kCouleurs));

// A 16x12 pixmap filled with the colour and outlined in black; the outline at 0,0 to 15,11 runs
// over the outermost pixels. The size matches the icon size of cmbColors and grdWays.
QIcon Swatch(const QColor &c) {
  QPixmap pm(16, 12);
  pm.fill(c);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.drawRect(0, 0, 15, 11);
  return QIcon(pm);
}

// The default ChooseColor: QColorDialog returns an invalid colour when cancelled, which becomes
// nullopt so the caller can restore the previous entry.
std::optional<TGraphicsColor> ColourDialog(QWidget *parent, TGraphicsColor initial) {
  const QColor c = QColorDialog::getColor(ToQColor(initial), parent);
  if (!c.isValid())
    return std::nullopt;
  return FromQColor(c);
}

} // namespace

// The constructor builds the actions before the menu and toolbar, which add them through the
// action fields, and the panes before the layout that places them; FormCreate runs last, once
// every widget exists.
TdlgOSMWaysUtils::TdlgOSMWaysUtils(QWidget *parent, TDialogs dialogs, const std::string &dossierLibrairie,
                                   Executor executor)
    : QDialog(parent), Dialogs(std::move(dialogs)), ShowMessage(ShowPlainMessage), ChooseColor(ColourDialog),
      FExecutor(executor) {
  setObjectName("dlgOSMWaysUtils");
  setWindowTitle(QString::fromUtf8("Tronçons OSM"));
  CreateActions();
  CreateMenuAndToolBar();
  CreatePanes();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Set as the layout's menu bar, it sits above the toolbar instead of being one more item.
  layout->setMenuBar(MainMenu1);
  layout->addWidget(ToolBar1);
  layout->addWidget(PairSplitter1, 1);
  resize(1180, 729);
  FormCreate(dossierLibrairie);
}

// FOSMWays is released before FConversion, which the structure's start callback refers to.
TdlgOSMWaysUtils::~TdlgOSMWaysUtils() {
  // FormDestroy: the frame outlives this object's members, so it lets go of them first.
  CdrDessin2D1->SetProcRedraw({});
  CdrDessin2D1->SetProcPick({});
  FOSMWays.reset();
  FConversion.reset();
}

// The handler is called through the pointer-to-member inside Dialogs.Guard, so an exception it
// throws reaches the error box.
void TdlgOSMWaysUtils::Run(void (TdlgOSMWaysUtils::*handler)()) {
  Dialogs.Guard(this, [&] { (this->*handler)(); });
}

// --- building the window ---

void TdlgOSMWaysUtils::CreateActions() {
  // acZoomWindow has no handler: its action is built and shown but is never connected.
  static const TActionDef defs[] = {
      {&TdlgOSMWaysUtils::acOpenOSM, "acOpenOSM", "Ouvrir fichier ways OSM", 0, "Ctrl+O",
       &TdlgOSMWaysUtils::acOpenOSMExecute},
      {&TdlgOSMWaysUtils::acSaveToText, "acSaveToText", "Exporter liste en CSV", 6, "",
       &TdlgOSMWaysUtils::acSaveToTextExecute},
      {&TdlgOSMWaysUtils::acExportKML, "acExportKML", "Exporter en KML", 7, "", &TdlgOSMWaysUtils::acExportKMLExecute},
      {&TdlgOSMWaysUtils::acQuit, "acQuit", "Fermer", 1, "", &TdlgOSMWaysUtils::acQuitExecute},
      {&TdlgOSMWaysUtils::acZoomAll, "acZoomAll", "Zoom tout", 5, "", &TdlgOSMWaysUtils::acZoomAllExecute},
      {&TdlgOSMWaysUtils::acRedess, "acRedess", "Redessin écran", 2, "", &TdlgOSMWaysUtils::acRedessExecute},
      {&TdlgOSMWaysUtils::acZoomWindow, "acZoomWindow", "Zoom fenêtre", 4, "", nullptr},
  };
  // Pictures of ImageList1, by index.
  const QStyle::StandardPixmap pictures[] = {
      QStyle::SP_DirOpenIcon,            // 0 open
      QStyle::SP_DialogCloseButton,      // 1 close
      QStyle::SP_BrowserReload,          // 2 redraw
      QStyle::SP_FileIcon,               // 3
      QStyle::SP_FileDialogContentsView, // 4 zoom on a window
      QStyle::SP_TitleBarMaxButton,      // 5 zoom all
      QStyle::SP_FileDialogDetailedView, // 6 table
      QStyle::SP_DriveNetIcon,           // 7 map document
  };
  // For each row: build the action, give it its shortcut (an empty string gives none), the picture
  // at its index, keep that index as the "ImageIndex" property, connect the handler if any, then
  // store it in its field and in FActionList, whose order is therefore this table's order.
  for (const auto &d : defs) {
    auto *a = new QAction(QString::fromUtf8(d.Caption), this);
    a->setObjectName(d.Name);
    a->setShortcut(QKeySequence(QString::fromLatin1(d.Shortcut)));
    a->setIcon(style()->standardIcon(pictures[d.Image]));
    a->setProperty("ImageIndex", d.Image);
    // The member pointer is copied into the lambda, so the static row is not needed when the
    // action fires.
    if (const auto execute = d.Execute)
      connect(a, &QAction::triggered, this, [this, execute] { Run(execute); });
    // Added to the dialog itself so its shortcut works anywhere in the window, not only while the
    // menu holds it.
    addAction(a);
    this->*d.Field = a;
    FActionList.push_back(a);
  }
}

// Needs CreateActions to have run: every action field is read here.
void TdlgOSMWaysUtils::CreateMenuAndToolBar() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  QMenu *fichier = MainMenu1->addMenu("&Fichier");
  fichier->setObjectName("mnuFichier");
  fichier->addAction(acOpenOSM);
  fichier->addAction(acSaveToText);
  fichier->addAction(acExportKML);
  fichier->addSeparator();
  fichier->addAction(acQuit);

  ToolBar1 = new QToolBar("ToolBar1", this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setFixedHeight(26);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->addSeparator();
  for (QAction *a : {acOpenOSM, acSaveToText, acExportKML})
    ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acQuit);
  ToolBar1->addSeparator();
  for (QAction *a : {acZoomAll, acRedess, acZoomWindow})
    ToolBar1->addAction(a);
}

void TdlgOSMWaysUtils::CreatePanes() {
  PairSplitter1 = new QSplitter(Qt::Horizontal, this);
  PairSplitter1->setObjectName("PairSplitter1");
  PairSplitter1->setChildrenCollapsible(false);
  // No parent yet: adding it to PairSplitter1 below makes it a child.
  PairSplitter2 = new QSplitter(Qt::Vertical);
  PairSplitter2->setObjectName("PairSplitter2");
  PairSplitter2->setChildrenCollapsible(false);

  // Zero rows until ListerTroncons; SetColumns below gives the empty grid its titles and widths.
  grdWays = new QTableWidget(0, static_cast<int>(std::size(kColonnes)));
  grdWays->setObjectName("grdWays");
  grdWays->verticalHeader()->hide();
  grdWays->verticalHeader()->setMinimumSectionSize(16);
  grdWays->verticalHeader()->setDefaultSectionSize(16);
  grdWays->setShowGrid(true);
  grdWays->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grdWays->setSelectionBehavior(QAbstractItemView::SelectItems);
  grdWays->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Column sizing by hand; a double click on a column's edge sizes it to its content.
  grdWays->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grdWays->horizontalHeader()->setHighlightSections(false);
  grdWays->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  grdWays->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  grdWays->setIconSize(QSize(16, 12));
  SetColumns();

  PairSplitterSide4 = new QWidget;
  PairSplitterSide4->setObjectName("PairSplitterSide4");
  QWidget *p = PairSplitterSide4;

  chkDrawCaptions = new QCheckBox(QString::fromUtf8("Afficher les noms de tronçons"), p);
  chkDrawCaptions->setObjectName("chkDrawCaptions");
  chkDrawCaptions->setChecked(true);
  connect(chkDrawCaptions, &QCheckBox::toggled, this, [this] { Run(&TdlgOSMWaysUtils::chkDrawCaptionsChange); });

  Label1 = new QLabel("Largeur ligne", p);
  Label1->setObjectName("Label1");

  // Starts at 4.0; its value is the line width passed to the KML export.
  editLargeurLigne = NumberBox(p, "editLargeurLigne", 4.0);

  // Needs PairSplitterSide4 as parent, and must run before the grid below places cmbColors.
  CreateColourList();

  editHTMLColor = TextBox(p, "editHTMLColor", "", {324, 79, 116, 23});
  connect(editHTMLColor, &QLineEdit::textChanged, this, [this] { Run(&TdlgOSMWaysUtils::editHTMLColorChange); });

  lbColor = new QLabel(p);
  lbColor->setObjectName("lbColor");
  lbColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lbColor->setAutoFillBackground(true);
  lbColor->setMinimumHeight(21);

  // Preset with a sample section name so Button1 can be tried at once; its channel goes to Edit2.
  Edit1 = TextBox(p, "Edit1", "Troncon_5521.10 1", {236, 235, 80, 23});
  Button1 = new QPushButton("Canal", p);
  Button1->setObjectName("Button1");
  Button1->setToolTip(QString::fromUtf8("Canal d'un nom de tronçon"));
  connect(Button1, &QPushButton::clicked, this, [this] { Run(&TdlgOSMWaysUtils::Button1Click); });
  Edit2 = TextBox(p, "Edit2", "", {237, 287, 80, 23});

  // The panel in a grid that reflows with the splitter: the drawing's settings, the colour and
  // its HTML code, then the channel of a section name.
  auto *grid = new QGridLayout(p);
  // Column 2 takes the spare width so the label and field columns keep their natural widths; row 5
  // is a fixed gap and row 9 pushes the rows to the top.
  grid->setContentsMargins(8, 4, 8, 4);
  grid->setColumnStretch(2, 1);
  grid->addWidget(chkDrawCaptions, 0, 0, 1, 3);
  grid->addWidget(Label1, 1, 0);
  grid->addWidget(editLargeurLigne, 1, 1);
  grid->addWidget(new QLabel("Couleur", p), 2, 0);
  grid->addWidget(cmbColors, 2, 1);
  grid->addWidget(editHTMLColor, 3, 1);
  grid->addWidget(lbColor, 4, 1);
  grid->setRowMinimumHeight(5, 12);
  grid->addWidget(new QLabel(QString::fromUtf8("Nom de tronçon"), p), 6, 0);
  grid->addWidget(Edit1, 6, 1);
  grid->addWidget(Button1, 7, 1);
  grid->addWidget(Edit2, 8, 1);
  grid->setRowStretch(9, 1);

  PairSplitter2->addWidget(grdWays);
  PairSplitter2->addWidget(PairSplitterSide4);
  // Extra height goes to the settings panel, extra width to the map; the grid and left side keep
  // the sizes showEvent gives them.
  PairSplitter2->setStretchFactor(0, 0);
  PairSplitter2->setStretchFactor(1, 1);

  CdrDessin2D1 = new TCdrDessin2D;
  CdrDessin2D1->setObjectName("CdrDessin2D1");
  PairSplitter1->addWidget(PairSplitter2);
  PairSplitter1->addWidget(CdrDessin2D1);
  PairSplitter1->setStretchFactor(0, 0);
  PairSplitter1->setStretchFactor(1, 1);
}

// Every item carries its colour as int data; system entries take their swatch from the application
// palette, the others from their value, and the custom entry starts with FCustomColor.
void TdlgOSMWaysUtils::CreateColourList() {
  cmbColors = new QComboBox(PairSplitterSide4);
  cmbColors->setObjectName("cmbColors");
  cmbColors->setIconSize(QSize(16, 12));
  const QPalette pal = QApplication::palette();
  for (const TColorEntry &e : kCouleurs) {
    const QColor swatch = e.Role == QPalette::NoRole ? ToQColor(e.Color) : pal.color(e.Role);
    cmbColors->addItem(Swatch(swatch), e.Name, QVariant::fromValue<int>(e.Color));
  }
  cmbColors->addItem(Swatch(ToQColor(FCustomColor)), "Custom ...", QVariant::fromValue<int>(FCustomColor));
  // The list's own colour is blue; purple is the colour of its default entry, which it does not list.
  cmbColors->setProperty("DefaultColorColor", 0x00800080);
  // Selected before the handler is connected, so cmbColorsChange does not run here and
  // editHTMLColor stays empty. If kBlue is in no item, findData gives -1 and nothing is selected.
  cmbColors->setCurrentIndex(cmbColors->findData(QVariant::fromValue<int>(kBlue)));
  FColorIndex = cmbColors->currentIndex();
  // On the custom entry the dialog opens with the last custom colour; on cancel the combo goes
  // back to FColorIndex with its signals blocked, so this handler is not re-entered and
  // cmbColorsChange does not run. On accept the colour goes into the item's data and icon before
  // cmbColorsChange reads it.
  connect(cmbColors, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index == kCustomEntry) {
      const std::optional<TGraphicsColor> c = ChooseColor(this, FCustomColor);
      if (!c) {
        const QSignalBlocker block(cmbColors);
        cmbColors->setCurrentIndex(FColorIndex);
        return;
      }
      FCustomColor = *c;
      cmbColors->setItemData(kCustomEntry, QVariant::fromValue<int>(FCustomColor));
      cmbColors->setItemIcon(kCustomEntry, Swatch(ToQColor(FCustomColor)));
    }
    FColorIndex = index;
    Run(&TdlgOSMWaysUtils::cmbColorsChange);
  });
}

// An index with no item gives an invalid QVariant, whose toInt is 0.
TGraphicsColor TdlgOSMWaysUtils::ColorOfEntry(int index) const { return cmbColors->itemData(index).toInt(); }

// Reads the Window role that SetLbColor writes; autoFillBackground makes the label paint it.
TGraphicsColor TdlgOSMWaysUtils::LbColorColor() const { return FromQColor(lbColor->palette().color(QPalette::Window)); }

void TdlgOSMWaysUtils::SetLbColor(TGraphicsColor C) {
  QPalette pal = lbColor->palette();
  pal.setColor(QPalette::Window, ToQColor(C));
  lbColor->setPalette(pal);
}

// --- life of the window ---

void TdlgOSMWaysUtils::FormCreate(const std::string &dossierLibrairie) {
  // Drawing stays off until a file has been read: RedrawCarte returns at once until then.
  FCanRedessCarte = false;
  FConversion = dossierLibrairie.empty() ? std::make_unique<TConversionSysteme>()
                                         : std::make_unique<TConversionSysteme>(dossierLibrairie);
  // The service starts with the structure, as the journal has always shown it; without it the
  // window still works, and the nodes keep their degrees.
  FOSMWays = std::make_unique<TOSMStructureWays>([this] { FConversionStarted = StartConversionForWays(*FConversion); });
}

// Run on every program-requested show: the drawn elements are reset to sections and node names,
// and the frame's redraw and pick callbacks are set again.
void TdlgOSMWaysUtils::FormShow() {
  FElementsDrawn = edTroncons | edLibCanal;
  CdrDessin2D1->SetProcRedraw([this] { Run(&TdlgOSMWaysUtils::RedrawCarte); });
  CdrDessin2D1->SetProcPick([this](TPoint2Df PT) { Dialogs.Guard(this, [&] { GetNearTroncon(PT); }); });
}

void TdlgOSMWaysUtils::showEvent(QShowEvent *e) {
  // Done once, at the first show, when the splitters have their real size: with a 1180-pixel
  // splitter and a 5-pixel handle the map gets 1180 - 450 - 5 = 725 pixels; the max keeps each
  // size at least 1 in a small window.
  if (!FSplittersPlaced) {
    FSplittersPlaced = true;
    PairSplitter1->setSizes({450, std::max(1, PairSplitter1->width() - 450 - PairSplitter1->handleWidth())});
    PairSplitter2->setSizes({354, std::max(1, PairSplitter2->height() - 354 - PairSplitter2->handleWidth())});
  }
  QDialog::showEvent(e);
  // Spontaneous shows come from the window system, such as a restore from minimized; FormShow runs
  // only for shows the program asks for.
  if (!e->spontaneous())
    Run(&TdlgOSMWaysUtils::FormShow);
}

void TdlgOSMWaysUtils::FormCloseQuery(bool &CanClose) { CanClose = Dialogs.AskYesNo(this, "Quitter"); }

// Every way of closing (the window's close button, Escape, "Fermer") comes here.
void TdlgOSMWaysUtils::reject() {
  // Starts false so that an error raised while asking leaves the window open.
  bool canClose = false;
  Dialogs.Guard(this, [&] { FormCloseQuery(canClose); });
  if (canClose)
    QDialog::reject();
}

// --- commands ---

void TdlgOSMWaysUtils::acOpenOSMExecute() {
  const std::optional<std::string> f = Dialogs.ChooseFile(
      this, ProgramFolderRequest(TFileRequest::Open, "Fichiers OpenStreetMap (*.osm)|*.osm|Tous |*.*"));
  if (!f)
    return;
  // The conversion is passed only when it started; otherwise null is passed.
  try {
    *FOSMWays = ReadOsmWays(*f, FConversionStarted ? FConversion.get() : nullptr, FExecutor);
  } catch (const FileError &) {
    // A file that cannot be read leaves no section and no node, while the box of the nodes, the grid
    // and FCanRedessCarte stay as they were: a redraw then shows the grid and the scale only.
    *FOSMWays = TOSMStructureWays();
    // The rethrow lets the Guard of Run show the error, after the structure has been emptied.
    throw;
  }
  // SetMiniMaxi comes before ReInitialiseCadreDessin, which frames the map on the box of
  // coordinates the structure holds.
  FCanRedessCarte = true;
  FOSMWays->SetMiniMaxi(true, 100.0);
  ListerTroncons();
  ReInitialiseCadreDessin();
  RedrawCarte();
}

void TdlgOSMWaysUtils::acSaveToTextExecute() {
  TFileRequest r = ProgramFolderRequest(TFileRequest::Save, "Fichier CSV (*.csv)|*.csv|Tous|*.*", ".csv");
  r.ConfirmReplace = true;
  if (const std::optional<std::string> f = Dialogs.ChooseFile(this, r))
    WriteRoadSectionsCsv(*f, *FOSMWays, FExecutor);
}

void TdlgOSMWaysUtils::acExportKMLExecute() {
  TFileRequest r = ProgramFolderRequest(TFileRequest::Save, "Fichier KML (*.kml)|*.kml", ".kml");
  // Unlike the CSV export, no confirmation is asked before an existing KML file is replaced.
  r.ConfirmReplace = false;
  if (const std::optional<std::string> f = Dialogs.ChooseFile(this, r))
    WriteRoadSectionsKml(*f, *FOSMWays, *FConversion, editLargeurLigne->value(), FExecutor);
}

void TdlgOSMWaysUtils::acQuitExecute() { close(); }

void TdlgOSMWaysUtils::acZoomAllExecute() {
  ReInitialiseCadreDessin();
  RedrawCarte();
}

void TdlgOSMWaysUtils::acRedessExecute() { RedrawCarte(); }

// Only the edLibCanal bit changes: with both bits set (3), unchecking leaves 3 & ~2 = 1.
void TdlgOSMWaysUtils::chkDrawCaptionsChange() {
  if (chkDrawCaptions->isChecked())
    FElementsDrawn |= edLibCanal;
  else
    FElementsDrawn &= static_cast<TElementsDrawn>(~edLibCanal);
  RedrawCarte();
}

// setText only signals when the text changes, so the label is set here too: choosing an entry with
// the same HTML code still recolours it.
void TdlgOSMWaysUtils::cmbColorsChange() {
  editHTMLColor->setText(QString::fromStdString(ColorToHTML(ColorOfEntry(cmbColors->currentIndex()))));
  SetLbColor(HTMLToColor(editHTMLColor->text().toStdString(), kGrey));
}

void TdlgOSMWaysUtils::editHTMLColorChange() { SetLbColor(HTMLToColor(editHTMLColor->text().toStdString(), kGrey)); }

// A check of the channel-name rule on a section name typed in Edit1.
void TdlgOSMWaysUtils::Button1Click() {
  Edit2->setText(QString::fromStdString(GetNomCanalByNomTroncon(Edit1->text().toStdString())));
}

// --- grid and map ---

void TdlgOSMWaysUtils::ListerTroncons() {
  // clearContents deletes the items but keeps the header items, and setRowCount gives exactly one
  // row per way.
  const int n = FOSMWays->GetNbWays();
  grdWays->clearContents();
  grdWays->setColumnCount(static_cast<int>(std::size(kColonnes)));
  grdWays->setRowCount(n); // the header row is the grid's header
  // The button brush of the grid's palette, so the first column looks like the header.
  const QBrush fixedCell = grdWays->palette().button();
  for (int k = 0; k < n; ++k) {
    const TOsmWay &W = FOSMWays->GetWay(k);
    const std::string cells[] = {W.GetNameWay(),
                                 W.GetNomCanal(),
                                 W.GetStation(),
                                 Format("%d", {W.GetNbVertex()}),
                                 Format("%.0f", {W.GetLongueurTroncon()}),
                                 Format("%.0f", {W.GetMaxSpeed()}),
                                 Format("%.0f", {TravelTimeSeconds(W)}),
                                 ColorToHTML(W.GetCouleurTroncon())};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
      auto *item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      if (c == kColonneCouleur)
        item->setIcon(Swatch(ToQColor(W.GetCouleurTroncon())));
      if (c == 0) {
        // The fixed column: shaded like the header and not selectable.
        item->setBackground(fixedCell);
        // Only enabled, not selectable: a cell selection never includes a section's name.
        item->setFlags(Qt::ItemIsEnabled);
      }
      grdWays->setItem(k, c, item);
    }
  }
  // Runs again after filling: the header's size hint can differ once the grid holds rows.
  SetColumns();
}

// The designed widths, widened where a header would be cut, and the colour column as wide as its
// swatch and code.
void TdlgOSMWaysUtils::SetColumns() {
  for (int c = 0; c < grdWays->columnCount(); ++c) {
    grdWays->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kColonnes[c].Title)));
    // The designed width is kept unless the header needs more, e.g. "V max. (km/h)" needs more
    // than its 40 pixels.
    int width = std::max(kColonnes[c].Width, grdWays->horizontalHeader()->sectionSizeHint(c));
    if (c == kColonneCouleur) {
      const QFontMetrics fm = grdWays->fontMetrics();
      int digit = 0;
      for (char d : std::string_view("0123456789ABCDEF"))
        digit = std::max(digit, fm.horizontalAdvance(QChar(d)));
      // The swatch, the spaces around it and around the text, "#" and six hexadecimal digits.
      width = std::max(width, grdWays->iconSize().width() + 16 + fm.horizontalAdvance('#') + 6 * digit);
    }
    grdWays->setColumnWidth(c, width);
  }
}

// Frames the map on the structure's box of coordinates, as SetMiniMaxi last left it.
void TdlgOSMWaysUtils::ReInitialiseCadreDessin() {
  AfficherMessage("ReInitialiseCadreDessin");
  CdrDessin2D1->FrameOn(FOSMWays->GetCoordsMini(), FOSMWays->GetCoordsMaxi());
}

// Draws in layers: the grid, then the named nodes, then each section in its own colour at width 4,
// then DrawPipistrelle; Flush ends the drawing. Nothing is drawn before a file has been read.
void TdlgOSMWaysUtils::RedrawCarte() {
  AfficherMessage(Format("%s.RedrawCarte", {ClassName}));
  if (!FCanRedessCarte)
    return;
  TCdrDessin2D &F = *CdrDessin2D1;
  F.SetReadyDrawing(true);
  F.ResetContexteDessin();
  F.SetQuadrillageParams(true, 1000.0, kSilver);
  F.DrawQuadrilles();
  F.SetCurrentBrush(kSilver);
  F.SetCurrentLine(kRed, 0);
  // Only nodes with a non-blank name get a circle of radius 10 and their name 11 units up and
  // right of it.
  if (FElementsDrawn & edLibCanal) {
    const int32_t n = FOSMWays->GetNbVertex();
    for (int32_t i = 0; i < n; ++i) {
      const TVertexOrvane V = FOSMWays->GetAVertex(i);
      if (Trim(V.Nom).empty())
        continue;
      F.DrawCircle(V.X, V.Y, 10.0);
      F.DrawTexte(V.X + 11.0, V.Y + 11.0, V.Nom, 1);
    }
  }
  for (int32_t k = 0; k < FOSMWays->GetNbWays(); ++k) {
    const TOsmWay &W = FOSMWays->GetWay(k);
    // The line is set even for a section with no vertex, which is then skipped.
    F.SetCurrentLine(W.GetCouleurTroncon(), 4);
    if (W.GetNbVertex() == 0)
      continue;
    const TVertexOrvane first = FOSMWays->FindAVertexByIdx(W.GetVertexIndex(0));
    // Each section starts from its first vertex with false, then goes on to each next vertex with
    // true.
    F.DrawLineTo(first.X, first.Y, false);
    for (int32_t j = 1; j < W.GetNbVertex(); ++j) {
      const TVertexOrvane V = FOSMWays->FindAVertexByIdx(W.GetVertexIndex(j));
      F.DrawLineTo(V.X, V.Y, true);
    }
  }
  F.SetCurrentLine(kBlue, 1);
  F.DrawPipistrelle(2);
  F.Flush();
}

namespace {

// Distance from P to the segment AB.
double DistanceToSegment(const TPoint2Df &P, const TVertexOrvane &A, const TVertexOrvane &B) {
  // t is the projection of P on AB clamped to [0, 1], so the point found stays on the segment:
  // with A(0,0), B(10,0), P(5,3), t = 0.5 and the distance is 3; with P(15,4), t = 1.5 becomes 1
  // and the distance is hypot(-5, -4), about 6.4. A zero-length segment gives t = 0: the distance
  // to A.
  const double dx = B.X - A.X, dy = B.Y - A.Y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((P.X - A.X) * dx + (P.Y - A.Y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(A.X + t * dx - P.X, A.Y + t * dy - P.Y);
}

} // namespace

// The section drawn nearest to the point, within kPickPixels on screen: its name, channel,
// length, travel time and end nodes; else says that none lies there.
int TdlgOSMWaysUtils::NearestTroncon(TPoint2Df PT) const {
  // reach turns kPickPixels into map units by dividing by the frame's ratio: at 0.5 it is 20
  // units. A ratio of 0 or less gives reach 0, so only a point on a section is picked.
  const double scale = CdrDessin2D1->GetRappScrReal();
  const double reach = scale > 0 ? kPickPixels / scale : 0.0;
  int best = -1;
  double bestDistance = reach;
  for (int32_t k = 0; k < FOSMWays->GetNbWays(); ++k) {
    const TOsmWay &W = FOSMWays->GetWay(k);
    // Sections with fewer than two vertices have no segment and are never picked.
    for (int32_t j = 1; j < W.GetNbVertex(); ++j) {
      const double d = DistanceToSegment(PT, FOSMWays->FindAVertexByIdx(W.GetVertexIndex(j - 1)),
                                         FOSMWays->FindAVertexByIdx(W.GetVertexIndex(j)));
      // With <= the later of two sections at the same distance wins.
      if (d <= bestDistance) {
        bestDistance = d;
        best = k;
      }
    }
  }
  return best;
}

void TdlgOSMWaysUtils::GetNearTroncon(TPoint2Df PT) {
  const int k = NearestTroncon(PT);
  if (k < 0) {
    ShowMessage(this, QString::fromUtf8("Aucun tronçon à cet endroit."));
    return;
  }
  const TOsmWay &W = FOSMWays->GetWay(k);
  // A node with a blank name is shown by its number.
  const auto node = [&](int32_t j) {
    const TVertexOrvane V = FOSMWays->FindAVertexByIdx(W.GetVertexIndex(j));
    return Trim(V.Nom).empty() ? QString::number(V.Numero) : QString::fromStdString(V.Nom);
  };
  // The two-string arg fills %1 and %2, the next three fill %3 to %5, and the last fills %6 and %7
  // with the end nodes; the picked section has at least two vertices, so both ends exist.
  ShowMessage(this, QString::fromUtf8("Tronçon %1\nCanal : %2\nLongueur : %3 m\nTemps de parcours : %4 s\n"
                                      "Noeuds : %5 (de %6 à %7)")
                        .arg(QString::fromStdString(W.GetNameWay()), QString::fromStdString(W.GetNomCanal()))
                        .arg(W.GetLongueurTroncon(), 0, 'f', 0)
                        .arg(TravelTimeSeconds(W), 0, 'f', 0)
                        .arg(W.GetNbVertex())
                        .arg(node(0), node(W.GetNbVertex() - 1)));
}
