/*
 * Builds the tolerance-scan dialog and runs the scan on a worker as soon as the dialog is made.
 * The constructor plots six series against one log X axis, with vertices and the two markers on
 * the left axis and the three counts on the right. A 40 ms timer copies the worker's progress into
 * the bar, and the worker's end is queued back to ScanEnded on the dialog's thread. ShowScan
 * redraws the curves and sets the buttons from two flags, FScanning and FApplying. ShowMarkers
 * follows the tolerance box, and Apply, reject and the destructor each respect whichever of the
 * two jobs is running.
 */
#include "ui/DlgChoixSeuil.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Journal.h"

#include <QChart>
#include <QChartView>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace {

const char *const kCommande = "Choisir le seuil";

QString Metres(double v) { return QString::fromStdString(FloatToStrShortest(v)) + " m"; }

// The plot, whose clicks inside the plotting area give their tolerance.
class TVueSeuil : public QChartView {
public:
  TVueSeuil(QChart *chart, QWidget *parent) : QChartView(chart, parent) {}
  std::function<void(double)> OnClick;

protected:
  // The press is mapped from widget to scene to chart coordinates. Only a left press inside the
  // plotting area is taken, and only when there is a handler and at least one series; every other
  // press goes to the base class.
  void mousePressEvent(QMouseEvent *e) override {
    const QPointF at = chart()->mapFromScene(mapToScene(e->position().toPoint()));
    const auto series = chart()->series();
    if (e->button() == Qt::LeftButton && OnClick && !series.isEmpty() && chart()->plotArea().contains(at)) {
      // The X value is read through the first series, serVertex. All series share the log X axis,
      // so any one of them gives the same tolerance.
      OnClick(chart()->mapToValue(at, series.front()).x());
      e->accept();
      return;
    }
    QChartView::mousePressEvent(e);
  }
};

// The series belongs to the chart. Solid curves get a 2 px pen and dashed markers 1.5 px. The
// series is added to the chart here because it must be in the chart before attachAxis is called on
// it.
QLineSeries *Curve(QChart *chart, const char *name, QColor colour, Qt::PenStyle style = Qt::SolidLine) {
  auto *s = new QLineSeries(chart);
  s->setName(QString::fromUtf8(name));
  QPen pen(colour, style == Qt::SolidLine ? 2.0 : 1.5, style);
  s->setPen(pen);
  chart->addSeries(s);
  return s;
}

} // namespace

// The scan's steps, kept for the dialog's timer; cancelled by "Annuler" or by closing the dialog.
class TdlgChoixSeuil::TScanProgress : public CancellableProgress {
public:
  // FStep refers to FWindow.Step. FWindow is declared before FProgress, so it already exists when
  // this is bound, and the progress object must not outlive the dialog.
  explicit TScanProgress(const std::function<void(int64_t, int64_t)> &step) : FStep(step) {}
  void Step(int64_t done, int64_t total) override {
    // Called on the scan's thread. Relaxed stores are enough because the timer only reads an
    // approximate share for the bar.
    FDone.store(done, std::memory_order_relaxed);
    FTotal.store(total, std::memory_order_relaxed);
    if (FStep)
      FStep(done, total);
  }
  // Done, as a share of 0 .. 1000 (-1 before the first step).
  int Share() const {
    const int64_t total = FTotal.load(std::memory_order_relaxed);
    if (total <= 0)
      return -1;
    // Done is clamped to 0 .. total before the integer division. For example, done 5 of total 25
    // gives 5 * 1000 / 25 = 200, a fifth of the bar.
    return static_cast<int>(std::clamp<int64_t>(FDone.load(std::memory_order_relaxed), 0, total) * 1000 / total);
  }

private:
  const std::function<void(int64_t, int64_t)> &FStep;
  std::atomic<int64_t> FDone{0}, FTotal{0};
};

