// Before any Qt header: Qt's "slots" keyword would eat a member of that name.
#include "roads/OSMUtilitiesWays.h"

#include "ui/frmOSMWaysUtils.h"

#include "base/Journal.h"
#include "support/TestSupport.h"
#include "ui/CadreDessin2D.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Five sections, used by most tests below.
const std::string kSample = std::string(TESSAREL_SAMPLES) + "/rocade_troncons.osm";

// Full pixel values with alpha 0xFF, the form pixel() returns from the RGB32 image that Map gives.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000; // the circles of named nodes

// Counts only exact matches, so smoothed edges are left out; the tests compare against thresholds
// such as "more than 100".
int Count(const QImage &img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      n += img.pixel(x, y) == c;
  return n;
}

// Pixels of text: black, or nearly so where the letters are smoothed.
int Ink(const QImage &img) {
  // A pixel counts when each of its three channels is below 0x60.
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      n += qRed(p) < 0x60 && qGreen(p) < 0x60 && qBlue(p) < 0x60;
    }
  return n;
}

bool Contains(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The window shown off screen, its dialogs answering from the test.
class WaysWindow : public ::testing::Test {
protected:
  // The journal is cleared before the dialog is built, so the lines its construction logs come
  // first.
  void SetUp() override {
    ClearJournal();
    TDialogs d;
    // Every request is recorded. Answers are handed out in the order they were queued, and an
    // empty queue answers nullopt, as a cancelled file dialog would.
    d.ChooseFile = [this](QWidget *, const TFileRequest &r) -> std::optional<std::string> {
      requests.push_back(r);
      if (answers.empty())
        return std::nullopt;
      std::optional<std::string> a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    // Each question is recorded; the answer is answerYes, which starts false.
    d.AskYesNo = [this](QWidget *, const QString &text) {
      questions << text;
      return answerYes;
    };
    d.ShowError = [this](QWidget *, const QString &m) { errors << m; };
    // TESSAREL_BIN is the directory given to the dialog; another test gives an empty directory
    // instead to see the dialog without the conversion service.
    dlg = std::make_unique<TdlgOSMWaysUtils>(nullptr, d, TESSAREL_BIN);
    // ShowMessage belongs to the dialog, so it is set after construction, unlike the callbacks
    // handed over in TDialogs.
    dlg->ShowMessage = [this](QWidget *, const QString &m) { messages << m; };
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  void TearDown() override {
    answerYes = true;
    dlg.reset();
    ClearJournal();
  }
  // The file is queued before the trigger, so the dialog's file request receives it.
  void Open(const std::string &file) {
    answers.push_back(file);
    dlg->acOpenOSM->trigger();
  }
  QString Cell(int r, int c) const {
    const QTableWidgetItem *item = dlg->grdWays->item(r, c);
    return item ? item->text() : QString("<none>");
  }
  // Converted so that pixel() values compare directly with the constants above.
  QImage Map() const { return dlg->CdrDessin2D1->ShownImage().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<TdlgOSMWaysUtils> dlg;
  std::vector<TFileRequest> requests;
  std::vector<std::optional<std::string>> answers;
  QStringList questions, errors, messages;
  bool answerYes = false;
  TempDir dir;
};

} // namespace

TEST_F(WaysWindow, ActionsMenuToolBarAndControls) {
  struct Row {
    const char *name, *caption, *shortcut;
    int image;
  };
  // image is the action's "ImageIndex" property; an empty shortcut means none.
  const Row table[] = {{"acOpenOSM", "Ouvrir fichier ways OSM", "Ctrl+O", 0},
                       {"acSaveToText", "Exporter liste en CSV", "", 6},
                       {"acExportKML", "Exporter en KML", "", 7},
                       {"acQuit", "Fermer", "", 1},
                       {"acZoomAll", "Zoom tout", "", 5},
                       {"acRedess", "Redessin écran", "", 2},
                       {"acZoomWindow", "Zoom fenêtre", "", 4}};
  // ActionList1 must hold the actions in the table's order.
  ASSERT_EQ(dlg->ActionList1().size(), std::size(table));
  for (size_t i = 0; i < std::size(table); ++i) {
    const QAction *a = dlg->ActionList1()[i];
    EXPECT_EQ(a->objectName().toStdString(), table[i].name);
    EXPECT_EQ(a->text().toStdString(), table[i].caption);
    EXPECT_EQ(a->shortcut(), QKeySequence(table[i].shortcut)) << table[i].name;
    EXPECT_EQ(a->property("ImageIndex").toInt(), table[i].image) << table[i].name;
  }
  // Separators are written "-", so a menu or toolbar is compared as one list.
  const auto names = [](const QList<QAction *> &actions) {
    QStringList out;
    for (const QAction *a : actions)
      out << (a->isSeparator() ? "-" : a->objectName());
    return out;
  };
  ASSERT_EQ(dlg->MainMenu1->actions().size(), 1);
  EXPECT_EQ(dlg->MainMenu1->actions()[0]->text(), "&Fichier");
  EXPECT_EQ(names(dlg->MainMenu1->actions()[0]->menu()->actions()),
            QStringList({"acOpenOSM", "acSaveToText", "acExportKML", "-", "acQuit"}));
  EXPECT_EQ(names(dlg->ToolBar1->actions()), QStringList({"-", "acOpenOSM", "acSaveToText", "acExportKML", "-",
                                                          "acQuit", "-", "acZoomAll", "acRedess", "acZoomWindow"}));

  EXPECT_EQ(dlg->windowTitle(), "Tronçons OSM");
  EXPECT_EQ(dlg->PairSplitter1->sizes().value(0), 450);
  EXPECT_EQ(dlg->PairSplitter2->sizes().value(0), 354);
  EXPECT_EQ(dlg->chkDrawCaptions->text(), "Afficher les noms de tronçons");
  EXPECT_TRUE(dlg->chkDrawCaptions->isChecked());
  EXPECT_EQ(dlg->Label1->text(), "Largeur ligne");
  EXPECT_EQ(dlg->editLargeurLigne->value(), 4.0);
  EXPECT_EQ(dlg->editHTMLColor->text(), "");
  // Colours are held with red in the low byte, so 0x00FF0000 is blue.
  EXPECT_EQ(dlg->ColorOfEntry(dlg->cmbColors->currentIndex()), 0x00FF0000); // blue
  EXPECT_EQ(dlg->Edit1->text(), "Troncon_5521.10 1");
  EXPECT_EQ(dlg->Button1->text(), "Canal");
  EXPECT_FALSE(dlg->Button1->toolTip().isEmpty());
  EXPECT_EQ(dlg->Edit2->text(), "");
  // The checked captions box adds edLibCanal to edTroncons.
  EXPECT_EQ(dlg->ElementsDrawn(), edTroncons | edLibCanal);
  // The panel's controls stand in a grid, each label whole and left of its box, one box under
  // the other, whatever the font.
  dlg->show();
  QApplication::processEvents();
  // The panel must have a layout for the positions below to hold at any font.
  ASSERT_NE(dlg->PairSplitterSide4->layout(), nullptr);
  EXPECT_LT(dlg->Label1->geometry().right(), dlg->editLargeurLigne->x());
  EXPECT_GE(dlg->Label1->width(), dlg->Label1->sizeHint().width());
  const QWidget *column[] = {dlg->editLargeurLigne, dlg->cmbColors, dlg->editHTMLColor, dlg->lbColor, dlg->Edit1,
                             dlg->Button1,          dlg->Edit2};
  for (size_t i = 1; i < std::size(column); ++i)
    EXPECT_LT(column[i - 1]->geometry().bottom(), column[i]->y()) << i;
}

TEST_F(WaysWindow, OpeningTheSampleFillsTheGrid) {
  Open(kSample);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Kind, TFileRequest::Open);
  // The filter string is given to the dialog unchanged.
  EXPECT_EQ(requests[0].Filter, "Fichiers OpenStreetMap (*.osm)|*.osm|Tous |*.*");
  EXPECT_EQ(requests[0].InitialDir, ProgramDirectory());
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(dlg->CanRedessCarte());

  const QTableWidget *g = dlg->grdWays;
  struct Column {
    const char *title;
    int width;
  };
  // Units in the headers, none of them cut.
  const Column columns[] = {{"Tronçon", 120},  {"Canal", 70},         {"Station", 80},   {"Nb Pts", 45},
                            {"Long. (m)", 40}, {"V max. (km/h)", 40}, {"Temps (s)", 40}, {"Couleur", 50}};
  ASSERT_EQ(g->columnCount(), 8);
  // The designed width, or more where the header would be cut.
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(g->horizontalHeaderItem(c)->text().toStdString(), columns[c].title);
    // The designed width, or the header's size hint where that is larger; the last column may
    // stretch further, so it is only checked from below.
    const int width = std::max(columns[c].width, g->horizontalHeader()->sectionSizeHint(c));
    if (c < 7)
      EXPECT_EQ(g->columnWidth(c), width) << columns[c].title;
    else
      EXPECT_GE(g->columnWidth(c), width) << columns[c].title;
    EXPECT_GE(g->columnWidth(c), g->fontMetrics().horizontalAdvance(columns[c].title)) << columns[c].title;
  }
  // The colour column: a swatch of the section's colour beside its code, both shown whole.
  EXPECT_GE(g->columnWidth(7), g->iconSize().width() + g->fontMetrics().horizontalAdvance("#E03C31"));
  for (int r = 0; r < g->rowCount(); ++r) {
    const QImage swatch = g->item(r, 7)->icon().pixmap(g->iconSize()).toImage();
    ASSERT_FALSE(swatch.isNull()) << r;
    // The swatch's centre pixel has the colour named in the cell, compared in upper case.
    EXPECT_EQ(QColor(swatch.pixel(swatch.width() / 2, swatch.height() / 2)).name().toUpper(), Cell(r, 7)) << r;
  }
  // Name, channel, station, node count, speed, colour; length and time below.
  const char *rows[][6] = {{"Rocade_1003.01_Ext", "1003.01", "Station 1003", "3", "90", "#E03C31"},
                           {"Rocade_1003.02_Ext", "1003.02", "Station 1003", "3", "90", "#E03C31"},
                           {"Rocade_1004.01_Int", "1004.01", "Station 1004", "3", "90", "#2F7ED8"},
                           {"Rocade_1004.02_Int", "1004.02", "Station 1004", "3", "70", "#2F7ED8"},
                           {"RN137_1021.01_Nord", "1021.01", "Station 1021", "4", "110", "#3BA55C"}};
  ASSERT_EQ(g->rowCount(), static_cast<int>(std::size(rows)));
  for (int r = 0; r < g->rowCount(); ++r) {
    SCOPED_TRACE(rows[r][0]);
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(Cell(r, c).toStdString(), rows[r][c]);
    EXPECT_EQ(Cell(r, 5).toStdString(), rows[r][4]);
    EXPECT_EQ(Cell(r, 7).toStdString(), rows[r][5]);
    // Lengths are metres of Lambert-93 (a few hundred to a few thousand here), rounded.
    const double length = Cell(r, 4).toDouble();
    EXPECT_GT(length, 300);
    EXPECT_LT(length, 5000);
    EXPECT_EQ(length, std::round(dlg->OSMWays().GetWay(r).GetLongueurTroncon()));
    // Time in seconds is length × 3.6 / speed: 1000 m at 90 km/h gives 1000 × 3.6 / 90 = 40 s.
    const double time = dlg->OSMWays().GetWay(r).GetLongueurTroncon() * 3.6 / Cell(r, 5).toDouble();
    EXPECT_EQ(Cell(r, 6), QString::number(std::round(time)));
  }
  // The view is framed on the nodes widened by 100 m, with a margin of 20, shown whole: one
  // direction filled, the other centred. The map is drawn at once.
  const std::vector<std::string> journal = JournalLines();
  EXPECT_TRUE(Contains(journal, "ReInitialiseCadreDessin"));
  const TPoint2Df lo = dlg->OSMWays().GetCoordsMini(), hi = dlg->OSMWays().GetCoordsMaxi();
  const TCdrDessin2D &view = *dlg->CdrDessin2D1;
  // The view covers at least the node box widened by 20 on the left and right, within 1e-6.
  EXPECT_LE(view.GetRXMini(), lo.X - 20 + 1e-6);
  EXPECT_GE(view.GetRXMaxi(), hi.X + 20 - 1e-6);
  // The bottom that shows: above the lines over the view.
  const double bottom = view.GetRYMini() + view.CoveredBottom() / view.GetRappScrReal();
  EXPECT_LE(bottom, lo.Y - 20 + 1e-6);
  EXPECT_GE(view.GetTopY(), hi.Y + 20 - 1e-6);
  // Each axis is centred: the two ends add up to the same sum as the box's ends.
  EXPECT_NEAR(view.GetRXMini() + view.GetRXMaxi(), lo.X + hi.X, 1e-6);
  EXPECT_NEAR(bottom + view.GetTopY(), lo.Y + hi.Y, 1e-6);
  // At least one axis fits the widened box exactly.
  EXPECT_TRUE(std::abs(view.GetRXMini() - (lo.X - 20)) < 1e-6 || std::abs(bottom - (lo.Y - 20)) < 1e-6);
  EXPECT_TRUE(Contains(journal, "TdlgOSMWaysUtils.RedrawCarte"));
  // The section colour #E03C31 is already on the map after opening alone.
  EXPECT_GT(Count(Map(), 0xFFE03C31), 100);
  // The journal holds a "Zone: (" line with no closing parenthesis.
  EXPECT_TRUE(std::any_of(journal.begin(), journal.end(),
                          [](const std::string &l) { return l.rfind("Zone: (", 0) == 0 && l.find(')') == l.npos; }));
}

// The conversion service starts with the window's structure, as the journal has always shown it;
// the structure's end is logged when the window goes.
TEST_F(WaysWindow, StartAndEndAreLogged) {
  std::vector<std::string> lines = JournalLines();
  ASSERT_GE(lines.size(), 6u);
  // The first lines come from the dialog's construction, in this order.
  EXPECT_EQ(lines[0], "TOSMStructureWays: Initialisation objet XML");
  EXPECT_EQ(lines[1], "TListeVertex.ClearListeVertex");
  EXPECT_EQ(lines[2], " --> Recherche du fichier DLL");
  const auto ok = std::find(lines.begin(), lines.end(), "Convertisseur de coordonnées OK");
  ASSERT_NE(ok, lines.end());
  // The two lines that follow the converter's success are checked.
  ASSERT_GE(lines.end() - ok, 3);
  EXPECT_EQ(ok[1], "TOSMStructureWays.ClearListeWays");
  EXPECT_EQ(ok[2], "Pret a utiliser");
  // Cleared before the reset, so the lines left come from destroying the dialog; the last three
  // are checked.
  ClearJournal();
  dlg.reset();
  lines = JournalLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"TOSMStructureWays.Free", "TListeVertex.ClearListeVertex",
                                      "TOSMStructureWays.ClearListeWays"}));
}

