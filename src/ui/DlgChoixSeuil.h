// "Choisir le seuil...": the merge of the loaded polygons tried at 25 tolerances from 0.01 m to
// 100 m (geometry/ToleranceScan.h), drawn as four curves against the tolerance on a log axis, with
// vertical lines on the tolerance of the box "Seuil de fusion des noeuds" and on the suggested one.
//
// The scan runs on a thread of its own, on a fork of the workspace, as soon as the dialog is made:
// the bar below the plot follows it and "Annuler" stops it. It changes nothing in the working set
// (no undo step); its table goes to the journal. A click on the plot, or "Seuil conseillé", puts
// that tolerance in the box; "Appliquer" runs the window's "Calculer" with it, the dialog staying
// open, and "Annuler" then cancels that command. Closing the dialog stops a scan still running.
#pragma once

#include "app/Workspace.h"
#include "base/Parallel.h"
#include "base/Progress.h"
#include "geometry/ToleranceScan.h"

#include <QDialog>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QTimer;
class QValueAxis;

class TdlgChoixSeuil : public QDialog {
  Q_OBJECT
public:
  // What the dialog asks of the main window: Apply runs "Calculer" (the dialog waits for it),
  // CancelApply asks it to stop; Step, when given, is told each step of the scan on the scan's
  // thread, as the window's commands tell theirs (TForm1::OnCommandStep).
  struct Window {
    std::function<void()> Apply;
    std::function<void()> CancelApply;
    std::function<void(int64_t done, int64_t total)> Step;
  };
  // `work` is a fork of the main window's workspace (its polygons and threads are read); `tolerance`
  // is the box "Seuil de fusion des noeuds", which the dialog follows and sets.
  TdlgChoixSeuil(QWidget *parent, Workspace work, QDoubleSpinBox *tolerance, Window window);
  ~TdlgChoixSeuil() override;

  // The scan is running.
  bool Scanning() const { return FScanning; }
  // The scan's rows and suggestion, once it ended (no rows after a cancel or an error).
  const ToleranceScan &Scan() const { return FScan; }
  const std::vector<double> &Tolerances() const { return FTolerances; }

  // A click on the plot at `metres`: the box takes that tolerance, to three significant digits and
  // within the scanned range.
  void ChooseTolerance(double metres);
  // Stops the scan, or the "Calculer" that "Appliquer" runs.
  void CancelWork();

  QChart *Chart;
  QChartView *Vue;
  // The four curves, in the order of the legend: vertices (left axis), shape damage, collapsed
  // zones and near misses (right axis).
  QLineSeries *serVertex, *serFusions, *serDegenerees, *serProches;
  // The vertical lines on the tolerance of the box and on the suggested one.
  QLineSeries *serSeuil, *serConseille;
  QLabel *lbSeuil;
  QLabel *lbEtat;
  QProgressBar *Barre;
  QPushButton *btnAnnuler;
  QPushButton *btnConseille;
  QPushButton *btnAppliquer;
  QPushButton *btnFermer;

public slots:
  void reject() override;

private:
  class TScanProgress;
  void ScanEnded();
  // Logs the scan's failure or cancel ("" without one) and says it as the dialog shows it.
  QString Failure() const;
  void ShowScan();
  void ShowMarkers();
  void Apply();
  // The vertical line of `series` at `metres` across the left axis; none outside the plot.
  void PlaceMarker(QLineSeries *series, double metres);

  Workspace FWork;
  QDoubleSpinBox *FTolerance;
  Window FWindow;
  std::vector<double> FTolerances;
  std::unique_ptr<TScanProgress> FProgress;
  ToleranceScan FScan;
  std::exception_ptr FFailure;
  bool FScanning = false;
  bool FApplying = false;
  QTimer *FTimer;
  QValueAxis *FAxisVertex, *FAxisCounts;
  Workers FWorker; // last: joined before the members its thread reads go
};
