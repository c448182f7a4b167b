#include "ui/CadreDessin2D.h"

#include "base/Format.h"
#include "base/Journal.h"
#include "ui/MainFrmIcons.h"
#include "ui/QtHelpers.h"

#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace {

constexpr const char *kClassName = "TCdrDessin2D";
// Each notch of the wheel (120 eighths of a degree) makes the window this much smaller or larger.
constexpr double kWheelStep = 1.25;
// The owner draws the window the wheel left once it has rested this long.
constexpr int kWheelRestMs = 200;
// A press and a release closer than this are a click.
constexpr int kClickSlop = 3;
// std::nearbyint in the default rounding mode (to nearest, ties to even) without a library call:
// added to 1.5 x 2^52 a number below 2^51 keeps no fraction. The sign of a zero may differ.
inline double RoundHalfEven(double v) {
  constexpr double kShift = 6755399441055744.0;
  if (!(std::abs(v) < 2251799813685248.0))
    return std::nearbyint(v); // far out, infinite or not a number
  return (v + kShift) - kShift;
}

// A pixel coordinate as an int; far outside the view (deep zooms) it is held at the int range.
int ToPixelInt(double v) {
  if (std::isnan(v))
    return 0;
  return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The emblem in emblem units (x right, y up): the right half; the left half mirrors it.
constexpr int kEmblemPoints[14][2] = {{0, 6}, {0, -9}, {16, -9}, {0, -5}, {3, -6}, {8, -1}, {13, -1},
                                      {8, 4}, {0, 1},  {2, 2},   {4, 8},  {0, 6},  {4, -8}, {5, -8}};
const std::vector<std::vector<int>> kEmblemStrokes = {
    {0, 1, 2},          // body axis and perch
    {3, 4, 5, 6, 7, 8}, // wing
    {9, 10, 11},        // ear
    {4, 12, 13},        // foot
};

} // namespace

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier)
    s |= ssShift;
  if (modifiers & Qt::ControlModifier)
    s |= ssCtrl;
  if (modifiers & Qt::AltModifier)
    s |= ssAlt;
  if (modifiers & Qt::MetaModifier)
    s |= ssMeta;
  if (buttons & Qt::LeftButton)
    s |= ssLeft;
  if (buttons & Qt::RightButton)
    s |= ssRight;
  if (buttons & Qt::MiddleButton)
    s |= ssMiddle;
  if (buttons & ~(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))
    s |= ssOtherButton;
  return s;
}