TdlgChoixSeuil::TdlgChoixSeuil(QWidget *parent, Workspace work, QDoubleSpinBox *tolerance, Window window)
    : QDialog(parent), FWork(std::move(work)), FTolerance(tolerance), FWindow(std::move(window)),
      FTolerances(LogSpacedTolerances(kScanFrom, kScanTo, kScanSteps)),
      FProgress(std::make_unique<TScanProgress>(FWindow.Step)) {
  setObjectName("dlgChoixSeuil");
  setWindowTitle(QString::fromUtf8("Choisir le seuil de fusion des noeuds"));

  Chart = new QChart;
  Chart->setTitle(QString::fromUtf8("Fusion des noeuds selon le seuil"));
  Chart->legend()->setAlignment(Qt::AlignBottom);
  serVertex = Curve(Chart, "Vertex", QColor(31, 119, 180));
  serFusions = Curve(Chart, "Fusions internes", QColor(214, 39, 40));
  serDegenerees = Curve(Chart, "Zones dégénérées", QColor(148, 103, 189));
  serProches = Curve(Chart, "Vertex proches", QColor(255, 127, 14));
  serSeuil = Curve(Chart, "Seuil actuel", QColor(40, 40, 40), Qt::DashLine);
  serConseille = Curve(Chart, "Seuil conseillé", QColor(44, 160, 44), Qt::DashLine);
  // Dots mark each scanned tolerance on the four data curves; the two marker lines stay plain.
  for (QLineSeries *s : {serVertex, serFusions, serDegenerees, serProches})
    s->setPointsVisible(true);

  auto *axisX = new QLogValueAxis;
  axisX->setBase(10);
  axisX->setRange(kScanFrom, kScanTo);
  axisX->setLabelFormat("%g");
  axisX->setMinorTickCount(8);
  axisX->setTitleText(QString::fromUtf8("Seuil de fusion des noeuds (m, échelle logarithmique)"));
  FAxisVertex = new QValueAxis;
  FAxisVertex->setLabelFormat("%d");
  FAxisVertex->setTitleText("Vertex");
  FAxisCounts = new QValueAxis;
  FAxisCounts->setLabelFormat("%d");
  FAxisCounts->setTitleText(QString::fromUtf8("Fusions internes, zones dégénérées, vertex proches"));
  Chart->addAxis(axisX, Qt::AlignBottom);
  Chart->addAxis(FAxisVertex, Qt::AlignLeft);
  Chart->addAxis(FAxisCounts, Qt::AlignRight);
  for (QLineSeries *s : {serVertex, serFusions, serDegenerees, serProches, serSeuil, serConseille}) {
    s->attachAxis(axisX);
    // The markers go on the left axis because PlaceMarker spans FAxisVertex's min to max, which is
    // the full plot height.
    s->attachAxis(s == serFusions || s == serDegenerees || s == serProches ? FAxisCounts : FAxisVertex);
  }

  auto *vue = new TVueSeuil(Chart, this);
  // Clicks go through ChooseTolerance, which clamps and rounds before setting the box.
  vue->OnClick = [this](double metres) { ChooseTolerance(metres); };
  vue->setRenderHint(QPainter::Antialiasing);
  vue->setMinimumSize(640, 400);
  vue->setCursor(Qt::CrossCursor);
  vue->setToolTip(QString::fromUtf8("Un clic choisit le seuil de fusion des noeuds"));
  Vue = vue;

  lbSeuil = new QLabel(this);
  lbSeuil->setObjectName("lbSeuil");
  lbEtat = new QLabel(QString::fromUtf8("Calcul des fusions..."), this);
  lbEtat->setObjectName("lbEtat");
  Barre = new QProgressBar(this);
  Barre->setObjectName("Barre");
  Barre->setRange(0, 1000);
  Barre->setTextVisible(false);
  Barre->setMaximumWidth(300);
  btnAnnuler = new QPushButton("Annuler", this);
  btnAnnuler->setObjectName("btnAnnuler");
  btnConseille = new QPushButton(QString::fromUtf8("Seuil conseillé"), this);
  btnConseille->setObjectName("btnConseille");
  btnAppliquer = new QPushButton("Appliquer", this);
  btnAppliquer->setObjectName("btnAppliquer");
  btnFermer = new QPushButton("Fermer", this);
  btnFermer->setObjectName("btnFermer");
  for (QPushButton *b : {btnAnnuler, btnConseille, btnAppliquer, btnFermer})
    b->setAutoDefault(false);

  auto *etat = new QHBoxLayout;
  etat->addWidget(lbEtat, 1);
  etat->addWidget(Barre);
  etat->addWidget(btnAnnuler);
  auto *boutons = new QHBoxLayout;
  boutons->addWidget(lbSeuil, 1);
  boutons->addWidget(btnConseille);
  boutons->addWidget(btnAppliquer);
  boutons->addWidget(btnFermer);
  auto *l = new QVBoxLayout(this);
  l->addWidget(Vue, 1);
  l->addLayout(etat);
  l->addLayout(boutons);

  connect(btnAnnuler, &QPushButton::clicked, this, [this] { CancelWork(); });
  connect(btnConseille, &QPushButton::clicked, this, [this] {
    // Suggested is an index into Rows, or -1 for none. setValue then fires valueChanged, which
    // moves the markers.
    if (FScan.Suggested >= 0)
      FTolerance->setValue(FScan.Rows[static_cast<size_t>(FScan.Suggested)].Tolerance);
  });
  connect(btnAppliquer, &QPushButton::clicked, this, [this] { Apply(); });
  connect(btnFermer, &QPushButton::clicked, this, [this] { reject(); });
  // The markers and label follow the box whoever changes it, whether a click, this dialog or the
  // main window.
  connect(FTolerance, &QDoubleSpinBox::valueChanged, this, [this] { ShowMarkers(); });

  FTimer = new QTimer(this);
  FTimer->setInterval(40);
  connect(FTimer, &QTimer::timeout, this, [this] {
    const int share = FProgress->Share();
    // Share is -1 before the scan's first step, which leaves the bar where it is.
    if (share >= 0)
      Barre->setValue(share);
  });

  // FScanning is set before the first ShowScan so the bar and "Annuler" show, and the other
  // buttons are disabled, from the start.
  FScanning = true;
  ShowScan();
  FTimer->start();
  // The scan's own work runs on the workspace's threads; this one only waits for it.
  FWorker = Executor(2).Start(1, [this](size_t) {
    // Any exception is kept in FFailure rather than leaving the worker. ScanEnded, posted to the
    // dialog's thread, reads it after joining.
    try {
      FScan = FWork.ScanTolerances(FTolerances, *FProgress);
    } catch (...) {
      FFailure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this, [this] { ScanEnded(); }, Qt::QueuedConnection);
  });
  resize(860, 600);
}

