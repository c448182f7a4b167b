// Six-minute folder conversion against `LC_ALL=C sort -f -u` on the same files, in the same run.
// Data: gen_6min.py -f 2 -l 2500000 (5,000,000 measurement lines), made once into
// $TMPDIR/tessarel-bench-6min; TESSAREL_6MIN_LINES=N makes smaller files instead.
#include "base/Journal.h"
#include "base/Parallel.h"
#include "io/TextFile.h"
#include "traffic/SixMinutes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string LinesPerFile() {
  const char *env = std::getenv("TESSAREL_6MIN_LINES");
  return env && *env ? env : "2500000";
}

const std::string &Folder() {
  static const std::string folder = [] {
    fs::path dir = fs::temp_directory_path() / ("tessarel-bench-6min-" + LinesPerFile());
    if (!fs::exists(dir / "6min_0002.csv")) {
      std::string cmd = "python3 " TESSAREL_BENCHDATA "/gen_6min.py -f 2 -l " + LinesPerFile() + " -o " + dir.string();
      if (std::system(cmd.c_str()) != 0)
        std::abort();
    }
    return dir.string();
  }();
  return folder;
}

// The threads of the environment (TESSAREL_THREADS), as the programs take them.
const Executor &Threads() {
  static const Executor executor(ThreadsFromEnvironment());
  return executor;
}

void BM_ConvertFolder6Min(benchmark::State &state) {
  const std::string &dir = Folder();
  const auto files = ListCsvFiles(dir);
  for (auto _ : state) {
    ConvertFolder6Min(dir, files, {}, Threads());
    Journal::Instance().Clear();
  }
  state.counters["lines"] = 2 * std::stod(LinesPerFile());
}

// The yardstick: sorting each file's lines case-insensitively without duplicates, nothing else.
void BM_SortFoldUnique(benchmark::State &state) {
  const std::string &dir = Folder();
  const auto files = ListCsvFiles(dir);
  std::string cmd;
  for (const auto &f : files)
    cmd += "LC_ALL=C sort -f -u '" + (fs::path(dir) / f).string() + "' > /dev/null && ";
  cmd += "true";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0)
      state.SkipWithError("sort failed");
  state.counters["lines"] = 2 * std::stod(LinesPerFile());
}

// The pieces: sorting the lines of one file, and converting its lines in that order.
void BM_SortLines(benchmark::State &state) {
  const std::string text = ReadTextFile((fs::path(Folder()) / "6min_0001.csv").string());
  const auto lines = SplitLines(text);
  for (auto _ : state)
    benchmark::DoNotOptimize(SortUniqueLinesCaseInsensitive(lines, Threads()));
  state.counters["lines"] = static_cast<double>(lines.size());
}

void BM_ConvertLines(benchmark::State &state) {
  const std::string text = ReadTextFile((fs::path(Folder()) / "6min_0001.csv").string());
  const auto lines = SplitLines(text);
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (auto l : lines)
      AppendLigneBDD6Min(l, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}

} // namespace

BENCHMARK(BM_ConvertFolder6Min)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortFoldUnique)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertLines)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
