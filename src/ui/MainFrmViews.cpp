// The main window's two views: the polygon outlines on "Polygones SHP" and the shared vertices
// with the polygons filled through them on "Structure Orvane".
#include "ui/MainFrm.h"

#include "app/Workspace.h"
#include "base/Journal.h"
#include "geometry/UnitOrvaneZones.h"
#include "ui/CadreDessin2D.h"
#include "ui/QtHelpers.h"

#include <QStatusBar>
#include <QTabWidget>

#include <cmath>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The narrowest vertex disc drawn, in pixels.
constexpr double kMinDiscPixels = 6.0;

} // namespace

void TForm1::CreateViews() {
  // Each frame fills its page; SizeHiddenPages keeps it so while the page is hidden.
  CadreDessinPolygonesSHP = new TCdrDessin2D(TabSheet4);
  CadreDessinPolygonesSHP->setObjectName("CadreDessinPolygonesSHP");
  CadreDessinGrapheOrvane = new TCdrDessin2D(TabSheet5);
  CadreDessinGrapheOrvane->setObjectName("CadreDessinGrapheOrvane");
  // The routines read the working set, which changes only once WaitForViews has returned.
  CadreDessinPolygonesSHP->SetDrawOnWorker(true);
  CadreDessinGrapheOrvane->SetDrawOnWorker(true);
  // A click says what lies there in the status bar; the same text is the tool tip.
  for (TCdrDessin2D *frame : {CadreDessinPolygonesSHP, CadreDessinGrapheOrvane}) {
    frame->SetProcDescribe([this](const TPoint2Df &W) { return DescribeAt(W); });
    connect(frame, &TCdrDessin2D::PointClicked, this, [this](const QString &text) {
      if (text.isEmpty())
        statusBar()->clearMessage();
      else
        statusBar()->showMessage(text);
    });
  }
}

namespace {

// Whether the point lies inside the closed outline (even-odd rule).
bool Inside(const TPolygoneSHP &P, const TPoint2Df &W) {
  const int32_t n = P.GetNbSommets();
  bool in = false;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    const TPointSHP2F &a = P.SommetAt(i), &b = P.SommetAt(j);
    if ((a.Y > W.Y) != (b.Y > W.Y) && W.X < (b.X - a.X) * (W.Y - a.Y) / (b.Y - a.Y) + a.X)
      in = !in;
  }
  return in;
}

double Area(const TPolygoneSHP &P) {
  double twice = 0;
  const int32_t n = P.GetNbSommets();
  for (int32_t i = 0, j = n - 1; i < n; j = i++)
    twice += (P.SommetAt(j).X + P.SommetAt(i).X) * (P.SommetAt(j).Y - P.SommetAt(i).Y);
  return std::abs(twice) / 2;
}

// The zones sharing a vertex with zone z.
int32_t Neighbours(const TStructureZonesOrvane &S, int32_t z) {
  const std::span<const int32_t> own = S.ZoneAt(z).ListePointsZone.Points();
  const std::unordered_set<int32_t> mine(own.begin(), own.end());
  int32_t count = 0;
  for (int32_t k = 0; k < S.GetNbZones(); ++k) {
    if (k == z)
      continue;
    for (const int32_t v : S.ZoneAt(k).ListePointsZone.Points())
      if (mine.contains(v)) {
        ++count;
        break;
      }
  }
  return count;
}

} // namespace

// The polygon drawn last over the point is the one seen there. Its neighbours are counted on the
// structure when the structure's zones are the polygons.
QString TForm1::DescribeAt(const TPoint2Df &W) {
  if (!FWorkspace || Busy())
    return {};
  const TListePolygonesSHP &Liste = FWorkspace->ListePolygones();
  for (int32_t p = Liste.GetNbPolygones() - 1; p >= 0; --p) {
    const TPolygoneSHP &P = Liste.GetPolygone(p);
    if (P.GetNbSommets() < 3 || !Inside(P, W))
      continue;
    const TStructureZonesOrvane &S = FWorkspace->StructureZonesOrvane();
    QString text = QString::fromUtf8("Zone %1 « %2 » : %3 km², %4 sommets")
                       .arg(P.GetNumero())
                       .arg(QString::fromStdString(P.GetNom()))
                       .arg(Area(P) / 1e6, 0, 'f', 2)
                       .arg(P.GetNbSommets());
    if (S.GetNbZones() == Liste.GetNbPolygones() && S.ZoneAt(p).IDZone == P.GetNumero())
      text += QString::fromUtf8(", voisines : %1").arg(Neighbours(S, p));
    return text;
  }
  return {};
}

// Qt sizes only the page in front; a hidden view framed by a command would take its scale from a
// stale size. Every page, and the view filling it, follows the page in front.
void TForm1::SizeHiddenPages(QWidget *shown) {
  const QSize size = shown->size();
  for (int i = 0; i < PageControl1->count(); ++i)
    if (QWidget *page = PageControl1->widget(i); page != shown)
      page->resize(size);
  for (TCdrDessin2D *frame : {CadreDessinPolygonesSHP, CadreDessinGrapheOrvane})
    frame->setGeometry(QRect(QPoint(0, 0), size));
}

void TForm1::WaitForViews() {
  for (TCdrDessin2D *frame : {CadreDessinPolygonesSHP, CadreDessinGrapheOrvane})
    frame->WaitDrawn();
}

void TForm1::ViewsChanged() {
  for (TCdrDessin2D *frame : {CadreDessinPolygonesSHP, CadreDessinGrapheOrvane})
    frame->Outdated();
  FViewsChanged = true;
  FRedrawsSHP = CadreDessinPolygonesSHP->Redraws();
  FRedrawsOrvane = CadreDessinGrapheOrvane->Redraws();
  if (!Busy())
    DrawChangedView();
}