// A scan still running stops; one that ended meanwhile has logged its table already.
TdlgChoixSeuil::~TdlgChoixSeuil() {
  // FScanning is false once ScanEnded has joined the worker and reported the outcome.
  if (!FScanning)
    return;
  FProgress->Cancel();
  FWorker.Wait(); // the thread keeps what it throws in FFailure
  // Logs the cancel or error; the returned text is dropped since nothing is left to show it.
  Failure();
}

QString TdlgChoixSeuil::Failure() const {
  if (!FFailure)
    return {};
  try {
    // Rethrowing sorts the stored exception by type. Cancelled is tried first, so a cancel is
    // reported as such and not as an error.
    std::rethrow_exception(FFailure);
  } catch (const Cancelled &) {
    AfficherMessage(std::string(kCommande) + " annulé");
    return QString::fromUtf8("Calcul annulé");
  } catch (const std::exception &e) {
    AfficherMessage(std::string(kCommande) + " : " + e.what());
    return QString::fromUtf8("Calcul impossible : ") + QString::fromStdString(e.what());
  }
}

void TdlgChoixSeuil::ScanEnded() {
  // Nothing is left to do once the scan's end has already been handled.
  if (!FScanning)
    return;
  // Joining first makes FScan and FFailure, written by the worker, safe to read here.
  FWorker.Wait();
  FTimer->stop();
  FScanning = false;
  if (FFailure) {
    // After a cancel or an error the rows are dropped, so no curves and no suggestion are shown.
    FScan = ToleranceScan();
    lbEtat->setText(Failure());
  } else {
    lbEtat->setText(QString::fromUtf8("%1 seuils de %2 à %3 ; un clic sur le graphique choisit le seuil")
                        .arg(FScan.Rows.size())
                        .arg(Metres(FTolerances.front()), Metres(FTolerances.back())));
  }
  ShowScan();
}

