#include "ui/MainFrm.h"
#include "ui/WindowTest.h"

#include "app/Workspace.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "support/TestSupport.h"
#include "ui/CadreDessin2D.h"
#include "ui/MainFrmIcons.h"
#include "ui/frmAide.h"
#include "ui/frmCoucheSIG.h"
#include "ui/frmJournal.h"
#include "ui/frmOSMWaysUtils.h"
#include "ui/frmTraitementDonnees6Min.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace {

// A main window whose dialogs answer from the test and record what they were asked.
class MainWindow : public WindowTest {
protected:
  // For the screenshots: the sample outlines loaded and merged in a window of documentation size,
  // vertices drawn with a 60 m radius.
  void ShowSampleStructure() {
    form->resize(720, 1000);
    answerFile = std::string(TESSAREL_SAMPLES) + "/communes_vienne.txt";
    form->acLoadFichierPolygone->trigger();
    form->acGenererOrvaneStructure->trigger();
    form->editRayonVertex->setValue(60);
  }
  // Actions and separators ("-") of a menu or tool bar, by name.
  static std::vector<std::string> Names(const QList<QAction *> &actions) {
    std::vector<std::string> out;
    for (QAction *a : actions)
      out.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    return out;
  }
};

TEST_F(MainWindow, ActionListCaptionsShortcutsAndImages) {
  struct Row {
    const char *name, *caption, *shortcut;
    int image;
  };
  const Row table[] = {
      {"acLoadFichierPolygone", "Charger un fichier polygone", "Ctrl+O", 0},
      {"acSauverJournal", "Enregistrer le journal", "", 5},
      {"acLoadOSMFile", "Charger un fichier OSM", "", 0},
      {"acRedrawAll", "Redessiner tout", "F4", 6},
      {"acZoomTout", "Zoom tout", "F5", 7},
      {"acQuit", "Quitter", "Ctrl+Q", 1},
      {"acOuvrirKML", "Ouvrir un fichier KML", "Ctrl+K", 0},
      {"acLoadOrvaneZones", "Charger un fichier de zones Orvane", "Ctrl+S", 0},
      {"acExportGPX", "Exporter en GPX", "", 8},
      {"acCalculer", "Calculer", "", 9},
      {"acSaveAsZonesOrvane", "Générer un fichier de zones Orvane", "", 10},
      {"acGenererOrvaneStructure", "Générer structure Orvane", "", 9},
      {"acSaveAsPolygons", "Export vers fichier de polygones", "", 10},
      {"acOSMWaysUtils", "Outils OSM Ways", "", 11},
      {"acPreparerDonnees6Min", "Préparer données 6 minutes", "", 12},
      {"acControlerStructure", "Contrôler la structure", "", 13},
      {"acSimplifierStructure", "Simplifier la structure", "", 9},
      {"acImporterCoucheSIG", "Importer une couche SIG...", "", 3},
      {"acExporterCoucheSIG", "Exporter une couche SIG...", "", 4},
      {"acRegrouperZones", "Regrouper les zones...", "", 9},
      {"acZoomArriere", "Zoom arrière", "F6", 7},
      {"acChoisirSeuil", "Choisir le seuil...", "", 9},
  };
  const auto &list = form->ActionList1();
  ASSERT_EQ(list.size(), std::size(table));
  for (size_t i = 0; i < list.size(); ++i) {
    const Row &r = table[i];
    QAction *a = list[i];
    EXPECT_EQ(a->objectName().toStdString(), r.name);
    EXPECT_EQ(form->findChild<QAction *>(r.name), a) << r.name;
    EXPECT_EQ(a->text().toStdString(), r.caption) << r.name;
    EXPECT_EQ(a->shortcut(), QKeySequence(r.shortcut)) << r.name;
    EXPECT_EQ(a->property("ImageIndex").toInt(), r.image) << r.name;
    EXPECT_FALSE(a->icon().isNull()) << r.name;
  }
}

TEST_F(MainWindow, MenusAndToolBarInOrder) {
  ASSERT_EQ(form->menuBar()->actions().size(), 4);
  EXPECT_EQ(form->menuBar()->actions()[0]->text(), "&Fichier");
  EXPECT_EQ(form->menuBar()->actions()[1]->text(), "É&dition");
  EXPECT_EQ(form->menuBar()->actions()[2]->text(), "&Graphiques");
  EXPECT_EQ(form->menuBar()->actions()[3]->text(), "&Aide");
  EXPECT_EQ(Names(form->mnuEdition->actions()), (std::vector<std::string>{"acAnnuler", "acRetablir"}));
  EXPECT_EQ(form->acAnnuler->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(form->acRetablir->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
  const std::vector<std::string> fichier = {"acLoadFichierPolygone",
                                            "acLoadOSMFile",
                                            "acOuvrirKML",
                                            "acLoadOrvaneZones",
                                            "acImporterCoucheSIG",
                                            "-",
                                            "acOSMWaysUtils",
                                            "acPreparerDonnees6Min",
                                            "-",
                                            "acSaveAsZonesOrvane",
                                            "acSaveAsPolygons",
                                            "acExportGPX",
                                            "acExporterCoucheSIG",
                                            "-",
                                            "acSauverJournal",
                                            "-",
                                            "mnuFichiersRecents",
                                            "-",
                                            "acQuit"};
  EXPECT_EQ(Names(form->mnuFichier->actions()), fichier);
  const std::vector<std::string> graphiques = {"acCalculer",
                                               "acChoisirSeuil",
                                               "acSimplifierStructure",
                                               "acRegrouperZones",
                                               "-",
                                               "acRedrawAll",
                                               "acZoomTout",
                                               "acZoomArriere",
                                               "-",
                                               "acControlerStructure"};
  EXPECT_EQ(Names(form->mnuGraphiques->actions()), graphiques);
  const std::vector<std::string> toolBar = {"-",
                                            "acLoadFichierPolygone",
                                            "acLoadOSMFile",
                                            "acOuvrirKML",
                                            "acLoadOrvaneZones",
                                            "acImporterCoucheSIG",
                                            "acOSMWaysUtils",
                                            "-",
                                            "acPreparerDonnees6Min",
                                            "acExportGPX",
                                            "acExporterCoucheSIG",
                                            "acQuit",
                                            "-",
                                            "acCalculer",
                                            "-",
                                            "acZoomTout",
                                            "acZoomArriere",
                                            "acRedrawAll",
                                            "-",
                                            "acControlerStructure"};
  EXPECT_EQ(Names(form->ToolBar1->actions()), toolBar);
  EXPECT_EQ(form->ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);

  // "Générer structure Orvane" is reached by its button on "Général" only.
  EXPECT_EQ(form->Button1->text(), "Générer structure Orvane");
  QSignalSpy spy(form->acGenererOrvaneStructure, &QAction::triggered);
  form->Button1->click();
  EXPECT_EQ(spy.count(), 1);
}

// Ctrl+S keeps loading a zone file; Ctrl+Q quits (after its question), F1 opens the guide. Each
// key belongs to one action only.
TEST_F(MainWindow, KeysReachTheirActions) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const QList<QAction *> all = form->findChildren<QAction *>();
  const std::pair<QAction *, QKeySequence> keys[] = {{form->acLoadOrvaneZones, QKeySequence("Ctrl+S")},
                                                     {form->acQuit, QKeySequence("Ctrl+Q")},
                                                     {form->acGuide, QKeySequence(Qt::Key_F1)}};
  answerYes = false;
  for (const auto &[action, key] : keys) {
    SCOPED_TRACE(key.toString().toStdString());
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](QAction *a) { return a->shortcuts().contains(key); }), 1);
    QSignalSpy spy(action, &QAction::triggered);
    QTest::keyClick(form.get(), key[0].key(), key[0].keyboardModifiers());
    EXPECT_EQ(spy.count(), 1);
  }
  EXPECT_EQ(questions, QStringList{"Quitter"});
  EXPECT_TRUE(form->isVisible());
}

