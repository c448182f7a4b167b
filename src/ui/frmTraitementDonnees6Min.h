// The six-minute data window: lists the ".csv" files of a folder and converts one of them, or all,
// into the "PourBDD" sub-folder for a database load; a few test buttons try the record parsing on
// the values of edit boxes.
//
// The folder shown at opening is the one last chosen with "Choisir le dossier..." (kept in the
// settings file), else the user's home folder (DefaultDossier). The main window creates it with its own dialogs, runs
// it modally and deletes it:
//     TdlgTraitementDonnees6Min dlg(this, Dialogs);
//     dlg.exec();
#pragma once

#include "base/Parallel.h"
#include "ui/frmDialogs.h"

#include <QDialog>

#include <functional>
#include <string>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class TdlgTraitementDonnees6Min : public QDialog {
  Q_OBJECT
public:
  // settingsFile: the settings file that remembers the folder ("" for DefaultSettingsFile()).
  // executor: the threads the files are sorted and written on (the main window's).
  TdlgTraitementDonnees6Min(QWidget *parent, TDialogs dialogs, std::string settingsFile = "",
                            Executor executor = Executor());
  ~TdlgTraitementDonnees6Min() override;

  // tessarel.ini in $TESSAREL_CONFIG_DIR, else in the user's configuration folder + "tessarel".
  static std::string DefaultSettingsFile();
  // The folder listed when none was ever chosen: the user's home folder.
  static std::string DefaultDossier();

  TDialogs Dialogs;
  // A plain message box (Button2); tests put their own here.
  std::function<void(QWidget *parent, const QString &text)> ShowMessage;

  // The folder lsbFichiersCSV lists; setting it lists the folder's ".csv" files by name (none when
  // the folder cannot be read) and shows it in lbDossier.
  const std::string &Dossier() const { return FDossier; }
  void SetDossier(const std::string &D);

  QListWidget *lsbFichiersCSV;
  QPushButton *Button1;
  QPushButton *Button2;
  QLineEdit *Edit1;
  QDoubleSpinBox *editResult;
  QLineEdit *editDate1;
  QLineEdit *editTime1;
  QPushButton *Button3;
  QPushButton *Button4;
  QPushButton *btnExporterTout;
  QLabel *lbDossier;
  QPushButton *btnChoisirDossier;
  // Follows a conversion while it runs; hidden otherwise.
  QProgressBar *ProgressBar1;

protected:
  void showEvent(QShowEvent *e) override;

private:
  void FormShow();
  void Run(void (TdlgTraitementDonnees6Min::*handler)());
  QPushButton *MakeButton(const char *name, const char *caption, int w, void (TdlgTraitementDonnees6Min::*handler)());

  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void btnExporterToutClick();
  void btnChoisirDossierClick();

  std::string FSettingsFile;
  std::string FDossier;
  // The threads conversions run on.
  Executor FExecutor;
};
