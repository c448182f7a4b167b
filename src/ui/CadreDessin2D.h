// The 2-D drawing frame: a window onto a plane of world coordinates, drawn by its owner.
//
// The owner registers a redraw routine (SetProcRedraw) that every paint of the view calls, frames
// the world with SetViewLimits, and draws in world units in one redraw:
//   SetReadyDrawing(true); ResetContexteDessin(); SetCurrentBrush/SetCurrentLine; Draw...; Flush();
// All drawing goes to an off-screen image that Flush shows in one piece. Shift + left drag zooms
// on a box, Ctrl + left drag pans, the wheel zooms around the mouse, a click says what lies there
// (PointClicked, and a tool tip when the mouse rests), a double click hands the world point to the
// pick routine. While the mouse pans or zooms, the last picture is moved or scaled at once, and
// the owner draws the new window once the gesture ends.
//
// With SetDrawOnWorker, a redraw asked for outside a paint (RepaintNow, DrawNow) runs the routine
// on a thread of its own while the window goes on handling its events; the view shows its last
// picture meanwhile and the new one once drawn. The routine then draws only through the drawing
// operations below and reads only what the window's thread leaves alone until it ends (WaitDrawn).
// Such a view's paint draws afresh only when its picture is out of date: the owner says when what
// the routine reads has changed (Outdated); a window or size changed since says so by itself.
#pragma once

#include "base/MyTypes.h"
#include "base/Parallel.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPolygonF>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QTimer;

enum TModesVues { mtNone, mtZoom, mtPanVue };

// The keys and mouse buttons held at a mouse event, as one set.
enum TShiftStateFlag : unsigned {
  ssShift = 1,
  ssCtrl = 2,
  ssAlt = 4,
  ssMeta = 8, // the system (Windows) key
  ssLeft = 16,
  ssRight = 32,
  ssMiddle = 64,
  ssOtherButton = 128,
};
using TShiftState = unsigned;

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

class TCdrDessin2D : public QWidget {
  Q_OBJECT
public:
  explicit TCdrDessin2D(QWidget *parent = nullptr);
  ~TCdrDessin2D() override;

  // World window. Rejects a window narrower than 0.01 in X or Y (result false, window kept).
  bool SetViewLimits(double X1, double X2, double Y1, double Y2, bool DoMarge, double Marge);
  // How the windows frame a view on their data: logs the box ("Zone: (...") then shows it whole
  // with a margin of 20 (FitViewLimits).
  void FrameOn(const TPoint2Df &Mini, const TPoint2Df &Maxi);
  // The box widened by Marge on every side shown whole in both directions, at one scale: the
  // direction with room to spare is centred. Refused (false, window kept) as SetViewLimits refuses
  // the box itself.
  // The box is shown above the read-out and message lines (CoveredBottom).
  bool FitViewLimits(const TPoint2Df &Mini, const TPoint2Df &Maxi, double Marge);
  // The pixel rows at the bottom of the view that the read-out and message lines cover.
  int CoveredBottom() const;
  // The window made Factor times as large (2 zooms out, 0.5 in) around the world point under pixel
  // P, which stays under it. The view shows the last picture scaled at once; the owner draws the
  // new window at once, or, when Later, once the wheel has rested for a moment.
  bool ZoomAt(const QPoint &P, double Factor, bool Later = false);
  // "Zoom arrière": twice as large around the view's centre.
  bool ZoomOut();
  // Recomputes the scale from the view's size and the X limits; returns the top Y that fits.
  // Throws std::domain_error on a view of no width (SetViewLimits then answers false).
  double GetRYMaxi();
  // World to pixel, each coordinate rounded half to even.
  QPoint GetCoordsPlan(const TPoint2Df &P) const;
  // Pixel to world, no rounding.
  TPoint2Df GetCoordsMonde(const QPoint &P) const;

  void SetReadyDrawing(bool B) { FDoDraw = B; }
  bool GetReadyDrawing() const { return FDoDraw; }
  void SetProcRedraw(TProcRedraw P) { FProcRedraw = std::move(P); }
  // Redraws outside a paint run the redraw routine on a thread of its own (see above).
  void SetDrawOnWorker(bool B) { FDrawOnWorker = B; }
  void SetProcPick(TProcPick P) { FProcPick = std::move(P); }
  // What lies at a world point, for a click and the tool tip ("" for nothing).
  using TProcDescribe = std::function<QString(const TPoint2Df &)>;
  void SetProcDescribe(TProcDescribe P) { FProcDescribe = std::move(P); }
  TPoint2Df GetCurrentPos() const { return FMyPos; }