// "Aide": the guide shows its page and its pictures from the program's resources; "À propos"
// names the version and the libraries' licences.
TEST_F(MainWindow, HelpShowsTheGuideAndTheLicences) {
  EXPECT_EQ(Names(form->mnuAide->actions()), (std::vector<std::string>{"acGuide", "acAPropos"}));
  form->acGuide->trigger();
  auto *guide = form->findChild<TdlgGuide *>();
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->isVisible());
  const QString text = guide->Browser->toPlainText();
  for (const char *title : {"Charger et fusionner", "Contrôler", "Simplifier", "Regrouper", "couche SIG",
                            "Tronçons routiers", "six minutes"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(title))) << title;
  const QVariant picture = guide->Browser->loadResource(QTextDocument::ImageResource, QUrl("structure.png"));
  EXPECT_FALSE(QImage::fromData(picture.toByteArray()).isNull());
  form->acGuide->trigger(); // the same window again
  EXPECT_EQ(form->findChildren<TdlgGuide *>().size(), 1);

  form->acAPropos->trigger();
  auto *about = form->findChild<QMessageBox *>("dlgAPropos");
  ASSERT_NE(about, nullptr);
  for (const char *name : {"Tessarel 0.", "Qt", "GDAL", "PROJ", "GEOS", "pugixml", "LGPL", "MIT"})
    EXPECT_TRUE(about->text().contains(name)) << name;
  about->close();
}

// Size, place and the page in front come back at the next start.
TEST_F(MainWindow, SizeAndPageComeBackAtTheNextStart) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->resize(900, 600);
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  answerYes = true;
  ASSERT_TRUE(form->close());
  TForm1 next;
  next.SettingsFile = form->SettingsFile;
  next.Dialogs = form->Dialogs;
  next.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
  EXPECT_EQ(next.size(), QSize(900, 600));
  EXPECT_EQ(next.PageControl1->currentWidget(), next.TabSheet5);
}

TEST_F(MainWindow, QuitterAsksAndNoKeepsTheWindow) {
  answerYes = false;
  form->acQuit->trigger();
  EXPECT_EQ(questions, QStringList{"Quitter"});
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->close()); // the close box asks the same
  EXPECT_TRUE(form->isVisible());

  // Yes closes it, and the program ends with it although the journal window is still open.
  answerYes = true;
  bool timedOut = false;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  timeout.start(5000);
  QApplication::setQuitOnLastWindowClosed(true);
  QTimer::singleShot(0, form->acQuit, &QAction::trigger);
  QApplication::exec();
  QApplication::setQuitOnLastWindowClosed(false);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(questions.size(), 3);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindow, StartUp) {
  // The journal window exists and shows before the main window is shown.
  ASSERT_NE(dlgJournal, nullptr);
  EXPECT_TRUE(dlgJournal->isVisible());
  EXPECT_EQ(form->lsbJournal->model(), dlgJournal->Model());

  EXPECT_EQ(form->windowTitle(), "Tessarel");
  EXPECT_EQ(form->size(), QSize(1048, 630));
  EXPECT_EQ(form->PageControl1->currentIndex(), 0);
  const std::pair<const char *, const char *> pages[] = {{"TabSheet3", "Général"},
                                                         {"TabSheet4", "Polygones SHP"},
                                                         {"TabSheet5", "Structure Orvane"},
                                                         {"TabSheet1", "Journal"},
                                                         {"TabSheet6", "Contrôle"}};
  ASSERT_EQ(form->PageControl1->count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(form->PageControl1->widget(i)->objectName().toStdString(), pages[i].first);
    EXPECT_EQ(form->PageControl1->tabText(i).toStdString(), pages[i].second);
  }
  EXPECT_EQ(form->CadreDessinPolygonesSHP->parentWidget(), form->TabSheet4);
  EXPECT_EQ(form->CadreDessinGrapheOrvane->parentWidget(), form->TabSheet5);
  EXPECT_EQ(form->lsbJournal->parentWidget(), form->TabSheet1);

  EXPECT_EQ(form->FileListDirectory(), ProgramDirectory());
  EXPECT_EQ(ProgramDirectory().back(), QDir::separator().toLatin1());

  // The boxes feed the working data, and show numbers with a period.
  EXPECT_EQ(form->Work().Tolerance(), 20.0);
  EXPECT_EQ(form->Work().RayonVertex, 4.0);
  form->editToleranceCapture->setValue(12.5);
  form->editRayonVertex->setValue(-3.25);
  EXPECT_EQ(form->Work().Tolerance(), 12.5);
  EXPECT_EQ(form->Work().RayonVertex, -3.25);
  EXPECT_EQ(form->editToleranceCapture->text(), "12.50");
  // "Accrocher aux bords", off at first, under the tolerance.
  EXPECT_FALSE(form->Work().SnapEdges());
  form->chkAccrocherBords->setChecked(true);
  EXPECT_TRUE(form->Work().SnapEdges());
  EXPECT_LT(form->editToleranceCapture->geometry().bottom(), form->chkAccrocherBords->y());
  EXPECT_EQ(form->editToleranceCapture->x(), form->chkAccrocherBords->x());
  EXPECT_EQ(form->chkAccrocherBords->parentWidget(), form->Label1->parentWidget());
  // Each label shows whole, left of its box, whatever font stands in for Arial.
  EXPECT_LT(form->Label1->geometry().right(), form->editToleranceCapture->x());
  EXPECT_LT(form->Label2->geometry().right(), form->editRayonVertex->x());
  EXPECT_GE(form->Label1->width(), form->Label1->fontMetrics().horizontalAdvance(form->Label1->text()));
}

// "Général" reflows with the window: the list takes the page's height, every control stays on
// the page, shown whole, each label left of its box.
TEST_F(MainWindow, GeneralPageReflowsWithTheWindow) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (const QSize size : {QSize(1000, 700), QSize(1920, 1080), QSize(1048, 630)}) {
    SCOPED_TRACE(size.width());
    form->resize(size);
    QApplication::processEvents();
    const QRect page = form->TabSheet3->rect();
    EXPECT_GT(form->lsbFileOSM->height(), page.height() - 40);
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->lsbFileOSM, form->btnLoadAllOSM, form->Label1, form->editToleranceCapture, form->Label2,
             form->editRayonVertex, form->Label3, form->editToleranceSimplification, form->Button3, form->Button1}) {
      EXPECT_TRUE(page.contains(w->geometry())) << w->objectName().toStdString();
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
    }
    for (auto [label, box] : {std::pair{form->Label1, form->editToleranceCapture},
                              {form->Label2, form->editRayonVertex},
                              {form->Label3, form->editToleranceSimplification}}) {
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
      EXPECT_LT(label->geometry().right(), box->x());
      EXPECT_EQ(label->geometry().center().y(), box->geometry().center().y());
    }
  }
}

TEST_F(MainWindow, FileListShowsOnlyMatchingFilesByName) {
  TempDir dir;
  for (const char *n : {"b.osm", "a.osm", "c.txt", "d.osm.bak", "osm"})
    WriteFile(dir.file(n), "");
  std::filesystem::create_directory(dir.file("e.osm"));
  form->SetFileListDirectory(dir.path().string() + "/", "*.osm");
  QStringList items;
  for (int i = 0; i < form->lsbFileOSM->count(); ++i)
    items << form->lsbFileOSM->item(i)->text();
  EXPECT_EQ(items, (QStringList{"a.osm", "b.osm"}));
}

