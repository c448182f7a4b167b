// The main window's commands on the 40,000-polygon tessellation of gen_polygons.py (1.32 million
// corners): how responsive the window stays while they run on their worker, how soon "Annuler"
// stops one, how long undo and redo take, and how much memory the undo history costs.
//
//   bench_commands_ui --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// Counters of BM_WindowCommands:
//   gap_load_ms, gap_generate_ms, gap_check_ms  the largest gap between two handled window events
//                                              (a 1 ms timer stands for them) while the command ran
//   load_ratio      the load with its view drawn, over tessarel-cli load-polygons in this run
//   cancel_ms       from "Annuler" clicked 150 ms into a load to the window free again
//   undo_ms, redo_ms   "Annuler" / "Rétablir" of "Simplifier la structure", views drawn
// Counters of BM_HistoryMemory (heap in use, mallinfo2):
//   state_mb        one working set: the polygons loaded, merged and generated
//   generate10_x    ten more "Générer structure Orvane" kept in the history, over state_mb
//   simplify10_x    ten "Simplifier la structure" (10 .. 100 m) kept in the history, over state_mb
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "app/Workspace.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "ui/CadreDessin2D.h"
#include "ui/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPolygons = 40000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bench::TempFiles temp("commands");

const std::string &PolygonFile() {
  static const std::string file = [] {
    const std::string f = temp.File(".txt");
    bench::GeneratePolygonFile(kPolygons, f);
    return f;
  }();
  return file;
}

double CommandLineLoadMs(const std::string &file) {
  const std::string cli = TESSAREL_BIN "/tessarel-cli";
  std::string a0 = cli, a1 = "load-polygons", a2 = file;
  char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv, environ) != 0)
    throw std::runtime_error("tessarel-cli did not start");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("tessarel-cli load-polygons failed");
  return Ms(Clock::now() - start);
}

bool JournalHas(const std::string &end) {
  const Journal &j = Journal::Instance();
  for (int64_t i = 0; i < j.Count(); ++i)
    if (j.Line(i).ends_with(end))
      return true;
  return false;
}

// Runs `command` with a 1 ms timer beside it: the largest gap between two of its ticks, the
// command's start and end included.
double LargestGapMs(const std::function<void()> &command) {
  std::vector<Clock::time_point> ticks;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
  timer.start();
  QApplication::processEvents();
  ticks.push_back(Clock::now());
  command();
  ticks.push_back(Clock::now());
  timer.stop();
  double gap = 0;
  for (size_t i = 1; i < ticks.size(); ++i)
    gap = std::max(gap, Ms(ticks[i] - ticks[i - 1]));
  return gap;
}

void BM_WindowCommands(benchmark::State &state) {
  const std::string &file = PolygonFile();
  TForm1 form;
  form.SettingsFile = temp.File(".ini");
  form.Dialogs.ChooseFile = [&file](QWidget *, const TFileRequest &) { return std::optional<std::string>(file); };
  form.Dialogs.AskYesNo = [](QWidget *, const QString &) { return true; };
  form.Dialogs.ShowError = [](QWidget *, const QString &m) { throw std::runtime_error(m.toStdString()); };
  form.show();
  form.PageControl1->setCurrentWidget(form.TabSheet4);
  QApplication::processEvents();
  TCdrDessin2D &view = *form.CadreDessinPolygonesSHP;

  double gapLoad = 0, gapGenerate = 0, gapCheck = 0, ratio = 0, cancel = 0, undo = 0, redo = 0;
  for (auto _ : state) {
    const double cli = CommandLineLoadMs(file);
    Journal::Instance().Clear();
    const uint64_t drawn = view.Redraws();
    Clock::time_point started, loaded;
    gapLoad = LargestGapMs([&] {
      started = Clock::now();
      form.acLoadFichierPolygone->trigger();
      while (view.Redraws() == drawn || view.ShownImage().isNull())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      loaded = Clock::now();
    });
    if (form.Work().ListePolygones().GetNbPolygones() != kPolygons)
      throw std::runtime_error("wrong polygon count");
    ratio = Ms(loaded - started) / cli;
    state.SetIterationTime(0.001);
    Journal::Instance().Clear();
    gapGenerate = LargestGapMs([&] { form.acGenererOrvaneStructure->trigger(); });
    Journal::Instance().Clear();
    gapCheck = LargestGapMs([&] { form.acControlerStructure->trigger(); });
    Journal::Instance().Clear();

    // "Annuler" 150 ms into a load, while the file is read: the time until the window is free again.
    Clock::time_point clicked;
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout, [&] {
      clicked = Clock::now();
      form.btnAnnuler->click();
    });
    click.start(150);
    form.acLoadFichierPolygone->trigger();
    cancel = Ms(Clock::now() - clicked);
    if (!click.isActive() && !JournalHas(" annulé"))
      throw std::runtime_error("the load ended before \"Annuler\" was clicked");
    click.stop();

    form.PageControl1->setCurrentWidget(form.TabSheet5);
    form.editToleranceSimplification->setValue(50);
    form.acSimplifierStructure->trigger();
    Journal::Instance().Clear();
    auto t0 = Clock::now();
    form.acAnnuler->trigger();
    undo = Ms(Clock::now() - t0);
    t0 = Clock::now();
    form.acRetablir->trigger();
    redo = Ms(Clock::now() - t0);
  }
  state.counters["gap_load_ms"] = gapLoad;
  state.counters["gap_generate_ms"] = gapGenerate;
  state.counters["gap_check_ms"] = gapCheck;
  state.counters["load_ratio"] = ratio;
  state.counters["cancel_ms"] = cancel;
  state.counters["undo_ms"] = undo;
  state.counters["redo_ms"] = redo;
}
BENCHMARK(BM_WindowCommands)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

double HeapMb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

void BM_HistoryMemory(benchmark::State &state) {
  const std::string &file = PolygonFile();
  double stateMb = 0, generate10 = 0, simplify10 = 0;
  for (auto _ : state) {
    Journal::Instance().Clear();
    const double empty = HeapMb();
    {
      Workspace w{Executor(ThreadsFromEnvironment())};
      w.LoadFichierPolygone(file);
      w.GenererOrvaneStructure();
      Journal::Instance().Clear();
      // The first load's history holds the empty state only.
      stateMb = HeapMb() - empty;
      const double one = HeapMb();
      for (int i = 0; i < 10; ++i)
        w.GenererOrvaneStructure();
      Journal::Instance().Clear();
      generate10 = (HeapMb() - one) / stateMb;
    }
    {
      Workspace w{Executor(ThreadsFromEnvironment())};
      w.LoadFichierPolygone(file);
      w.GenererOrvaneStructure();
      Journal::Instance().Clear();
      const double one = HeapMb();
      for (int i = 1; i <= 10; ++i)
        w.SimplifierStructure(10.0 * i);
      Journal::Instance().Clear();
      simplify10 = (HeapMb() - one) / stateMb;
    }
    state.SetIterationTime(0.001);
  }
  state.counters["state_mb"] = stateMb;
  state.counters["generate10_x"] = generate10;
  state.counters["simplify10_x"] = simplify10;
}
BENCHMARK(BM_HistoryMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::RunWindowBenchmarks(argc, argv); }
