// The main window's two views: the polygon outlines on "Polygones SHP" and the shared vertices
// with the polygons filled through them on "Structure Orvane".
#include "ui/MainFrm.h"

#include "app/Workspace.h"
#include "base/Journal.h"
#include "ui/CadreDessin2D.h"
#include "ui/QtHelpers.h"

#include <QTabWidget>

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

void TForm1::ViewsChanged() {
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

// Outlines in each polygon's colour; a polygon of fewer than 3 corners is left out.
void TForm1::RedrawPolygonesSHP() {
  const Workspace &W = Work();
  if (!W.CanRedessPolygonesSHP())
    return;
  TCdrDessin2D &Vue = *CadreDessinPolygonesSHP;
  Vue.SetReadyDrawing(true);
  Vue.ResetContexteDessin();
  Vue.SetCurrentBrush(kWhite);
  const TListePolygonesSHP &Liste = W.ListePolygones();
  for (int32_t i = 0; i < Liste.GetNbPolygones(); ++i) {
    const TPolygoneSHP &P = Liste.GetPolygone(i);
    if (P.GetNbSommets() < 3)
      continue;
    const TArrayPts2Df Points = P.CreerListePtsPourPolygon2D();
    Vue.SetCurrentLine(P.GetCouleur(), 2);
    Vue.DrawPolyligne(Points);
  }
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
  for (int32_t i = 0; i < Liste.GetNbPolygones(); ++i) {
    const TPolygoneSHP &P = Liste.GetPolygone(i);
    if (P.GetNbSommets() < 3)
      continue;
    const TArrayPts2Df Points = P.CreerFromIndexedVertexListePtsPourPolygon2D(Vertex);
    Vue.SetCurrentLine(P.GetCouleur(), 2);
    Vue.SetCurrentBrush(P.GetCouleur());
    Vue.DrawPolygone(Points);
  }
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