TEST_F(MainWindow, SauverJournalWritesTheJournal) {
  TempDir dir;
  ClearJournal();
  AfficherMessage("é1");
  AfficherMessage("");
  AfficherMessage("3");
  dlgJournal->close(); // closing the journal window loses nothing

  answerFile = std::nullopt;
  form->acSauverJournal->trigger();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Kind, TFileRequest::Save);
  EXPECT_EQ(requests[0].InitialDir, ProgramDirectory());
  EXPECT_EQ(requests[0].FileName, "Journal01.txt");
  EXPECT_EQ(requests[0].Filter, "");
  EXPECT_EQ(requests[0].DefaultExt, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  answerFile = dir.file("Journal01.txt");
  form->acSauverJournal->trigger();
  EXPECT_EQ(ReadFile(dir.file("Journal01.txt")), "é1\r\n\r\n3\r\n");
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindow, AnEscapedErrorShowsInTheErrorBoxAndTheWindowGoesOn) {
  TempDir dir;
  ClearJournal();
  AfficherMessage("ligne");
  const std::string bad = dir.file("absent/Journal01.txt");
  answerFile = bad;
  form->acSauverJournal->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_NE(errors[0].toStdString().find(bad), std::string::npos) << errors[0].toStdString();
  EXPECT_TRUE(form->isVisible());

  answerFile = dir.file("ok.txt");
  form->acSauverJournal->trigger();
  EXPECT_EQ(ReadFile(dir.file("ok.txt")), "ligne\r\n");
  EXPECT_EQ(errors.size(), 1);
}

// --- the two views and the polygon and zone commands ---

// Two rectangles side by side whose shared corners lie 5 m apart, and a line of two corners.
const std::string kPolygons = "polygone\t1\tA\t0\t0\t0\r\n"
                              "    1\t0\t0\r\n    2\t1000\t0\r\n    3\t1000\t500\r\n    4\t0\t500\r\n"
                              "    1\t0\t0\r\nendpolygone\r\n"
                              "polygone\t2\tB\t0\t0\t0\r\n"
                              "    2\t1005\t0\r\n    5\t2000\t0\r\n    6\t2000\t500\r\n    3\t1005\t500\r\n"
                              "    2\t1005\t0\r\nendpolygone\r\n"
                              "polygone\t3\tC\t0\t0\t0\r\n"
                              "    7\t500\t700\r\n    8\t1500\t700\r\nendpolygone\r\n";

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
// The first two colours of the merging's cycle.
const QRgb kAqua = qRgb(0, 255, 255);
const QRgb kYellow = qRgb(255, 255, 0);

// What a view shows once painted.
QImage Painted(TCdrDessin2D *frame) {
  frame->Vue()->grab();
  return frame->ShownImage();
}

QRgb At(TCdrDessin2D *frame, const QImage &img, double x, double y) { return img.pixel(frame->GetCoordsPlan({x, y})); }

int Count(const QImage &img, const QRect &box, QRgb colour) {
  const QRect r = box & img.rect();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += img.pixel(x, y) == colour;
  return n;
}

// Where the corner emblem lies.
QRect EmblemBox(const QImage &img) { return {img.width() - 64, 16, 64, 35}; }

class MainWindowViews : public MainWindow {
protected:
  void Load() {
    WriteFile(dir.file("p.txt"), kPolygons);
    answerFile = dir.file("p.txt");
    form->acLoadFichierPolygone->trigger();
  }
  Workspace &W() { return form->Work(); }
  TCdrDessin2D *Shp() { return form->CadreDessinPolygonesSHP; }
  TCdrDessin2D *Orv() { return form->CadreDessinGrapheOrvane; }

  TempDir dir;
};

TEST_F(MainWindowViews, APolygonFileShowsInBothViews) {
  EXPECT_EQ(Shp()->objectName(), "CadreDessinPolygonesSHP");
  EXPECT_EQ(Orv()->objectName(), "CadreDessinGrapheOrvane");
  Load();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Kind, TFileRequest::Open);
  EXPECT_EQ(requests[0].InitialDir, ProgramDirectory());
  EXPECT_EQ(requests[0].Filter, "");
  EXPECT_EQ(requests[0].DefaultExt, "");
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 3);
  EXPECT_EQ(W().ListeVertex().GetNbVertex(), 10); // the sentinel, A's 5 corners as they stand, 2 + 2
  EXPECT_TRUE(W().CanRedessPolygonesSHP());
  EXPECT_TRUE(W().CanRedessGrapheOrvane());

  // Each view framed on its box with a margin of 20 (the vertex box holds 22 more), the wide box
  // filling the width and centred in height; nothing drawn.
  EXPECT_TRUE(Logged("InitialiseCadreDessinSHP"));
  EXPECT_TRUE(Logged("Zone: (0.00 2000.00 -> 0.00 700.00"));
  EXPECT_TRUE(Logged("InitialiseCadreDessinOrvane"));
  EXPECT_TRUE(Logged("Zone: (-22.00 2022.00 -> -22.00 722.00"));
  EXPECT_FALSE(Logged("RedrawGrapheOrvane"));
  EXPECT_EQ(Shp()->GetRXMini(), -20.0);
  EXPECT_EQ(Shp()->GetRXMaxi(), 2020.0);
  // Centred above the lines over the bottom of the view.
  for (TCdrDessin2D *v : {Shp(), Orv()}) {
    const double visibleBottom = v->GetRYMini() + v->CoveredBottom() / v->GetRappScrReal();
    EXPECT_LE(visibleBottom, v == Shp() ? -20.0 : -42.0);
    EXPECT_NEAR((visibleBottom + v->GetTopY()) / 2, 350.0, 1e-9);
  }
  EXPECT_EQ(Orv()->GetRXMini(), -42.0);
  EXPECT_TRUE(Shp()->ShownImage().isNull());

  // Framed while its page was hidden, the view fits the page once shown.
  form->PageControl1->setCurrentWidget(form->TabSheet4);
  ASSERT_GT(Shp()->VueWidth(), 500);
  EXPECT_DOUBLE_EQ(Shp()->GetRappScrReal(), Shp()->VueWidth() / 2040.0);
  const QImage outlines = Painted(Shp());
  ASSERT_FALSE(outlines.isNull());
  EXPECT_EQ(At(Shp(), outlines, 0, 250), kAqua);
  EXPECT_EQ(At(Shp(), outlines, 2000, 250), kYellow);
  EXPECT_EQ(At(Shp(), outlines, 500, 250), kWhite);  // outlines only
  EXPECT_EQ(At(Shp(), outlines, 1000, 700), kWhite); // two corners: not drawn
  EXPECT_GT(Count(outlines, EmblemBox(outlines), kRed), 30);

  // The zone view: polygons filled through the shared vertices, a circle on every vertex, with
  // the radius of the box at the time of the paint.
  form->editRayonVertex->setValue(40);
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  const QImage zones = Painted(Orv());
  ASSERT_FALSE(zones.isNull());
  EXPECT_EQ(At(Orv(), zones, 500, 250), kAqua);
  EXPECT_EQ(At(Orv(), zones, 1500, 250), kYellow);
  EXPECT_EQ(At(Orv(), zones, 1000, 700), kWhite);
  const double pixels40 = 40 * Orv()->GetRappScrReal();
  for (const TPoint2Df v : {TPoint2Df{0, 0}, TPoint2Df{1000, 500}, TPoint2Df{500, 700}}) {
    const QPoint p = Orv()->GetCoordsPlan(v);
    EXPECT_EQ(zones.pixel(p), kWhite) << v.X << ", " << v.Y;
    const int rim = Count(zones, QRect(p - QPoint(25, 25), QSize(51, 51)), kRed);
    EXPECT_GT(rim, 2 * pixels40) << v.X << ", " << v.Y;
  }
  EXPECT_GT(Count(zones, EmblemBox(zones), kBlue), 30);

  // Discs narrower than a few pixels would only hide the zones at a national scale: left out.
  form->editRayonVertex->setValue(2 / Orv()->GetRappScrReal());
  const QImage tiny = Painted(Orv());
  ASSERT_FALSE(tiny.isNull());
  EXPECT_EQ(Count(tiny, QRect(QPoint(0, 0), Orv()->GetCoordsPlan({2000, 0})), kRed), 0);
  EXPECT_TRUE(errors.isEmpty());
}