// A service that does not start is not fatal: the window reads the sections, their nodes in degrees.
TEST_F(WaysWindow, WithoutTheConversionServiceNodesKeepTheirDegrees) {
  TempDir noLibrary;
  ClearJournal();
  // The second dialog shares the fixture's callbacks through dlg->Dialogs, so its file answers and
  // errors go through the same queues; its library directory is empty.
  TdlgOSMWaysUtils other(nullptr, dlg->Dialogs, noLibrary.path().string(), Executor(2));
  EXPECT_FALSE(Contains(JournalLines(), "Convertisseur de coordonnées OK"));
  answers.push_back(kSample);
  other.acOpenOSM->trigger();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(other.CanRedessCarte());
  ASSERT_EQ(other.grdWays->rowCount(), 5);
  // The first node of the first section stays near -1.7, 48.1, the degrees found in the file.
  const TVertexOrvane v = other.OSMWays().FindAVertexByIdx(other.OSMWays().GetWay(0).GetVertexIndex(0));
  EXPECT_NEAR(v.X, -1.7, 0.1);
  EXPECT_NEAR(v.Y, 48.1, 0.1);
}

TEST_F(WaysWindow, FailedOpeningShowsTheErrorAndKeepsTheMap) {
  Open(kSample);
  const int rows = dlg->grdWays->rowCount();
  // The last "Zone: (" line in the journal, or an empty string when there is none.
  const auto zoneLine = [] {
    const std::vector<std::string> lines = JournalLines();
    const auto zone = std::find_if(lines.rbegin(), lines.rend(), [](auto &l) { return l.starts_with("Zone: ("); });
    return zone == lines.rend() ? std::string() : *zone;
  };
  const std::string zone = zoneLine();
  ASSERT_NE(zone, "");
  Open(dir.file("absent.osm"));
  ASSERT_EQ(errors.size(), 1);
  // The error names the missing file.
  EXPECT_TRUE(errors[0].contains("absent.osm")) << errors[0].toStdString();
  EXPECT_TRUE(dlg->CanRedessCarte()); // kept from the last reading
  EXPECT_EQ(dlg->grdWays->rowCount(), rows);
  // The box of the nodes is the last one computed.
  ClearJournal();
  dlg->acZoomAll->trigger();
  // Zoom tout after the failure logs the same zone as before it.
  EXPECT_EQ(zoneLine(), zone);
  // Cancelling asks and does nothing.
  answers.push_back(std::nullopt);
  dlg->acOpenOSM->trigger();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(dlg->OSMWays().GetNbWays(), 0); // emptied by the failed reading
}

