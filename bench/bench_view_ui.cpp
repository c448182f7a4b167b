// Redraw of a drawing frame holding a big tessellation: 40,000 polygons of 37 corners (1.48 million
// corners), drawn the way the two views of the main window draw them, each polygon logging two
// journal lines.
#include "BenchWindow.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "ui/CadreDessin2D.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace {

constexpr int kCols = 200;       // 200 x 200 = 40,000 cells
constexpr int kPerEdge = 9;      // 4 x 9 corners + the closing one = 37
constexpr double kCell = 2000.0; // metres

struct Tessellation {
  std::vector<TArrayPts2Df> polygons;
  std::vector<TGraphicsColor> colours;
  TArrayPts2Df vertices; // every distinct corner once, as the shared-vertex list holds them
  TPoint2Df mini, maxi;
};

// Cells of a grid whose nodes and edge points wander, each ring closed on its first corner.
// Neighbours share their edges exactly.
const Tessellation &Data() {
  static const Tessellation t = [] {
    Tessellation t;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    const int n = kCols + 1;
    std::vector<TPoint2Df> nodes(n * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        nodes[j * n + i] = {450000.0 + (i + jitter(rng)) * kCell, 6660000.0 + (j + jitter(rng)) * kCell};
    // Inner points of the horizontal edge (i, j)-(i+1, j) and of the vertical edge (i, j)-(i, j+1).
    const auto edge = [&](TPoint2Df a, TPoint2Df b) {
      TArrayPts2Df pts;
      for (int k = 1; k < kPerEdge; ++k) {
        const double f = double(k) / kPerEdge;
        const double wiggle = jitter(rng) * kCell * 0.2;
        pts.push_back({a.X + (b.X - a.X) * f - (b.Y - a.Y) / kCell * wiggle,
                       a.Y + (b.Y - a.Y) * f + (b.X - a.X) / kCell * wiggle});
      }
      return pts;
    };
    std::vector<TArrayPts2Df> horiz(n * n), vert(n * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (i + 1 < n)
          horiz[j * n + i] = edge(nodes[j * n + i], nodes[j * n + i + 1]);
        if (j + 1 < n)
          vert[j * n + i] = edge(nodes[j * n + i], nodes[(j + 1) * n + i]);
      }
    t.vertices = nodes;
    for (const auto &e : horiz)
      t.vertices.insert(t.vertices.end(), e.begin(), e.end());
    for (const auto &e : vert)
      t.vertices.insert(t.vertices.end(), e.begin(), e.end());
    const TGraphicsColor cycle[4] = {0x00C08040, 0x0040C080, 0x004080C0, 0x00A0A0A0};
    for (int j = 0; j < kCols; ++j)
      for (int i = 0; i < kCols; ++i) {
        TArrayPts2Df ring;
        const auto corner = [&](int ci, int cj) { ring.push_back(nodes[cj * n + ci]); };
        corner(i, j);
        for (const auto &p : horiz[j * n + i])
          ring.push_back(p); // south, west to east
        corner(i + 1, j);
        for (const auto &p : vert[j * n + i + 1])
          ring.push_back(p); // east, south to north
        corner(i + 1, j + 1);
        const auto &north = horiz[(j + 1) * n + i];
        ring.insert(ring.end(), north.rbegin(), north.rend());
        corner(i, j + 1);
        const auto &west = vert[j * n + i];
        ring.insert(ring.end(), west.rbegin(), west.rend());
        ring.push_back(ring.front());
        t.polygons.push_back(std::move(ring));
        t.colours.push_back(cycle[(i + 2 * j) % 4]);
      }
    t.mini = t.maxi = t.vertices.front();
    for (const auto &v : t.vertices) {
      t.mini = {std::min(t.mini.X, v.X), std::min(t.mini.Y, v.Y)};
      t.maxi = {std::max(t.maxi.X, v.X), std::max(t.maxi.Y, v.Y)};
    }
    return t;
  }();
  return t;
}

// zoom 1: the whole tessellation; zoom 20: a window 20 times narrower on its centre.
void Frame(TCdrDessin2D &frame, double zoom) {
  const Tessellation &t = Data();
  const double cx = (t.mini.X + t.maxi.X) / 2, cy = (t.mini.Y + t.maxi.Y) / 2;
  const double hw = (t.maxi.X - t.mini.X) / 2 / zoom, hh = (t.maxi.Y - t.mini.Y) / 2 / zoom;
  frame.SetViewLimits(cx - hw, cx + hw, cy - hh, cy + hh, true, 20.0);
}

// The polygon view: outlines of width 2 in each polygon's colour.
void RedrawOutlines(TCdrDessin2D &frame) {
  const Tessellation &t = Data();
  frame.SetReadyDrawing(true);
  frame.ResetContexteDessin();
  frame.SetCurrentBrush(0x00FFFFFF);
  for (size_t i = 0; i < t.polygons.size(); ++i) {
    AfficherMessage(Format("%s.CreerListePtsPourPolygon2D: %d points", {"TPolygoneSHP", t.polygons[i].size()}));
    frame.SetCurrentLine(t.colours[i], 2);
    frame.DrawPolyligne(t.polygons[i]);
  }
  frame.SetCurrentLine(0x000000FF, 1);
  frame.DrawPipistrelle(2);
  frame.SetQuadrillageParams(false, 50.0, 0x00808080);
  frame.DrawQuadrilles();
  frame.Flush();
}

// The zone view: every polygon filled in its colour, then a circle on every vertex.
void RedrawFilled(TCdrDessin2D &frame, bool circles) {
  const Tessellation &t = Data();
  frame.SetReadyDrawing(true);
  frame.ResetContexteDessin();
  frame.SetCurrentBrush(0x00C0C0C0);
  for (size_t i = 0; i < t.polygons.size(); ++i) {
    AfficherMessage(
        Format("%s.CreerFromIndexedVertexListePtsPourPolygon2D: %d points", {"TPolygoneSHP", t.polygons[i].size()}));
    frame.SetCurrentLine(t.colours[i], 2);
    frame.SetCurrentBrush(t.colours[i]);
    frame.DrawPolygone(t.polygons[i]);
  }
  frame.SetCurrentBrush(0x00FFFFFF);
  frame.SetCurrentLine(0x000000FF, 2);
  if (circles)
    for (const auto &v : t.vertices)
      frame.DrawCircle(v.X, v.Y, 4.0);
  frame.SetCurrentLine(0x00FF0000, 1);
  frame.DrawPipistrelle(2);
  frame.Flush();
}

void Run(benchmark::State &state, const std::function<void(TCdrDessin2D &)> &redraw) {
  TCdrDessin2D frame;
  Frame(frame, static_cast<double>(state.range(0)));
  Journal::Instance().Clear();
  for (auto _ : state)
    redraw(frame);
  state.counters["polygons"] = static_cast<double>(Data().polygons.size());
  state.counters["corners"] = static_cast<double>(Data().polygons.size() * Data().polygons.front().size());
}

void BM_RedrawOutlines(benchmark::State &state) { Run(state, RedrawOutlines); }
void BM_RedrawFilled(benchmark::State &state) {
  Run(state, [](TCdrDessin2D &f) { RedrawFilled(f, false); });
}
void BM_RedrawFilledWithVertexCircles(benchmark::State &state) {
  state.counters["vertices"] = static_cast<double>(Data().vertices.size());
  Run(state, [](TCdrDessin2D &f) { RedrawFilled(f, true); });
}

// Ctrl+drag over the filled zone view of 1000 x 700 pixels at zoom 1: each iteration is one mouse
// move and the paint that shows it (the last picture moved). The counter "median_ms" is the median
// frame; the goal is under 16 ms. "release_ms": the redraw of the new window at the release.
void BM_PanFrame(benchmark::State &state) {
  TCdrDessin2D frame;
  frame.resize(1002, 702);
  frame.show();
  Frame(frame, 1);
  frame.SetProcRedraw([&frame] { RedrawFilled(frame, false); });
  QWidget *vue = frame.Vue();
  for (int i = 0; i < 100 && frame.Redraws() == 0; ++i) {
    QApplication::processEvents();
    vue->repaint();
  }
  Journal::Instance().Clear();
  const auto send = [vue](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, vue->mapToGlobal(at), button, buttons, Qt::ControlModifier);
    QApplication::sendEvent(vue, &e);
  };
  const QPointF start(500, 350);
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  if (frame.Redraws() == 0 || frame.GetModesVue() != mtPanVue) {
    state.SkipWithError("the view was not drawn, or the drag did not start");
    return;
  }
  std::vector<double> frames;
  int step = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ++step;
    send(QEvent::MouseMove, start + QPointF(step % 200, (step / 2) % 150), Qt::NoButton, Qt::LeftButton);
    vue->repaint();
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  const auto t0 = std::chrono::steady_clock::now();
  send(QEvent::MouseButtonRelease, start + QPointF(step % 200, (step / 2) % 150), Qt::LeftButton, Qt::NoButton);
  vue->repaint();
  state.counters["release_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::sort(frames.begin(), frames.end());
  state.counters["median_ms"] = frames.empty() ? 0.0 : frames[frames.size() / 2];
  state.counters["polygons"] = static_cast<double>(Data().polygons.size());
}

BENCHMARK(BM_RedrawOutlines)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawFilled)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawFilledWithVertexCircles)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::RunWindowBenchmarks(argc, argv); }
