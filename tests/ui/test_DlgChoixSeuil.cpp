// "Choisir le seuil...": the scan drawn on the sample, a click choosing the tolerance, "Appliquer"
// as one "Calculer", and a cancel that leaves everything as it was.
#include "ui/DlgChoixSeuil.h"

#include "app/Workspace.h"
#include "geometry/ToleranceScan.h"
#include "support/TestSupport.h"
#include "ui/MainFrm.h"
#include "ui/WindowTest.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string kSample = std::string(TESSAREL_SAMPLES) + "/communes_vienne.txt";

// What a merge left: every vertex, then every corner's vertex.
std::vector<double> Merged(const Workspace &w) {
  std::vector<double> out;
  const TListeVertex &v = w.ListeVertex();
  for (int32_t i = 0; i < v.GetNbVertex(); ++i)
    out.insert(out.end(), {v.VertexAt(i).X, v.VertexAt(i).Y});
  const TListePolygonesSHP &l = w.ListePolygones();
  for (int32_t p = 0; p < l.GetNbPolygones(); ++p)
    for (int32_t c = 0; c < l.GetPolygone(p).GetNbSommets(); ++c)
      out.push_back(l.GetPolygone(p).SommetAt(c).IndexOrvane);
  return out;
}

std::vector<QPointF> Points(const QLineSeries *s) {
  const QList<QPointF> p = s->points();
  return {p.begin(), p.end()};
}

class ChoixSeuil : public WindowTest {
protected:
  void SetUp() override {
    answerFile = kSample;
    WindowTest::SetUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->acLoadFichierPolygone->trigger();
    ASSERT_GT(form->Work().ListePolygones().GetNbPolygones(), 1);
  }
  // Opens the dialog and runs `use` on it while it is shown; it is closed after.
  void WithDialog(const std::function<void(TdlgChoixSeuil &)> &use) {
    bool ran = false;
    QTimer::singleShot(0, form.get(), [&] {
      auto *dlg = form->findChild<TdlgChoixSeuil *>();
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(QApplication::activeModalWidget(), dlg);
      ran = true;
      use(*dlg);
      if (dlg->isVisible())
        dlg->btnFermer->click();
    });
    form->acChoisirSeuil->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(form->findChild<TdlgChoixSeuil *>(), nullptr);
  }
};

} // namespace