// A click on a polygon says what it is in the status bar, its neighbours once the structure
// exists; the mouse's gestures are told while a view is in front; "Zoom arrière" widens the view
// in front only.
TEST_F(MainWindowViews, AClickDescribesThePolygonAndTheStatusBarTellsTheGestures) {
  EXPECT_TRUE(form->lbAideSouris->isHidden());
  Load();
  form->PageControl1->setCurrentWidget(form->TabSheet4);
  EXPECT_FALSE(form->lbAideSouris->isHidden());
  EXPECT_TRUE(form->lbAideSouris->text().contains("Ctrl+glisser"));
  ASSERT_FALSE(Painted(Shp()).isNull());
  QTest::mouseClick(Shp()->Vue(), Qt::LeftButton, Qt::NoModifier, Shp()->GetCoordsPlan({500, 250}));
  EXPECT_EQ(form->statusBar()->currentMessage(), "Zone 1 « A » : 0.50 km², 5 sommets");
  QTest::mouseClick(Shp()->Vue(), Qt::LeftButton, Qt::NoModifier, Shp()->GetCoordsPlan({1500, 650}));
  EXPECT_EQ(form->statusBar()->currentMessage(), ""); // nothing there

  form->Button1->click(); // the structure: A and B share their merged corners
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  ASSERT_FALSE(Painted(Orv()).isNull());
  QTest::mouseClick(Orv()->Vue(), Qt::LeftButton, Qt::NoModifier, Orv()->GetCoordsPlan({1500, 250}));
  EXPECT_TRUE(form->statusBar()->currentMessage().startsWith("Zone 2 « B » : "));
  EXPECT_TRUE(form->statusBar()->currentMessage().endsWith(", voisines : 1"));

  const double shp = Shp()->GetRappScrReal(), orv = Orv()->GetRappScrReal();
  form->acZoomArriere->trigger();
  EXPECT_DOUBLE_EQ(Orv()->GetRappScrReal(), orv / 2);
  EXPECT_DOUBLE_EQ(Shp()->GetRappScrReal(), shp);
  form->PageControl1->setCurrentWidget(form->TabSheet3);
  EXPECT_TRUE(form->lbAideSouris->isHidden());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowViews, CancellingALoadKeepsThePolygonsAndTheirView) {
  Load();
  form->PageControl1->setCurrentWidget(form->TabSheet4);
  EXPECT_FALSE(Painted(Shp()).isNull());
  answerFile = std::nullopt;
  form->acLoadFichierPolygone->trigger();
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 3);
  EXPECT_TRUE(W().CanRedessPolygonesSHP());
  EXPECT_FALSE(Painted(Shp()).isNull());

  // An unreadable file: the error box, the polygons and their view as they were, nothing merged
  // nor framed.
  answerFile = dir.file("absent.txt");
  ClearJournal();
  form->acLoadFichierPolygone->trigger();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 3);
  EXPECT_TRUE(W().CanRedessPolygonesSHP());
  EXPECT_FALSE(Logged("InitialiseCadreDessinSHP"));
}

TEST_F(MainWindowViews, RecalculerTakesTheToleranceAndCalculerDropsItsErrors) {
  // On an empty list "Calculer" succeeds and draws no polygon.
  form->acCalculer->trigger();
  EXPECT_TRUE(W().CanRedessGrapheOrvane());
  EXPECT_FALSE(Orv()->ShownImage().isNull());
  EXPECT_TRUE(errors.isEmpty());

  Load();
  form->editToleranceCapture->setValue(1);
  ClearJournal();
  form->Button3->click();
  EXPECT_EQ(W().ListeVertex().GetNbVertex(), 12); // B's corners 5 m off stand alone now
  const auto lines = JournalLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "RedrawGrapheOrvane"), 2); // drawn, framed, drawn
  EXPECT_FALSE(Shp()->ShownImage().isNull());
  EXPECT_FALSE(Orv()->ShownImage().isNull());

  // A merging that fails: "Calculer" says nothing, "Recalculer" shows the error; either way the
  // commands come back.
  form->OnCommandStep = [](int64_t, int64_t) { throw std::runtime_error("interrompu"); };
  form->acCalculer->trigger();
  EXPECT_TRUE(errors.isEmpty());
  form->Button3->click();
  EXPECT_EQ(errors, QStringList{"interrompu"});
  for (QAction *a : form->ActionList1())
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(form->Button3->isEnabled());
}

TEST_F(MainWindowViews, GenerateThenWriteAndReadBackTheZones) {
  Load();
  ClearJournal();
  form->Button1->click();
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1); // the journal tells the progress
  EXPECT_EQ(W().StructureZonesOrvane().GetNbZones(), 3);
  EXPECT_FALSE(Logged("RedrawGrapheOrvane"));

  requests.clear();
  answerFile = dir.file("zones.txt");
  form->acSaveAsZonesOrvane->trigger();
  EXPECT_EQ(form->statusBar()->currentMessage().toStdString(), "Fichier enregistré : " + dir.file("zones.txt"));
  answerFile = dir.file("polygones.txt");
  form->acSaveAsPolygons->trigger();
  EXPECT_EQ(form->statusBar()->currentMessage().toStdString(), "Fichier enregistré : " + dir.file("polygones.txt"));
  answerFile = dir.file("zones.txt");
  form->acLoadOrvaneZones->trigger();
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].Kind, i < 2 ? TFileRequest::Save : TFileRequest::Open);
    EXPECT_EQ(requests[i].InitialDir, dir.path().string()); // where the polygon file came from
    EXPECT_EQ(requests[i].Filter, i < 2 ? "Fichiers TXT (*.txt)|*.txt|Tous (*.*)|*.*"
                                        : "Fichiers zones Orvane (*.txt)|*.txt|Tous (*.*)|*.*");
    EXPECT_EQ(requests[i].DefaultExt, i < 2 ? ".txt" : "");
  }
  EXPECT_NE(ReadFile(dir.file("zones.txt")).find("$ZONES"), std::string::npos);
  const std::string polygones = ReadFile(dir.file("polygones.txt"));
  EXPECT_EQ(std::count(polygones.begin(), polygones.end(), '\n'), 3 + 12 + 3); // header, merged corners, end

  // Read back, the zones become the polygons, in the zone colours.
  const TListePolygonesSHP &L = W().ListePolygones();
  ASSERT_EQ(L.GetNbPolygones(), 3);
  EXPECT_EQ(L.GetPolygone(1).GetNom(), "B");
  EXPECT_EQ(L.GetPolygone(1).GetCouleur(), 0x00008000);
  EXPECT_EQ(L.GetPolygone(1).GetSommet(0).X, 1000.0);
  EXPECT_TRUE(W().CanRedessPolygonesSHP());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowViews, SimplifyShowsTheSimplifiedZones) {
  EXPECT_EQ(form->Label3->text(), "Seuil de simplification");
  EXPECT_EQ(form->editToleranceSimplification->value(), 20.0);
  Load();
  form->Button1->click();
  const int32_t before = W().StructureZonesOrvane().GetNbVertex();
  form->editToleranceSimplification->setValue(1000);
  form->acSimplifierStructure->trigger();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_LT(W().StructureZonesOrvane().GetNbVertex(), before);
  // The zone view draws the structure's vertices, on its page, framed.
  EXPECT_EQ(W().ListeVertex().GetNbVertex(), W().StructureZonesOrvane().GetNbVertex());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet5);
  EXPECT_FALSE(Painted(Orv()).isNull());
}