// The paint box: forwards its events to the frame's handlers.
class TCdrDessin2D::TVue : public QWidget {
public:
  TVue(TCdrDessin2D *frame, QWidget *parent) : QWidget(parent), FFrame(frame) {
    setObjectName("Vue");
    setMouseTracking(true);
  }

protected:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::ToolTip) {
      const auto *help = static_cast<QHelpEvent *>(e);
      const QString text = FFrame->VueToolTip(help->pos().x(), help->pos().y());
      if (text.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), text, this);
      return true;
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent *) override { FFrame->VuePaint(this); }
  void resizeEvent(QResizeEvent *) override { FFrame->VueResize(); }
  void hideEvent(QHideEvent *) override { FFrame->VueHidden(); }
  void mousePressEvent(QMouseEvent *e) override {
    const QPoint p = e->position().toPoint();
    // A plain left press may become a click.
    FClickFrom = e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier ? p : QPoint(-1, -1);
    FFrame->VueMouseDown(e->button(), ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    const QPoint p = e->position().toPoint();
    FFrame->VueMouseMove(ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    const QPoint p = e->position().toPoint();
    const bool gesture = FFrame->GetModesVue() != mtNone;
    FFrame->VueMouseUp(e->button(), ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
    if (!gesture && e->button() == Qt::LeftButton && FClickFrom.x() >= 0 &&
        (p - FClickFrom).manhattanLength() <= kClickSlop)
      FFrame->VueClick(p.x(), p.y());
    FClickFrom = QPoint(-1, -1);
  }
  // The second press of a double click is a press like any other, then the double click.
  void mouseDoubleClickEvent(QMouseEvent *e) override {
    mousePressEvent(e);
    FFrame->VueDblClick();
  }
  void wheelEvent(QWheelEvent *e) override {
    const QPoint p = e->position().toPoint();
    FFrame->VueWheel(e->angleDelta().y(), p.x(), p.y());
    e->accept();
  }

private:
  TCdrDessin2D *FFrame;
  QPoint FClickFrom{-1, -1};
};

TCdrDessin2D::TCdrDessin2D(QWidget *parent) : QWidget(parent) {
  QFont font("Arial");
  font.setPixelSize(13);
  font.setBold(true);
  setFont(font);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);

  pnlVue = new QFrame(this);
  pnlVue->setObjectName("pnlVue");
  pnlVue->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlVue->setLineWidth(1);
  FVue = new TVue(this, pnlVue);
  lbCoordsUCS = new QLabel("0000", pnlVue);
  lbCoordsUCS->setObjectName("lbCoordsUCS");
  lbMessages = new QLabel(pnlVue);
  lbMessages->setObjectName("lbMessages");
  for (QLabel *l : {lbCoordsUCS, lbMessages}) {
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAutoFillBackground(true);
  }
  FWheelRest = new QTimer(this);
  FWheelRest->setSingleShot(true);
  FWheelRest->setInterval(kWheelRestMs);
  connect(FWheelRest, &QTimer::timeout, this, [this] { RepaintNow(); });
  resize(sizeHint());
  PlaceControls();
}

QString TCdrDessin2D::MouseHelp() {
  return QString::fromUtf8("Molette : zoom autour du pointeur · Maj+glisser : zoom sur un cadre · Ctrl+glisser : "
                           "déplacer la vue · clic : identifier");
}

// The paint box goes first, while the frame whose handlers it calls is still whole: Qt would
// otherwise hide it (a call to VueHidden) from the base class's destructor.
TCdrDessin2D::~TCdrDessin2D() {
  WaitDrawn();
  delete FVue;
  FVue = nullptr;
}

QWidget *TCdrDessin2D::Vue() const { return FVue; }

// The view fills the panel inside its one-pixel bevel, and the panel fills the frame. Taken from
// the frame's own size, which is right even before a hidden frame has been laid out.
int TCdrDessin2D::VueWidth() const { return std::max(0, width() - 2); }
int TCdrDessin2D::VueHeight() const { return std::max(0, height() - 2); }

// The two lines over the bottom of the view, as high as their font needs; the read-out as wide as
// a national coordinate pair.
void TCdrDessin2D::PlaceControls() {
  const int w = width();
  const int h = height();
  pnlVue->setGeometry(0, 0, w, h);
  FVue->setGeometry(1, 1, VueWidth(), VueHeight());
  const QFontMetrics fm = lbCoordsUCS->fontMetrics();
  const int lineH = std::max(19, fm.height() + 4);
  const int coordsW = std::max(180, fm.horizontalAdvance("-0000000.000, -0000000.000") + 8);
  lbCoordsUCS->setGeometry(4, h - 3 - lineH, coordsW, lineH);
  const int messagesX = 4 + coordsW + 4;
  lbMessages->setGeometry(messagesX, h - 3 - lineH, std::max(0, w - 5 - messagesX), lineH);
}

void TCdrDessin2D::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

// ---------------------------------------------------------------------------------------------
// Transform

void TCdrDessin2D::FrameOn(const TPoint2Df &Mini, const TPoint2Df &Maxi) {
  AfficherMessage(Format("Zone: (%f %f -> %f %f", {Mini.X, Maxi.X, Mini.Y, Maxi.Y}));
  FitViewLimits(Mini, Maxi, 20.0);
}

bool TCdrDessin2D::FitViewLimits(const TPoint2Df &Mini, const TPoint2Df &Maxi, double Marge) {
  const double W = VueWidth(), H = VueHeight();
  const double X1 = std::min(Mini.X, Maxi.X), X2 = std::max(Mini.X, Maxi.X);
  const double Y1 = std::min(Mini.Y, Maxi.Y), Y2 = std::max(Mini.Y, Maxi.Y);
  // The box itself is judged, before its margin, and a view of no area frames nothing.
  if (!(X2 - X1 >= 0.01) || !(Y2 - Y1 >= 0.01) || W <= 0 || H <= 0)
    return SetViewLimits(Mini.X, Maxi.X, Mini.Y, Maxi.Y, true, Marge);
  // The box goes above the lines that cover the bottom of the view.
  const int covered = CoveredBottom();
  double x1 = X1 - Marge, x2 = X2 + Marge, y1 = Y1 - Marge, y2 = Y2 + Marge;
  const double ratio = (H - covered) / W;
  if (y2 - y1 > (x2 - x1) * ratio) {
    const double half = (y2 - y1) / ratio / 2, cx = (x1 + x2) / 2;
    x1 = cx - half;
    x2 = cx + half;
  } else {
    const double half = (x2 - x1) * ratio / 2, cy = (y1 + y2) / 2;
    y1 = cy - half;
    y2 = cy + half;
  }
  y1 -= covered * (x2 - x1) / W;
  return SetViewLimits(x1, x2, y1, y2, false, 0.0);
}

int TCdrDessin2D::CoveredBottom() const { return std::clamp(VueHeight() - (lbCoordsUCS->y() - 1), 0, VueHeight() / 2); }

bool TCdrDessin2D::ZoomAt(const QPoint &P, double Factor, bool Later) {
  if (!(FRappScrReal > 0) || !(Factor > 0) || VueWidth() <= 0)
    return false;
  const TPoint2Df C = GetCoordsMonde(P);
  const double Scale = FRappScrReal / Factor;
  const double XMini = C.X - P.x() / Scale, YMaxi = C.Y + P.y() / Scale;
  const double XMaxi = XMini + VueWidth() / Scale, YMini = YMaxi - VueHeight() / Scale;
  // The picture stays on screen meanwhile: the view may still be moved around.
  const bool Ready = FDoDraw;
  if (!SetViewLimits(XMini, XMaxi, YMini, YMaxi, false, 0.0))
    return false;
  FDoDraw = Ready;
  ShowCachedPicture({0, 0});
  if (Later)
    FWheelRest->start();
  else
    RepaintNow();
  return true;
}

bool TCdrDessin2D::ZoomOut() { return ZoomAt(QPoint(VueWidth() / 2, VueHeight() / 2), 2.0); }

bool TCdrDessin2D::SetViewLimits(double X1, double X2, double Y1, double Y2, bool DoMarge, double Marge) {
  // The routine drawing on its thread reads the window.
  WaitDrawn();
  bool Result = false;
  FDoDraw = false;
  const double M = DoMarge ? Marge : 0.0;
  try {
    DispLocalMessage(Format("%s.SetViewLimits(%.2f, %.2f, %.2f, %.2f)", {kClassName, X1, Y1, X2, Y2}));
    if (std::abs(X2 - X1) < 0.01 || std::abs(Y2 - Y1) < 0.01)
      return false;
    if (X2 < X1)
      std::swap(X1, X2);
    if (Y2 < Y1)
      std::swap(Y1, Y2);
    FRXMini = X1 - M;
    FRXMaxi = X2 + M;
    FRYMini = Y1 - M;
    FRYMaxi = Y2 + M;
    // Y2 only served the checks above: the top follows from the view's proportions.
    FRYMaxi = GetRYMaxi();
    Result = true;
  } catch (...) {
    // Dropped on purpose: the window stays as far as it was stored, the result says false.
  }
  return Result;
}

double TCdrDessin2D::GetRYMaxi() {
  const double W = VueWidth();
  const double H = VueHeight();
  if (W <= 0)
    throw std::domain_error("TCdrDessin2D.GetRYMaxi: view of zero width");
  FRappHLVue = H / W;
  FRappScrReal = W / (FRXMaxi - FRXMini);
  FInvRappScrReal = 1.0 / FRappScrReal;
  return (FRXMaxi - FRXMini) * FRappHLVue + FRYMini;
}

// Round half to even (the default rounding mode) on both axes.
inline double TCdrDessin2D::PixelX(double X) const { return RoundHalfEven((X - FRXMini) * FRappScrReal); }
inline double TCdrDessin2D::PixelY(double Y) const { return RoundHalfEven((FRYMaxi - Y) * FRappScrReal); }

QPoint TCdrDessin2D::GetCoordsPlan(const TPoint2Df &P) const {
  return {ToPixelInt(PixelX(P.X)), ToPixelInt(PixelY(P.Y))};
}

TPoint2Df TCdrDessin2D::GetCoordsMonde(const QPoint &P) const {
  return {P.x() * FInvRappScrReal + FRXMini, FRYMaxi - P.y() * FInvRappScrReal};
}

// ---------------------------------------------------------------------------------------------
// Drawing context

void TCdrDessin2D::ResetContexteDessin() {
  if (!FDoDraw)
    return;
  FCanvas.reset();
  // On the routine's thread, the size the view had when it began: the window's thread may resize
  // the view meanwhile.
  const int W = FDrawing ? FDrawSize.width() : VueWidth();
  const int H = FDrawing ? FDrawSize.height() : VueHeight();
  FTmpBuffer = std::make_unique<QImage>(W, H, QImage::Format_RGB32);
  FRectangleTmpBuffer = QRect(0, 0, W, H);
  FPenPos = QPointF(0, 0);
  if (FTmpBuffer->isNull())
    return; // a view of no area: nothing to draw on
  FTmpBuffer->fill(ToQColor(kWhite));
  FCanvas = std::make_unique<QPainter>(FTmpBuffer.get());
  FCanvas->setPen(Qt::NoPen); // the painter only fills; lines are drawn by Segment
  SetCurrentLine(0, 1);
  SetCurrentBrush(kWhite);
}

void TCdrDessin2D::SetCurrentBrush(TGraphicsColor C) {
  if (FCanvas)
    FCanvas->setBrush(ToQColor(C));
}

void TCdrDessin2D::SetCurrentLine(TGraphicsColor C, int32_t W) {
  if (!FCanvas)
    return;
  // Width 0 is the thinnest line there is, one pixel.
  FPenWidth = std::max(1, W);
  FPenRgb = ToQColor(C).rgb();
  if (FStampWidth == FPenWidth)
    return;
  // The pen's footprint: the pixels whose centre lies within half the width of the point, taken
  // around the pixel's corner for an even width and around its centre for an odd one.
  FStampWidth = FPenWidth;
  FStamp.clear();
  const double r = FPenWidth / 2.0;
  const double c = FPenWidth % 2 ? 0.5 : 0.0;
  const int reach = FPenWidth / 2 + 1;
  for (int dy = -reach; dy <= reach; ++dy) {
    int x0 = INT_MAX, x1 = INT_MIN;
    for (int dx = -reach; dx <= reach; ++dx) {
      const double ex = dx + 0.5 - c, ey = dy + 0.5 - c;
      if (ex * ex + ey * ey <= r * r + 1e-9) {
        x0 = std::min(x0, dx);
        x1 = std::max(x1, dx);
      }
    }
    if (x0 <= x1)
      FStamp.push_back({dy, x0, x1});
  }
}

// Converts the points into Pixels, leaving out a point on the same pixel as the one before (it
// would add a line of no length; two are kept where all points fall on one pixel). False when
// every point lies so far outside the image that a pen of width PenWidth cannot reach it: nothing
// would show.
bool TCdrDessin2D::ToPixels(const TArrayPts2Df &ListePoints, QPolygonF &Pixels, int PenWidth) const {
  const size_t n = ListePoints.size();
  Pixels.resize(static_cast<qsizetype>(n));
  QPointF *out = Pixels.data();
  qsizetype kept = 0;
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  for (size_t i = 0; i < n; ++i) {
    const double x = PixelX(ListePoints[i].X);
    const double y = PixelY(ListePoints[i].Y);
    if (kept > 0 && out[kept - 1].x() == x && out[kept - 1].y() == y)
      continue;
    out[kept++] = QPointF(x, y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  if (kept == 1 && n > 1)
    out[kept++] = out[0];
  Pixels.resize(kept);
  return Reaches(minX, minY, maxX, maxY, PenWidth);
}

// Whether a pen of width PenWidth can reach the image from a box of pixel coordinates.
bool TCdrDessin2D::Reaches(double minX, double minY, double maxX, double maxY, int PenWidth) const {
  const double reach = PenWidth + 2;
  return maxX >= -reach && minX <= FTmpBuffer->width() + reach && maxY >= -reach &&
         minY <= FTmpBuffer->height() + reach;
}

void TCdrDessin2D::Path(const QPointF *P, int N, bool Closed) {
  for (int i = 1; i < N; ++i)
    Segment(P[i - 1], P[i]);
  if (Closed && N > 1)
    Segment(P[N - 1], P[0]);
}

namespace {

// Liang-Barsky: cuts the segment to the box; false when nothing of it is inside. A segment inside
// the box keeps its end points exactly.
bool ClipSegment(double &x0, double &y0, double &x1, double &y1, double left, double top, double right, double bottom) {
  const double dx = x1 - x0, dy = y1 - y0;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0)
        return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1)
        return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0)
        return false;
      t1 = std::min(t1, t);
    }
  }
  if (t1 < 1.0) {
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
  }
  if (t0 > 0.0) {
    x0 += t0 * dx;
    y0 += t0 * dy;
  }
  return true;
}

} // namespace

