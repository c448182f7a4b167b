// The main window's two views on a big tessellation: 40,000 polygons of 33 corners (1.32 million
// corners) made by gen_polygons.py, loaded and merged through the working data, then each view's
// redraw routine as a paint runs it (the polygon view logs two journal lines per polygon).
//
//   bench_mainviews_ui --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BenchWindow.h"
#include "app/Workspace.h"
#include "base/Journal.h"
#include "ui/MainFrm.h"

#include <QApplication>
#include <QTabWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPolygons = 40000;

// The main window holding the tessellation, made once per run.
std::unique_ptr<TForm1> form;

TForm1 &Window() {
  if (!form) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("tessarel-bench-mainviews-" + std::to_string(::getpid()) + ".txt"))
            .string();
    const std::string cmd = "python3 " TESSAREL_BENCHDATA "/gen_polygons.py -n " + std::to_string(kPolygons) + " -o " +
                            file + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
      throw std::runtime_error("gen_polygons.py failed");
    form = std::make_unique<TForm1>();
    form->show();
    form->PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    form->Work().LoadFichierPolygone(file);
    std::filesystem::remove(file);
    form->ReinitialiseCadreDessinSHP();
    form->ReinitialiseCadreDessinOrvane();
    Journal::Instance().Clear();
  }
  return *form;
}

void Run(benchmark::State &state, void (TForm1::*redraw)()) {
  TForm1 &form = Window();
  for (auto _ : state)
    (form.*redraw)();
  const TListePolygonesSHP &l = form.Work().ListePolygones();
  int64_t corners = 0;
  for (int i = 0; i < l.GetNbPolygones(); ++i)
    corners += l.GetPolygone(i).GetNbSommets();
  state.counters["polygons"] = l.GetNbPolygones();
  state.counters["corners"] = static_cast<double>(corners);
  state.counters["vertices"] = form.Work().ListeVertex().GetNbVertex();
}

void BM_RedrawPolygonesSHP(benchmark::State &state) { Run(state, &TForm1::RedrawPolygonesSHP); }
void BM_RedrawGrapheOrvane(benchmark::State &state) { Run(state, &TForm1::RedrawGrapheOrvane); }

BENCHMARK(BM_RedrawPolygonesSHP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawGrapheOrvane)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return bench::RunWindowBenchmarks(argc, argv, [] { form.reset(); });
}
