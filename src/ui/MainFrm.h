// The main window: a thin shell over Workspace. It holds the controls and the two views, asks the
// user for files and answers through Dialogs, and runs every command through Dialogs.Guard, so an
// error that escapes a command ends in the error box and the program goes on.
//
// Long commands let the window process its events (the pending-events hook) and advance the
// progress bar of the status bar. Meanwhile the other commands are disabled: one of them could
// empty or reload the polygon list under the running loop. The views still repaint, zoom and pan.
// A command that changes what the views draw says so with ViewsChanged(): the view of the page in
// front is drawn when the command ends.
//
// Files come from the file dialogs (which start in the folder last used), from the recent files of
// "Fichier", or dropped on the window: each opens with the command for its kind (OpenFile).
#pragma once

#include "base/Progress.h"

#include "ui/frmDialogs.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolBar;
class TCdrDessin2D;
class TdlgJournal;
class TJournalView;
class Workspace;
enum class TInputKind;

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm1(QWidget *parent = nullptr);
  ~TForm1() override;

  // Every file choice, question and error box of the window (tests put their own here).
  TDialogs Dialogs = TDialogs::Standard();
  // The settings file that keeps the folder last used and the recent files (tests put their own).
  std::string SettingsFile = SettingsFilePath();

  // The working data, created when the window is first shown.
  // Called at each step of a running command, after the window's own work (tests: an exception
  // thrown here stops the command as a failure of its own would).
  std::function<void(int64_t done, int64_t total)> OnCommandStep;
  Workspace &Work();

  // The actions in the order of the action list.
  const std::vector<QAction *> &ActionList1() const { return FActionList; }

  // Lists in lsbFileOSM the files of Dir (with its trailing separator) whose names match Mask,
  // by name (Workspace::ListeFichiersOSM).
  void SetFileListDirectory(const std::string &Dir, const std::string &Mask);
  const std::string &FileListDirectory() const { return FFileListDir; }

  // The two views. Reinitialise... frames a view on its data (nothing is redrawn); Redraw... is
  // its redraw routine, which every paint of the view calls and commands call after their work.
  void ReinitialiseCadreDessinSHP();
  void RedrawPolygonesSHP();
  void ReinitialiseCadreDessinOrvane();
  void RedrawGrapheOrvane();
  // Page "Contrôle": one row per finding of the last check; FrameFinding frames the zone view
  // on the finding of a row and brings it to the front.
  void FillControle();
  void FrameFinding(int Row);

  // A command is running (commands are then disabled, and the window cannot close).
  bool Busy() const { return FBusy > 0; }

  // What the views draw has changed: the view of the page in front is drawn when the running
  // command ends (at once outside a command), unless it was drawn after this call.
  void ViewsChanged();

  // Opens a file with the command for its kind, as a dropped file or a recent file does: polygon
  // file, zone file, KML, OSM outline. An unknown kind or a missing file ends in the error box.
  void OpenFile(const std::string &fileName);
  // The files opened last, the latest first (at most kMaxRecentFiles).
  std::vector<std::string> RecentFiles() const;
  static constexpr int kMaxRecentFiles = 8;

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
  QAction *acControlerStructure;
  QAction *acSimplifierStructure;
  QAction *acImporterCoucheSIG;
  QAction *acExporterCoucheSIG;
  QAction *acRegrouperZones;

  QMenu *mnuFichier;
  QMenu *mnuFichiersRecents; // "Fichiers récents", in "Fichier"
  QMenu *mnuGraphiques;
  QToolBar *ToolBar1;
  QTabWidget *PageControl1;
  QWidget *TabSheet3; // "Général"
  QWidget *TabSheet4; // "Polygones SHP"
  QWidget *TabSheet5; // "Structure Orvane"
  QWidget *TabSheet2; // "TabSheet2"
  QWidget *TabSheet1; // "Journal"
  QWidget *TabSheet6; // "Contrôle"

  QListWidget *lsbFileOSM;
  QPushButton *btnLoadAllOSM;
  QLabel *Label1;
  QDoubleSpinBox *editToleranceCapture;
  QLabel *Label2;
  QDoubleSpinBox *editRayonVertex;
  QLabel *Label3;
  QDoubleSpinBox *editToleranceSimplification; // metres
  QPushButton *Button3;
  QPushButton *Button1;
  TCdrDessin2D *CadreDessinPolygonesSHP;
  TCdrDessin2D *CadreDessinGrapheOrvane;
  TJournalView *lsbJournal;
  QTableWidget *tblControle;
  // In the status bar, shown while a long command reports its progress.
  QProgressBar *ProgressBar1 = nullptr;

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
  void acSimplifierStructureExecute();
  void acImporterCoucheSIGExecute();
  void acExporterCoucheSIGExecute();
  void acRegrouperZonesExecute();
  void btnLoadAllOSMClick();
  void Button3Click();
  void acRedrawGrapheOrvaneExecute();
  void acControlerStructureExecute();

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dropEvent(QDropEvent *e) override;
  QMenu *createPopupMenu() override { return nullptr; }

private:
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool &CanClose);
  void FormClose();
  void CreateActions();
  void CreateMenusAndToolBar();
  void CreatePages();
  void CreateViews();
  void SizeHiddenPages(QWidget *shown);
  void CreateControlePage();
  // The findings of the last check as markers on the zone view, between its redraw's
  // ResetContexteDessin and Flush; RedrawControleSeul draws them alone on a view with nothing
  // else to show.
  void DrawControleMarkers(TCdrDessin2D &Vue);
  void RedrawControleSeul();
  // Runs a handler of this window through the error box; a command runs with the other commands
  // disabled.
  enum TRunKind { rkCommand, rkFree };
  void Run(void (TForm1::*handler)(), TRunKind kind = rkCommand);
  void EnableCommands(bool enabled);
  void ShowProgress(int64_t done, int64_t total);
  // The progress given to the commands: the bar follows them, and the window handles its events.
  Progress &CommandProgress();
  class TCommandRunning;
  class TWindowProgress;
  // Draws the view of the page in front when ViewsChanged() was called since it was last drawn.
  void DrawChangedView();

  // The file dialog of a command, starting in the folder last used; a file being opened by
  // OpenFile is the answer without any dialog.
  std::optional<std::string> ChooseFile(TFileRequest request);
  // After an import: nothing read from the file ends in the error box naming the file and the
  // reason (why, for a file that is not empty, is `otherwise`, or what is wrong with its XML);
  // else the file joins the recent files.
  void ImportDone(const std::string &fileName, bool read, const char *what, bool xml, const std::string &otherwise);
  QAction *CommandFor(TInputKind kind) const;
  void AddRecentFile(const std::string &fileName);
  void SetRecentFiles(const std::vector<std::string> &files);
  void FillRecentFilesMenu();

  std::unique_ptr<TdlgJournal> FJournalWindow;
  std::unique_ptr<Workspace> FWorkspace;
  std::unique_ptr<TWindowProgress> FProgress;
  std::vector<QAction *> FActionList;
  // The finding framed last (a row of "Contrôle"), or -1.
  int FFindingShown = -1;
  std::string FFileListDir;
  bool FShown = false;
  int FBusy = 0;
  // Since the hook last handled the window's events (invalid: handle them at the next call).
  QElapsedTimer FSinceEvents;
  // ViewsChanged() was called, and how many times each view had been drawn then.
  bool FViewsChanged = false;
  uint64_t FRedrawsSHP = 0, FRedrawsOrvane = 0;
  // The file OpenFile hands to the command it runs.
  std::optional<std::string> FOpeningFile;
};

extern TForm1 *Form1;