// The grouping file comes from the file dialog; the zone view then shows the grouped zones in
// front. A wrong file ends in the error box and changes nothing.
TEST_F(MainWindowViews, GroupingShowsTheGroupedZones) {
  Load();
  form->Button1->click();
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  const QImage before = Painted(Orv());
  ASSERT_FALSE(before.isNull());
  const QRgb boundaryBefore = At(Orv(), before, 1000, 250);
  form->PageControl1->setCurrentWidget(form->TabSheet3);
  WriteFile(dir.file("groupes.csv"), "zone;groupe;nom\r\n1;12;AB\r\n2;12\r\n");
  requests.clear();
  answerFile = dir.file("groupes.csv");
  form->acRegrouperZones->trigger();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Kind, TFileRequest::Open);
  EXPECT_EQ(requests[0].Filter, "Fichiers de regroupement (*.txt *.csv)|*.txt;*.csv|Tous (*.*)|*.*");
  EXPECT_TRUE(errors.isEmpty());
  const TStructureZonesOrvane &s = W().StructureZonesOrvane();
  ASSERT_EQ(s.GetNbZones(), 2); // A and B as one, the line C as it was
  EXPECT_EQ(s.ZoneAt(0).IDZone, 12);
  EXPECT_EQ(s.ZoneAt(0).NomZone, "AB");
  EXPECT_EQ(W().ListeVertex().GetNbVertex(), s.GetNbVertex());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet5);
  const QImage zones = Painted(Orv());
  ASSERT_FALSE(zones.isNull());
  // One zone, one fill on both sides of the former boundary, where no outline is drawn any more.
  const QRgb fill = At(Orv(), zones, 500, 250);
  EXPECT_NE(fill, kWhite);
  EXPECT_EQ(At(Orv(), zones, 1500, 250), fill);
  EXPECT_EQ(At(Orv(), zones, 1000, 250), fill);
  EXPECT_NE(boundaryBefore, fill);

  // Cancelled: nothing happens.
  answerFile = std::nullopt;
  form->acRegrouperZones->trigger();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(s.GetNbZones(), 2);
  // A wrong line: the error box names the file and the line.
  WriteFile(dir.file("faux.csv"), "12;1\r\nx;2\r\n");
  answerFile = dir.file("faux.csv");
  form->acRegrouperZones->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_NE(errors[0].toStdString().find("Fichier \"" + dir.file("faux.csv") + "\", ligne 2 : "), std::string::npos)
      << errors[0].toStdString();
  EXPECT_EQ(s.GetNbZones(), 2);
  EXPECT_EQ(s.ZoneAt(0).IDZone, 12);
}

TEST_F(MainWindowViews, OtherCommandsWaitWhileALongCommandRuns) {
  Load();
  requests.clear();
  answerYes = true;
  bool ran = false;
  // Runs while the generation lets the window handle its events.
  QTimer::singleShot(0, form.get(), [&] {
    ran = true;
    for (QAction *a : form->ActionList1())
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QPushButton *b : {form->btnLoadAllOSM, form->Button3, form->Button1})
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(form->ProgressBar1->isVisible());
    // The views still paint.
    EXPECT_TRUE(Shp()->isEnabled());
    EXPECT_FALSE(Painted(Shp()).isNull());
    // Nothing can reload or empty the list under the generation.
    form->acLoadFichierPolygone->trigger();
    form->acLoadOSMFile->trigger();
    form->Button3->click();
    form->btnLoadAllOSM->click();
    EXPECT_FALSE(form->close());
  });
  form->Button1->click();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 3);
  EXPECT_EQ(W().StructureZonesOrvane().GetNbZones(), 3);
  for (QAction *a : form->ActionList1())
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  for (QPushButton *b : {form->btnLoadAllOSM, form->Button3, form->Button1})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(form->ProgressBar1->isVisible());

  // Once it has ended, the window closes and empties the list.
  EXPECT_TRUE(form->close());
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 0);
  EXPECT_TRUE(errors.isEmpty());
}

// A second polygon file: one square to the east of kPolygons.
const std::string kSquareEast = "polygone\t9\tE\t0\t0\t0\r\n"
                                "    1\t5000\t0\r\n    2\t6000\t0\r\n    3\t6000\t1000\r\n    4\t5000\t1000\r\n"
                                "endpolygone\r\n";

// After a command that changes what the page in front draws, its view shows the new data at once,
// without waiting for a paint.
TEST_F(MainWindowViews, ThePageInFrontIsDrawnWhenACommandChangesIt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->PageControl1->setCurrentWidget(form->TabSheet4);
  QApplication::processEvents();
  Load();
  QImage shown = Shp()->ShownImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(At(Shp(), shown, 0, 250), kAqua);

  // Another file, read with the zone page in front.
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  QApplication::processEvents();
  WriteFile(dir.file("e.txt"), kSquareEast);
  answerFile = dir.file("e.txt");
  form->acLoadFichierPolygone->trigger();
  shown = Orv()->ShownImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(At(Orv(), shown, 5500, 500), kAqua);

  // Cancelled: the polygon view stays as it was.
  form->PageControl1->setCurrentWidget(form->TabSheet4);
  QApplication::processEvents();
  EXPECT_FALSE(Shp()->ShownImage().isNull());
  answerFile = std::nullopt;
  form->acLoadFichierPolygone->trigger();
  EXPECT_FALSE(Shp()->ShownImage().isNull());

  // An OSM outline, and the zone file read back: drawn at once too.
  answerFile = std::string(TESSAREL_SAMPLES) + "/ZT101-Beaulieu.osm";
  form->acLoadOSMFile->trigger();
  EXPECT_FALSE(Shp()->ShownImage().isNull());
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// F5 on "Général" draws both hidden views; what they drew then is never shown later, once the
// radius or the file has changed.
TEST_F(MainWindowViews, AViewDrawnWhileItsPageWasHiddenShowsTheCurrentData) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  Load();
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  QApplication::processEvents();
  form->PageControl1->setCurrentWidget(form->TabSheet3);
  form->acZoomTout->trigger();
  form->editRayonVertex->setValue(40);
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  QApplication::processEvents();
  QImage zones = Orv()->ShownImage();
  ASSERT_FALSE(zones.isNull());
  const QPoint corner = Orv()->GetCoordsPlan({1000, 500});
  const int radius40 = static_cast<int>(40 * Orv()->GetRappScrReal());
  ASSERT_GT(radius40, 6);
  EXPECT_EQ(zones.pixel(corner + QPoint(radius40 - 3, 0)), kWhite); // inside the larger disc

  form->PageControl1->setCurrentWidget(form->TabSheet3);
  form->acZoomTout->trigger();
  WriteFile(dir.file("e.txt"), kSquareEast);
  answerFile = dir.file("e.txt");
  form->acLoadFichierPolygone->trigger();
  form->PageControl1->setCurrentWidget(form->TabSheet4);
  QApplication::processEvents();
  const QImage outlines = Shp()->ShownImage();
  ASSERT_FALSE(outlines.isNull());
  EXPECT_EQ(At(Shp(), outlines, 5000, 500), kAqua);
  EXPECT_EQ(Count(outlines, outlines.rect(), kYellow), 0); // B of the first file is gone
}

