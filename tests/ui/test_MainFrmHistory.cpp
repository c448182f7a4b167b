// The main window's commands as transactions: run off the window's thread, cancelled by
// "Annuler", undone and redone from "Édition" and its keys, refused when they read nothing.
#include "ui/MainFrm.h"
#include "ui/WindowTest.h"

#include "app/Workspace.h"
#include "base/Journal.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace {

const std::string kSamples = TESSAREL_SAMPLES;

class MainWindowHistory : public WindowTest {
protected:
  void SetUp() override {
    answerYes = true;
    WindowTest::SetUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  int32_t Corners() {
    int32_t n = 0;
    for (int32_t p = 0; p < W().ListePolygones().GetNbPolygones(); ++p)
      n += W().ListePolygones().GetPolygone(p).GetNbSommets();
    return n;
  }
};

} // namespace

// Load, simplify, then Ctrl+Z and Ctrl+Y (and Ctrl+Shift+Z): the polygons go back and forth,
// the menu names the command.
TEST_F(MainWindowHistory, LoadSimplifyUndoRedoWithTheKeys) {
  EXPECT_FALSE(form->acAnnuler->isEnabled());
  answerFile = kSamples + "/communes_vienne.txt";
  form->acLoadFichierPolygone->trigger();
  form->acGenererOrvaneStructure->trigger();
  const int32_t merged = Corners();
  form->editToleranceSimplification->setValue(500);
  form->acSimplifierStructure->trigger();
  const int32_t simplified = Corners();
  ASSERT_LT(simplified, merged);
  EXPECT_EQ(form->acAnnuler->text(), "Annuler Simplifier la structure");
  EXPECT_TRUE(form->acAnnuler->isEnabled());
  EXPECT_FALSE(form->acRetablir->isEnabled());

  QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Corners(), merged);
  EXPECT_EQ(form->acAnnuler->text(), "Annuler Générer structure Orvane");
  EXPECT_EQ(form->acRetablir->text(), "Rétablir Simplifier la structure");
  QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Corners(), simplified);
  QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Corners(), simplified);
  // The tolerance box is no step of its own.
  form->editToleranceCapture->setValue(3);
  EXPECT_EQ(form->acAnnuler->text(), "Annuler Simplifier la structure");
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The command runs on another thread while the window handles its events; "Annuler" stops it:
// nothing changes, one journal line says so, no error box.
TEST_F(MainWindowHistory, CancelledCommandChangesNothing) {
  answerFile = kSamples + "/communes_vienne.txt";
  form->acLoadFichierPolygone->trigger();
  const int32_t before = Corners();
  std::atomic<bool> offTheWindowsThread{false};
  QThread *const windowThread = QThread::currentThread();
  form->OnCommandStep = [&](int64_t, int64_t) {
    offTheWindowsThread = QThread::currentThread() != windowThread;
    // Clicked from the window's thread, where the button lives.
    QMetaObject::invokeMethod(
        form->btnAnnuler, [this] { form->btnAnnuler->click(); }, Qt::QueuedConnection);
    QThread::msleep(50);
  };
  answerFile = kSamples + "/ZT101-Beaulieu.osm";
  ClearJournal();
  form->acLoadOSMFile->trigger();
  EXPECT_TRUE(offTheWindowsThread);
  EXPECT_EQ(Corners(), before);
  EXPECT_TRUE(Logged("Charger un fichier OSM annulé"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(form->acAnnuler->text(), "Annuler Charger un fichier polygone");
  EXPECT_FALSE(form->btnAnnuler->isVisible());
  EXPECT_FALSE(form->ProgressBar1->isVisible());
}

// Inputs that give nothing or fail: the error box, the working set as it was.
TEST_F(MainWindowHistory, FailingInputsKeepTheWorkingSet) {
  answerFile = kSamples + "/communes_vienne.txt";
  form->acLoadFichierPolygone->trigger();
  const int32_t before = Corners();
  TempDir dir;
  std::string binary(4096, '\0');
  for (size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<char>(i * 131 + 7);
  WriteFile(dir.file("binaire.txt"), binary);
  WriteFile(dir.file("vide.txt"), "");
  WriteFile(dir.file("coupe.kml"), "<kml><Document><Folder><name>Tracks</name><Folder>");
  WriteFile(dir.file("vide.osm"), "<osm version='0.6'/>\n");
  const struct {
    std::string file;
    QAction *command;
  } cases[] = {
      {dir.file("binaire.txt"), form->acLoadFichierPolygone},
      {dir.file("vide.txt"), form->acLoadFichierPolygone},
      {dir.file("absent.txt"), form->acLoadFichierPolygone},
      {dir.file("coupe.kml"), form->acOuvrirKML},
      {dir.file("vide.osm"), form->acLoadOSMFile},
      {dir.file("binaire.txt"), form->acLoadOrvaneZones},
      {dir.file("vide.txt"), form->acImporterCoucheSIG},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file + " " + c.command->objectName().toStdString());
    errors.clear();
    answerFile = c.file;
    c.command->trigger();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(W().ListePolygones().GetNbPolygones(), 6);
    EXPECT_EQ(Corners(), before);
    EXPECT_EQ(form->acAnnuler->text(), "Annuler Charger un fichier polygone");
  }
}

// Quitting, or reading a zone file over a structure not written since it changed, says so.
TEST_F(MainWindowHistory, UnsavedStructureIsAskedFor) {
  answerFile = kSamples + "/communes_vienne.txt";
  form->acLoadFichierPolygone->trigger();
  form->acGenererOrvaneStructure->trigger();
  answerYes = false;
  EXPECT_FALSE(form->close());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], "La structure de zones a été modifiée depuis son dernier enregistrement.\nQuitter");
  answerFile = kSamples + "/communes_vienne_zones.txt";
  form->acLoadOrvaneZones->trigger();
  ASSERT_EQ(questions.size(), 2);
  EXPECT_EQ(questions[1], "La structure de zones a été modifiée depuis son dernier enregistrement.\n"
                          "Charger un fichier de zones Orvane");
  EXPECT_EQ(form->acAnnuler->text(), "Annuler Générer structure Orvane");

  // Written: the plain question again.
  TempDir dir;
  answerFile = dir.file("zones.txt");
  form->acSaveAsZonesOrvane->trigger();
  EXPECT_FALSE(form->close());
  EXPECT_EQ(questions.back(), "Quitter");
  answerYes = true;
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
