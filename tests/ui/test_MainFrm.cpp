#include "app/MainFrm.h"

#include "app/MainFrmIcons.h"
#include "app/Workspace.h"
#include "core/Journal.h"
#include "core/frmJournal.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

namespace {

// A main window whose dialogs answer from the test and record what they were asked.
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    ClearJournal();
    form = std::make_unique<TForm1>();
    form->Dialogs.ChooseFile = [this](QWidget *, const TFileRequest &r) {
      requests.push_back(r);
      return answerFile;
    };
    form->Dialogs.AskYesNo = [this](QWidget *, const QString &text) {
      questions << text;
      return answerYes;
    };
    form->Dialogs.ShowError = [this](QWidget *, const QString &m) { errors << m; };
    form->show();
  }
  void TearDown() override {
    form.reset();
    ClearJournal();
  }
  // Actions and separators ("-") of a menu or tool bar, by name.
  static std::vector<std::string> Names(const QList<QAction *> &actions) {
    std::vector<std::string> out;
    for (QAction *a : actions)
      out.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    return out;
  }

  std::unique_ptr<TForm1> form;
  std::vector<TFileRequest> requests;
  std::optional<std::string> answerFile;
  QStringList questions;
  bool answerYes = false;
  QStringList errors;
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
      {"acQuit", "Quitter", "", 1},
      {"acOuvrirKML", "Ouvrir un fichier KML", "Ctrl+K", 0},
      {"acLoadOrvaneZones", "Charger un fichier de zones Orvane", "Ctrl+S", 0},
      {"acExportGPX", "Exporter en GPX", "", 8},
      {"acCalculer", "Calculer", "", 9},
      {"acSaveAsZonesOrvane", "Générer un fichier de zones Orvane", "", 10},
      {"acGenererOrvaneStructure", "Générer structure Orvane", "", 9},
      {"acSaveAsPolygons", "Export vers fichier de polygones", "", 10},
      {"acOSMWaysUtils", "Outils OSM Ways", "", 11},
      {"acPreparerDonnees6Min", "Préparer données 6 minutes", "", 12},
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
  ASSERT_EQ(form->menuBar()->actions().size(), 2);
  EXPECT_EQ(form->menuBar()->actions()[0]->text(), "&Fichier");
  EXPECT_EQ(form->menuBar()->actions()[1]->text(), "&Graphiques");
  const std::vector<std::string> fichier = {"acLoadFichierPolygone",
                                            "acLoadOSMFile",
                                            "acOuvrirKML",
                                            "acLoadOrvaneZones",
                                            "-",
                                            "acOSMWaysUtils",
                                            "acPreparerDonnees6Min",
                                            "-",
                                            "acSaveAsZonesOrvane",
                                            "acSaveAsPolygons",
                                            "acExportGPX",
                                            "-",
                                            "acSauverJournal",
                                            "-",
                                            "acQuit"};
  EXPECT_EQ(Names(form->mnuFichier->actions()), fichier);
  const std::vector<std::string> graphiques = {"acCalculer", "-", "acRedrawAll", "acZoomTout"};
  EXPECT_EQ(Names(form->mnuGraphiques->actions()), graphiques);
  const std::vector<std::string> toolBar = {"-",
                                            "acLoadFichierPolygone",
                                            "acLoadOSMFile",
                                            "acOuvrirKML",
                                            "acLoadOrvaneZones",
                                            "acOSMWaysUtils",
                                            "-",
                                            "acPreparerDonnees6Min",
                                            "acExportGPX",
                                            "acQuit",
                                            "-",
                                            "acCalculer",
                                            "-",
                                            "acZoomTout",
                                            "acRedrawAll"};
  EXPECT_EQ(Names(form->ToolBar1->actions()), toolBar);
  EXPECT_EQ(form->ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);

  // "Générer structure Orvane" is reached by its button on "Général" only.
  EXPECT_EQ(form->Button1->text(), "Générer structure Orvane");
  QSignalSpy spy(form->acGenererOrvaneStructure, &QAction::triggered);
  form->Button1->click();
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(MainWindow, CtrlSLoadsAZoneFile) {
  int bound = 0;
  for (QAction *a : form->ActionList1())
    bound += a->shortcut() == QKeySequence("Ctrl+S");
  EXPECT_EQ(bound, 1);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QSignalSpy spy(form->acLoadOrvaneZones, &QAction::triggered);
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(spy.count(), 1);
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

  EXPECT_EQ(form->windowTitle(), "Form1");
  EXPECT_EQ(form->size(), QSize(1048, 630));
  EXPECT_EQ(form->PageControl1->currentIndex(), 0);
  const std::pair<const char *, const char *> pages[] = {{"TabSheet3", "Général"},
                                                         {"TabSheet4", "Polygones SHP"},
                                                         {"TabSheet5", "Structure Orvane"},
                                                         {"TabSheet2", "TabSheet2"},
                                                         {"TabSheet1", "Journal"}};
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
  EXPECT_EQ(form->Work().Tolerance, 20.0);
  EXPECT_EQ(form->Work().RayonVertex, 4.0);
  form->editToleranceCapture->setValue(12.5);
  form->editRayonVertex->setValue(-3.25);
  EXPECT_EQ(form->Work().Tolerance, 12.5);
  EXPECT_EQ(form->Work().RayonVertex, -3.25);
  EXPECT_EQ(form->editToleranceCapture->text(), "12.50");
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

TEST(MainWindowImages, ThirteenDistinctPictures) {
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
