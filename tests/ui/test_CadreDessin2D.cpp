#include "ui/CadreDessin2D.h"

#include "base/Journal.h"
#include "base/Parallel.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <stdexcept>
#include <thread>

// Readable strings in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kSilver = 0xFFC0C0C0;
// The same colours as 0x00BBGGRR.
constexpr TGraphicsColor cRed = 0x000000FF, cGreen = 0x0000FF00, cBlue = 0x00FF0000, cBlack = 0, cYellow = 0x0000FFFF,
                         cGrey = 0x00808080;

// A frame whose view is w x h pixels, shown off screen.
std::unique_ptr<TCdrDessin2D> MakeFrame(int w, int h) {
  auto f = std::make_unique<TCdrDessin2D>();
  f->resize(w + 2, h + 2);
  f->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  return f;
}

// One redraw as the owners do it; returns what the view shows afterwards.
QImage Redraw(TCdrDessin2D &f, const std::function<void(TCdrDessin2D &)> &body) {
  f.SetReadyDrawing(true);
  f.ResetContexteDessin();
  body(f);
  f.Flush();
  return f.ShownImage();
}

QRgb Px(const QImage &img, int x, int y) { return img.pixel(x, y); }

// Whether some pixel of the area is neither white nor grey: text.
bool Inked(const QImage &img, const QRect &area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixel(x, y) != kWhite && img.pixel(x, y) != kGrey)
        return true;
  return false;
}

// Bounding box of the pixels of one colour.
QRect BoxOf(const QImage &img, QRgb c) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == c)
        box |= QRect(x, y, 1, 1);
  return box;
}