// Only the page in front: a hidden view draws its current data when its page is shown.
void TForm1::DrawChangedView() {
  if (!FViewsChanged)
    return;
  FViewsChanged = false;
  QWidget *page = PageControl1->currentWidget();
  if (page == TabSheet4 && CadreDessinPolygonesSHP->Redraws() == FRedrawsSHP)
    CadreDessinPolygonesSHP->RepaintNow();
  else if (page == TabSheet5 && CadreDessinGrapheOrvane->Redraws() == FRedrawsOrvane)
    CadreDessinGrapheOrvane->RepaintNow();
}

void TForm1::ReinitialiseCadreDessinSHP() {
  AfficherMessage("InitialiseCadreDessinSHP");
  const TListePolygonesSHP &Liste = Work().ListePolygones();
  CadreDessinPolygonesSHP->FrameOn(Liste.GetCoordsMini(), Liste.GetCoordsMaxi());
}

// Outlines in each polygon's colour; a polygon of fewer than 3 corners is left out. Each outline
// drawn writes two journal lines, its corners taken and its line drawn: written all at once
// (only the lines the journal keeps are made), then the outlines are drawn.
void TForm1::RedrawPolygonesSHP() {
  const Workspace &W = Work();
  if (!W.CanRedessPolygonesSHP())
    return;
  TCdrDessin2D &Vue = *CadreDessinPolygonesSHP;
  Vue.SetReadyDrawing(true);
  Vue.ResetContexteDessin();
  Vue.SetCurrentBrush(kWhite);
  const TListePolygonesSHP &Liste = W.ListePolygones();
  std::vector<int32_t> Drawn;
  for (int32_t i = 0; i < Liste.GetNbPolygones(); ++i)
    if (Liste.GetPolygone(i).GetNbSommets() >= 3)
      Drawn.push_back(i);
  Journal::Instance().AppendMany(2 * static_cast<int64_t>(Drawn.size()), [&](int64_t k, std::string &Line) {
    const TPolygoneSHP &P = Liste.GetPolygone(Drawn[static_cast<size_t>(k / 2)]);
    Line = k % 2 == 0 ? P.CreerListePtsLine() : TCdrDessin2D::DrawPolyligneLine(P.GetNbSommets() + 1);
  });
  Vue.DrawPolylignes(W.Threads(), static_cast<int32_t>(Drawn.size()), 2,
                     [&](int32_t k, TArrayPts2Df &Points, TGraphicsColor &C) {
                       const TPolygoneSHP &P = Liste.GetPolygone(Drawn[static_cast<size_t>(k)]);
                       Points = P.OutlinePoints();
                       C = P.GetCouleur();
                       return true;
                     });
  Vue.SetCurrentLine(kRed, 1);
  Vue.DrawPipistrelle(2);
  Vue.SetQuadrillageParams(false, 50.0, kGrey);
  Vue.DrawQuadrilles();
  Vue.Flush();
}

// The vertex list's box already holds the margin of 22 of the merging.
void TForm1::ReinitialiseCadreDessinOrvane() {
  AfficherMessage("InitialiseCadreDessinOrvane");
  const TListeVertex &Vertex = Work().ListeVertex();
  CadreDessinGrapheOrvane->FrameOn(Vertex.GetCoordsMini(), Vertex.GetCoordsMaxi());
}

// Every polygon filled through its shared vertices, later ones over earlier ones, then a white
// disc with a red rim on every vertex, the sentinel at position 0 included. The discs are left out
// while they would be smaller than kMinDiscPixels across: at national scale they would cover the
// zones.
void TForm1::RedrawGrapheOrvane() {
  AfficherMessage("RedrawGrapheOrvane");
  const Workspace &W = Work();
  if (!W.CanRedessGrapheOrvane()) {
    RedrawControleSeul();
    return;
  }
  TCdrDessin2D &Vue = *CadreDessinGrapheOrvane;
  Vue.SetReadyDrawing(true);
  Vue.ResetContexteDessin();
  Vue.SetCurrentBrush(kSilver);
  const TListePolygonesSHP &Liste = W.ListePolygones();
  const TListeVertex &Vertex = W.ListeVertex();
  Vue.FillPolygones(W.Threads(), Liste.GetNbPolygones(), 2,
                    [&](int32_t i, TArrayPts2Df &Points, TGraphicsColor &Couleur) {
                      const TPolygoneSHP &P = Liste.GetPolygone(i);
                      if (P.GetNbSommets() < 3)
                        return false;
                      Points = P.CreerFromIndexedVertexListePtsPourPolygon2D(Vertex);
                      Couleur = P.GetCouleur();
                      return true;
                    });
  Vue.SetCurrentBrush(kWhite);
  Vue.SetCurrentLine(kRed, 2);
  const double Rayon = W.RayonVertex;
  const bool Discs = 2 * Rayon * Vue.GetRappScrReal() >= kMinDiscPixels;
  for (int32_t i = 0; Discs && i < Vertex.GetNbVertex(); ++i) {
    const TVertexOrvane &V = Vertex.VertexAt(i);
    Vue.DrawCircle(V.X, V.Y, Rayon);
  }
  DrawControleMarkers(Vue);
  Vue.SetCurrentLine(kBlue, 1);
  Vue.DrawPipistrelle(2);
  Vue.SetQuadrillageParams(false, 100.0, kSilver);
  Vue.DrawQuadrilles();
  Vue.Flush();
}
