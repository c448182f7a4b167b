// "Contrôler la structure" in the main window: the page "Contrôle", the markers on the zone view,
// and a double click that frames a finding.
#include "ui/MainFrm.h"
#include "ui/WindowTest.h"

#include "app/Workspace.h"
#include "support/TestSupport.h"
#include "ui/CadreDessin2D.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

class MainWindowControle : public WindowTest {
protected:
  TCdrDessin2D *Orv() { return form->CadreDessinGrapheOrvane; }
  QImage Painted() {
    Orv()->Vue()->grab();
    return Orv()->ShownImage();
  }
  // Pixels of `colour` within `radius` pixels of the world point.
  int Around(const QImage &img, double x, double y, QRgb colour, int radius = 8) {
    const QPoint c = Orv()->GetCoordsPlan({x, y});
    int n = 0;
    for (int py = c.y() - radius; py <= c.y() + radius; ++py)
      for (int px = c.x() - radius; px <= c.x() + radius; ++px)
        n += img.valid(px, py) && img.pixel(px, py) == colour;
    return n;
  }
  int RowOf(CheckKind kind) {
    const auto &F = W().Controle().Findings;
    for (size_t i = 0; i < F.size(); ++i)
      if (F[i].Kind == kind)
        return static_cast<int>(i);
    return -1;
  }

  TempDir dir;
};

// Two rectangles whose shared corners lie 5 m apart, and a line of two corners.
const std::string kPolygons = "polygone\t1\tA\t0\t0\t0\r\n"
                              "    1\t0\t0\r\n    2\t1000\t0\r\n    3\t1000\t500\r\n    4\t0\t500\r\n"
                              "    1\t0\t0\r\nendpolygone\r\n"
                              "polygone\t2\tB\t0\t0\t0\r\n"
                              "    2\t1005\t0\r\n    5\t2000\t0\r\n    6\t2000\t500\r\n    3\t1005\t500\r\n"
                              "    2\t1005\t0\r\nendpolygone\r\n"
                              "polygone\t3\tC\t0\t0\t0\r\n"
                              "    7\t500\t700\r\n    8\t1500\t700\r\nendpolygone\r\n";

const QRgb kMarkerBlue = qRgb(0, 0, 255);  // near miss
const QRgb kMarkerGrey = qRgb(96, 96, 96); // collapsed zone
const QRgb kMarkerOrange = qRgb(255, 128, 0);

TEST_F(MainWindowControle, ListsMarksAndFramesTheFindings) {
  // 3 m leaves the rectangles' corners apart; the check reaches 6 m.
  form->editToleranceCapture->setValue(3);
  WriteFile(dir.file("p.txt"), kPolygons);
  answerFile = dir.file("p.txt");
  form->acLoadFichierPolygone->trigger();
  form->Button1->click();
  form->acControlerStructure->trigger();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

  const auto &F = W().Controle().Findings;
  EXPECT_EQ(W().Controle().Near, 6);
  ASSERT_EQ(F.size(), 7u); // the line collapsed, four corners 5 m off, two islands
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet6);
  ASSERT_EQ(form->tblControle->rowCount(), 7);
  // A near miss where no island marker covers it.
  int near = -1;
  for (size_t i = 0; i < F.size(); ++i)
    if (F[i].Kind == CheckKind::NearMiss && std::none_of(F.begin(), F.end(), [&](const CheckFinding &o) {
          return o.Kind == CheckKind::Island && std::hypot(o.X - F[i].X, o.Y - F[i].Y) < 50;
        }))
      near = static_cast<int>(i);
  ASSERT_GE(near, 0);
  const auto cell = [&](int r, int c) { return form->tblControle->item(r, c)->text().toStdString(); };
  EXPECT_EQ(cell(0, 0), "Zone dégénérée");
  EXPECT_EQ(cell(0, 1), "3 = C");
  EXPECT_EQ(cell(0, 4), "2 vertex distincts");
  EXPECT_EQ(cell(near, 0), "Vertex proche");
  EXPECT_EQ(cell(near, 1), "2 = B ; 1 = A");
  EXPECT_EQ(cell(near, 4), "distance 5.00 m");
  EXPECT_FALSE(form->tblControle->item(0, 0)->icon().isNull());

  // The zone view marks every finding.
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  QImage img = Painted();
  ASSERT_FALSE(img.isNull());
  EXPECT_GT(Around(img, 1000, 700, kMarkerGrey), 20);
  EXPECT_GT(Around(img, F[near].X, F[near].Y, kMarkerBlue), 20);

  // A double click on a row frames the view on its finding, zoomed in, and marks it.
  form->PageControl1->setCurrentWidget(form->TabSheet6);
  emit form->tblControle->cellDoubleClicked(near, 1);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet5);
  EXPECT_EQ(form->tblControle->currentRow(), near);
  img = Painted();
  const QPoint at = Orv()->GetCoordsPlan({F[near].X, F[near].Y});
  EXPECT_NEAR(at.x(), Orv()->VueWidth() / 2, 60);
  EXPECT_NEAR(at.y(), Orv()->VueHeight() / 2, 60);
  EXPECT_GT(Orv()->GetRappScrReal(), 5.0); // 100 m across, not the 2 km of the whole
  EXPECT_EQ(img.pixel(at), kMarkerBlue);

  // Generated again, the structure's findings are gone from the view and the page.
  form->Button1->click();
  EXPECT_TRUE(W().Controle().Findings.empty());
  form->PageControl1->setCurrentWidget(form->TabSheet6);
  EXPECT_EQ(form->tblControle->rowCount(), 0);
  EXPECT_TRUE(errors.isEmpty());
}