TEST_F(WaysWindow, MapDrawsGridSectionsInTheirColoursAndNamedNodes) {
  // Before any file: the redraw only logs, Zoom tout frames nothing.
  ClearJournal();
  dlg->acRedess->trigger();
  EXPECT_EQ(JournalLines(), std::vector<std::string>{"TdlgOSMWaysUtils.RedrawCarte"});
  ClearJournal();
  dlg->acZoomAll->trigger();
  const std::vector<std::string> before = JournalLines();
  // With no nodes read, the zone is all zeros and no image is drawn.
  EXPECT_TRUE(Contains(before, "Zone: (0.00 0.00 -> 0.00 0.00"));
  EXPECT_TRUE(Map().isNull());

  Open(kSample);
  dlg->acZoomAll->trigger();
  QImage map = Map();
  ASSERT_FALSE(map.isNull());
  // One count per section colour: each colour appears on the map.
  EXPECT_GT(Count(map, 0xFFE03C31), 100);
  EXPECT_GT(Count(map, 0xFF2F7ED8), 100);
  EXPECT_GT(Count(map, 0xFF3BA55C), 100);
  EXPECT_GT(Count(map, 0xFFC0C0C0), 100); // grid lines and circle fill
  // Kept to compare after the captions box is unticked and ticked again.
  const int circles = Count(map, kRed), ink = Ink(map);
  EXPECT_GT(circles, 0);
  EXPECT_GT(ink, 0);

  // Unticking the names removes circles and names at once; the sections stay.
  dlg->chkDrawCaptions->setChecked(false);
  // Unticking drops edLibCanal from the drawn elements.
  EXPECT_EQ(dlg->ElementsDrawn(), edTroncons);
  map = Map();
  EXPECT_EQ(Count(map, kRed), 0);
  EXPECT_LT(Ink(map), ink);
  EXPECT_GT(Count(map, 0xFF3BA55C), 100);
  dlg->chkDrawCaptions->setChecked(true);
  // Ticking again brings back exactly as many red pixels as before.
  EXPECT_EQ(Count(Map(), kRed), circles);
  EXPECT_NE(Count(Map(), kWhite), 0);
}