// Every line goes through here: the pen's footprint (FStamp) moved along the pixels of the line,
// both end pixels included, which also joins and ends thick lines round. The painter's stroker
// gives the same picture many times slower on maps of tens of thousands of outlines, and leaves
// out some corner pixels of thin paths.
void TCdrDessin2D::Segment(const QPointF &A, const QPointF &B) {
  const int W = FTmpBuffer->width();
  const int H = FTmpBuffer->height();
  const double m = FPenWidth + 1.0;
  double x0 = A.x(), y0 = A.y(), x1 = B.x(), y1 = B.y();
  // Inside the box the cut keeps the end points: only a segment reaching out of it is cut.
  const auto inside = [&](double x, double y) { return x >= -m && x <= W + m && y >= -m && y <= H + m; };
  if (!(inside(x0, y0) && inside(x1, y1)) && !ClipSegment(x0, y0, x1, y1, -m, -m, W + m, H + m))
    return;
  int ix = static_cast<int>(RoundHalfEven(x0)), iy = static_cast<int>(RoundHalfEven(y0));
  const int ix1 = static_cast<int>(RoundHalfEven(x1)), iy1 = static_cast<int>(RoundHalfEven(y1));
  const int dx = std::abs(ix1 - ix), sx = ix < ix1 ? 1 : -1;
  const int dy = -std::abs(iy1 - iy), sy = iy < iy1 ? 1 : -1;
  int err = dx + dy;
  uchar *bits = FTmpBuffer->bits();
  const qsizetype stride = FTmpBuffer->bytesPerLine();
  const bool onePixel = FStamp.size() == 1 && FStamp[0].x0 == 0 && FStamp[0].x1 == 0;
  for (;;) {
    if (onePixel) {
      if (ix >= 0 && ix < W && iy >= 0 && iy < H)
        reinterpret_cast<QRgb *>(bits + iy * stride)[ix] = FPenRgb;
    } else {
      for (const TStampRow &row : FStamp) {
        const int y = iy + row.dy;
        if (y < 0 || y >= H)
          continue;
        const int xa = std::max(0, ix + row.x0), xb = std::min(W - 1, ix + row.x1);
        auto *line = reinterpret_cast<QRgb *>(bits + y * stride);
        for (int x = xa; x <= xb; ++x)
          line[x] = FPenRgb;
      }
    }
    if (ix == ix1 && iy == iy1)
      break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      ix += sx;
    }
    if (e2 <= dx) {
      err += dx;
      iy += sy;
    }
  }
}

