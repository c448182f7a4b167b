// The structure check in the main window: the command "Contrôler la structure", the page
// "Contrôle" listing the findings, and their markers on the zone view.
#include "ui/MainFrm.h"

#include "app/Workspace.h"
#include "base/Format.h"
#include "ui/CadreDessin2D.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Marker colours by kind (0x00BBGGRR); the page's first column shows them as its legend.
constexpr TGraphicsColor kMarkerColours[kCheckKindCount] = {
    0x00606060, // collapsed zone: grey
    0x00808000, // repeated vertex: teal
    0x000000FF, // self-crossing: red
    0x000080FF, // overlap: orange
    0x00FF0000, // near miss: blue
    0x00800080, // island: purple
    0x0000A000, // interstice: green
};
constexpr TGraphicsColor kBlack = 0x00000000;
constexpr TGraphicsColor kBlue = 0x00FF0000;
// Markers keep their size on screen whatever the zoom.
constexpr double kMarkerPixels = 6;

TGraphicsColor MarkerColour(CheckKind k) { return kMarkerColours[static_cast<size_t>(k)]; }

QIcon MarkerIcon(CheckKind k) {
  const TGraphicsColor c = MarkerColour(k);
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
  return QIcon(pm);
}

QString ZoneText(const CheckZone &Z) { return QString::fromStdString(Format("%d = %s", {Z.IDZone, Z.NomZone})); }

} // namespace

void TForm1::CreateControlePage() {
  TabSheet6 = new QWidget;
  TabSheet6->setObjectName("TabSheet6");
  PageControl1->addTab(TabSheet6, QString::fromUtf8("Contrôle"));
  tblControle = new QTableWidget(0, 5, TabSheet6);
  tblControle->setObjectName("tblControle");
  tblControle->setHorizontalHeaderLabels({"Type", "Zones", "X", "Y", "Valeur"});
  tblControle->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblControle->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblControle->setSelectionMode(QAbstractItemView::SingleSelection);
  tblControle->verticalHeader()->hide();
  tblControle->horizontalHeader()->setStretchLastSection(true);
  // In place of an empty table: what the last check found, or that none ran.
  lbControle = new QLabel(TabSheet6);
  lbControle->setObjectName("lbControle");
  lbControle->setAlignment(Qt::AlignCenter);
  auto *l = new QVBoxLayout(TabSheet6);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(tblControle);
  l->addWidget(lbControle);
  connect(tblControle, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { Dialogs.Guard(this, [&] { FrameFinding(row); }); });
  // Findings dropped since (the structure generated or loaded again) leave the page.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() == TabSheet6 && FWorkspace &&
        (static_cast<size_t>(tblControle->rowCount()) != FWorkspace->Controle().Findings.size() ||
         tblControle->rowCount() == 0))
      FillControle();
  });
}

// The check, its list in front; a zone view with nothing drawn yet is framed on the structure.
void TForm1::acControlerStructureExecute() {
  Execute("Contrôler la structure", [](Workspace &w, Progress &p) { w.ControlerStructure(w.NearDefault(), p); });
  const Workspace &W = Work();
  const StructureCheckResult &R = W.Controle();
  FFindingShown = -1;
  FillControle();
  if (!W.CanRedessGrapheOrvane() && R.BoxMin.X <= R.BoxMax.X)
    CadreDessinGrapheOrvane->FitViewLimits(R.BoxMin, R.BoxMax, 20.0);
  PageControl1->setCurrentWidget(TabSheet6);
  // The list is in front: the views draw when their page is shown.
  ViewsChanged();
  CadreDessinGrapheOrvane->DrawNow();
}