TEST_F(WaysWindow, SectionWithoutNodesIsListedAndSkippedOnTheMap) {
  // Way 10 has a name but no node and no colour; way 11 has two nodes and the colour #00FF00.
  WriteFile(dir.file("w.osm"), "<?xml version='1.0'?>\n<osm>\n"
                               "  <node id='1' lat='48.10' lon='-1.70' />\n"
                               "  <node id='2' lat='48.11' lon='-1.68' />\n"
                               "  <way id='10'>\n    <tag k='name' v='Vide_1' />\n  </way>\n"
                               "  <way id='11'>\n    <nd ref='1' />\n    <nd ref='2' />\n"
                               "    <tag k='colour' v='#00FF00' />\n    <tag k='name' v='Plein_2' />\n  </way>\n"
                               "</osm>\n");
  Open(dir.file("w.osm"));
  ASSERT_EQ(dlg->grdWays->rowCount(), 2);
  EXPECT_EQ(Cell(0, 3), "0");
  // With no node, length and speed read -1.
  EXPECT_EQ(Cell(0, 4), "-1");
  EXPECT_EQ(Cell(0, 5), "-1");
  EXPECT_EQ(Cell(0, 6), "4"); // -1 x 3.6 / -1, rounded
  // A section with no colour tag shows black.
  EXPECT_EQ(Cell(0, 7), "#000000");
  dlg->acZoomAll->trigger();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // The section with nodes is drawn in its own green; the empty one raises no error.
  EXPECT_GT(Count(Map(), 0xFF00FF00), 100);
}

