// "Charger un fichier polygone" in the main window on the 40,000-polygon tessellation of
// gen_polygons.py (1.32 million corners), with the page "Polygones SHP" in front: how long the load
// and the drawing of the view take against the command line's load of the same file in the same
// run, and the largest gap between two handled window events meanwhile (a 1 ms timer stands for
// the window's events: its ticks are handled only when the command lets the window handle them).
//
//   bench_load_ui --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Counters: cli_s (tessarel-cli load-polygons FILE, a process of its own), ratio (window load and
// drawn view / cli_s), max_gap_ms (from the command's start to the start of the view's drawing),
// draw_ms (the view's drawing at the end of the command).
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "app/Workspace.h"
#include "base/Journal.h"
#include "ui/CadreDessin2D.h"
#include "ui/MainFrm.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPolygons = 40000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bench::TempFiles temp("load");

const std::string &PolygonFile() {
  static const std::string file = [] {
    const std::string f = temp.File(".txt");
    bench::GeneratePolygonFile(kPolygons, f);
    return f;
  }();
  return file;
}

// tessarel-cli load-polygons FILE, as a process of its own: its elapsed time.
double CommandLineLoad(const std::string &file) {
  const std::string cli = TESSAREL_BIN "/tessarel-cli";
  std::string a0 = cli, a1 = "load-polygons", a2 = file;
  char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv, environ) != 0)
    throw std::runtime_error("tessarel-cli did not start");
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("tessarel-cli load-polygons failed");
  return s;
}

std::unique_ptr<TForm1> form;

TForm1 &Window(const std::string &file) {
  if (!form) {
    form = std::make_unique<TForm1>();
    form->SettingsFile = temp.File(".ini");
    form->Dialogs.ChooseFile = [file](QWidget *, const TFileRequest &) { return std::optional<std::string>(file); };
    form->Dialogs.ShowError = [](QWidget *, const QString &m) { throw std::runtime_error(m.toStdString()); };
    form->show();
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    QApplication::processEvents();
  }
  return *form;
}

void BM_LoadPolygonFileInTheWindow(benchmark::State &state) {
  const std::string &file = PolygonFile();
  TForm1 &w = Window(file);
  TCdrDessin2D &view = *w.CadreDessinPolygonesSHP;
  Clock::time_point drawStart;
  view.SetProcRedraw([&] {
    drawStart = Clock::now();
    w.RedrawPolygonesSHP();
  });
  double cli = 0, ratio = 0, maxGap = 0, draw = 0;
  for (auto _ : state) {
    cli = CommandLineLoad(file);
    Journal::Instance().Clear();
    std::vector<Clock::time_point> ticks;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    timer.start();
    QApplication::processEvents();
    const uint64_t drawn = view.Redraws();
    const auto start = Clock::now();
    ticks.clear();
    ticks.push_back(start);
    w.acLoadFichierPolygone->trigger();
    // The view is drawn before the command returns; a platform that defers the paint draws it at
    // the next event.
    while (view.Redraws() == drawn || view.ShownImage().isNull())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto end = Clock::now();
    timer.stop();
    const double elapsed = Seconds(end - start);
    state.SetIterationTime(elapsed);
    ratio = elapsed / cli;
    draw = Seconds(end - drawStart) * 1000;
    maxGap = 0;
    for (size_t i = 1; i < ticks.size() && ticks[i] <= drawStart; ++i)
      maxGap = std::max(maxGap, Seconds(ticks[i] - ticks[i - 1]) * 1000);
    if (!ticks.empty() && ticks.back() < drawStart)
      maxGap = std::max(maxGap, Seconds(drawStart - ticks.back()) * 1000);
    if (w.Work().ListePolygones().GetNbPolygones() != kPolygons)
      throw std::runtime_error("wrong polygon count");
  }
  state.counters["cli_s"] = cli;
  state.counters["ratio"] = ratio;
  state.counters["max_gap_ms"] = maxGap;
  state.counters["draw_ms"] = draw;
}
BENCHMARK(BM_LoadPolygonFileInTheWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  return bench::RunWindowBenchmarks(argc, argv, [] { form.reset(); });
}
