// The road-section window: loads the ways of an OpenStreetMap file, lists the sections in a grid,
// draws them on a map and exports them to CSV or KML.
//
// The main window creates it with its own dialogs, runs it modally and deletes it:
//     TdlgOSMWaysUtils dlg(this, Dialogs);
//     dlg.exec();
// Every handler runs through Dialogs.Guard, so an error that escapes it ends in the error box.
#pragma once

#include "base/MyTypes.h"
#include "base/Parallel.h"
#include "ui/frmDialogs.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSplitter;
class QTableWidget;
class QToolBar;
class TCdrDessin2D;
class TConversionSysteme;
class TOSMStructureWays;

// What the map shows, a set over edTroncons and edLibCanal; only edLibCanal is looked at: it
// switches the drawing of named nodes.
enum TElementDrawn : uint8_t { edTroncons = 1, edLibCanal = 2 };
using TElementsDrawn = uint8_t;

class TdlgOSMWaysUtils : public QDialog {
  Q_OBJECT
public:
  static constexpr const char *ClassName = "TdlgOSMWaysUtils";

  // dossierLibrairie: where the conversion library is looked for ("" for the program's folder);
  // executor: the threads the file is read and the KML written on (the main window's).
  TdlgOSMWaysUtils(QWidget *parent, TDialogs dialogs, const std::string &dossierLibrairie = "",
                   Executor executor = Executor());
  ~TdlgOSMWaysUtils() override;

  TDialogs Dialogs;
  // A plain message box (the pick message); tests put their own here.
  std::function<void(QWidget *parent, const QString &text)> ShowMessage;
  // The colour dialog of the custom entry of cmbColors (nothing on cancel).
  std::function<std::optional<TGraphicsColor>(QWidget *parent, TGraphicsColor initial)> ChooseColor;

  // The actions in the order of the action list.
  const std::vector<QAction *> &ActionList1() const { return FActionList; }

  const TOSMStructureWays &OSMWays() const { return *FOSMWays; }
  bool CanRedessCarte() const { return FCanRedessCarte; }
  TElementsDrawn ElementsDrawn() const { return FElementsDrawn; }

  void ListerTroncons();
  void ReInitialiseCadreDessin();
  void RedrawCarte();
  void GetNearTroncon(TPoint2Df PT);
  // The index of the section nearest to PT within kPickPixels on the map, or -1.
  int NearestTroncon(TPoint2Df PT) const;
  static constexpr double kPickPixels = 10.0;

  QAction *acOpenOSM;
  QAction *acSaveToText;
  QAction *acExportKML;
  QAction *acQuit;
  QAction *acZoomAll;
  QAction *acRedess;
  QAction *acZoomWindow;

  QMenuBar *MainMenu1;
  QToolBar *ToolBar1;
  QSplitter *PairSplitter1;
  QSplitter *PairSplitter2;
  QTableWidget *grdWays;
  QWidget *PairSplitterSide4; // the bottom left pane
  QCheckBox *chkDrawCaptions;
  QLabel *Label1;
  QDoubleSpinBox *editLargeurLigne;
  QComboBox *cmbColors;
  QLineEdit *editHTMLColor;
  QLabel *lbColor;
  QLineEdit *Edit1;
  QPushButton *Button1;
  QLineEdit *Edit2;
  TCdrDessin2D *CdrDessin2D1;

  // The colour cmbColors holds at `index` (the custom entry: the colour last chosen for it).
  TGraphicsColor ColorOfEntry(int index) const;
  // The colour lbColor shows, as 0x00BBGGRR.
  TGraphicsColor LbColorColor() const;

public slots:
  void reject() override;

protected:
  void showEvent(QShowEvent *e) override;

private:
  void FormCreate(const std::string &dossierLibrairie);
  void FormShow();
  void FormCloseQuery(bool &CanClose);
  void CreateActions();
  void CreateMenuAndToolBar();
  void CreatePanes();
  void CreateColourList();
  void SetColumns();
  void SetLbColor(TGraphicsColor C);
  // Runs a handler of this window through the error box.
  void Run(void (TdlgOSMWaysUtils::*handler)());

  void acOpenOSMExecute();
  void acSaveToTextExecute();
  void acExportKMLExecute();
  void acQuitExecute();
  void acZoomAllExecute();
  void acRedessExecute();
  void chkDrawCaptionsChange();
  void cmbColorsChange();
  void editHTMLColorChange();
  void Button1Click();

  bool FCanRedessCarte = false;
  TElementsDrawn FElementsDrawn = 0;
  Executor FExecutor;
  // The conversion service the sections are read and written with; started with the structure
  // (FConversionStarted), and when it did not start the nodes keep their degrees.
  std::unique_ptr<TConversionSysteme> FConversion;
  bool FConversionStarted = false;
  std::unique_ptr<TOSMStructureWays> FOSMWays;
  std::vector<QAction *> FActionList;
  TGraphicsColor FCustomColor = 0;
  int FColorIndex = -1;
  bool FSplittersPlaced = false;
};