TEST_F(WaysWindow, ExportsWriteTheChosenFiles) {
  Open(kSample);
  // Two answers queued for the two save requests, in order; requests[0] was the opening.
  answers = {dir.file("t.csv"), dir.file("t.kml")};
  dlg->editLargeurLigne->setValue(2.5);
  dlg->acSaveToText->trigger();
  dlg->acExportKML->trigger();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Kind, TFileRequest::Save);
  EXPECT_EQ(requests[1].Filter, "Fichier CSV (*.csv)|*.csv|Tous|*.*");
  EXPECT_EQ(requests[1].DefaultExt, ".csv");
  // Only the CSV request asks before replacing a file.
  EXPECT_TRUE(requests[1].ConfirmReplace);
  EXPECT_EQ(requests[2].Filter, "Fichier KML (*.kml)|*.kml");
  EXPECT_EQ(requests[2].DefaultExt, ".kml");
  EXPECT_FALSE(requests[2].ConfirmReplace);

  const std::string csv = ReadFile(dir.file("t.csv"));
  // The CSV header separates its columns with tabs and ends with CRLF.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Tronçon (CHAR(40))\tLibCanal (CHAR(20))\tStation (CHAR(20)\tNbPts "
                                             "(INT)\tLongueur (DOUBLE)\tVmax (DOUBLE)\tTemps (DOUBLE)");
  // Six line ends: the header and the five sections.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);
  EXPECT_NE(csv.find("RN137_1021.01_Nord\t1021.01\tStation 1021\t4\t"), std::string::npos);
  const std::string kml = ReadFile(dir.file("t.kml"));
  // The line width set in editLargeurLigne is written to the KML.
  EXPECT_NE(kml.find("<width>2.5</width>"), std::string::npos);
  // The style name comes from the channel with its dot turned into an underscore: 1021.01 gives
  // Style_1021_01.
  EXPECT_NE(kml.find("#Style_1021_01"), std::string::npos);

  // Cancelled: nothing written.
  dlg->acSaveToText->trigger();
  // Still the two files written above.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A double click on a section describes it; away from every section, says so.