  // One redraw: ResetContexteDessin opens a white image of the view's size (only when ready to
  // draw), the operations below draw into it, Flush shows it and releases it.
  void ResetContexteDessin();
  void SetCurrentBrush(TGraphicsColor C);
  void SetCurrentLine(TGraphicsColor C, int32_t W);
  void DrawLineTo(double X1, double Y1, bool PenDown);
  void DrawCircle(double X1, double Y1, double Rayon);
  void DrawPolygone(const TArrayPts2Df &ListePoints);
  void DrawPolyligne(const TArrayPts2Df &ListePoints);
  // Count polygons in order, as SetCurrentLine(C, Width), SetCurrentBrush(C), DrawPolygone(corners)
  // for each polygon i whose corners and colour C Corners gives (false: polygon i is left out,
  // nothing changes for it). Corners is called side by side on Threads' threads while the polygons
  // before are drawn; it must only read.
  using TProcCorners = std::function<bool(int32_t, TArrayPts2Df &, TGraphicsColor &)>;
  void FillPolygones(const Executor &Threads, int32_t Count, int32_t Width, const TProcCorners &Corners);
  // The same with SetCurrentLine(C, Width), DrawPolyligne(corners), without the journal lines of
  // DrawPolyligne: the caller writes them (DrawPolyligneLine), all at once.
  void DrawPolylignes(const Executor &Threads, int32_t Count, int32_t Width, const TProcCorners &Corners);
  static std::string DrawPolyligneLine(size_t Points);
  void DrawTexte(double X1, double Y1, const std::string &S, int32_t Alignment);
  void Flush();

  void DispLocalMessage(const std::string &S);

  // Grid and corner emblem, between ResetContexteDessin and Flush.
  void SetQuadrillageParams(bool Drawn, double Spacing, TGraphicsColor LineColor);
  void DrawQuadrilles();
  void DrawPipistrelle(int32_t UnitLongueur);

  // The world window and the scale (pixels per world unit) as they stand.
  double GetRXMini() const { return FRXMini; }
  double GetRXMaxi() const { return FRXMaxi; }
  double GetRYMini() const { return FRYMini; }
  // FRYMaxi as last computed (GetRYMaxi recomputes it).
  double GetTopY() const { return FRYMaxi; }
  double GetRappScrReal() const { return FRappScrReal; }
  TModesVues GetModesVue() const { return FModesVue; }

  // The view (paint box) and its size in pixels.
  QWidget *Vue() const;
  int VueWidth() const;
  int VueHeight() const;
  // The image of the redraw in progress, or null between redraws.
  const QImage *CurrentImage() const { return FTmpBuffer.get(); }
  // What the view shows: the last image flushed (with the rubber band, if one is drawn);
  // null when nothing has been painted since the view was last cleared.
  const QImage &ShownImage() const { return FEcran; }
  // The 54 x 82 logo shown over the top-left corner of a view that was not painted
  // (icons/logo.png).
  static QImage Logo();

  // Draws the view at once through the redraw routine, as a paint does (a view not shown draws
  // when it is shown).
  void RepaintNow();
  // Draws the view through the redraw routine now, shown or hidden, and shows the picture when
  // shown; returns once it is drawn. Asked for again while the routine runs on its thread, the
  // view draws once more when it ends. An error of the routine comes out of here.
  void DrawNow();
  // Whether the redraw routine is running on its thread.
  bool Drawing() const { return FDrawing; }
  // What the redraw routine reads has changed: the next paint draws afresh.
  void Outdated() { FOutdated = true; }
  // Returns once the redraw routine running on its thread, if any, has ended: what it reads may
  // then change. The view draws once more, the picture it was drawing being out of date.
  void WaitDrawn();
  // How many times the view was brought up to date: a paint through the redraw routine, or a
  // picture flushed.
  uint64_t Redraws() const { return FRedraws; }

  QSize sizeHint() const override { return {877, 656}; }
  QSize minimumSizeHint() const override { return {120, 90}; }

  // How the mouse moves around the map, for the owners' status bars.
  static QString MouseHelp();

signals:
  // A plain left click on a drawn view: what lies under it (the describe routine's text, "" for
  // nothing).
  void PointClicked(const QString &Description);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  class TVue;
  friend class TVue;

  void VuePaint(QWidget *vue);
  void PaintUnpainted(QPainter &screen, const QSize &size) const;
  // The picture shown is the last one drawn, for the data, window and size as they stand.
  bool PictureCurrent() const;
  void VueResize();
  void VueHidden();
  void VueMouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
  void VueMouseMove(TShiftState Shift, int X, int Y);
  void VueMouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
  void VueDblClick();
  void VueClick(int X, int Y);
  void VueWheel(int Delta, int X, int Y);
  QString VueToolTip(int X, int Y) const;

