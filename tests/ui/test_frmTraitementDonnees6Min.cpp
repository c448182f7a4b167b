/*
 * Drives the six-minute data window through its public widgets. File choice, yes/no prompts,
 * errors and messages are replaced by lambdas that record what they receive. Each test works on
 * its own copy of the sample folder and its own settings file. Choosing that folder fills the list
 * that the conversion buttons walk. Converted files are compared byte for byte with the output of
 * ConvertirFichierCSVToBDD6Min run directly on the same input.
 */
#include "ui/frmTraitementDonnees6Min.h"

#include "support/TestSupport.h"
#include "traffic/SixMinutes.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(TESSAREL_SAMPLES) / "6min";

// Keeps the list's display order, so comparing with a QStringList checks order as well as content.
QStringList Entries(const QListWidget *l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i)
    out << l->item(i)->text();
  return out;
}

// The window over a copy of the sample folder, with its settings in the test's own folder.
class SixMinutesWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ClearJournal();
    fs::create_directories(data);
    // Only regular files are copied, so subfolders of the samples never reach the list.
    for (const auto &e : fs::directory_iterator(kSamples))
      if (e.is_regular_file())
        fs::copy_file(e.path(), data / e.path().filename());
    // Every request is kept for later checks, and the current answer is returned; a std::nullopt
    // answer acts as a cancelled choice, which leaves the folder unchanged.
    dialogs.ChooseFile = [this](QWidget *, const TFileRequest &r) {
      requests.push_back(r);
      return answer;
    };
    // Every question is answered yes, so a conversion never stops to wait on the user.
    dialogs.AskYesNo = [](QWidget *, const QString &) { return true; };
    dialogs.ShowError = [this](QWidget *, const QString &m) { errors << m; };
    // The window is built last, because Make hands it the dialog hooks, and they must already be
    // set.
    dlg = Make();
  }
  void TearDown() override {
    dlg.reset();
    ClearJournal();
  }
  std::unique_ptr<TdlgTraitementDonnees6Min> Make() {
    auto d = std::make_unique<TdlgTraitementDonnees6Min>(nullptr, dialogs, settings);
    // ShowMessage belongs to each window, so Make sets it again on every window it builds,
    // including the one reopened in ChosenFolderIsShownAtTheNextOpening.
    d->ShowMessage = [this](QWidget *, const QString &m) { messages << m; };
    d->show();
    return d;
  }
  void ChooseDataFolder() {
    // The answer must be set before the click, since the click asks ChooseFile for it straight
    // away.
    answer = data.string();
    dlg->btnChoisirDossier->click();
  }

  TempDir dir;
  const fs::path data = dir.path() / "00_Donnees 6 Min";
  const fs::path out = data / "PourBDD";
  // The config subfolder does not exist yet; ChosenFolderIsShownAtTheNextOpening checks that the
  // file appears only after a folder is actually chosen.
  const std::string settings = dir.file("config/tessarel.ini");
  TDialogs dialogs;
  std::vector<TFileRequest> requests;
  std::optional<std::string> answer;
  QStringList errors, messages;
  std::unique_ptr<TdlgTraitementDonnees6Min> dlg;
};

} // namespace

