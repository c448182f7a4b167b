// The tolerance scan on tessellations made by gen_polygons.py (written to the temporary folder,
// never into the repository): 25 tolerances from 0.01 m to 100 m, against one full merge
// ("generate" with 20 m) and one full merge with its check (what the plain form does for every
// tolerance).
//
//   bench_tolerance_scan --benchmark_repetitions=5
//
// Before the benchmarks the program measures the peak memory (largest resident set) of
// `tessarel-cli load-polygons FILE` (read and one merge) and of the same followed by
// `scan-tolerance`, each in a process of its own started while this one is still small (a child
// counts the memory it had before it became the command); after them it prints the medians, those
// peaks, and checks one row of the scan against the full merge and check at its tolerance.
#include "BenchSupport.h"

#include "base/Parallel.h"
#include "geometry/StructureCheck.h"
#include "geometry/ToleranceScan.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

namespace {

bench::TempFiles temp("tolerance");
constexpr int kPolygons = 40000;

const std::string &PolygonFile() {
  static const std::string file = [] {
    const std::string f = temp.File(".txt");
    bench::GeneratePolygonFile(kPolygons, f);
    return f;
  }();
  return file;
}

const TListePolygonesSHP &Polygons() {
  static const TListePolygonesSHP polygons = [] {
    TListePolygonesSHP l = ReadPolygonFile(PolygonFile(), Executor(ThreadsFromEnvironment()));
    Journal::Instance().Clear();
    return l;
  }();
  return polygons;
}

std::map<std::string, std::vector<double>> seconds;

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ScanTolerances(benchmark::State &state) {
  const TListePolygonesSHP &l = Polygons();
  const std::vector<double> tolerances = LogSpacedTolerances(kScanFrom, kScanTo, kScanSteps);
  const Executor executor(ThreadsFromEnvironment());
  ToleranceScan scan;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    scan = ScanTolerances(l, tolerances, executor);
    seconds["scan"].push_back(Since(t0));
  }
  state.counters["tolerances"] = static_cast<double>(scan.Rows.size());
  state.counters["suggested_m"] = scan.Rows.at(static_cast<size_t>(scan.Suggested)).Tolerance;
}

// "generate" with 20 m into a fresh structure, on a copy of the polygons (the copy not timed), and
// then, with `check`, "check" with twice the tolerance: one row of the plain form.
void TimeMerge(benchmark::State &state, const std::string &name, bool check) {
  for (auto _ : state) {
    state.PauseTiming();
    TListePolygonesSHP l = Polygons();
    TStructureZonesOrvane s;
    s.Initialise();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    l.GenererOrvaneStructure(s, 20.0);
    if (check)
      CheckStructure(s, 40.0);
    seconds[name].push_back(Since(t0));
    state.PauseTiming();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
}

void BM_FullMerge(benchmark::State &state) { TimeMerge(state, "merge", false); }
void BM_FullMergeAndCheck(benchmark::State &state) { TimeMerge(state, "merge+check", true); }

// The largest resident set of `command` run in a process of its own, in MB; below 0 when it
// failed.
double PeakMegabytes(const std::string &command) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage use {};
  if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(use.ru_maxrss) / 1024.0;
}

double onePeak = 0, scanPeak = 0;

void After() {
  const double scan = bench::Median(seconds["scan"]), merge = bench::Median(seconds["merge"]),
               plain = bench::Median(seconds["merge+check"]);
  std::printf("\nMedians, %d polygons, %zu threads: scan of %d tolerances %.3f s; one merge %.3f s (scan / merge: "
              "%.1f); one merge and check %.3f s (the plain form of the scan: about %.1f s)\n",
              kPolygons, ThreadsFromEnvironment(), kScanSteps, scan, merge, merge > 0 ? scan / merge : 0.0, plain,
              plain * kScanSteps);
  std::printf("Peak memory: load-polygons (one merge) %.0f MB; load-polygons scan-tolerance %.0f MB (ratio %.2f, "
              "goal under 2)\n",
              onePeak, scanPeak, onePeak > 0 ? scanPeak / onePeak : 0.0);
  // One row against the full merge and check at its tolerance.
  const double t = 14.68;
  const ToleranceRow row = ScanTolerances(Polygons(), {t}, Executor(ThreadsFromEnvironment())).Rows.at(0);
  TListePolygonesSHP l = Polygons();
  TStructureZonesOrvane s;
  s.Initialise();
  l.GenererOrvaneStructure(s, t);
  const StructureCheckResult r = CheckStructure(s, 2 * t);
  Journal::Instance().Clear();
  const bool same = row.Vertex == s.GetNbVertex() - 1 &&
                    row.Collapsed == r.CountByKind[static_cast<size_t>(CheckKind::Collapsed)] &&
                    row.NearMisses == r.CountByKind[static_cast<size_t>(CheckKind::NearMiss)];
  std::printf("Row at %g m: %lld vertex, %lld collapsed, %lld near misses: %s the full merge and check\n", t,
              static_cast<long long>(row.Vertex), static_cast<long long>(row.Collapsed),
              static_cast<long long>(row.NearMisses), same ? "the same as" : "DIFFERENT FROM");
}

} // namespace

BENCHMARK(BM_ScanTolerances)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullMerge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullMergeAndCheck)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
  const std::string cli = std::string(TESSAREL_BIN) + "/tessarel-cli load-polygons " + PolygonFile();
  onePeak = PeakMegabytes(cli + " >/dev/null");
  scanPeak = PeakMegabytes(cli + " scan-tolerance >/dev/null");
  return bench::RunBenchmarksThen(argc, argv, After);
}