  void PlaceControls();
  void ShowCoords(const TPoint2Df &W);
  void DrawRubberBand();
  // FEcran: the last picture drawn (FCache), moved by Shift pixels and scaled to the current
  // window; white where it has nothing.
  void ShowCachedPicture(const QPointF &Shift);
  bool ToPixels(const TArrayPts2Df &ListePoints, QPolygonF &Pixels, int PenWidth) const;
  // Polygons 0 .. Count - 1 converted side by side on Threads' threads, then handed in order to
  // Draw(colour, shows, pixels in FPixels) on this thread; a polygon left out is not handed, one of
  // no corner is handed with no pixel.
  void ForEachPolygonInPixels(const Executor &Threads, int32_t Count, int32_t Width, const TProcCorners &Corners,
                              const std::function<void(TGraphicsColor, bool, int32_t)> &Draw);
  bool Reaches(double minX, double minY, double maxX, double maxY, int PenWidth) const;
  void Segment(const QPointF &A, const QPointF &B);
  void Path(const QPointF *P, int N, bool Closed);
  void TextOut(int X, int Y, const QString &S);
  double PixelX(double X) const;
  double PixelY(double Y) const;

  double FRXMini = 0.0;
  double FRXMaxi = 0.0;
  double FRYMini = 0.0;
  double FRYMaxi = 0.0;
  double FRappHLVue = 0.0;
  double FRappScrReal = 0.0;
  double FInvRappScrReal = 0.0;
  TModesVues FModesVue = mtNone;
  TPoint2Df FZC1;
  TPoint2Df FZC2;
  QPoint FZP1;
  QPoint FZP2;
  bool FZoomC1OK = false;
  TPoint2Df FMyPos;
  bool FQuadrillageDrawn = false;
  double FQuadrillageSpc = 0.0;
  TGraphicsColor FQuadrillageColor = 0;
  // Set by the redraw routine, read by the mouse handlers meanwhile.
  std::atomic<bool> FDoDraw = false;
  std::unique_ptr<QImage> FTmpBuffer;
  QRect FRectangleTmpBuffer;
  TProcRedraw FProcRedraw;
  TProcPick FProcPick;
  TProcDescribe FProcDescribe;

  // The painter on FTmpBuffer for the whole redraw, and the pen position of MoveTo/LineTo.
  std::unique_ptr<QPainter> FCanvas;
  QPointF FPenPos;
  // The current pen: colour, width, and footprint (pixel rows dy, columns x0..x1 around a point).
  int FPenWidth = 1;
  QRgb FPenRgb = 0;
  struct TStampRow {
    int dy, x0, x1;
  };
  std::vector<TStampRow> FStamp;
  int FStampWidth = -1;
  // Reused between calls so that a polygon costs no allocation.
  QPolygonF FPixels;

  // The view's canvas: what the screen shows. The rubber band is drawn into it, never into the
  // off-screen image.
  QImage FEcran;
  bool FBandInverting = false;
  // The last picture the owner drew, and the window it was drawn for: moved while panning, scaled
  // while the wheel turns, until the owner draws the new window.
  QImage FCache;
  double FCacheXMini = 0.0, FCacheYMaxi = 0.0, FCacheScale = 0.0;
  // The owner draws the window once the wheel rests.
  QTimer *FWheelRest = nullptr;
  // The next paint only shows FEcran (a Flush outside a paint, a rubber band); any other paint
  // calls the redraw routine.
  bool FShowOnly = false;
  // The view was resized since its last paint: the next paint redraws whatever happened since.
  bool FResized = false;
  // A paint of the view is running the redraw routine: Flush needs no further paint.
  bool FInPaint = false;
  uint64_t FRedraws = 0;

  // Drawing on a thread of its own (DrawNow): the routine's thread, the size it draws at, what it
  // flushed with the window it was drawn for, and whether the view must draw once more after it.
  bool FDrawOnWorker = false;
  bool FDrawing = false;
  bool FDrawAgain = false;
  // The data changed since the last picture was drawn (Outdated).
  bool FOutdated = true;
  Workers FDrawer;
  QSize FDrawSize;
  std::unique_ptr<QImage> FDrawn;
  double FDrawnXMini = 0.0, FDrawnYMaxi = 0.0, FDrawnScale = 0.0;

  QFrame *pnlVue = nullptr;
  TVue *FVue = nullptr;
  QLabel *lbCoordsUCS = nullptr;
  QLabel *lbMessages = nullptr;
};