void TdlgChoixSeuil::ShowScan() {
  for (QLineSeries *s : {serVertex, serFusions, serDegenerees, serProches})
    s->clear();
  // A floor of 4 keeps the "%d" labels on whole numbers when there is nothing, or very little, to
  // plot.
  double vertexMax = 4, countsMax = 4; // whole numbers on the axes while there is nothing to show
  for (const ToleranceRow &r : FScan.Rows) {
    serVertex->append(r.Tolerance, static_cast<double>(r.Vertex));
    serFusions->append(r.Tolerance, static_cast<double>(r.ShapeDamage));
    serDegenerees->append(r.Tolerance, static_cast<double>(r.Collapsed));
    serProches->append(r.Tolerance, static_cast<double>(r.NearMisses));
    vertexMax = std::max(vertexMax, static_cast<double>(r.Vertex));
    countsMax = std::max({countsMax, static_cast<double>(r.ShapeDamage), static_cast<double>(r.Collapsed),
                          static_cast<double>(r.NearMisses)});
  }
  FAxisVertex->setRange(0, vertexMax);
  // applyNiceNumbers can widen the range to round values. ShowMarkers runs last in ShowScan so the
  // markers span the adjusted range.
  FAxisVertex->applyNiceNumbers();
  FAxisCounts->setRange(0, countsMax);
  FAxisCounts->applyNiceNumbers();

  Barre->setVisible(FScanning || FApplying);
  // A 0 .. 0 range makes the QProgressBar a busy indicator while "Calculer" runs, since its
  // measure is shown elsewhere.
  Barre->setRange(0, FApplying ? 0 : 1000); // "Calculer" shows its measure in the main window
  btnAnnuler->setVisible(FScanning || FApplying);
  const bool idle = !FScanning && !FApplying;
  btnConseille->setEnabled(idle && FScan.Suggested >= 0);
  btnAppliquer->setEnabled(idle);
  btnFermer->setEnabled(!FApplying);
  // The plot is disabled during Apply so clicks cannot change the tolerance; ChooseTolerance also
  // checks FApplying.
  Vue->setEnabled(!FApplying);
  ShowMarkers();
}

void TdlgChoixSeuil::PlaceMarker(QLineSeries *series, double metres) {
  series->clear();
  // A tolerance outside the scanned range gets no line, which also keeps zero and negative values
  // off the log axis.
  if (metres >= kScanFrom && metres <= kScanTo)
    series->append({QPointF(metres, FAxisVertex->min()), QPointF(metres, FAxisVertex->max())});
}

void TdlgChoixSeuil::ShowMarkers() {
  const double current = FTolerance->value();
  serSeuil->setName(QString::fromUtf8("Seuil actuel (%1)").arg(Metres(current)));
  PlaceMarker(serSeuil, current);
  QString text = QString::fromUtf8("Seuil de fusion des noeuds : %1").arg(Metres(current));
  if (FScan.Suggested >= 0) {
    // The suggestion is a row of the scan, so its line falls on one of the plotted points.
    const double suggested = FScan.Rows[static_cast<size_t>(FScan.Suggested)].Tolerance;
    serConseille->setName(QString::fromUtf8("Seuil conseillé (%1)").arg(Metres(suggested)));
    PlaceMarker(serConseille, suggested);
    text += QString::fromUtf8(" ; conseillé : %1").arg(Metres(suggested));
  } else {
    serConseille->setName(QString::fromUtf8("Seuil conseillé"));
    serConseille->clear();
  }
  lbSeuil->setText(text);
}

void TdlgChoixSeuil::ChooseTolerance(double metres) {
  if (FApplying || !std::isfinite(metres))
    return;
  // Clamping to the scanned range keeps log10 on a positive value.
  metres = std::clamp(metres, FTolerances.front(), FTolerances.back());
  // The unit gives three significant digits. For example, 0.3456 m has log10 about -0.46, so the
  // floor is -1 and the unit is 10^-3. Then 345.6 rounds to 346, giving 0.346 m.
  const double unit = std::pow(10.0, std::floor(std::log10(metres)) - 2);
  FTolerance->setValue(std::round(metres / unit) * unit);
}

void TdlgChoixSeuil::CancelWork() {
  // At most one job runs at a time. A scan stops when it next checks its progress; otherwise the
  // window is asked to stop "Calculer".
  if (FScanning)
    FProgress->Cancel();
  else if (FApplying && FWindow.CancelApply)
    FWindow.CancelApply();
}

// The dialog waits for "Calculer" while the window handles its events: meanwhile only "Annuler"
// acts.
void TdlgChoixSeuil::Apply() {
  // FWindow.Apply returns only when "Calculer" ends, while the window keeps handling events.
  // FApplying blocks a second Apply and a close meanwhile, and the two ShowScan calls switch the
  // controls into and out of that state.
  if (FScanning || FApplying || !FWindow.Apply)
    return;
  FApplying = true;
  ShowScan();
  FWindow.Apply();
  FApplying = false;
  ShowScan();
}

// Closing stops the scan at once; the dialog waits for "Calculer" to end.
void TdlgChoixSeuil::reject() {
  if (FApplying)
    return;
  if (FScanning)
    FProgress->Cancel();
  QDialog::reject();
}