TEST_F(WaysWindow, DoubleClickDescribesTheSectionThere) {
  Open(kSample);
  QWidget *vue = dlg->CdrDessin2D1->Vue();
  const TOSMStructureWays &ways = dlg->OSMWays();
  const TOsmWay &way = ways.GetWay(4); // RN137_1021.01_Nord
  const TVertexOrvane a = ways.FindAVertexByIdx(way.GetVertexIndex(0)),
                      b = ways.FindAVertexByIdx(way.GetVertexIndex(1));
  // GetCoordsPlan turns the map middle of the section's first segment into a point in the widget.
  const QPoint on = dlg->CdrDessin2D1->GetCoordsPlan({(a.X + b.X) / 2, (a.Y + b.Y) / 2});
  QTest::mouseMove(vue, on);
  QTest::mouseDClick(vue, Qt::LeftButton, Qt::NoModifier, on);
  ASSERT_EQ(messages.size(), 1);
  for (const QString &part :
       {QString("Tronçon RN137_1021.01_Nord"), QString("Canal : 1021.01"), "Longueur : " + Cell(4, 4) + " m",
        "Temps de parcours : " + Cell(4, 6) + " s", QString("Noeuds : 4")})
    EXPECT_TRUE(messages[0].contains(part)) << messages[0].toStdString() << " / " << part.toStdString();
  // The view's corner, away from every section.
  QTest::mouseMove(vue, {1, 1});
  QTest::mouseDClick(vue, Qt::LeftButton, Qt::NoModifier, {1, 1});
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[1], "Aucun tronçon à cet endroit.");
}

