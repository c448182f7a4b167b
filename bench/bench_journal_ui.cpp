// One million journal lines with the journal window open, until the window has caught up.
#include "BenchWindow.h"
#include "base/Journal.h"
#include "ui/frmJournal.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Lines like those the loaders log, one per point.
std::vector<std::string> SampleLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i)
    lines.push_back(std::to_string(i) + " : " + std::to_string(i % 97) + " - 65" + std::to_string(1000 + i) +
                    ".12345678, 68" + std::to_string(10000 + 7 * i) + ".87654321");
  return lines;
}

void BM_JournalWindowMillionLines(benchmark::State &state) {
  const auto lines = SampleLines();
  const int64_t n = state.range(0);
  TdlgJournal win;
  win.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i)
      AfficherMessage(lines[static_cast<size_t>(i % 1000)]);
    // The window catches up, then shows its newest lines.
    QCoreApplication::processEvents();
    win.lsbJournal->viewport()->repaint();
  }
  state.counters["lines"] = static_cast<double>(win.Model()->rowCount());
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_JournalWindowMillionLines)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A long command that lets the window process its events every `range(1)` lines: the window
// catches up and repaints that often.
void BM_JournalWindowEventsEvery(benchmark::State &state) {
  const auto lines = SampleLines();
  const int64_t n = state.range(0), every = state.range(1);
  TdlgJournal win;
  win.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      AfficherMessage(lines[static_cast<size_t>(i % 1000)]);
      if (i % every == 0)
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_JournalWindowEventsEvery)
    ->Args({1'000'000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) { return bench::RunWindowBenchmarks(argc, argv); }
