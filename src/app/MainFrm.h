// The main window: a thin shell over Workspace. It holds the controls, asks the user for files
// and answers through Dialogs, and runs every command through Dialogs.Guard, so an error that
// escapes a command ends in the error box and the program goes on.
#pragma once

#include "core/frmDialogs.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;
class TdlgJournal;
class TJournalView;
class Workspace;

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm1(QWidget *parent = nullptr);
  ~TForm1() override;

  // Every file choice, question and error box of the window (tests put their own here).
  TDialogs Dialogs = TDialogs::Standard();

  // The working data, created when the window is first shown.
  Workspace &Work();

  // The actions in the order of the action list.
  const std::vector<QAction *> &ActionList1() const { return FActionList; }

  // Lists in lsbFileOSM the files of Dir (with its trailing separator) whose names match Mask,
  // by name.
  void SetFileListDirectory(const std::string &Dir, const QString &Mask);
  const std::string &FileListDirectory() const { return FFileListDir; }

  QAction *acLoadFichierPolygone;
  QAction *acSauverJournal;
  QAction *acLoadOSMFile;
  QAction *acRedrawAll;
  QAction *acZoomTout;
  QAction *acQuit;
  QAction *acOuvrirKML;
  QAction *acLoadOrvaneZones;
  QAction *acExportGPX;
  QAction *acCalculer;
  QAction *acSaveAsZonesOrvane;
  QAction *acGenererOrvaneStructure;
  QAction *acSaveAsPolygons;
  QAction *acOSMWaysUtils;
  QAction *acPreparerDonnees6Min;

  QMenu *mnuFichier;
  QMenu *mnuGraphiques;
  QToolBar *ToolBar1;
  QTabWidget *PageControl1;
  QWidget *TabSheet3; // "Général"
  QWidget *TabSheet4; // "Polygones SHP"
  QWidget *TabSheet5; // "Structure Orvane"
  QWidget *TabSheet2; // "TabSheet2"
  QWidget *TabSheet1; // "Journal"

  QListWidget *lsbFileOSM;
  QPushButton *btnLoadAllOSM;
  QLabel *Label1;
  QDoubleSpinBox *editToleranceCapture;
  QLabel *Label2;
  QDoubleSpinBox *editRayonVertex;
  QPushButton *Button3;
  QPushButton *Button1;
  // Stand-ins for the two drawing frames, each filling its page.
  QWidget *CadreDessinPolygonesSHP;
  QWidget *CadreDessinGrapheOrvane;
  TJournalView *lsbJournal;

private slots:
  void acLoadFichierPolygoneExecute();
  void acSauverJournalExecute();
  void acLoadOSMFileExecute();
  void acRedrawAllExecute();
  void acZoomToutExecute();
  void acQuitExecute();
  void acOuvrirKMLExecute();
  void acLoadOrvaneZonesExecute();
  void acExportGPXExecute();
  void acCalculerExecute();
  void acSaveAsZonesOrvaneExecute();
  void acGenererOrvaneStructureExecute();
  void acSaveAsPolygonsExecute();
  void acOSMWaysUtilsExecute();
  void acPreparerDonnees6MinExecute();
  void btnLoadAllOSMClick();
  void Button3Click();

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;
  QMenu *createPopupMenu() override { return nullptr; }

private:
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool &CanClose);
  void FormClose();
  void CreateActions();
  void CreateMenusAndToolBar();
  void CreatePages();
  // Runs a handler of this window through the error box.
  void Run(void (TForm1::*handler)());

  std::unique_ptr<TdlgJournal> FJournalWindow;
  std::unique_ptr<Workspace> FWorkspace;
  std::vector<QAction *> FActionList;
  std::string FFileListDir;
  bool FShown = false;
};

extern TForm1 *Form1;