void TForm1::FillControle() {
  const std::vector<CheckFinding> &Findings = Work().Controle().Findings;
  tblControle->setRowCount(0);
  tblControle->setRowCount(static_cast<int>(Findings.size()));
  for (int r = 0; r < static_cast<int>(Findings.size()); ++r) {
    const CheckFinding &F = Findings[static_cast<size_t>(r)];
    QString zones = ZoneText(F.Zone1);
    if (F.Zone2.Index >= 0)
      zones += " ; " + ZoneText(F.Zone2);
    const QString cells[] = {
        QString::fromUtf8(CheckKindName(F.Kind)), zones, QString::fromStdString(Format("%.2f", {F.X})),
        QString::fromStdString(Format("%.2f", {F.Y})), QString::fromStdString(FindingValueText(F))};
    for (int c = 0; c < 5; ++c) {
      auto *item = new QTableWidgetItem(cells[c]);
      if (c == 0)
        item->setIcon(MarkerIcon(F.Kind));
      if (c >= 2)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      tblControle->setItem(r, c, item);
    }
  }
  tblControle->resizeColumnsToContents();
  const bool ran = Work().Controle().Near > 0;
  tblControle->setVisible(!Findings.empty());
  lbControle->setVisible(Findings.empty());
  lbControle->setText(ran ? QString::fromUtf8("Aucun défaut trouvé")
                          : QString::fromUtf8("Aucun contrôle : « Graphiques > Contrôler la structure » le lance."));
}

// The zone view in front, centred on the finding with room around it: its zone or gap, and five
// times the reach of the check, at least 50 m, on either side.
void TForm1::FrameFinding(int Row) {
  const StructureCheckResult &R = Work().Controle();
  if (Row < 0 || Row >= static_cast<int>(R.Findings.size()))
    return;
  const CheckFinding &F = R.Findings[static_cast<size_t>(Row)];
  PageControl1->setCurrentWidget(TabSheet5);
  TCdrDessin2D &Vue = *CadreDessinGrapheOrvane;
  const double ratio = Vue.VueWidth() > 0 ? static_cast<double>(Vue.VueHeight()) / Vue.VueWidth() : 1.0;
  const TPoint2Df c{(F.BoxMin.X + F.BoxMax.X) / 2, (F.BoxMin.Y + F.BoxMax.Y) / 2};
  const double half =
      std::max({(F.BoxMax.X - F.BoxMin.X) * 0.75, (F.BoxMax.Y - F.BoxMin.Y) * 0.75 / ratio, 5 * R.Near, 50.0});
  Vue.SetViewLimits(c.X - half, c.X + half, c.Y - half * ratio, c.Y + half * ratio, false, 0);
  FFindingShown = Row;
  tblControle->selectRow(Row);
  CadreDessinGrapheOrvane->DrawNow();
}

// A disc of the kind's colour on every finding; cross hairs around the one framed last.
void TForm1::DrawControleMarkers(TCdrDessin2D &Vue) {
  const std::vector<CheckFinding> &Findings = Work().Controle().Findings;
  if (Findings.empty() || Vue.GetRappScrReal() <= 0)
    return;
  const double r = kMarkerPixels / Vue.GetRappScrReal();
  Vue.SetCurrentLine(kBlack, 1);
  for (const CheckFinding &F : Findings) {
    Vue.SetCurrentBrush(MarkerColour(F.Kind));
    Vue.DrawCircle(F.X, F.Y, r);
  }
  if (FFindingShown >= 0 && FFindingShown < static_cast<int>(Findings.size())) {
    const CheckFinding &F = Findings[static_cast<size_t>(FFindingShown)];
    Vue.SetCurrentLine(kBlack, 2);
    for (const auto &[dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      Vue.DrawLineTo(F.X + dx * 1.7 * r, F.Y + dy * 1.7 * r, false);
      Vue.DrawLineTo(F.X + dx * 3.3 * r, F.Y + dy * 3.3 * r, true);
    }
  }
}

void TForm1::RedrawControleSeul() {
  if (Work().Controle().Findings.empty())
    return;
  TCdrDessin2D &Vue = *CadreDessinGrapheOrvane;
  Vue.SetReadyDrawing(true);
  Vue.ResetContexteDessin();
  DrawControleMarkers(Vue);
  Vue.SetCurrentLine(kBlue, 1);
  Vue.DrawPipistrelle(2);
  Vue.Flush();
}
