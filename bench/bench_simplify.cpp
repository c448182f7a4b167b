// Simplification of a zone structure along its shared boundaries, side by side with
// `mapshaper -simplify interval=50` on the same outlines (the yardstick is skipped when mapshaper
// is not on the PATH). Data: gen_polygons.py -n 40000 (1.32 M corners), loaded and merged with
// 20 m as "load-polygons" and "generate" do, made once into $TMPDIR; the GeoJSON given to
// mapshaper holds every polygon through its merged vertices, in metres, so that it finds the
// shared boundaries as we do. TESSAREL_SIMPLIFY_POLYGONS=N makes a smaller set.
//
//   bench_simplify --benchmark_repetitions=5
//
// After the runs the program prints the ratios of the medians: time against mapshaper's (its whole
// run, and that run less the same command without -simplify), vertices and corners kept against
// what mapshaper's output keeps.
#include "BenchSupport.h"
#include "base/Journal.h"
#include "geometry/Simplify.h"
#include "geometry/UnitOrvaneZones.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Median;

constexpr double kTolerance = 50.0;

bench::TempFiles temp("simplify");

// The merged structure and the GeoJSON of its outlines, made once.
struct Data {
  bench::MergedPolygons Merged;
  std::string GeoJson;
};

Data &Loaded() {
  static std::unique_ptr<Data> d;
  if (d)
    return *d;
  d = std::make_unique<Data>();
  bench::LoadMergedPolygons(bench::EnvInt("TESSAREL_SIMPLIFY_POLYGONS", 40000), temp.File(".txt"), d->Merged);
  d->GeoJson = temp.File(".json");
  bench::WriteGeoJson(d->Merged.Polygones, d->Merged.Structure.ListeVertex(), d->GeoJson);
  return *d;
}

// Medians of the runs, for the ratios printed at the end.
std::map<std::string, std::vector<double>> seconds;
SimplifyReport lastReport;
int64_t mapshaperPoints = 0, mapshaperDistinct = 0;

void BM_SimplifyStructure(benchmark::State &state) {
  Data &d = Loaded();
  bench::TimeOnCopies(state, d.Merged.Structure, seconds,
                      [&](TStructureZonesOrvane &s) { lastReport = SimplifyStructure(s, kTolerance); });
  state.counters["vertex_before"] = static_cast<double>(lastReport.VertexBefore);
  state.counters["vertex_after"] = static_cast<double>(lastReport.VertexAfter);
  state.counters["corners_after"] = static_cast<double>(lastReport.CornersAfter);
  state.counters["kept_crossings"] = static_cast<double>(lastReport.KeptAgainstCrossings);
}

// The points of a GeoJSON file written by mapshaper ("[x,y]" pairs), and how many are distinct.
std::pair<int64_t, int64_t> CountPoints(const std::string &file) {
  std::ifstream f(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::set<std::pair<double, double>> distinct;
  int64_t points = 0;
  for (size_t i = text.find('['); i != std::string::npos; i = text.find('[', i + 1)) {
    const char *p = text.data() + i + 1, *end = text.data() + text.size();
    double x, y;
    auto r = std::from_chars(p, end, x);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ',')
      continue;
    r = std::from_chars(r.ptr + 1, end, y);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ']')
      continue;
    ++points;
    distinct.insert({x, y});
  }
  return {points, static_cast<int64_t>(distinct.size())};
}

void RunMapshaper(benchmark::State &state, const std::string &name, const std::string &options) {
  const std::string out = temp.File("-out.json");
  if (!bench::RunMapshaper(state, Loaded().GeoJson, options, out, seconds[name]))
    return;
  if (name == "mapshaper") {
    std::tie(mapshaperPoints, mapshaperDistinct) = CountPoints(out);
    state.counters["points"] = static_cast<double>(mapshaperPoints);
    state.counters["distinct_points"] = static_cast<double>(mapshaperDistinct);
  }
  fs::remove(out);
}

// Read, simplify, write.
void BM_Mapshaper(benchmark::State &state) { RunMapshaper(state, "mapshaper", "-simplify interval=50"); }
// Read and write only: what its run costs besides the simplification.
void BM_MapshaperReadWrite(benchmark::State &state) { RunMapshaper(state, "mapshaper-io", ""); }

void PrintRatios() {
  const double ours = Median(seconds["ours"]), ms = Median(seconds["mapshaper"]), io = Median(seconds["mapshaper-io"]);
  std::printf("\nsimplify %.0f m: %.1f ms (processor time %.1f ms); vertices %lld -> %lld (sentinel included), "
              "corners %lld -> %lld\n",
              kTolerance, ours * 1e3, Median(seconds["ours-cpu"]) * 1e3,
              static_cast<long long>(lastReport.VertexBefore), static_cast<long long>(lastReport.VertexAfter),
              static_cast<long long>(lastReport.CornersBefore), static_cast<long long>(lastReport.CornersAfter));
  if (ms <= 0) {
    std::printf("mapshaper: not run\n");
    return;
  }
  std::printf("mapshaper -simplify interval=50: %.1f ms (read and write alone %.1f ms); output: %lld points, "
              "%lld distinct\n",
              ms * 1e3, io * 1e3, static_cast<long long>(mapshaperPoints), static_cast<long long>(mapshaperDistinct));
  std::printf("time ratio: %.3fx its whole run", ours / ms);
  if (ms > io && io > 0)
    std::printf(", %.3fx its run less read and write", ours / (ms - io));
  std::printf(" (goal: at most 0.3x)\n");
  std::printf("vertices kept: %.3fx its distinct points; corners kept: %.3fx its points (goal: at most 1.1x)\n",
              static_cast<double>(lastReport.VertexAfter - 1) / static_cast<double>(mapshaperDistinct),
              static_cast<double>(lastReport.CornersAfter) / static_cast<double>(mapshaperPoints));
}

} // namespace

BENCHMARK(BM_SimplifyStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mapshaper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MapshaperReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) { return bench::RunBenchmarksThen(argc, argv, PrintRatios); }