// A structure without defect: the page says so instead of showing an empty list; before any check
// it says how to run one.
TEST_F(MainWindowControle, NoFindingIsSaidOnThePage) {
  form->PageControl1->setCurrentWidget(form->TabSheet6);
  EXPECT_TRUE(form->tblControle->isHidden());
  EXPECT_TRUE(form->lbControle->text().startsWith("Aucun contrôle"));
  WriteFile(dir.file("p.txt"), "polygone\t1\tA\t0\t0\t0\r\n    1\t0\t0\r\n    2\t1000\t0\r\n    3\t1000\t500\r\n"
                               "    4\t0\t500\r\n    1\t0\t0\r\nendpolygone\r\n");
  answerFile = dir.file("p.txt");
  form->acLoadFichierPolygone->trigger();
  form->Button1->click();
  form->acControlerStructure->trigger();
  ASSERT_TRUE(W().Controle().Findings.empty());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet6);
  EXPECT_TRUE(form->tblControle->isHidden());
  EXPECT_FALSE(form->lbControle->isHidden());
  EXPECT_EQ(form->lbControle->text(), "Aucun défaut trouvé");
  EXPECT_TRUE(errors.isEmpty());
}

// A zone file read and checked before anything was computed: the view shows the markers alone,
// framed on the structure.
TEST_F(MainWindowControle, MarkersAloneOnAViewWithNothingComputed) {
  WriteFile(dir.file("z.txt"), "$VERTEX\r\n1\t0\t0\r\n2\t100\t0\r\n3\t100\t100\r\n4\t0\t100\r\n"
                               "5\t50\t50\r\n6\t150\t50\r\n7\t150\t150\r\n8\t50\t150\r\n-1\r\n$ZONES\r\n"
                               "1\t0\t$FF\tA\r\n1, 2, 3, 4, 1\r\n2\t0\t$FF\tB\r\n5, 6, 7, 8, 5\r\n-1\r\n");
  answerFile = dir.file("z.txt");
  form->acLoadOrvaneZones->trigger();
  ASSERT_FALSE(W().CanRedessGrapheOrvane());
  form->acControlerStructure->trigger();
  ASSERT_EQ(W().Controle().CountByKind[static_cast<size_t>(CheckKind::Overlap)], 1);
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  const QImage img = Painted();
  ASSERT_FALSE(img.isNull());
  const CheckFinding &O = W().Controle().Findings[static_cast<size_t>(RowOf(CheckKind::Overlap))];
  EXPECT_GT(Around(img, O.X, O.Y, kMarkerOrange), 20);
  // The whole structure on screen.
  const QRect view(0, 0, Orv()->VueWidth(), Orv()->VueHeight());
  for (const TPoint2Df &p : {TPoint2Df{0, 0}, TPoint2Df{150, 150}})
    EXPECT_TRUE(view.contains(Orv()->GetCoordsPlan(p))) << p.X << ", " << p.Y;
  EXPECT_TRUE(errors.isEmpty());
}

// The sample outlines merged with 5 m, checked: an overlap framed from its row shows its marker.
TEST_F(MainWindowControle, SampleOverlapFramedFromItsRow) {
  form->resize(720, 1000);
  form->editToleranceCapture->setValue(5);
  form->editRayonVertex->setValue(60);
  answerFile = std::string(TESSAREL_SAMPLES) + "/communes_vienne.txt";
  form->acLoadFichierPolygone->trigger();
  form->Button1->click();
  form->acControlerStructure->trigger();
  const int overlap = RowOf(CheckKind::Overlap);
  ASSERT_GE(overlap, 0);
  form->tblControle->selectRow(overlap);
  form->resize(1048, 630); // the page's five columns in full
  const QPixmap page = form->grab();
  form->resize(720, 1000);
  emit form->tblControle->cellDoubleClicked(overlap, 0);
  form->acZoomTout->trigger();
  const QPixmap view = form->grab();
  const QImage shown = Orv()->ShownImage();
  ASSERT_FALSE(shown.isNull());
  const CheckFinding &O = W().Controle().Findings[static_cast<size_t>(overlap)];
  EXPECT_GT(Around(shown, O.X, O.Y, kMarkerOrange, 6), 10);
  EXPECT_FALSE(page.isNull());
  EXPECT_FALSE(view.isNull());
  EXPECT_TRUE(errors.isEmpty());
}

} // namespace