// The curves hold the scan's rows, the lines stand on the box's tolerance and on the suggested
// one; a click takes its tolerance into the box, "Appliquer" is one "Calculer" that Ctrl+Z undoes.
TEST_F(ChoixSeuil, CurvesClickAndApply) {
  const ToleranceScan expected =
      ScanTolerances(form->Work().ListePolygones(), LogSpacedTolerances(kScanFrom, kScanTo, kScanSteps));
  ASSERT_EQ(expected.Rows.size(), static_cast<size_t>(kScanSteps));
  ASSERT_GE(expected.Suggested, 0);
  const double suggested = expected.Rows[static_cast<size_t>(expected.Suggested)].Tolerance;
  const std::vector<double> loaded = Merged(form->Work());
  const double chosen = 7.5;

  WithDialog([&](TdlgChoixSeuil &dlg) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Scanning(); }, 60000));
    EXPECT_EQ(dlg.Scan().Rows, expected.Rows);
    EXPECT_EQ(dlg.Scan().Suggested, expected.Suggested);
    EXPECT_EQ(form->Work().UndoName(), "Charger un fichier polygone"); // no step of its own
    struct Curve {
      QLineSeries *series;
      int64_t ToleranceRow::*count;
    };
    for (const Curve &c : {Curve{dlg.serVertex, &ToleranceRow::Vertex},
                           {dlg.serFusions, &ToleranceRow::ShapeDamage},
                           {dlg.serDegenerees, &ToleranceRow::Collapsed},
                           {dlg.serProches, &ToleranceRow::NearMisses}}) {
      std::vector<QPointF> want;
      for (const ToleranceRow &r : expected.Rows)
        want.emplace_back(r.Tolerance, static_cast<double>(r.*c.count));
      EXPECT_EQ(Points(c.series), want) << c.series->name().toStdString();
    }
    const auto at = [](const QLineSeries *s) { return s->count() == 2 ? s->at(0).x() : -1.0; };
    EXPECT_EQ(at(dlg.serSeuil), 20.0);
    EXPECT_EQ(at(dlg.serConseille), suggested);
    EXPECT_TRUE(dlg.btnConseille->isEnabled());

    // A click where the plot draws 3 m; then the slot the click calls, with 7.5 m.
    QChart *chart = dlg.Chart;
    const QPointF scene = chart->mapToScene(chart->mapToPosition(QPointF(3.0, 1.0), dlg.serVertex));
    QTest::mouseClick(dlg.Vue->viewport(), Qt::LeftButton, {}, dlg.Vue->mapFromScene(scene));
    EXPECT_NEAR(form->editToleranceCapture->value(), 3.0, 0.1);
    EXPECT_EQ(at(dlg.serSeuil), form->editToleranceCapture->value());
    dlg.ChooseTolerance(chosen);
    EXPECT_EQ(form->editToleranceCapture->value(), chosen);
    EXPECT_EQ(at(dlg.serSeuil), chosen);

    dlg.btnAppliquer->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(form->Work().UndoName(), "Calculer");
  });

  // The same as "Calculer" with the box at 7.5 m on the sample as it was read.
  Workspace reference;
  reference.SetTolerance(chosen);
  reference.LoadFichierPolygone(kSample);
  reference.Calculer();
  EXPECT_EQ(form->Work().Tolerance(), chosen);
  EXPECT_EQ(Merged(form->Work()), Merged(reference));
  EXPECT_NE(Merged(form->Work()), loaded);

  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Merged(form->Work()), loaded);
  EXPECT_EQ(form->Work().UndoName(), "Charger un fichier polygone");
  EXPECT_TRUE(errors.isEmpty());
}

// "Annuler", or closing the dialog, while the scan runs, and a scan that fails: it stops, says so
// in the journal and the dialog, and nothing changed.
TEST_F(ChoixSeuil, CancelOrFailureLeavesEverythingAsItWas) {
  const std::vector<double> loaded = Merged(form->Work());
  struct Case {
    const char *button; // clicked while the scan waits at its first step; none: the step fails
    const char *logged, *shown;
  };
  const Case cases[] = {
      {"btnAnnuler", "Choisir le seuil annulé", "Calcul annulé"},
      {"btnFermer", "Choisir le seuil annulé", nullptr},
      {nullptr, "Choisir le seuil : interrompu", "Calcul impossible : interrompu"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.logged);
    ClearJournal();
    std::atomic<bool> stepped{false}, release{false};
    form->OnCommandStep = [&](int64_t, int64_t) {
      if (!c.button)
        throw std::runtime_error("interrompu");
      stepped = true;
      while (!release)
        QThread::msleep(1);
    };
    WithDialog([&](TdlgChoixSeuil &dlg) {
      if (c.button) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return stepped.load(); }, 30000));
        EXPECT_TRUE(dlg.Scanning());
        EXPECT_FALSE(dlg.btnAppliquer->isEnabled());
        dlg.findChild<QPushButton *>(c.button)->click();
        release = true;
      }
      if (!c.shown)
        return;
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Scanning(); }, 30000));
      EXPECT_TRUE(dlg.Scan().Rows.empty());
      EXPECT_EQ(dlg.lbEtat->text().toStdString(), c.shown);
      EXPECT_FALSE(dlg.btnConseille->isEnabled());
      EXPECT_TRUE(dlg.btnAppliquer->isEnabled());
    });
    form->OnCommandStep = nullptr;
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_EQ(form->editToleranceCapture->value(), 20.0);
    EXPECT_EQ(form->Work().Tolerance(), 20.0);
    EXPECT_EQ(form->Work().UndoName(), "Charger un fichier polygone");
    EXPECT_EQ(Merged(form->Work()), loaded);
  }
  EXPECT_TRUE(errors.isEmpty());
}