// A command run from a button gives the keyboard focus back to the button: disabled meanwhile, the
// button had sent it on to "Seuil de fusion des noeuds", where typing would replace the tolerance.
TEST_F(MainWindowViews, FocusGoesBackWhereItWasAfterACommand) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Load();
  form->SetFileListDirectory(std::string(TESSAREL_SAMPLES) + "/", "ZT*.osm");
  for (QPushButton *button : {form->Button3, form->btnLoadAllOSM}) {
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), button) << button->objectName().toStdString();
    EXPECT_FALSE(form->editToleranceCapture->hasFocus());
  }
  // Typed in the box, a decimal comma: the tolerance the next command takes.
  form->editToleranceCapture->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(form->editToleranceCapture, "12,5");
  QTest::keyClick(form->editToleranceCapture, Qt::Key_Return);
  EXPECT_EQ(W().Tolerance(), 12.5);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// --- files: recent ones, the folder last used, dropped ones, and what an import that read
// nothing says ---

TEST_F(MainWindowViews, RecentFilesAndTheFolderLastUsed) {
  EXPECT_FALSE(form->mnuFichiersRecents->isEnabled()); // nothing opened yet
  Load();
  const std::string kml = std::string(TESSAREL_SAMPLES) + "/Communes-Nantes.kml";
  answerFile = kml;
  form->acOuvrirKML->trigger();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].InitialDir, dir.path().string());
  EXPECT_EQ(form->RecentFiles(), (std::vector<std::string>{kml, dir.file("p.txt")}));
  ASSERT_TRUE(form->mnuFichiersRecents->isEnabled());
  QList<QAction *> entries = form->mnuFichiersRecents->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]->text().toStdString(), "&1 " + kml);
  // Kept in the settings file for the next start.
  const QSettings settings(QString::fromStdString(form->SettingsFile), QSettings::IniFormat);
  EXPECT_EQ(settings.value("Fichiers/Recents").toStringList().size(), 2);
  EXPECT_EQ(settings.value("Fichiers/DernierDossier").toString().toStdString(), TESSAREL_SAMPLES);

  // An entry opens its file with its command, with no dialog, and comes first again.
  entries[1]->trigger();
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 3);
  EXPECT_EQ(form->RecentFiles().front(), dir.file("p.txt"));

  // At most eight, the latest first; a file that fails to import does not join them.
  for (int i = 0; i < 9; ++i) {
    const std::string name = dir.file(Format("p%d.txt", {i}));
    WriteFile(name, kPolygons);
    answerFile = name;
    form->acLoadFichierPolygone->trigger();
  }
  WriteFile(dir.file("vide.txt"), "");
  answerFile = dir.file("vide.txt");
  form->acLoadFichierPolygone->trigger();
  EXPECT_EQ(errors.size(), 1);
  const std::vector<std::string> recent = form->RecentFiles();
  ASSERT_EQ(recent.size(), size_t(TForm1::kMaxRecentFiles));
  EXPECT_EQ(recent.front(), dir.file("p8.txt"));
  EXPECT_EQ(recent.back(), dir.file("p1.txt"));
  EXPECT_EQ(form->mnuFichiersRecents->actions().size(), TForm1::kMaxRecentFiles);

  // A recent file that is gone: said, and dropped from the list.
  std::filesystem::remove(dir.file("p8.txt"));
  form->mnuFichiersRecents->actions().front()->trigger();
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[1].toStdString(), "Fichier introuvable : \"" + dir.file("p8.txt") + "\"");
  EXPECT_EQ(form->RecentFiles().front(), dir.file("p7.txt"));

  // A folder last used that is gone: the dialogs start in the program's folder again.
  const std::string gone = dir.file("parti");
  std::filesystem::create_directory(gone);
  WriteFile(gone + "/q.txt", kPolygons);
  answerFile = gone + "/q.txt";
  form->acLoadFichierPolygone->trigger();
  std::filesystem::remove_all(gone);
  answerFile = std::nullopt;
  form->acSaveAsZonesOrvane->trigger();
  EXPECT_EQ(requests.back().InitialDir, ProgramDirectory());
}

// A settings file whose list of recent files grew elsewhere: the window reads its first eight,
// for the menu at start and when a file joins them.
TEST_F(MainWindowViews, HugeRecentFileListKeepsItsFirstEight) {
  std::string list;
  for (int i = 0; i < 20000; ++i)
    list += Format(i ? ", /x/f%d.txt" : "/x/f%d.txt", {i});
  WriteFile(form->SettingsFile, "[Fichiers]\nRecents=" + list + "\n");
  const std::vector<std::string> first = {"/x/f0.txt", "/x/f1.txt", "/x/f2.txt", "/x/f3.txt",
                                          "/x/f4.txt", "/x/f5.txt", "/x/f6.txt", "/x/f7.txt"};
  EXPECT_EQ(form->RecentFiles(), first);
  Load();
  std::vector<std::string> expected = {dir.file("p.txt")};
  expected.insert(expected.end(), first.begin(), first.end() - 1);
  EXPECT_EQ(form->RecentFiles(), expected);
  EXPECT_EQ(form->mnuFichiersRecents->actions().size(), TForm1::kMaxRecentFiles);
}

TEST_F(MainWindowViews, ADroppedFileOpensWithTheCommandForItsKind) {
  const std::string samples = std::string(TESSAREL_SAMPLES) + "/";
  WriteFile(dir.file("notes.txt"), "ni polygone ni zone\r\n");
  struct Row {
    std::string file;
    QAction *command; // null: not a kind the window opens
    int polygons;
  };
  const Row rows[] = {
      {samples + "communes_vienne.txt", form->acLoadFichierPolygone, 6},
      {samples + "communes_vienne_zones.txt", form->acLoadOrvaneZones, 6},
      {samples + "Communes-Nantes.kml", form->acOuvrirKML, -1},
      {samples + "ZT101-Beaulieu.osm", form->acLoadOSMFile, 1},
      {dir.file("notes.txt"), nullptr, -1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.file);
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAction *a : form->ActionList1())
      spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::triggered));
    errors.clear();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(r.file))});
    const QPoint at = form->rect().center();
    // Offered as a move too, the file is taken as a copy: the source keeps it.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    QApplication::processEvents();
    for (size_t i = 0; i < spies.size(); ++i)
      EXPECT_EQ(spies[i]->count(), form->ActionList1()[i] == r.command ? 1 : 0)
          << form->ActionList1()[i]->objectName().toStdString();
    EXPECT_TRUE(requests.empty()); // no dialog
    if (!r.command) {
      ASSERT_EQ(errors.size(), 1);
      EXPECT_TRUE(errors[0].startsWith("Type de fichier non reconnu : \"" + QString::fromStdString(r.file)));
      continue;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    if (r.polygons >= 0) {
      EXPECT_EQ(W().ListePolygones().GetNbPolygones(), r.polygons);
    }
    EXPECT_EQ(form->RecentFiles().front(), r.file);
  }
  // Something else than files is not taken.
  QMimeData text;
  text.setText("communes_vienne.txt");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