void TCdrDessin2D::DrawLineTo(double X1, double Y1, bool PenDown) {
  if (!FCanvas)
    return;
  const QPointF P(PixelX(X1), PixelY(Y1));
  if (PenDown)
    Segment(FPenPos, P);
  FPenPos = P;
}

// The ellipse inscribed in the box of the two pixels, which it touches on all four sides: filled
// with the brush, outlined with the pen.
void TCdrDessin2D::DrawCircle(double X1, double Y1, double Rayon) {
  if (!FCanvas)
    return;
  const QPointF P1(PixelX(X1 - Rayon), PixelY(Y1 - Rayon));
  const QPointF P2(PixelX(X1 + Rayon), PixelY(Y1 + Rayon));
  const QRectF box = QRectF(P1, P2).normalized();
  if (!Reaches(box.left(), box.top(), box.right(), box.bottom(), FPenWidth))
    return;
  if (box.width() == 0 || box.height() == 0) { // a circle below a pixel: the pen's dot, or a dash
    Segment(box.topLeft(), box.bottomRight());
    return;
  }
  // A polygon whose corners lie on neighbouring pixels, with one corner on each side of the box.
  const double a = box.width() / 2, b = box.height() / 2;
  const QPointF c = box.center();
  const int quarter = std::clamp(static_cast<int>(std::ceil(std::numbers::pi * std::max(a, b) / 4)), 2, 256);
  const int n = 4 * quarter;
  FPixels.resize(n);
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / n;
    FPixels[i] = QPointF(std::nearbyint(c.x() + a * std::cos(t)), std::nearbyint(c.y() + b * std::sin(t)));
  }
  FCanvas->drawPolygon(FPixels.constData(), n);
  Path(FPixels.constData(), n, true);
}