TEST_F(SixMinutesWindow, ControlsAsDesigned) {
  EXPECT_EQ(dlg->windowTitle(), "Données six minutes");
  // Every button says what it does.
  const std::pair<QPushButton *, const char *> captions[] = {{dlg->btnExporterTout, "Convertir le dossier"},
                                                             {dlg->Button3, "Convertir le fichier"},
                                                             {dlg->Button1, "Rang"},
                                                             {dlg->Button2, "Date"},
                                                             {dlg->Button4, "Nature"}};
  for (const auto &[button, caption] : captions) {
    EXPECT_EQ(button->text().toStdString(), caption);
    EXPECT_FALSE(button->toolTip().isEmpty()) << caption;
  }
  // Laid out: the list on the left as tall as the window allows, the buttons right of it, shown
  // whole, at any size.
  for (const QSize size : {QSize(1085, 676), QSize(700, 450), QSize(1920, 1080)}) {
    dlg->resize(size);
    QApplication::processEvents();
    // At each size the list must take more than half the window's height.
    EXPECT_GT(dlg->lsbFichiersCSV->height(), dlg->height() / 2) << size.width();
    for (QPushButton *b : {dlg->btnExporterTout, dlg->Button1, dlg->Button2, dlg->Button3, dlg->Button4}) {
      EXPECT_GT(b->x(), dlg->lsbFichiersCSV->geometry().right()) << b->text().toStdString();
      EXPECT_TRUE(dlg->rect().contains(b->geometry())) << b->text().toStdString();
      // A button at least as wide as its caption's advance shows the caption without clipping.
      EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
    }
  }
  EXPECT_EQ(dlg->Edit1->text(), "Vitesse");
  EXPECT_EQ(dlg->editDate1->text(), "18/12/2012");
  EXPECT_EQ(dlg->editTime1->text(), "19:38");
  EXPECT_EQ(dlg->editResult->value(), 0.0);
  // No folder chosen yet: the user's home folder.
  EXPECT_EQ(dlg->Dossier(), QDir::homePath().toStdString());
  EXPECT_EQ(dlg->lbDossier->text(), QDir::homePath());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SixMinutesWindow, ConvertsEveryFileOfTheChosenFolderShowingProgress) {
  ChooseDataFolder();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Kind, TFileRequest::Folder);
  EXPECT_EQ(requests[0].InitialDir, QDir::homePath().toStdString());
  const QStringList names = {"Rocade_1003_2012-12-21.csv", "Rocade_1010_2013-01-07.csv"};
  ASSERT_EQ(Entries(dlg->lsbFichiersCSV), names);

  // The bar follows the bytes converted: it starts empty, passes the share of the first file with
  // that file's entry selected, and ends full with the last entry selected.
  struct Step {
    int value;
    QString selected;
    bool buttonEnabled, barVisible;
  };
  std::vector<Step> steps;
  // valueChanged fires only when the value changes, so each distinct bar value is one step. The
  // current item and button state are captured at that moment.
  QObject::connect(dlg->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
    const QListWidgetItem *item = dlg->lsbFichiersCSV->currentItem();
    steps.push_back(
        {value, item ? item->text() : QString(), dlg->btnExporterTout->isEnabled(), dlg->ProgressBar1->isVisible()});
  });
  EXPECT_FALSE(dlg->ProgressBar1->isVisible());
  dlg->btnExporterTout->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // Sizes are kept in int64_t so that first * 1000 cannot overflow. With a 3000-byte first file
  // and 5000 bytes in all, the middle step is 3000 * 1000 / 5000 = 600, truncated by integer
  // division.
  const int64_t first = static_cast<int64_t>(fs::file_size(data / names[0].toStdString()));
  const int64_t total = first + static_cast<int64_t>(fs::file_size(data / names[1].toStdString()));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].value, 0);
  EXPECT_EQ(steps[1].value, first * 1000 / total);
  EXPECT_EQ(steps[1].selected, names[0]);
  EXPECT_EQ(steps[2].value, 1000);
  EXPECT_EQ(steps[2].selected, names[1]);
  // While the bar moves, the button stays disabled and the bar stays visible at every recorded
  // step.
  for (const Step &s : steps) {
    EXPECT_FALSE(s.buttonEnabled);
    EXPECT_TRUE(s.barVisible);
  }
  EXPECT_TRUE(dlg->btnExporterTout->isEnabled());
  EXPECT_FALSE(dlg->ProgressBar1->isVisible());

  for (const QString &n : names) {
    const std::string converted = (out / ("0_Out_" + n.toStdString())).string();
    ASSERT_TRUE(fs::exists(converted)) << converted;
    // expected.csv is overwritten for each file, so each comparison uses that file's own reference
    // output.
    ConvertirFichierCSVToBDD6Min((data / n.toStdString()).string(), dir.file("expected.csv"));
    EXPECT_EQ(ReadFile(converted), ReadFile(dir.file("expected.csv")));
  }
  // One known row, tab-separated and ending in CR LF, guards against the reference converter and
  // the window being wrong in the same way.
  EXPECT_NE(ReadFile((out / ("0_Out_" + names[0].toStdString())).string())
                .find("1003.01\t2012-12-21\t07:00:00\t1\t0\t48\r\n"),
            std::string::npos);
}