// An import that read nothing from its file says so in the error box, with the file and why.
TEST_F(MainWindowViews, AnImportThatReadsNothingSaysWhyInTheErrorBox) {
  const std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  struct Row {
    QAction *command;
    const char *file;
    std::string content;
    const char *message; // then the file, then the reason
    const char *reason;
  };
  const Row rows[] = {
      {form->acLoadFichierPolygone, "vide.txt", "", "Aucun polygone importé", "le fichier est vide"},
      {form->acLoadFichierPolygone, "image.txt", binary, "Aucun polygone importé",
       "contenu binaire, ce n'est pas un fichier texte"},
      {form->acLoadFichierPolygone, "notes.txt", "bonjour\r\n", "Aucun polygone importé",
       "aucune ligne \"polygone\" dans le fichier"},
      {form->acLoadOSMFile, "ZT1-image.osm", binary, "Fichier OSM non importé",
       "contenu binaire, ce n'est pas un fichier texte"},
      {form->acLoadOSMFile, "ZT2-coupe.osm",
       "<osm>\n<node id='1' lat='47.2' lon='-1.5'/>\n<node id=", "Fichier OSM non importé", "XML mal formé, ligne 3"},
      {form->acLoadOSMFile, "ZT3-vide.osm", "<osm version='0.6'/>\n", "Fichier OSM non importé",
       "aucun noeud dans le fichier"},
      {form->acLoadOrvaneZones, "zones.txt", binary, "Aucune zone importée",
       "contenu binaire, ce n'est pas un fichier texte"},
      {form->acLoadOrvaneZones, "zones2.txt", "$COMMUNES\r\n0\r\n-1\r\n", "Aucune zone importée",
       "aucune zone dans le fichier (sections $VERTEX et $ZONES)"},
      {form->acOuvrirKML, "casse.kml", "<kml>\n<Document>\n</kml>\n", "Fichier KML non importé",
       "XML mal formé, ligne 3"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.file);
    WriteFile(dir.file(r.file), r.content);
    answerFile = dir.file(r.file);
    errors.clear();
    r.command->trigger();
    ASSERT_EQ(errors.size(), 1);
    const std::string expected = std::string(r.message) + " : \"" + dir.file(r.file) + "\" (" + r.reason;
    EXPECT_EQ(errors[0].toStdString().substr(0, expected.size()), expected);
    EXPECT_TRUE(form->RecentFiles().empty());
  }
}

// --- imports, exports and tool windows ---

TEST_F(MainWindowViews, KmlInGpxOut) {
  answerFile = std::string(TESSAREL_SAMPLES) + "/Communes-Nantes.kml";
  ClearJournal();
  form->acOuvrirKML->trigger();
  answerFile = dir.file("communes.gpx");
  form->acExportGPX->trigger();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Kind, TFileRequest::Open);
  EXPECT_EQ(requests[0].Filter, "Fichiers KML (*.kml)|*.kml|Tous (*.*)|*.*");
  EXPECT_EQ(requests[0].DefaultExt, "");
  EXPECT_EQ(requests[1].Kind, TFileRequest::Save);
  EXPECT_EQ(requests[1].Filter, "Fichiers GPX (*.gpx)|*.gpx|Tous (*.*)|*.*");
  EXPECT_EQ(requests[1].DefaultExt, ".gpx");
  // The first dialog starts in the program's folder, the next one where the first file was.
  EXPECT_EQ(requests[0].InitialDir, ProgramDirectory());
  EXPECT_EQ(requests[1].InitialDir, TESSAREL_SAMPLES);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

  // The outlines in Lambert-93, the polygon view framed on them; nothing drawn yet.
  const TListePolygonesSHP &L = W().ListePolygones();
  ASSERT_GT(L.GetNbPolygones(), 0);
  EXPECT_GT(L.GetCoordsMini().X, 300000.0);
  EXPECT_TRUE(W().CanRedessPolygonesSHP());
  EXPECT_TRUE(Logged("InitialiseCadreDessinSHP"));
  for (const TPoint2Df &p : {L.GetCoordsMini(), L.GetCoordsMaxi()})
    EXPECT_TRUE(QRect(0, 0, Shp()->VueWidth(), Shp()->VueHeight()).contains(Shp()->GetCoordsPlan(p)));
  EXPECT_TRUE(Shp()->ShownImage().isNull());
  const std::string gpx = ReadFile(dir.file("communes.gpx"));
  int tracks = 0;
  for (size_t at = gpx.find("<trk>"); at != std::string::npos; at = gpx.find("<trk>", at + 1))
    ++tracks;
  EXPECT_EQ(tracks, L.GetNbPolygones());
}

// Runs when the command's modal dialog of class T shows: `fill` sets it up, then it is accepted or
// cancelled.
template <class T> void AnswerDialog(bool accept, std::function<void(T *)> fill = {}) {
  QTimer::singleShot(0, [accept, fill] {
    T *dlg = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
        dlg = d;
    ASSERT_NE(dlg, nullptr);
    if (fill)
      fill(dlg);
    accept ? dlg->accept() : dlg->reject();
  });
}

TEST_F(MainWindowViews, GisLayerOutAndIn) {
  Load();
  requests.clear();
  const std::string gpkg = dir.file("communes.gpkg");
  answerFile = gpkg;
  AnswerDialog<TdlgExportCoucheSIG>(false);
  form->acExporterCoucheSIG->trigger();
  EXPECT_FALSE(std::filesystem::exists(gpkg)); // cancelled
  AnswerDialog<TdlgExportCoucheSIG>(true, [](TdlgExportCoucheSIG *d) { EXPECT_EQ(d->lbFormat->text(), "GPKG"); });
  form->acExporterCoucheSIG->trigger();
  ASSERT_TRUE(std::filesystem::exists(gpkg));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Kind, TFileRequest::Save);
  EXPECT_EQ(requests[0].DefaultExt, ".gpkg");
  EXPECT_NE(requests[0].Filter.find("GeoPackage (*.gpkg)|*.gpkg|Shapefile (*.shp)|*.shp"), std::string::npos);

  // Read back with the numbers from the file's field; a cancelled dialog changes nothing.
  requests.clear();
  W().EditPolygones().ClearListePolygones();
  AnswerDialog<TdlgImportCoucheSIG>(false);
  form->acImporterCoucheSIG->trigger();
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 0);
  ClearJournal();
  AnswerDialog<TdlgImportCoucheSIG>(true, [](TdlgImportCoucheSIG *d) {
    EXPECT_EQ(d->cbCouche->currentText(), "communes (Polygon)");
    EXPECT_EQ(d->cbNom->currentText(), "nom (String)");
    d->cbNumero->setCurrentIndex(d->cbNumero->findText("numero"));
  });
  form->acImporterCoucheSIG->trigger();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Kind, TFileRequest::Open);
  EXPECT_EQ(requests[1].InitialDir, dir.path().string()) << "the folder last used";
  EXPECT_NE(requests[1].Filter.find("*.gpkg;*.shp;*.geojson"), std::string::npos);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  const TListePolygonesSHP &L = W().ListePolygones();
  ASSERT_EQ(L.GetNbPolygones(), 3);
  EXPECT_EQ(L.GetPolygone(1).GetNumero(), 2);
  EXPECT_EQ(L.GetPolygone(1).GetNom(), "B");
  EXPECT_EQ(L.GetPolygone(1).GetSommet(1).X, 2000.0);
  EXPECT_TRUE(W().CanRedessPolygonesSHP());
  EXPECT_TRUE(Logged("InitialiseCadreDessinSHP"));
  EXPECT_EQ(Shp()->GetRXMini(), -20.0);

  // A file GDAL cannot read: the error box names it, the polygons stay.
  answerFile = dir.file("p.txt");
  form->acImporterCoucheSIG->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_NE(errors[0].toStdString().find(dir.file("p.txt")), std::string::npos) << errors[0].toStdString();
  EXPECT_EQ(L.GetNbPolygones(), 3);
}

