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
#include "base/Journal.h"
#include "geometry/Simplify.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kTolerance = 50.0;

int Polygons() {
  const char *n = std::getenv("TESSAREL_SIMPLIFY_POLYGONS");
  return n ? std::atoi(n) : 40000;
}

std::string TempFile(const std::string &suffix) {
  return (fs::temp_directory_path() / ("tessarel-bench-simplify-" + std::to_string(::getpid()) + suffix)).string();
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    const std::string prefix = "tessarel-bench-simplify-" + std::to_string(::getpid());
    for (auto &e : fs::directory_iterator(fs::temp_directory_path(), ec))
      if (e.path().filename().string().starts_with(prefix))
        fs::remove(e.path(), ec);
  }
} cleanup;

// The merged structure and the GeoJSON of its outlines, made once.
struct Data {
  TStructureZonesOrvane Structure;
  std::string GeoJson;
  int64_t Corners = 0;
};

void WriteGeoJson(const TListePolygonesSHP &l, const TListeVertex &v, const std::string &file) {
  std::ofstream f(file, std::ios::binary);
  f << "{\"type\":\"FeatureCollection\",\"features\":[\n";
  char buf[64];
  for (int32_t p = 0; p < l.GetNbPolygones(); ++p) {
    const TArrayPts2Df ring = l.GetPolygone(p).CreerFromIndexedVertexListePtsPourPolygon2D(v);
    f << (p ? ",\n" : "") << "{\"type\":\"Feature\",\"properties\":{\"id\":" << l.GetPolygone(p).GetNumero()
      << "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
    for (size_t i = 0; i < ring.size(); ++i) {
      char *e = std::to_chars(buf, buf + sizeof buf, ring[i].X).ptr;
      *e++ = ',';
      e = std::to_chars(e, buf + sizeof buf, ring[i].Y).ptr;
      f << (i ? ",[" : "[") << std::string_view(buf, static_cast<size_t>(e - buf)) << "]";
    }
    f << "]]}}";
  }
  f << "\n]}\n";
  if (!f)
    throw std::runtime_error("cannot write " + file);
}

Data &Loaded() {
  static std::unique_ptr<Data> d;
  if (d)
    return *d;
  d = std::make_unique<Data>();
  const std::string polygons = TempFile(".txt");
  const std::string cmd = "python3 " TESSAREL_BENCHDATA "/gen_polygons.py -n " + std::to_string(Polygons()) + " -o " +
                          polygons + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error("gen_polygons.py failed");
  TListePolygonesSHP l;
  l.Initialise();
  l.LoadFromFichier(polygons);
  d->Structure.Initialise();
  l.GenererOrvaneStructure(d->Structure, 20.0);
  for (int32_t z = 0; z < d->Structure.GetNbZones(); ++z)
    d->Corners += d->Structure.ZoneAt(z).ListePointsZone.Count();
  d->GeoJson = TempFile(".json");
  WriteGeoJson(l, d->Structure.ListeVertex(), d->GeoJson);
  Journal::Instance().Clear();
  return *d;
}

// Medians of the runs, for the ratios printed at the end.
std::map<std::string, std::vector<double>> seconds;
SimplifyReport lastReport;
int64_t mapshaperPoints = 0, mapshaperDistinct = 0;

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_SimplifyStructure(benchmark::State &state) {
  Data &d = Loaded();
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<TStructureZonesOrvane>(d.Structure);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    lastReport = SimplifyStructure(*s, kTolerance);
    seconds["ours"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    seconds["ours-cpu"].push_back(static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
    state.PauseTiming();
    s.reset();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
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
  if (std::system("command -v mapshaper >/dev/null 2>&1") != 0) {
    state.SkipWithError("mapshaper is not on the PATH");
    return;
  }
  Data &d = Loaded();
  const std::string out = TempFile("-out.json");
  const std::string cmd =
      "mapshaper -i " + d.GeoJson + " " + options + " -o force format=geojson " + out + " >/dev/null 2>&1";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("mapshaper failed");
      break;
    }
    seconds[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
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

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