struct Limits {
  double xmin, xmax, ymin, top, scale;
};
Limits LimitsOf(const TCdrDessin2D &f) {
  return {f.GetRXMini(), f.GetRXMaxi(), f.GetRYMini(), f.GetTopY(), f.GetRappScrReal()};
}
void ExpectLimits(const TCdrDessin2D &f, const Limits &e, const std::string &name) {
  SCOPED_TRACE(name);
  EXPECT_DOUBLE_EQ(f.GetRXMini(), e.xmin);
  EXPECT_DOUBLE_EQ(f.GetRXMaxi(), e.xmax);
  EXPECT_DOUBLE_EQ(f.GetRYMini(), e.ymin);
  EXPECT_DOUBLE_EQ(f.GetTopY(), e.top);
  EXPECT_DOUBLE_EQ(f.GetRappScrReal(), e.scale);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Transform

TEST(CadreDessin2D, SetViewLimitsFitsTheXRangeToTheWidth) {
  auto f = MakeFrame(1000, 500);
  struct Case {
    const char *name;
    double x1, x2, y1, y2;
    bool doMarge;
    double marge;
    bool ok;
    Limits expected; // when refused: the window set before stays
  };
  const Limits before{10, 20, 30, 35, 100};
  const Case cases[] = {
      {"Y range taller than the view is cut at the top", 0, 1000, 0, 2000, false, 0, true, {0, 1000, 0, 500, 1}},
      {"reversed corners", 100, 0, 50, 0, false, 0, true, {0, 100, 0, 50, 10}},
      {"margin on every side", 0, 1000, 0, 500, true, 20, true, {-20, 1020, -20, 500, 1000.0 / 1040}},
      {"margin ignored when off", 0, 1000, 0, 500, false, 20, true, {0, 1000, 0, 500, 1}},
      {"too flat", 0, 100, 0, 0.005, false, 0, false, before},
      {"too narrow", 5, 5.009, 0, 100, true, 20, false, before},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(f->SetViewLimits(10, 20, 30, 40, false, 0));
    f->SetReadyDrawing(true);
    EXPECT_EQ(f->SetViewLimits(c.x1, c.x2, c.y1, c.y2, c.doMarge, c.marge), c.ok) << c.name;
    EXPECT_FALSE(f->GetReadyDrawing()) << c.name;
    ExpectLimits(*f, c.expected, c.name);
  }
  // The message line, not the journal, names the four values in the order X1, Y1, X2, Y2.
  ClearJournal();
  f->SetViewLimits(1, 2, 3, 4.004, false, 0);
  EXPECT_EQ(f->findChild<QLabel *>("lbMessages")->text(), "TCdrDessin2D.SetViewLimits(1.00, 3.00, 2.00, 4.00)");
  EXPECT_TRUE(JournalLines().empty());
}

// Framing on a box shows all of it with its margin, above the lines over the bottom of the view:
// the direction with room to spare is centred, one scale.
TEST(CadreDessin2D, FrameOnShowsTheWholeBoxInBothDirections) {
  auto f = MakeFrame(1000, 500);
  const int covered = f->CoveredBottom();
  ASSERT_GT(covered, 10); // the two lines' height
  const double visible = 500.0 - covered;
  struct Case {
    const char *name;
    TPoint2Df mini, maxi;
    bool ok;
    bool byHeight; // the height sets the scale
  };
  const Case cases[] = {
      {"box taller than the view", {0, 0}, {1000, 2000}, true, true},
      {"box wider than the view", {0, 0}, {2000, 500}, true, false},
      {"corners reversed", {2000, 500}, {0, 0}, true, false},
      {"box of no height", {0, 5}, {100, 5}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(f->SetViewLimits(10, 20, 30, 40, false, 0));
    const Limits before = LimitsOf(*f);
    ClearJournal();
    f->FrameOn(c.mini, c.maxi);
    EXPECT_EQ(JournalLines().size(), 1u); // "Zone: (..."
    if (!c.ok) {
      ExpectLimits(*f, before, c.name);
      continue;
    }
    const double x1 = std::min(c.mini.X, c.maxi.X) - 20, x2 = std::max(c.mini.X, c.maxi.X) + 20;
    const double y1 = std::min(c.mini.Y, c.maxi.Y) - 20, y2 = std::max(c.mini.Y, c.maxi.Y) + 20;
    const double scale = f->GetRappScrReal();
    EXPECT_DOUBLE_EQ(scale, c.byHeight ? visible / (y2 - y1) : 1000 / (x2 - x1));
    // Centred in the part of the view left visible, the box with its margin within it.
    EXPECT_NEAR((f->GetRXMini() + f->GetRXMaxi()) / 2, (x1 + x2) / 2, 1e-9);
    EXPECT_NEAR(f->GetTopY() - visible / 2 / scale, (y1 + y2) / 2, 1e-9);
    for (const TPoint2Df &p : {TPoint2Df{x1, y1}, TPoint2Df{x2, y2}}) {
      const QPoint px = f->GetCoordsPlan(p);
      EXPECT_TRUE(QRect(0, 0, 1001, 501 - covered).contains(px)) << px.x() << ", " << px.y();
    }
  }
}

TEST(CadreDessin2D, WorldToPixelRoundsHalfToEven) {
  auto f = MakeFrame(1000, 500);
  ASSERT_TRUE(f->SetViewLimits(0, 1000, 0, 2000, false, 0));
  struct Case {
    double x, y;
    QPoint pixel;
  };
  const Case cases[] = {
      {0, 0, {0, 500}},      {1000, 500, {1000, 0}},     {2.5, 497.5, {2, 2}},         {3.5, 496.5, {4, 4}},
      {-0.5, 500.5, {0, 0}}, {-1.5, 0.49, {-2, 500}},    {10.51, 1e12, {11, INT_MIN}}, {-2.5, 0, {-2, 500}},
      {4.5, -0.5, {4, 500}}, {1e300, 0, {INT_MAX, 500}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(f->GetCoordsPlan({c.x, c.y}), c.pixel) << c.x << ", " << c.y;

  // Back and forth at an uneven scale: within half a pixel's worth of world units.
  ASSERT_TRUE(f->SetViewLimits(652341.2, 655000, 6860000, 6861000, true, 20));
  const double halfPixel = 0.5 / f->GetRappScrReal();
  for (const TPoint2Df p :
       {TPoint2Df{652341.2, 6860000}, TPoint2Df{653777.77, 6860123.45}, TPoint2Df{655000, 6861000}}) {
    const TPoint2Df back = f->GetCoordsMonde(f->GetCoordsPlan(p));
    EXPECT_NEAR(back.X, p.X, halfPixel);
    EXPECT_NEAR(back.Y, p.Y, halfPixel);
  }
}

TEST(CadreDessin2D, ViewOfNoWidthRefusesLimits) {
  TCdrDessin2D f;
  f.resize(2, 50);
  EXPECT_FALSE(f.SetViewLimits(0, 100, 0, 100, false, 0));
}

// ---------------------------------------------------------------------------------------------
// Drawing context and primitives

TEST(CadreDessin2D, ContextOpensOnlyWhenReadyAndFlushReleasesIt) {
  auto f = MakeFrame(120, 80);
  ASSERT_TRUE(f->SetViewLimits(0, 120, 0, 80, false, 0));
  f->ResetContexteDessin();
  EXPECT_EQ(f->CurrentImage(), nullptr);
  f->SetReadyDrawing(true);
  f->ResetContexteDessin();
  ASSERT_NE(f->CurrentImage(), nullptr);
  EXPECT_EQ(f->CurrentImage()->size(), QSize(120, 80));
  EXPECT_EQ(BoxOf(*f->CurrentImage(), kWhite), QRect(0, 0, 120, 80));
  f->Flush();
  EXPECT_EQ(f->CurrentImage(), nullptr);
  EXPECT_EQ(f->ShownImage().size(), QSize(120, 80));
}

TEST(CadreDessin2D, PrimitivesPaintTheExpectedPixels) {
  auto f = MakeFrame(200, 100);
  // One pixel per unit, world (x, y) at pixel (x, 100 - y).
  ASSERT_TRUE(f->SetViewLimits(0, 200, 0, 100, false, 0));
  using Pixels = std::vector<std::tuple<int, int, QRgb>>;
  const TArrayPts2Df open = {{10, 90}, {50, 90}, {50, 60}};
  TArrayPts2Df pentagram;
  for (int k : {0, 2, 4, 1, 3}) {
    const double a = std::numbers::pi / 2 + k * 2 * std::numbers::pi / 5;
    pentagram.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
  }
  struct Case {
    const char *name;
    std::function<void(TCdrDessin2D &)> draw;
    Pixels expected;
  };
  const Case cases[] = {
      {"open polyline: two segments, end pixels included",
       [&](TCdrDessin2D &d) {
         d.SetCurrentLine(cRed, 1);
         d.DrawPolyligne(open);
       },
       {{10, 10, kRed}, {50, 10, kRed}, {50, 40, kRed}, {9, 10, kWhite}, {50, 41, kWhite}, {30, 25, kWhite}}},
      {"first point repeated: closed",
       [&](TCdrDessin2D &d) {
         d.SetCurrentLine(cRed, 1);
         TArrayPts2Df closed = open;
         closed.push_back(open.front());
         d.DrawPolyligne(closed);
       },
       {{30, 25, kRed}}},
      {"thick line: two rows, round ends",
       [](TCdrDessin2D &d) {
         d.SetCurrentLine(cBlue, 2);
         d.DrawLineTo(100, 50, false);
         d.DrawLineTo(150, 50, true);
       },
       {{120, 49, kBlue},
        {120, 50, kBlue},
        {120, 48, kWhite},
        {120, 51, kWhite},
        {99, 50, kBlue},
        {98, 50, kWhite},
        {150, 49, kBlue},
        {151, 50, kWhite}}},
      {"pen up moves without drawing",
       [](TCdrDessin2D &d) {
         d.SetCurrentLine(cBlue, 1);
         d.DrawLineTo(10, 10, true); // from the pen's start at pixel (0, 0)
         d.DrawLineTo(100, 10, false);
         d.DrawLineTo(100, 30, true);
       },
       {{0, 0, kBlue}, {5, 45, kBlue}, {50, 90, kWhite}, {100, 80, kBlue}, {100, 70, kBlue}}},
      {"circle: brush inside, pen on the box's edges",
       [](TCdrDessin2D &d) {
         d.SetCurrentBrush(cGreen);
         d.SetCurrentLine(cBlack, 1);
         d.DrawCircle(150, 30, 10);
       },
       {{150, 70, kGreen},
        {140, 70, kBlack},
        {160, 70, kBlack},
        {150, 60, kBlack},
        {150, 80, kBlack},
        {139, 70, kWhite},
        {161, 70, kWhite},
        {141, 61, kWhite}}},
      {"thick circle rim",
       [](TCdrDessin2D &d) {
         d.SetCurrentBrush(cGreen);
         d.SetCurrentLine(cBlack, 2);
         d.DrawCircle(150, 30, 10);
       },
       {{150, 70, kGreen}, {139, 70, kBlack}, {140, 70, kBlack}, {160, 70, kBlack}, {138, 70, kWhite}}},
      {"even-odd fill leaves the pentagram's centre empty",
       [&](TCdrDessin2D &d) {
         d.SetCurrentBrush(cGreen);
         d.SetCurrentLine(cGreen, 1);
         d.DrawPolygone(pentagram);
       },
       {{50, 50, kWhite}, {50, 20, kGreen}, {50, 10, kGreen}}},
      {"thick outline over the fill",
       [](TCdrDessin2D &d) {
         d.SetCurrentBrush(cYellow);
         d.SetCurrentLine(cBlack, 2);
         d.DrawPolygone({{120, 10}, {180, 10}, {180, 40}, {120, 40}});
       },
       {{150, 75, kYellow},
        {150, 89, kBlack},
        {150, 90, kBlack},
        {150, 91, kWhite},
        {119, 75, kBlack},
        {120, 75, kBlack},
        {118, 75, kWhite},
        {121, 75, kYellow}}},
      {"text on the brush's colour from its top-left corner",
       [](TCdrDessin2D &d) {
         d.SetCurrentBrush(cYellow);
         d.DrawTexte(20, 50, "  W", 1);
       },
       {{20, 50, kYellow}, {19, 50, kWhite}, {20, 49, kWhite}}},
  };
  for (const Case &c : cases) {
    const QImage img = Redraw(*f, c.draw);
    for (const auto &[x, y, rgb] : c.expected)
      EXPECT_EQ(Px(img, x, y), rgb) << c.name << " at " << x << ", " << y;
  }
}

TEST(CadreDessin2D, DrawPolyligneLogsOneLinePerCall) {
  auto f = MakeFrame(50, 50);
  ASSERT_TRUE(f->SetViewLimits(0, 50, 0, 50, false, 0));
  ClearJournal();
  Redraw(*f, [](TCdrDessin2D &d) {
    d.DrawPolyligne({{1, 1}, {2, 2}, {3, 1}});
    d.DrawPolyligne({});
  });
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TCdrDessin2D.DrawPolyligne() : 3 sommets",
                                                      "TCdrDessin2D.DrawPolyligne() : 0 sommets"}));
}

TEST(CadreDessin2D, DeepZoomDrawsWhatCrossesTheViewAndSkipsTheRest) {
  auto f = MakeFrame(200, 100);
  ASSERT_TRUE(f->SetViewLimits(0, 0.02, 0, 0.01, false, 0)); // 10,000 pixels per unit
  const QImage img = Redraw(*f, [](TCdrDessin2D &d) {
    d.SetCurrentBrush(cRed);
    d.SetCurrentLine(cRed, 2);
    d.DrawPolygone({{1e6, 1e6}, {1e6 + 5, 1e6}, {1e6, 1e6 + 5}});
    d.DrawCircle(-5e5, 3e5, 2);
    d.SetCurrentLine(cBlue, 2);
    d.DrawPolyligne({{-1e6, 0.005}, {1e6, 0.005}});
    d.SetCurrentLine(cBlue, 1);
    d.DrawLineTo(0.01, -1e7, false);
    d.DrawLineTo(0.01, 1e7, true);
  });
  EXPECT_EQ(BoxOf(img, kRed), QRect());
  EXPECT_EQ(BoxOf(img, kBlue), QRect(0, 0, 200, 100));
  EXPECT_EQ(Px(img, 50, 49), kBlue);
  EXPECT_EQ(Px(img, 50, 47), kWhite);
  EXPECT_EQ(Px(img, 100, 20), kBlue);
}

// ---------------------------------------------------------------------------------------------
// Grid and emblem

TEST(CadreDessin2D, GridLinesAtMultiplesOfTheSpacing) {
  auto f = MakeFrame(800, 400);
  // Left edge 652341.2, right edge 655000, bottom 6860000, top 6861329.4.
  ASSERT_TRUE(f->SetViewLimits(652341.2, 655000, 6860000, 6861000, false, 0));
  const QImage img = Redraw(*f, [](TCdrDessin2D &d) {
    d.SetQuadrillageParams(true, 1000, cGrey);
    d.DrawQuadrilles();
  });
  // Columns grey from row 200 to 390 (clear of the labels), rows grey from column 100 to 700.
  std::set<int> columns, rows;
  for (int x = 0; x < 800; ++x) {
    bool all = true;
    for (int y = 200; y <= 390 && all; ++y)
      all = Px(img, x, y) == kGrey;
    if (all)
      columns.insert(x);
  }
  for (int y = 0; y < 400; ++y) {
    bool all = true;
    for (int x = 100; x <= 700 && all; ++x)
      all = Px(img, x, y) == kGrey;
    if (all)
      rows.insert(y);
  }
  // 653000 and 654000; 652000 lies left of the view, 655000 is not less than the right edge.
  EXPECT_EQ(columns, (std::set<int>{f->GetCoordsPlan({653000, 0}).x(), f->GetCoordsPlan({654000, 0}).x()}));
  EXPECT_EQ(columns, (std::set<int>{198, 499}));
  EXPECT_EQ(rows, (std::set<int>{99}));
  // Labels: at the top over each vertical line, at the left on the row, and the top of the label
  // of the bottom edge's line at the bottom left; none at the top right, where no line stands.
  EXPECT_TRUE(Inked(img, {180, 0, 40, 15}));
  EXPECT_TRUE(Inked(img, {480, 0, 40, 15}));
  EXPECT_TRUE(Inked(img, {0, 90, 40, 20}));
  EXPECT_TRUE(Inked(img, {0, 392, 40, 8}));
  EXPECT_FALSE(Inked(img, {740, 0, 60, 15}));
  EXPECT_FALSE(Inked(img, {100, 20, 600, 370}));

  for (const auto &[drawn, spacing] : {std::pair{false, 1000.0}, {true, 0.0}, {true, -1000.0}}) {
    const QImage none = Redraw(*f, [&](TCdrDessin2D &d) {
      d.SetQuadrillageParams(drawn, spacing, cGrey);
      d.DrawQuadrilles();
    });
    EXPECT_EQ(BoxOf(none, kWhite), QRect(0, 0, 800, 400)) << drawn << " " << spacing;
  }
}

TEST(CadreDessin2D, EmblemInTheTopRightCornerWhateverTheZoom) {
  static const int shape[14][2] = {{0, 6}, {0, -9}, {16, -9}, {0, -5}, {3, -6}, {8, -1}, {13, -1},
                                   {8, 4}, {0, 1},  {2, 2},   {4, 8},  {0, 6},  {4, -8}, {5, -8}};
  auto f = MakeFrame(300, 200);
  struct Case {
    int unit;
    QRect box;
  };
  for (const Case &c :
       {Case{2, QRect(QPoint(236, 16), QPoint(299, 50))}, Case{1, QRect(QPoint(268, 8), QPoint(299, 25))}}) {
    QImage first;
    for (double zoom : {1.0, 37.5}) {
      ASSERT_TRUE(f->SetViewLimits(0, 1000 / zoom, 0, 1000 / zoom, false, 0));
      const QImage img = Redraw(*f, [&](TCdrDessin2D &d) {
        d.SetCurrentLine(cRed, 1);
        d.DrawPipistrelle(c.unit);
      });
      if (first.isNull())
        first = img;
      EXPECT_EQ(img, first) << "unit " << c.unit << " zoom " << zoom;
    }
    EXPECT_EQ(BoxOf(first, kRed), c.box) << "unit " << c.unit;
    const int ox = 300 - 16 * c.unit, oy = 16 * c.unit;
    for (const auto &p : shape)
      for (int side : {1, -1}) {
        const int x = ox + side * p[0] * c.unit, y = oy - p[1] * c.unit;
        if (x < 300) {
          EXPECT_EQ(Px(first, x, y), kRed) << "unit " << c.unit << " point " << side * p[0] << ", " << p[1];
        }
      }
    for (int y = 0; y < 200; ++y) // the two halves mirror each other
      for (int x = ox - 16 * c.unit + 1; x < 300; ++x)
        ASSERT_EQ(Px(first, x, y), Px(first, 2 * ox - x, y)) << x << ", " << y;
  }
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST(CadreDessin2D, UnpaintedViewShowsCaptionAndLogo) {
  auto f = MakeFrame(400, 300);
  const QImage shown = f->Vue()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.copy(3, 3, 54, 82), TCdrDessin2D::Logo());
  EXPECT_EQ(TCdrDessin2D::Logo().size(), QSize(54, 82));
  EXPECT_TRUE(BoxOf(shown.copy(100, 130, 200, 40), kBlack).isValid()); // the caption
}

TEST(CadreDessin2D, EveryPaintRedrawsAndAFlushOutsideAPaintOnlyShows) {
  auto f = MakeFrame(100, 80);
  ASSERT_TRUE(f->SetViewLimits(0, 100, 0, 80, false, 0));
  int redraws = 0;
  bool hasData = true;
  TGraphicsColor colour = cRed;
  const auto redraw = [&] {
    ++redraws;
    if (!hasData)
      return; // an owner with nothing to draw leaves the view alone
    Redraw(*f, [&](TCdrDessin2D &d) {
      d.SetCurrentBrush(colour);
      d.SetCurrentLine(colour, 1);
      d.DrawPolygone({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
    });
  };
  f->SetProcRedraw(redraw);
  const auto grab = [&] { return f->Vue()->grab().toImage().convertToFormat(QImage::Format_RGB32); };

  EXPECT_EQ(Px(grab(), 50, 40), kRed);
  EXPECT_EQ(redraws, 1);
  // The owner redraws after a command: the view shows it at its next paint, without calling back.
  colour = cBlue;
  redraw();
  EXPECT_EQ(Px(f->ShownImage(), 50, 40), kBlue);
  QApplication::processEvents();
  EXPECT_EQ(redraws, 2);
  // A resize paints through the redraw routine again, at the new size.
  f->resize(152, 102);
  QApplication::processEvents();
  EXPECT_EQ(redraws, 3);
  EXPECT_EQ(f->ShownImage().size(), QSize(150, 100));
  // Nothing flushed: caption and logo.
  hasData = false;
  EXPECT_EQ(grab().copy(3, 3, 54, 82), TCdrDessin2D::Logo());
  EXPECT_TRUE(f->ShownImage().isNull());
}

// A picture drawn while the view is hidden is never shown later: the data may have changed
// meanwhile (the vertex radius, another file). Shown again, the view draws afresh.
TEST(CadreDessin2D, AHiddenViewDrawsAfreshWhenShownAgain) {
  auto f = MakeFrame(100, 80);
  ASSERT_TRUE(f->SetViewLimits(0, 100, 0, 80, false, 0));
  TGraphicsColor colour = cRed;
  int redraws = 0;
  const auto redraw = [&] {
    ++redraws;
    Redraw(*f, [&](TCdrDessin2D &d) {
      d.SetCurrentBrush(colour);
      d.SetCurrentLine(colour, 1);
      d.DrawPolygone({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
    });
  };
  f->SetProcRedraw(redraw);
  const auto grab = [&] { return f->Vue()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  EXPECT_EQ(Px(grab(), 50, 40), kRed);
  const uint64_t before = f->Redraws();

  f->hide();
  redraw(); // drawn while hidden (F4 on another page)
  EXPECT_EQ(f->Redraws(), before + 1);
  colour = cBlue; // the data changes, nothing draws
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  QApplication::processEvents();
  EXPECT_EQ(Px(grab(), 50, 40), kBlue);

  // Shown, a picture drawn outside a paint is on screen at once, and the next paint draws afresh.
  colour = cGreen;
  redraw();
  EXPECT_EQ(Px(f->ShownImage(), 50, 40), kGreen);
  const int calls = redraws;
  colour = cYellow;
  EXPECT_EQ(Px(grab(), 50, 40), kYellow);
  EXPECT_EQ(redraws, calls + 1);
  // RepaintNow draws through the redraw routine at once.
  colour = cRed;
  f->RepaintNow();
  EXPECT_EQ(Px(f->ShownImage(), 50, 40), kRed);
  EXPECT_EQ(redraws, calls + 2);
}

// Many polygons at once, filled or outlined, give the picture of drawing them one by one, whatever
// the thread count: overlapping ones in order, left-out ones changing nothing, others off the image
// or on one pixel.
TEST(CadreDessin2D, FillPolygonesDrawsAsOneByOne) {
  auto f = MakeFrame(300, 200);
  ASSERT_TRUE(f->SetViewLimits(0, 300, 0, 200, false, 0));
  struct Poly {
    bool kept;
    TGraphicsColor colour;
    TArrayPts2Df corners;
  };
  std::vector<Poly> polys;
  for (int i = 0; i < 700; ++i) {
    const double x = (i * 37) % 320 - 10, y = (i * 53) % 220 - 10, r = 3 + i % 23;
    TArrayPts2Df c;
    for (int k = 0; k <= 5 + i % 4; ++k)
      c.push_back({x + r * std::cos(k * 2.4), y + r * std::sin(k * 1.7)});
    polys.push_back({i % 11 != 0, static_cast<TGraphicsColor>(0x10203 * i), c});
  }
  polys.push_back({true, cRed, {}});
  polys.push_back({true, cBlue, {{5000, 5000}, {5010, 5000}, {5005, 5010}}});
  polys.push_back({true, cGreen, {{150.2, 100.1}, {150.3, 100.2}, {150.1, 100.3}}});
  polys.push_back({false, cYellow, {{0, 0}, {300, 0}, {300, 200}}});
  for (const bool filled : {true, false}) {
    ClearJournal();
    const QImage oneByOne = Redraw(*f, [&](TCdrDessin2D &d) {
      d.SetCurrentBrush(cRed);
      for (const Poly &p : polys) {
        if (!p.kept)
          continue;
        d.SetCurrentLine(p.colour, 2);
        if (filled) {
          d.SetCurrentBrush(p.colour);
          d.DrawPolygone(p.corners);
        } else {
          d.DrawPolyligne(p.corners);
        }
      }
      // What the last polygon left as pen, brush and pen position.
      d.DrawCircle(20, 20, 8);
      d.DrawLineTo(280, 180, true);
    });
    // The outlines' journal lines are the caller's to write.
    const std::vector<std::string> lines = JournalLines();
    const auto kept =
        static_cast<size_t>(std::count_if(polys.begin(), polys.end(), [](const Poly &p) { return p.kept; }));
    ASSERT_EQ(lines.size(), filled ? 0u : kept);
    if (!filled) {
      EXPECT_EQ(lines.back(), TCdrDessin2D::DrawPolyligneLine(polys[polys.size() - 2].corners.size()));
    }
    for (const size_t threads : {1, 4}) {
      ClearJournal();
      const QImage atOnce = Redraw(*f, [&](TCdrDessin2D &d) {
        d.SetCurrentBrush(cRed);
        const auto corners = [&](int32_t i, TArrayPts2Df &c, TGraphicsColor &colour) {
          const Poly &p = polys[static_cast<size_t>(i)];
          c = p.corners;
          colour = p.colour;
          return p.kept;
        };
        if (filled)
          d.FillPolygones(Executor(threads), static_cast<int32_t>(polys.size()), 2, corners);
        else
          d.DrawPolylignes(Executor(threads), static_cast<int32_t>(polys.size()), 2, corners);
        d.DrawCircle(20, 20, 8);
        d.DrawLineTo(280, 180, true);
      });
      EXPECT_EQ(atOnce, oneByOne) << threads << " threads, " << (filled ? "filled" : "outlines");
      EXPECT_TRUE(JournalLines().empty());
    }
  }
}

// Drawn on its own thread, the view keeps the window answering and shows its last picture until
// the new one; a redraw asked for, or a window changed, meanwhile makes it draw once more. Its
// paints draw only when the picture is out of date.
TEST(CadreDessin2D, DrawingOnItsThreadLeavesTheWindowAnswering) {
  auto f = MakeFrame(100, 80);
  ASSERT_TRUE(f->SetViewLimits(0, 100, 0, 80, false, 0));
  f->SetDrawOnWorker(true);
  std::atomic<TGraphicsColor> colour = cRed;
  std::atomic<int> calls = 0;
  std::atomic<bool> onWindowThread = false;
  std::atomic<bool> fail = false;
  // While set, the routine waits: the test decides when it ends.
  std::atomic<bool> hold = false;
  f->SetProcRedraw([&] {
    ++calls;
    if (QThread::currentThread() == f->thread())
      onWindowThread = true;
    if (fail)
      throw std::runtime_error("plus de mémoire");
    for (int waited = 0; hold && waited < 10000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Redraw(*f, [&](TCdrDessin2D &d) {
      d.SetCurrentBrush(colour);
      d.SetCurrentLine(colour, 1);
      d.DrawPolygone({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
    });
  });
  f->DrawNow();
  ASSERT_EQ(Px(f->ShownImage(), 50, 40), kRed);
  // A paint shows that picture while it is current, and draws afresh once the data or the size
  // changed.
  calls = 0;
  f->Vue()->repaint();
  EXPECT_EQ(calls, 0);
  f->Outdated();
  f->Vue()->repaint();
  EXPECT_EQ(calls, 1);
  f->resize(f->width() + 10, f->height());
  f->Vue()->repaint();
  EXPECT_EQ(calls, 2);
  f->resize(f->width() - 10, f->height());
  f->Vue()->repaint();
  onWindowThread = false; // a paint draws on the window's thread

  // While it draws: timers run, the red picture still shows, and each request below comes too late
  // for the picture being drawn.
  const std::function<void()> requests[] = {
      [&] { f->RepaintNow(); },
      [&] { f->DrawNow(); },
      [&] { ASSERT_TRUE(f->SetViewLimits(0, 50, 0, 40, false, 0)); },
  };
  for (const auto &request : requests) {
    calls = 0;
    colour = cBlue;
    int ticks = 0;
    QRgb shownMeanwhile = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (++ticks == 2) {
        shownMeanwhile = Px(f->ShownImage(), 50, 40);
        colour = cGreen;
        hold = false;
        request();
      }
    });
    timer.start();
    hold = true;
    f->DrawNow();
    timer.stop();
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(shownMeanwhile, kRed);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Px(f->ShownImage(), 50, 40), kGreen);
    EXPECT_FALSE(f->Drawing());
    colour = cRed;
    ASSERT_TRUE(f->SetViewLimits(0, 100, 0, 80, false, 0));
    f->DrawNow();
  }
  EXPECT_FALSE(onWindowThread);

  // Hidden, it draws all the same; a failure of the routine comes out of DrawNow, nothing shown.
  f->hide();
  colour = cYellow;
  f->DrawNow();
  EXPECT_EQ(Px(f->ShownImage(), 50, 40), kYellow);
  f->show();
  fail = true;
  EXPECT_THROW(f->DrawNow(), std::runtime_error);
  EXPECT_TRUE(f->ShownImage().isNull());
  EXPECT_FALSE(f->Drawing());
}

// ---------------------------------------------------------------------------------------------
// Mouse

namespace {

// A 400 x 300 view at one pixel per unit, X from 0, Y from 700 to 1000, with an owner that
// redraws it white and counts its redraws.
struct Gestures : ::testing::Test {
  std::unique_ptr<TCdrDessin2D> f = MakeFrame(400, 300);
  int redraws = 0;
  QWidget *vue = nullptr;

  void SetUp() override {
    f->SetProcRedraw([this] {
      ++redraws;
      Redraw(*f, [](TCdrDessin2D &) {});
    });
    ASSERT_TRUE(f->SetViewLimits(0, 400, 700, 1000, false, 0));
    vue = f->Vue();
    vue->repaint();
    redraws = 0;
    ClearJournal();
  }
  QString ReadOut() const { return f->findChild<QLabel *>("lbCoordsUCS")->text(); }
  void Drag(Qt::KeyboardModifiers keys, Qt::MouseButton button, QPoint from, QPoint to,
            Qt::KeyboardModifiers keysAtRelease) {
    QTest::mousePress(vue, button, keys, from);
    QTest::mouseMove(vue, to);
    QTest::mouseRelease(vue, button, keysAtRelease, to);
  }
};

} // namespace

TEST_F(Gestures, ReadOutFollowsTheMouse) {
  QTest::mouseMove(vue, QPoint(100, 100));
  EXPECT_EQ(ReadOut(), "100.000, 900.000");
  f->SetViewLimits(0.5, 1.7, 0, 1, false, 0); // 0.003 units per pixel, top at 0.9
  f->SetReadyDrawing(true);
  QTest::mouseMove(vue, QPoint(1, 299));
  EXPECT_EQ(ReadOut(), "0.503, 0.003");
  // Not ready to draw: the frame ignores the mouse.
  f->SetReadyDrawing(false);
  QTest::mouseMove(vue, QPoint(2, 2));
  EXPECT_EQ(ReadOut(), "0.503, 0.003");
}

TEST_F(Gestures, ShiftLeftDragZoomsOnTheBox) {
  Drag(Qt::ShiftModifier, Qt::LeftButton, {100, 100}, {300, 200}, Qt::ShiftModifier);
  ExpectLimits(*f, {100, 300, 800, 800 + 200 * 0.75, 2}, "zoom box");
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(JournalLines(), std::vector<std::string>{"Prêt à redessiner"});
  EXPECT_EQ(f->GetModesVue(), mtNone);

  // Corners the other way round, Shift let go before the button: the same box.
  ASSERT_TRUE(f->SetViewLimits(0, 400, 700, 1000, false, 0));
  f->SetReadyDrawing(true);
  Drag(Qt::ShiftModifier, Qt::LeftButton, {300, 200}, {100, 100}, Qt::NoModifier);
  ExpectLimits(*f, {100, 300, 800, 800 + 200 * 0.75, 2}, "reversed box");

  // A click without dragging: refused, the window stays, the view is repainted.
  const Limits before = LimitsOf(*f);
  redraws = 0;
  Drag(Qt::ShiftModifier, Qt::LeftButton, {50, 50}, {50, 50}, Qt::ShiftModifier);
  ExpectLimits(*f, before, "click");
  EXPECT_EQ(redraws, 1);
}

TEST_F(Gestures, CtrlLeftDragPansKeepingTheScale) {
  ASSERT_TRUE(f->SetViewLimits(0, 200, 0, 150, false, 0)); // 2 pixels per unit
  f->SetReadyDrawing(true);
  Drag(Qt::ControlModifier, Qt::LeftButton, {100, 100}, {150, 100}, Qt::NoModifier);
  ExpectLimits(*f, {-25, 175, 0, 150, 2}, "pan");
  EXPECT_EQ(JournalLines(), std::vector<std::string>{"Pan: -25.00 - 0.00"});
  EXPECT_EQ(redraws, 1);
  // The point under the mouse at the press is under it at the release.
  EXPECT_EQ(f->GetCoordsMonde({150, 100}).X, 50);
}

TEST_F(Gestures, OnlyTheExactKeySetsStartAGesture) {
  const Limits before = LimitsOf(*f);
  struct Case {
    const char *name;
    Qt::KeyboardModifiers keys;
    Qt::MouseButton button;
  };
  for (const Case &c : {Case{"Shift+Ctrl+left", Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton},
                        Case{"Shift+right", Qt::ShiftModifier, Qt::RightButton},
                        Case{"Ctrl+middle", Qt::ControlModifier, Qt::MiddleButton},
                        Case{"Alt+Shift+left", Qt::AltModifier | Qt::ShiftModifier, Qt::LeftButton},
                        Case{"Meta+Ctrl+left", Qt::MetaModifier | Qt::ControlModifier, Qt::LeftButton},
                        Case{"left alone", Qt::NoModifier, Qt::LeftButton}}) {
    Drag(c.keys, c.button, {100, 100}, {300, 200}, c.keys);
    EXPECT_EQ(f->GetModesVue(), mtNone) << c.name;
    ExpectLimits(*f, before, c.name);
    EXPECT_EQ(ReadOut(), "300.000, 800.000") << c.name;
  }
  EXPECT_EQ(redraws, 0);
  EXPECT_TRUE(JournalLines().empty());
}

TEST_F(Gestures, NotReadyToDrawStartsNothing) {
  f->SetReadyDrawing(false);
  Drag(Qt::ShiftModifier, Qt::LeftButton, {100, 100}, {300, 200}, Qt::ShiftModifier);
  EXPECT_EQ(ReadOut(), "0000");
  EXPECT_EQ(f->GetRXMaxi(), 400);
  EXPECT_EQ(redraws, 0);
}

TEST_F(Gestures, RubberBandInvertsTheViewAndDrawingItAgainRemovesIt) {
  const QImage picture = f->ShownImage();
  QTest::mousePress(vue, Qt::LeftButton, Qt::ShiftModifier, {10, 10});
  QTest::mouseMove(vue, {50, 40});
  // White becomes not (white xor silver), that is silver.
  EXPECT_EQ(Px(f->ShownImage(), 30, 10), kSilver);
  EXPECT_EQ(Px(f->ShownImage(), 50, 25), kSilver);
  QTest::mouseMove(vue, {60, 50});
  EXPECT_EQ(Px(f->ShownImage(), 50, 25), kWhite); // the old band is gone
  EXPECT_EQ(Px(f->ShownImage(), 60, 25), kSilver);
  EXPECT_EQ(f->ShownImage().copy(0, 60, 400, 240), picture.copy(0, 60, 400, 240));
  QTest::mouseRelease(vue, Qt::LeftButton, Qt::ShiftModifier, {60, 50});
  EXPECT_EQ(BoxOf(f->ShownImage(), kWhite), QRect(0, 0, 400, 300)); // redrawn without the band
}

namespace {

// Gestures over a picture: a black square, world 100..150 x 850..900, pixels 100..150 x 100..150.
struct PictureGestures : Gestures {
  void SetUp() override {
    Gestures::SetUp();
    f->SetProcRedraw([this] {
      ++redraws;
      Redraw(*f, [](TCdrDessin2D &g) {
        g.SetCurrentLine(cBlack, 1);
        g.SetCurrentBrush(cBlack);
        g.DrawPolygone({{100, 850}, {150, 850}, {150, 900}, {100, 900}});
      });
    });
    vue->repaint();
    redraws = 0;
  }
  void Wheel(QPoint at, int delta) {
    QWheelEvent e(at, vue->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(vue, &e);
  }
};

} // namespace

// While the mouse pans, the last picture follows it at once, the owner not asked; at the release
// the owner draws the new window once.
TEST_F(PictureGestures, PanMovesTheLastPictureThenRedrawsOnce) {
  ASSERT_EQ(BoxOf(f->ShownImage(), kBlack), QRect(100, 100, 51, 51));
  QTest::mousePress(vue, Qt::LeftButton, Qt::ControlModifier, {10, 100});
  QTest::mouseMove(vue, {110, 130});
  EXPECT_EQ(BoxOf(f->ShownImage(), kBlack), QRect(200, 130, 51, 51));
  EXPECT_EQ(Px(f->ShownImage(), 50, 50), kWhite); // uncovered: white
  EXPECT_EQ(redraws, 0);
  QTest::mouseRelease(vue, Qt::LeftButton, Qt::ControlModifier, {110, 130});
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(BoxOf(f->ShownImage(), kBlack), QRect(200, 130, 51, 51));
}

// The wheel zooms around the mouse: the world point under it stays; the picture is scaled at once
// and the owner draws once the wheel has rested. "Zoom arrière" doubles the window around the
// centre and draws at once.
TEST_F(PictureGestures, WheelZoomsAroundTheMouseAndZoomOutAroundTheCentre) {
  const TPoint2Df under = f->GetCoordsMonde({100, 100});
  Wheel({100, 100}, 120); // one notch forwards: closer
  EXPECT_NEAR(f->GetRappScrReal(), 1.25, 1e-12);
  EXPECT_NEAR(f->GetCoordsMonde({100, 100}).X, under.X, 1e-9);
  EXPECT_NEAR(f->GetCoordsMonde({100, 100}).Y, under.Y, 1e-9);
  EXPECT_EQ(redraws, 0);
  const QRect scaled = BoxOf(f->ShownImage(), kBlack);
  EXPECT_EQ(scaled.topLeft(), QPoint(100, 100));
  EXPECT_NEAR(scaled.width(), 51 * 1.25, 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return redraws == 1; }, 2000));
  Wheel({100, 100}, -120); // and back
  EXPECT_NEAR(f->GetRappScrReal(), 1.0, 1e-12);
  EXPECT_NEAR(f->GetRXMini(), 0, 1e-9);
  EXPECT_NEAR(f->GetTopY(), 1000, 1e-9);

  redraws = 0;
  ASSERT_TRUE(f->ZoomOut());
  EXPECT_EQ(redraws, 1);
  EXPECT_NEAR(f->GetRappScrReal(), 0.5, 1e-12);
  const TPoint2Df centre = f->GetCoordsMonde({200, 150});
  EXPECT_NEAR(centre.X, 200, 1e-9);
  EXPECT_NEAR(centre.Y, 850, 1e-9);
  EXPECT_EQ(BoxOf(f->ShownImage(), kBlack), QRect(150, 125, 26, 26));
}

// A plain click says what the describe routine finds there; a gesture or a view not ready says
// nothing.
TEST_F(Gestures, AClickDescribesThePointUnderIt) {
  QSignalSpy said(f.get(), &TCdrDessin2D::PointClicked);
  QTest::mouseClick(vue, Qt::LeftButton, Qt::NoModifier, {40, 60}); // no describe routine: nothing
  f->SetProcDescribe([](const TPoint2Df &p) { return QString("%1, %2").arg(p.X).arg(p.Y); });
  QTest::mouseClick(vue, Qt::LeftButton, Qt::NoModifier, {40, 60});
  Drag(Qt::ControlModifier, Qt::LeftButton, {100, 100}, {150, 100}, Qt::ControlModifier);
  Drag(Qt::NoModifier, Qt::LeftButton, {100, 100}, {150, 100}, Qt::NoModifier); // a drag is no click
  f->SetReadyDrawing(false);
  QTest::mouseClick(vue, Qt::LeftButton, Qt::NoModifier, {40, 60});
  ASSERT_EQ(said.count(), 1);
  EXPECT_EQ(said[0][0].toString(), "40, 940");

  // The mouse resting there: the same text as a tool tip (the window moved by the pan above).
  f->SetReadyDrawing(true);
  QHelpEvent rest(QEvent::ToolTip, QPoint(40, 60), vue->mapToGlobal(QPoint(40, 60)));
  QApplication::sendEvent(vue, &rest);
  EXPECT_EQ(QToolTip::text(), "-10, 940");
  QToolTip::hideText();
}

TEST_F(Gestures, DoubleClickHandsTheLastMovePositionToThePickRoutine) {
  QTest::mouseDClick(vue, Qt::LeftButton, Qt::NoModifier, {100, 100}); // no pick routine: nothing
  std::vector<TPoint2Df> picks;
  f->SetProcPick([&](TPoint2Df p) { picks.push_back(p); });
  QTest::mouseMove(vue, {40, 60});
  QTest::mouseDClick(vue, Qt::LeftButton, Qt::NoModifier, {40, 60});
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], (TPoint2Df{40, 940}));
}