// Filled by the even-odd rule, then outlined.
void TCdrDessin2D::DrawPolygone(const TArrayPts2Df &ListePoints) {
  if (!FCanvas || ListePoints.empty() || !ToPixels(ListePoints, FPixels, FPenWidth))
    return;
  FCanvas->drawPolygon(FPixels.constData(), static_cast<int>(FPixels.size()), Qt::OddEvenFill);
  Path(FPixels.constData(), static_cast<int>(FPixels.size()), true);
}

// Each chunk of polygons as records: the polygon's pixel count (-1: left out), then its colour,
// whether it shows, and its pixels.
void TCdrDessin2D::ForEachPolygonInPixels(const Executor &Threads, int32_t Count, int32_t Width,
                                          const TProcCorners &Corners,
                                          const std::function<void(TGraphicsColor, bool, int32_t)> &Draw) {
  constexpr int32_t kPerChunk = 256;
  const int PenWidth = std::max(1, Width);
  const auto chunks = static_cast<size_t>((Count + kPerChunk - 1) / kPerChunk);
  const auto put = [](std::string &text, const auto &value) {
    text.append(reinterpret_cast<const char *>(&value), sizeof value);
  };
  const auto get = [](std::string_view text, size_t &at, auto &value) {
    std::memcpy(&value, text.data() + at, sizeof value);
    at += sizeof value;
  };
  Threads.ForEachChunkInOrder(
      chunks,
      [&](size_t c, std::string &text) {
        TArrayPts2Df points;
        QPolygonF pixels;
        const auto first = static_cast<int32_t>(c) * kPerChunk;
        for (int32_t i = first; i < std::min(Count, first + kPerChunk); ++i) {
          points.clear();
          TGraphicsColor C = 0;
          if (!Corners(i, points, C)) {
            put(text, int32_t{-1});
            continue;
          }
          pixels.clear();
          const bool shows = !points.empty() && ToPixels(points, pixels, PenWidth);
          put(text, static_cast<int32_t>(pixels.size()));
          put(text, C);
          put(text, shows);
          text.append(reinterpret_cast<const char *>(pixels.constData()), sizeof(QPointF) * pixels.size());
        }
      },
      [&](std::string_view text) {
        for (size_t at = 0; at < text.size();) {
          int32_t n = 0;
          get(text, at, n);
          if (n < 0)
            continue;
          TGraphicsColor C = 0;
          bool shows = false;
          get(text, at, C);
          get(text, at, shows);
          FPixels.resize(n);
          std::memcpy(static_cast<void *>(FPixels.data()), text.data() + at, sizeof(QPointF) * static_cast<size_t>(n));
          at += sizeof(QPointF) * static_cast<size_t>(n);
          Draw(C, shows, n);
        }
      });
}

void TCdrDessin2D::FillPolygones(const Executor &Threads, int32_t Count, int32_t Width, const TProcCorners &Corners) {
  if (!FCanvas || Count <= 0)
    return;
  ForEachPolygonInPixels(Threads, Count, Width, Corners, [&](TGraphicsColor C, bool shows, int32_t n) {
    SetCurrentLine(C, Width);
    SetCurrentBrush(C);
    if (!shows)
      return;
    FCanvas->drawPolygon(FPixels.constData(), n, Qt::OddEvenFill);
    Path(FPixels.constData(), n, true);
  });
}

void TCdrDessin2D::DrawPolylignes(const Executor &Threads, int32_t Count, int32_t Width, const TProcCorners &Corners) {
  if (!FCanvas || Count <= 0)
    return;
  ForEachPolygonInPixels(Threads, Count, Width, Corners, [&](TGraphicsColor C, bool shows, int32_t n) {
    SetCurrentLine(C, Width);
    if (n == 0)
      return;
    FPenPos = FPixels.back();
    if (shows)
      Path(FPixels.constData(), n, false);
  });
}

