// The main window: a thin shell over Workspace. It holds the controls and the two views, asks the
// user for files and answers through Dialogs, and runs every command through Dialogs.Guard, so an
// error that escapes a command ends in the error box and the program goes on.
//
// Every command that reads or changes the working set runs on a worker thread, on a fork of the
// workspace, while the window goes on handling its events: the bar of the status bar follows its
// progress, "Annuler" beside it (or Échap) cancels it, the views still repaint, zoom and pan on the
// working set as it was. Meanwhile the other commands are disabled. The fork takes the place of
// the workspace only when the command succeeded; a command that fails or is cancelled changes
// nothing, and says so in one journal line. "Édition" undoes and redoes the commands.
// A command that changes what the views draw says so with ViewsChanged(): the view of the page in
// front is drawn when the command ends.
//
// Files come from the file dialogs (which start in the folder last used), from the recent files of
// "Fichier", or dropped on the window: each opens with the command for its kind (OpenFile).
#pragma once

#include "base/MyTypes.h"
#include "base/Progress.h"

#include "ui/frmDialogs.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTableWidget;
class QToolBar;
class TCdrDessin2D;
class TdlgGuide;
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

  // Called at each step of a running command, on the thread that runs it (tests: an exception
  // thrown here stops the command as a failure of its own would).
  std::function<void(int64_t done, int64_t total)> OnCommandStep;
  // The working data, created when the window is first shown.
  Workspace &Work();
  // Asks the running command to stop (any thread): "Annuler" and Échap do.
  void CancelCommand();

  // The actions in the order of the action list.
  const std::vector<QAction *> &ActionList1() const { return FActionList; }

  // Lists in lsbFileOSM the files of Dir (with its trailing separator) whose names match Mask,
  // by name (Workspace::ListeFichiersOSM).
  void SetFileListDirectory(const std::string &Dir, const std::string &Mask);
  const std::string &FileListDirectory() const { return FFileListDir; }

  // The two views. Reinitialise... frames a view on its data (nothing is redrawn); Redraw... is
  // its redraw routine, which every paint of the view calls; commands draw a view after their
  // work through its DrawNow, which runs the routine on a thread of its own.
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
  QAction *acZoomArriere; // "Zoom arrière": the view in front shows twice as much
  // "Aide": the guide (F1) and the program's version and licences.
  QAction *acGuide;
  QAction *acAPropos;
  QAction *acChoisirSeuil;
  // "Édition": "Annuler <commande>" (Ctrl+Z) and "Rétablir <commande>" (Ctrl+Y, Ctrl+Shift+Z).
  QAction *acAnnuler;
  QAction *acRetablir;

  QMenu *mnuFichier;
  QMenu *mnuEdition;
  QMenu *mnuFichiersRecents; // "Fichiers récents", in "Fichier"
  QMenu *mnuGraphiques;
  QMenu *mnuAide;
  QLabel *lbAideSouris; // in the status bar: how the mouse moves the map
  QLabel *lbControle;   // on "Contrôle" in place of an empty list
  // "Général"'s settings, a label and its box on each row.
  QGridLayout *FReglages;
  QToolBar *ToolBar1;
  QTabWidget *PageControl1;
  QWidget *TabSheet3; // "Général"
  QWidget *TabSheet4; // "Polygones SHP"
  QWidget *TabSheet5; // "Structure Orvane"
  QWidget *TabSheet1; // "Journal"
  QWidget *TabSheet6; // "Contrôle"

  QListWidget *lsbFileOSM;
  QPushButton *btnLoadAllOSM;
  QLabel *Label1;
  QDoubleSpinBox *editToleranceCapture;
  QCheckBox *chkAccrocherBords = nullptr;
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
  // In the status bar, shown while a command runs.
  QProgressBar *ProgressBar1 = nullptr;
  QPushButton *btnAnnuler = nullptr;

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
  void acZoomArriereExecute();
  void acGuideExecute();
  void acAProposExecute();
  void acChoisirSeuilExecute();
  void btnLoadAllOSMClick();
  void Button3Click();
  // "Calculer" and "Recalculer": the merge again, the views framed; `name` names the undo step.
  void Recompute(const char *name);
  void acRedrawGrapheOrvaneExecute();
  void acControlerStructureExecute();
  void acAnnulerExecute();
  void acRetablirExecute();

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
  // Runs `command` on a fork of the workspace on a worker thread, the window handling its events
  // meanwhile, then puts the fork in place unless `accept` refuses it (false then). An error of
  // the command, or its cancel, is thrown again here once logged ("<name> annulé", "<name> :
  // <error>"); the workspace is then as it was.
  using TCommand = std::function<void(Workspace &, Progress &)>;
  bool Execute(const std::string &name, const TCommand &command,
               const std::function<bool(const Workspace &)> &accept = {});
  // The bar follows the running command (on a timer: the command reports on its own thread).
  void ShowProgress();
  // The captions and states of "Annuler" and "Rétablir".
  void UpdateUndoActions();
  // The confirmation of a command that would lose a zone structure not written since it changed.
  bool ConfirmStructureLoss(const char *command);
  class TCommandRunning;
  class TWindowProgress;
  // Draws the view of the page in front when ViewsChanged() was called since it was last drawn.
  void DrawChangedView();
  // Returns once neither view's redraw routine is running: the working set and the vertex
  // radius, which they read, may then change.
  void WaitForViews();

  // The file dialog of a command, starting in the folder last used; a file being opened by
  // OpenFile is the answer without any dialog.
  std::optional<std::string> ChooseFile(TFileRequest request);
  std::optional<std::string> ChooseFileFromLastFolder(QWidget *parent, TFileRequest request);
  // The window's size, place and page in front, kept in the settings file when it closes.
  void RestoreWindowState();
  void SaveWindowState();
  // After an import: nothing read from the file ends in the error box naming the file and the
  // reason (why, for a file that is not empty, is `otherwise`, or what is wrong with its XML);
  // else the file joins the recent files.
  void ImportDone(const std::string &fileName, bool read, const char *what, bool xml, const std::string &otherwise);
  QAction *CommandFor(TInputKind kind) const;
  void AddRecentFile(const std::string &fileName);
  void SetRecentFiles(const std::vector<std::string> &files);
  void FillRecentFilesMenu();
  void Saved(const std::string &fileName);
  // What lies at a world point of a view, for a click and the tool tip: the polygon drawn on top
  // there (number, name, area, vertex count, neighbour count), "" for nothing.
  QString DescribeAt(const TPoint2Df &W);

  std::unique_ptr<TdlgJournal> FJournalWindow;
  std::unique_ptr<Workspace> FWorkspace;
  std::unique_ptr<TWindowProgress> FProgress;
  std::vector<QAction *> FActionList;
  // The finding framed last (a row of "Contrôle"), or -1.
  int FFindingShown = -1;
  std::string FFileListDir;
  bool FShown = false;
  int FBusy = 0;
  QTimer *FProgressTimer = nullptr;
  // ViewsChanged() was called, and how many times each view had been drawn then.
  bool FViewsChanged = false;
  uint64_t FRedrawsSHP = 0, FRedrawsOrvane = 0;
  QPointer<TdlgGuide> FGuide;
  // The file OpenFile hands to the command it runs.
  std::optional<std::string> FOpeningFile;
};

extern TForm1 *Form1;