TEST_F(SixMinutesWindow, FailingFileStopsTheLoopAndGivesTheButtonBack) {
  ChooseDataFolder();
  // The entry stays in the list, so the first file the loop reaches is already missing.
  fs::remove(data / "Rocade_1003_2012-12-21.csv"); // listed, then gone
  dlg->btnExporterTout->click();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("Rocade_1003_2012-12-21.csv")) << errors[0].toStdString();
  EXPECT_TRUE(dlg->btnExporterTout->isEnabled());
  // The output folder exists, but the second file was never converted: the loop ended at the first
  // failure.
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_FALSE(fs::exists(out / "0_Out_Rocade_1010_2013-01-07.csv"));
}

TEST_F(SixMinutesWindow, ChosenFolderIsShownAtTheNextOpening) {
  // A cancelled choice keeps the home folder and writes no settings.
  answer = std::nullopt;
  dlg->btnChoisirDossier->click();
  EXPECT_EQ(dlg->Dossier(), QDir::homePath().toStdString());
  EXPECT_FALSE(fs::exists(settings));
  ChooseDataFolder();
  EXPECT_EQ(dlg->lbDossier->text().toStdString(), data.string());
  EXPECT_TRUE(fs::exists(settings));
  // The first window is destroyed before the next one is built, so the folder can only come from
  // the settings file.
  dlg.reset();

  dlg = Make();
  EXPECT_EQ(dlg->Dossier(), data.string());
  EXPECT_EQ(dlg->lsbFichiersCSV->count(), 2);
  // The folder offered by the next choice is the one shown.
  answer = std::nullopt;
  dlg->btnChoisirDossier->click();
  EXPECT_EQ(requests.back().InitialDir, data.string());
}

TEST_F(SixMinutesWindow, SelectedFileConversion) {
  ChooseDataFolder();
  // Nothing selected: nothing happens, not even the output folder.
  dlg->lsbFichiersCSV->setCurrentRow(-1);
  dlg->Button3->click();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(errors.isEmpty());

  dlg->lsbFichiersCSV->setCurrentRow(1);
  dlg->Button3->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(fs::exists(out / "0_Out_Rocade_1010_2013-01-07.csv"));
  EXPECT_FALSE(fs::exists(out / "0_Out_Rocade_1003_2012-12-21.csv"));
}

TEST_F(SixMinutesWindow, TestButtons) {
  struct Case {
    const char *text;
    double button1, button4;
  };
  // Upper and lower case give different results: "taux" yields -1 from Button1 and 0 from Button4.
  // "66" yields 0 from both.
  for (const Case &c :
       {Case{"Taux", 3, 3}, Case{"taux", -1, 0}, Case{"66", 0, 0}, Case{"Vitesse", 2, 2}, Case{"Débit", 1, 1}}) {
    dlg->Edit1->setText(QString::fromUtf8(c.text));
    dlg->Button1->click();
    EXPECT_EQ(dlg->editResult->value(), c.button1) << c.text;
    dlg->Button4->click();
    EXPECT_EQ(dlg->editResult->value(), c.button4) << c.text;
  }
  dlg->Button2->click();
  ASSERT_EQ(messages.size(), 1);
  // The date is formatted with the system locale's short format and the time is checked with
  // seconds, so the test passes under any locale.
  const QLocale loc = QLocale::system();
  EXPECT_TRUE(messages[0].startsWith(loc.toString(QDate(2012, 12, 18), QLocale::ShortFormat)))
      << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("19:38:00")) << messages[0].toStdString();
}