std::string TCdrDessin2D::DrawPolyligneLine(size_t Points) {
  return Format("%s.DrawPolyligne() : %d sommets", {kClassName, Points});
}

void TCdrDessin2D::DrawPolyligne(const TArrayPts2Df &ListePoints) {
  AfficherMessage(DrawPolyligneLine(ListePoints.size()));
  if (!FCanvas || ListePoints.empty())
    return;
  const bool shows = ToPixels(ListePoints, FPixels, FPenWidth);
  FPenPos = FPixels.back();
  // Open: a closed outline repeats its first point at the end.
  if (shows)
    Path(FPixels.constData(), static_cast<int>(FPixels.size()), false);
}

// The alignment is accepted and not used.
void TCdrDessin2D::DrawTexte(double X1, double Y1, const std::string &S, int32_t /*Alignment*/) {
  if (!FCanvas)
    return;
  TextOut(ToPixelInt(PixelX(X1)), ToPixelInt(PixelY(Y1)),
          QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())));
}

// Text with its top-left corner at (X, Y), in the image's font, black on the brush's colour.
void TCdrDessin2D::TextOut(int X, int Y, const QString &S) {
  const QFontMetrics fm = FCanvas->fontMetrics();
  FCanvas->fillRect(QRect(X, Y, fm.horizontalAdvance(S), fm.height()), FCanvas->brush().color());
  FCanvas->setPen(Qt::black);
  FCanvas->drawText(X, Y + fm.ascent(), S);
  FCanvas->setPen(Qt::NoPen);
}

void TCdrDessin2D::Flush() {
  if (!FTmpBuffer)
    return;
  // Released on every path, also when showing it fails.
  std::unique_ptr<QImage> image = std::move(FTmpBuffer);
  FCanvas.reset();
  // On the routine's thread: DrawNow shows it once the routine ends.
  if (FDrawing) {
    FDrawn = std::move(image);
    FDrawnXMini = FRXMini;
    FDrawnYMaxi = FRYMaxi;
    FDrawnScale = FRappScrReal;
    return;
  }
  // The image has the view's size and the view was not resized meanwhile: it becomes the view's
  // canvas whole, in one move.
  FEcran = std::move(*image);
  FCache = FEcran;
  FCacheXMini = FRXMini;
  FCacheYMaxi = FRYMaxi;
  FCacheScale = FRappScrReal;
  ++FRedraws;
  if (FInPaint)
    return;
  // Outside a paint the picture is shown at once, or not at all: a paint that came later would
  // show it after the data had changed. A hidden view draws afresh when it is shown again.
  if (FVue->isVisible()) {
    FShowOnly = true;
    FVue->repaint();
  }
  FShowOnly = false;
}

void TCdrDessin2D::DispLocalMessage(const std::string &S) {
  lbMessages->setText(QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())));
}

// ---------------------------------------------------------------------------------------------
// Grid and emblem

void TCdrDessin2D::SetQuadrillageParams(bool Drawn, double Spacing, TGraphicsColor LineColor) {
  FQuadrillageDrawn = Drawn;
  FQuadrillageSpc = Spacing;
  FQuadrillageColor = LineColor;
}

void TCdrDessin2D::DrawQuadrilles() {
  if (!FQuadrillageDrawn || !(FQuadrillageSpc > 0) || !FCanvas)
    return;
  const double S = FQuadrillageSpc;
  const int W = FTmpBuffer->width();
  const int H = FTmpBuffer->height();
  SetCurrentLine(FQuadrillageColor, 0);
  FCanvas->setFont(QFont("Arial", 7));
  const QFontMetrics fm = FCanvas->fontMetrics();
  const TPoint2Df C1 = GetCoordsMonde(QPoint(0, H)); // left edge, bottom edge
  const TPoint2Df C2 = GetCoordsMonde(QPoint(W, 0)); // right edge, top edge

  // The quotient is cut toward zero, so the first line may lie just outside the view. Each label
  // comes after its own line: a later line may cross it.
  double A = std::trunc(C1.X / S) * S;
  while (A < C2.X) {
    const QPoint P1 = GetCoordsPlan({A, C1.Y});
    const QPoint P2 = GetCoordsPlan({A, C2.Y});
    Segment(P1, P2);
    const QString text = QString::fromStdString(Format("%.0f", {A}));
    TextOut(P1.x() - fm.horizontalAdvance(text) / 2, 1, text);
    if (A + S == A)
      break; // a spacing too small to move on would never end
    A = A + S;
  }
  A = std::trunc(C1.Y / S) * S;
  while (A < C2.Y) {
    const QPoint P1 = GetCoordsPlan({C1.X, A});
    const QPoint P2 = GetCoordsPlan({C2.X, A});
    Segment(P1, P2);
    TextOut(2, P1.y() - fm.height() / 2, QString::fromStdString(Format("%.0f", {A})));
    if (A + S == A)
      break;
    A = A + S;
  }
}