TEST_F(WaysWindow, ColourBoxesAndChannelCheck) {
  const int red = dlg->cmbColors->findText("clRed");
  ASSERT_GE(red, 0);
  dlg->cmbColors->setCurrentIndex(red);
  EXPECT_EQ(dlg->editHTMLColor->text(), "#FF0000");
  // LbColorColor holds red in the low byte: clRed gives 0x000000FF, and "#2F7ED8" gives
  // 0x00D87E2F.
  EXPECT_EQ(dlg->LbColorColor(), 0x000000FF);
  dlg->editHTMLColor->setText("#2F7ED8");
  EXPECT_EQ(dlg->LbColorColor(), 0x00D87E2F);
  dlg->editHTMLColor->setText("pas une couleur");
  // Text that is not a colour gives grey 0x00808080.
  EXPECT_EQ(dlg->LbColorColor(), 0x00808080);
  // The custom entry takes the colour chosen for it; a cancelled choice keeps the selection.
  const int custom = dlg->cmbColors->count() - 1;
  dlg->ChooseColor = [](QWidget *, TGraphicsColor) { return std::optional<TGraphicsColor>(0x00123456); };
  dlg->cmbColors->setCurrentIndex(custom);
  // 0x00123456 has red in its low byte, so it is shown as #563412.
  EXPECT_EQ(dlg->editHTMLColor->text(), "#563412");
  dlg->cmbColors->setCurrentIndex(red);
  // A chooser that returns no colour stands for a cancelled choice.
  dlg->ChooseColor = [](QWidget *, TGraphicsColor) { return std::optional<TGraphicsColor>(); };
  dlg->cmbColors->setCurrentIndex(custom);
  EXPECT_EQ(dlg->cmbColors->currentIndex(), red);
  EXPECT_EQ(dlg->editHTMLColor->text(), "#FF0000");

  dlg->Button1->click();
  // Edit2 gets Edit1's text after its "Troncon_" part.
  EXPECT_EQ(dlg->Edit2->text(), "5521.10 1");
}

TEST_F(WaysWindow, ClosingAsksQuitter) {
  // A refused "Quitter" keeps the window open, whether it comes from the action, the Escape key or
  // close().
  answerYes = false;
  dlg->acQuit->trigger();
  EXPECT_EQ(questions, QStringList{"Quitter"});
  EXPECT_TRUE(dlg->isVisible());
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_EQ(questions.size(), 2);
  EXPECT_TRUE(dlg->isVisible());
  answerYes = true;
  dlg->close();
  EXPECT_EQ(questions.size(), 3);
  EXPECT_FALSE(dlg->isVisible());
  // A dialog closed after "Quitter" is answered yes ends Rejected.
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
}