// A dropped GIS layer opens with "Importer une couche SIG...": its dialog, no file dialog.
TEST_F(MainWindowViews, ADroppedGisLayerOpensWithTheImport) {
  const std::string gpkg = std::string(TESSAREL_SAMPLES) + "/communes_vienne.gpkg";
  requests.clear();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(gpkg))});
  QDragEnterEvent enter(form->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(form->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  ASSERT_TRUE(drop.isAccepted());
  AnswerDialog<TdlgImportCoucheSIG>(true); // the command runs once the drop is over
  QApplication::processEvents();
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 6);
  EXPECT_EQ(form->RecentFiles().front(), gpkg);
}

// The road-section window's file dialogs start where the main window's last one ended.
TEST_F(MainWindowViews, TheRoadSectionWindowStartsInTheFolderLastUsed) {
  Load();
  requests.clear();
  answerYes = true; // its closing question
  AnswerDialog<TdlgOSMWaysUtils>(false, [this](TdlgOSMWaysUtils *d) {
    answerFile = std::nullopt;
    d->acOpenOSM->trigger();
  });
  form->acOSMWaysUtils->trigger();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].InitialDir, dir.path().string());
  EXPECT_EQ(requests[0].Filter, "Fichiers OpenStreetMap (*.osm)|*.osm|Tous |*.*");
}

TEST_F(MainWindowViews, OsmFilesOneOrEveryOneOfTheList) {
  Load();
  // Cancelling "Charger un fichier OSM" leaves the list as it was.
  requests.clear();
  answerFile = std::nullopt;
  form->acLoadOSMFile->trigger();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Filter, "Fichiers OSM (*.osm)|*.osm|Tous (*.*)|*.*");
  EXPECT_EQ(requests[0].InitialDir, dir.path().string());
  EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 3);

  const std::string samples = std::string(TESSAREL_SAMPLES) + "/";
  answerFile = samples + "ZT102-Malakoff.osm";
  form->acLoadOSMFile->trigger();
  ASSERT_EQ(W().ListePolygones().GetNbPolygones(), 1);
  const TPolygoneSHP &P = W().ListePolygones().GetPolygone(0);
  EXPECT_EQ(P.GetNumero(), 102);
  EXPECT_EQ(P.GetNom(), "Malakoff.osm");
  EXPECT_EQ(P.GetNbSommets(), 6);
  EXPECT_EQ(P.GetCouleur(), 0x00FF0000);

  // "Charger polygones": every file of the list, in its order, the last one highlighted at the end.
  form->SetFileListDirectory(samples, "ZT*.osm");
  ASSERT_EQ(form->lsbFileOSM->count(), 3);
  ClearJournal();
  form->btnLoadAllOSM->click();
  ASSERT_EQ(W().ListePolygones().GetNbPolygones(), 3);
  EXPECT_EQ(W().ListePolygones().GetPolygone(2).GetNom(), "Trentemoult.osm");
  EXPECT_EQ(form->lsbFileOSM->currentRow(), 2);
  EXPECT_TRUE(Logged("Polygone: 0 - No: 101 - Nom: Beaulieu.osm - NbSommets: 5"));
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindow, ToolWindowsOpenAfreshEachTimeAndAreReleased) {
  struct Row {
    QAction *action;
    const char *className;
  };
  const Row rows[] = {{form->acOSMWaysUtils, TdlgOSMWaysUtils::staticMetaObject.className()},
                      {form->acPreparerDonnees6Min, TdlgTraitementDonnees6Min::staticMetaObject.className()}};
  answerYes = true; // the road-section window asks before it closes
  for (const Row &r : rows) {
    std::vector<QDialog *> shown;
    for (int i = 0; i < 2; ++i) {
      QTimer::singleShot(0, form.get(), [&] {
        const auto open = form->findChildren<QDialog *>();
        ASSERT_EQ(open.size(), 1);
        QDialog *dlg = open.front();
        shown.push_back(dlg);
        EXPECT_EQ(QApplication::activeModalWidget(), dlg);
        EXPECT_STREQ(dlg->metaObject()->className(), r.className);
        dlg->close();
        if (dlg->isVisible())
          dlg->done(QDialog::Rejected);
      });
      r.action->trigger();
      EXPECT_TRUE(form->findChildren<QDialog *>().isEmpty()) << r.className;
    }
    ASSERT_EQ(shown.size(), 2u) << r.className;
  }
  EXPECT_TRUE(errors.isEmpty());
}

// The sample outlines through the window's commands: both views draw them.
TEST_F(MainWindow, SampleOutlinesShowOnBothPages) {
  // Views as tall as the sample, whose top the framing would otherwise cut.
  form->resize(720, 1000);
  answerFile = std::string(TESSAREL_SAMPLES) + "/communes_vienne.txt";
  form->acLoadFichierPolygone->trigger();
  form->editRayonVertex->setValue(60);
  form->acZoomTout->trigger();
  const std::pair<QWidget *, TCdrDessin2D *> pages[] = {{form->TabSheet4, form->CadreDessinPolygonesSHP},
                                                        {form->TabSheet5, form->CadreDessinGrapheOrvane}};
  for (const auto &[page, frame] : pages) {
    form->PageControl1->setCurrentWidget(page);
    form->grab();
    const QImage view = frame->ShownImage();
    ASSERT_FALSE(view.isNull());
    const int drawn = view.width() * view.height() - Count(view, view.rect(), kWhite);
    EXPECT_GT(drawn, view.width() * view.height() / 100) << frame->objectName().toStdString();
  }
  EXPECT_TRUE(errors.isEmpty());
}

// "Zoom tout" in a landscape window: the sample's whole extent, north included, in both views,
// right after the load and after the merge.
TEST_F(MainWindow, ZoomToutShowsTheWholeExtentInBothViews) {
  form->resize(1000, 700);
  answerFile = std::string(TESSAREL_SAMPLES) + "/communes_vienne.txt";
  form->acLoadFichierPolygone->trigger();
  const auto expectWhole = [&](TCdrDessin2D *frame, const TPoint2Df &mini, const TPoint2Df &maxi, const char *when) {
    const QRect view(0, 0, frame->VueWidth(), frame->VueHeight());
    for (const TPoint2Df &p : {mini, maxi, TPoint2Df{mini.X, maxi.Y}, TPoint2Df{maxi.X, mini.Y}})
      EXPECT_TRUE(view.contains(frame->GetCoordsPlan(p)))
          << when << ", " << frame->objectName().toStdString() << ": " << p.X << ", " << p.Y;
  };
  const TPoint2Df mini = form->Work().ListePolygones().GetCoordsMini();
  const TPoint2Df maxi = form->Work().ListePolygones().GetCoordsMaxi();
  expectWhole(form->CadreDessinPolygonesSHP, mini, maxi, "load");
  form->acGenererOrvaneStructure->trigger();
  form->acZoomTout->trigger();
  expectWhole(form->CadreDessinPolygonesSHP, mini, maxi, "Zoom tout");
  const TListeVertex &vertex = form->Work().ListeVertex();
  expectWhole(form->CadreDessinGrapheOrvane, vertex.GetCoordsMini(), vertex.GetCoordsMaxi(), "Zoom tout");
  EXPECT_TRUE(errors.isEmpty());
}

TEST(MainWindowImages, DistinctPictures) {
  std::set<QByteArray> seen;
  for (int i = 0; i < kImageList1Count; ++i) {
    const QImage img = ImageList1(i).pixmap(16, 16).toImage();
    ASSERT_EQ(img.size(), QSize(16, 16)) << i;
    int painted = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        painted += qAlpha(img.pixel(x, y)) > 0;
    EXPECT_GT(painted, 30) << i;
    seen.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
  }
  EXPECT_EQ(seen.size(), size_t(kImageList1Count));
  EXPECT_TRUE(ImageList1(kImageList1Count).isNull());
}

} // namespace