void TCdrDessin2D::DrawPipistrelle(int32_t UnitLongueur) {
  if (!FCanvas)
    return;
  const int U = UnitLongueur;
  const int W = FTmpBuffer->width();
  const int H = FTmpBuffer->height();
  QPolygonF stroke;
  for (int side : {1, -1}) {
    for (const auto &indices : kEmblemStrokes) {
      stroke.clear();
      for (int i : indices) {
        const int x = side * kEmblemPoints[i][0];
        const int y = kEmblemPoints[i][1];
        stroke << QPoint(W - 16 * U + x * U, H - (H - 16 * U + y * U));
      }
      Path(stroke.constData(), static_cast<int>(stroke.size()), false);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The view's events

void TCdrDessin2D::VuePaint(QWidget *vue) {
  // The routine is drawing on its thread: the last picture shows until the new one; a view resized
  // meanwhile draws once more.
  if (FDrawing && FResized)
    FDrawAgain = true;
  const bool redraw = (!FShowOnly || FResized) && !FDrawing && !(FDrawOnWorker && PictureCurrent());
  FShowOnly = false;
  FResized = false;
  if (redraw) {
    FOutdated = false;
    // The view is cleared; only what the redraw routine flushes shows on it.
    FEcran = QImage();
    FCache = QImage();
    FWheelRest->stop();
    ++FRedraws;
    if (FProcRedraw) {
      struct InPaint {
        bool &flag;
        ~InPaint() { flag = false; }
      } guard{FInPaint};
      FInPaint = true;
      FProcRedraw();
    }
  }
  QPainter screen(vue);
  if (FEcran.isNull() || FEcran.width() < vue->width() || FEcran.height() < vue->height())
    PaintUnpainted(screen, vue->size());
  if (!FEcran.isNull())
    screen.drawImage(0, 0, FEcran);
}

bool TCdrDessin2D::PictureCurrent() const {
  return !FOutdated && !FEcran.isNull() && FEcran.constBits() == FCache.constBits() &&
         FEcran.size() == QSize(VueWidth(), VueHeight()) && FCacheXMini == FRXMini && FCacheYMaxi == FRYMaxi &&
         FCacheScale == FRappScrReal;
}

// What shows where nothing was painted: the panel with its caption, and the logo.
void TCdrDessin2D::PaintUnpainted(QPainter &screen, const QSize &size) const {
  screen.fillRect(QRect(QPoint(0, 0), size), palette().color(QPalette::Window));
  screen.setFont(font());
  screen.setPen(Qt::black);
  screen.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::fromUtf8("Régénération en cours"));
  screen.drawImage(3, 3, Logo()); // 4, 4 in the panel, whose bevel is one pixel
}

void TCdrDessin2D::VueResize() {
  FResized = true;
  FVue->update();
}

void TCdrDessin2D::RepaintNow() {
  FShowOnly = false;
  if (!FDrawOnWorker)
    FVue->repaint();
  else if (FVue->isVisible())
    DrawNow();
}

void TCdrDessin2D::DrawNow() {
  if (!FDrawOnWorker) {
    if (FProcRedraw)
      FProcRedraw();
    return;
  }
  if (FDrawing) {
    FDrawAgain = true;
    return;
  }
  FDrawing = true;
  std::exception_ptr failure;
  do {
    FDrawAgain = false;
    FOutdated = false;
    FWheelRest->stop();
    FDrawSize = QSize(VueWidth(), VueHeight());
    FDrawn.reset();
    failure = RunWhileHandlingEvents(FDrawer, [this] {
      if (FProcRedraw)
        FProcRedraw();
    });
    // As after a paint: only what the routine flushed shows.
    if (FDrawn) {
      FEcran = std::move(*FDrawn);
      FDrawn.reset();
      FCache = FEcran;
      FCacheXMini = FDrawnXMini;
      FCacheYMaxi = FDrawnYMaxi;
      FCacheScale = FDrawnScale;
    } else {
      FEcran = QImage();
      FCache = QImage();
    }
    ++FRedraws;
  } while (FDrawAgain && !failure);
  FDrawing = false;
  if (FVue->isVisible()) {
    FShowOnly = true;
    FVue->repaint();
    FShowOnly = false;
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TCdrDessin2D::WaitDrawn() {
  if (!FDrawing || QThread::currentThread() != thread())
    return;
  FDrawer.Wait();
  FDrawAgain = true;
}

void TCdrDessin2D::VueHidden() {
  // A rubber band waiting for its paint goes with the page: the view draws afresh when shown.
  FShowOnly = false;
}

void TCdrDessin2D::ShowCoords(const TPoint2Df &W) {
  lbCoordsUCS->setText(QString::fromStdString(Format("%.3f, %.3f", {W.X, W.Y})));
}

void TCdrDessin2D::VueMouseDown(Qt::MouseButton /*Button*/, TShiftState Shift, int X, int Y) {
  if (!FDoDraw)
    return;
  const TPoint2Df W = GetCoordsMonde(QPoint(X, Y));
  ShowCoords(W);
  FZoomC1OK = false;
  if (Shift == (ssShift | ssLeft))
    FModesVue = mtZoom;
  if (Shift == (ssCtrl | ssLeft))
    FModesVue = mtPanVue;
  if (FModesVue == mtZoom || FModesVue == mtPanVue) {
    FZC1 = W;
    FZP1 = FZP2 = QPoint(X, Y);
    FZoomC1OK = true;
    FBandInverting = true;
  }
}

void TCdrDessin2D::VueMouseMove(TShiftState /*Shift*/, int X, int Y) {
  if (!FDoDraw)
    return;
  FMyPos = GetCoordsMonde(QPoint(X, Y));
  ShowCoords(FMyPos);
  if (FModesVue == mtZoom && FZoomC1OK) {
    DrawRubberBand(); // drawn again at the same place, the previous band goes
    FZP2 = QPoint(X, Y);
    DrawRubberBand();
  }
  // The picture follows the mouse; the owner draws the new window at the release.
  if (FModesVue == mtPanVue && FZoomC1OK) {
    FZP2 = QPoint(X, Y);
    ShowCachedPicture(FZP2 - FZP1);
  }
}

// Straight onto the view's canvas, inverting: each pixel becomes not (screen xor silver).
void TCdrDessin2D::DrawRubberBand() {
  if (FEcran.isNull() || !FBandInverting)
    return;
  QPainter p(&FEcran);
  p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  p.setPen(QPen(ToQColor(kSilver), 0));
  const QPoint path[5] = {FZP1, QPoint(FZP2.x(), FZP1.y()), FZP2, QPoint(FZP1.x(), FZP2.y()), FZP1};
  p.drawPolyline(path, 5);
  p.end();
  FShowOnly = true;
  FVue->update();
}

// One copy of the picture (scaled when the window's scale changed since it was drawn): a frame of
// a pan or a wheel zoom costs the same whatever the map holds.
void TCdrDessin2D::ShowCachedPicture(const QPointF &Shift) {
  if (FCache.isNull() || !(FCacheScale > 0) || VueWidth() <= 0 || VueHeight() <= 0)
    return;
  if (FEcran.size() != QSize(VueWidth(), VueHeight()) || FEcran.constBits() == FCache.constBits())
    FEcran = QImage(VueWidth(), VueHeight(), QImage::Format_RGB32);
  FEcran.fill(ToQColor(kWhite));
  const double k = FRappScrReal / FCacheScale;
  const QPointF at((FCacheXMini - FRXMini) * FRappScrReal + Shift.x(),
                   (FRYMaxi - FCacheYMaxi) * FRappScrReal + Shift.y());
  QPainter p(&FEcran);
  if (std::abs(k - 1) < 1e-9)
    p.drawImage(QPoint(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))), FCache);
  else
    p.drawImage(QRectF(at, QSizeF(FCache.width() * k, FCache.height() * k)), FCache);
  p.end();
  FShowOnly = true;
  FVue->update();
}

// Whatever the button and the keys: releasing Shift or Ctrl first still ends the gesture.
void TCdrDessin2D::VueMouseUp(Qt::MouseButton /*Button*/, TShiftState /*Shift*/, int X, int Y) {
  switch (FModesVue) {
  case mtZoom:
    if (FZoomC1OK) {
      FZC2 = GetCoordsMonde(QPoint(X, Y));
      FBandInverting = false;
      SetViewLimits(FZC1.X, FZC2.X, FZC1.Y, FZC2.Y, false, 0.0);
      AfficherMessage("Prêt à redessiner");
      RepaintNow();
    }
    FModesVue = mtNone;
    FZoomC1OK = false;
    break;
  case mtPanVue:
    if (FZoomC1OK) {
      FZC2 = GetCoordsMonde(QPoint(X, Y));
      FBandInverting = false;
      const double dX = FZC1.X - FZC2.X;
      const double dY = FZC1.Y - FZC2.Y;
      AfficherMessage(Format("Pan: %f - %f", {dX, dY}));
      SetViewLimits(FRXMini + dX, FRXMaxi + dX, FRYMini + dY, FRYMaxi + dY, false, 0.0);
      RepaintNow();
    }
    FModesVue = mtNone;
    FZoomC1OK = false;
    break;
  case mtNone:
    break;
  }
}

void TCdrDessin2D::VueDblClick() {
  if (FProcPick)
    FProcPick(GetCurrentPos());
}

void TCdrDessin2D::VueClick(int X, int Y) {
  if (!FDoDraw || !FProcDescribe)
    return;
  emit PointClicked(FProcDescribe(GetCoordsMonde(QPoint(X, Y))));
}

void TCdrDessin2D::VueWheel(int Delta, int X, int Y) {
  if (!FDoDraw || Delta == 0 || FModesVue != mtNone)
    return;
  ZoomAt(QPoint(X, Y), std::pow(kWheelStep, -Delta / 120.0), true);
}

QString TCdrDessin2D::VueToolTip(int X, int Y) const {
  if (!FDoDraw || !FProcDescribe || FModesVue != mtNone)
    return {};
  return FProcDescribe(GetCoordsMonde(QPoint(X, Y)));
}

QImage TCdrDessin2D::Logo() {
  static const QImage logo = ResourceImage("logo.png").convertToFormat(QImage::Format_RGB32);
  return logo;
}
