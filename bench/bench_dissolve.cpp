// Grouping of zones along their shared boundaries, side by side with `mapshaper -dissolve2 groupe`
// on the same outlines (the yardstick is skipped when mapshaper is not on the PATH). Data:
// gen_polygons.py -n 40000 (1.32 M corners), loaded and merged with 20 m as "load-polygons" and
// "generate" do, made once into $TMPDIR; the zones go in groups of neighbours by a coarse grid on
// their centres: the generator's cells of 2 km, 5 x 4 of them a group (2,000 groups of 20 zones).
// The GeoJSON given to mapshaper holds every polygon through its merged vertices, in metres, with
// its group in the field "groupe". TESSAREL_DISSOLVE_POLYGONS=N makes a smaller set.
//
//   bench_dissolve --benchmark_repetitions=5
//
// After the runs the program prints the ratio of the medians against mapshaper's time (its whole
// run, and that run less the same command without -dissolve2).
#include "BenchSupport.h"
#include "app/Workspace.h"
#include "base/Journal.h"
#include "geometry/Dissolve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Median;

constexpr double kCell = 2000.0; // gen_polygons.py's default cell
constexpr int kGroupCols = 5, kGroupRows = 4;

bench::TempFiles temp("dissolve");

struct Data {
  bench::MergedPolygons Merged;
  ZoneGrouping Grouping;
  std::string Mapping; // the grouping as a file, for the command
  std::string GeoJson;
  int32_t Groups = 0;
};

Data &Loaded() {
  static std::unique_ptr<Data> d;
  if (d)
    return *d;
  d = std::make_unique<Data>();
  bench::LoadMergedPolygons(bench::EnvInt("TESSAREL_DISSOLVE_POLYGONS", 40000), temp.File(".txt"), d->Merged);
  const TStructureZonesOrvane &s = d->Merged.Structure;
  // Each zone's centre (the mean of its vertices), put in its generator cell from the lowest centre:
  // the cells' corners move by at most a fifth of a cell, their centres less.
  std::vector<double> cx(static_cast<size_t>(s.GetNbZones())), cy(cx.size());
  double minX = HUGE_VAL, minY = HUGE_VAL;
  for (int32_t z = 0; z < s.GetNbZones(); ++z) {
    const TListePointsZone &L = s.ZoneAt(z).ListePointsZone;
    const int n = L.Count();
    for (int i = 0; i < n; ++i) {
      cx[z] += s.ListeVertex().VertexAt(L[i]).X / n;
      cy[z] += s.ListeVertex().VertexAt(L[i]).Y / n;
    }
    minX = std::min(minX, cx[z]), minY = std::min(minY, cy[z]);
  }
  std::map<int64_t, int32_t> groupOfCell;
  std::vector<int32_t> groupOfZone(cx.size());
  for (size_t z = 0; z < cx.size(); ++z) {
    const int64_t col = std::llround((cx[z] - minX) / kCell) / kGroupCols;
    const int64_t row = std::llround((cy[z] - minY) / kCell) / kGroupRows;
    const int32_t g =
        groupOfCell.try_emplace(row * 1000000 + col, static_cast<int32_t>(groupOfCell.size()) + 1).first->second;
    groupOfZone[z] = g;
    d->Grouping.GroupOfZone[s.ZoneAt(static_cast<int32_t>(z)).IDZone] = g;
  }
  d->Groups = static_cast<int32_t>(groupOfCell.size());
  d->Mapping = temp.File("-groupes.txt");
  {
    std::ofstream f(d->Mapping, std::ios::binary);
    f << "zone\tgroupe\r\n";
    for (size_t z = 0; z < cx.size(); ++z)
      f << s.ZoneAt(static_cast<int32_t>(z)).IDZone << '\t' << groupOfZone[z] << "\r\n";
  }
  d->GeoJson = temp.File(".json");
  bench::WriteGeoJson(d->Merged.Polygones, s.ListeVertex(), d->GeoJson,
                      [&](int32_t p) { return ",\"groupe\":" + std::to_string(groupOfZone[p]); });
  return *d;
}

std::map<std::string, std::vector<double>> seconds;
DissolveReport lastReport;
int64_t mapshaperFeatures = 0;

void BM_DissolveStructure(benchmark::State &state) {
  Data &d = Loaded();
  bench::TimeOnCopies(state, d.Merged.Structure, seconds,
                      [&](TStructureZonesOrvane &s) { lastReport = DissolveStructure(s, d.Grouping); });
  state.counters["zones_after"] = static_cast<double>(lastReport.ZonesAfter);
  state.counters["vertex_after"] = static_cast<double>(lastReport.VertexAfter);
  state.counters["corners_after"] = static_cast<double>(lastReport.CornersAfter);
}

// The whole command as the window and the command line run it: the grouping file read, the
// structure grouped, the polygons and the drawn vertices rebuilt from it.
void BM_RegrouperZones(benchmark::State &state) {
  Data &d = Loaded();
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Workspace>();
    w->EditStructure() = d.Merged.Structure;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    w->RegrouperZones(d.Mapping);
    seconds["command"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.PauseTiming();
    w.reset();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
}

// Features in a GeoJSON file written by mapshaper.
int64_t CountFeatures(const std::string &file) {
  std::ifstream f(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  int64_t n = 0;
  for (size_t i = text.find("\"Feature\""); i != std::string::npos; i = text.find("\"Feature\"", i + 1))
    ++n;
  return n;
}

void RunMapshaper(benchmark::State &state, const std::string &name, const std::string &options) {
  const std::string out = temp.File("-out.json");
  if (!bench::RunMapshaper(state, Loaded().GeoJson, options, out, seconds[name]))
    return;
  if (name == "mapshaper") {
    mapshaperFeatures = CountFeatures(out);
    state.counters["features"] = static_cast<double>(mapshaperFeatures);
  }
  std::filesystem::remove(out);
}

// Read, dissolve, write.
void BM_Mapshaper(benchmark::State &state) { RunMapshaper(state, "mapshaper", "-dissolve2 groupe"); }
// Read and write only: what its run costs besides the dissolve.
void BM_MapshaperReadWrite(benchmark::State &state) { RunMapshaper(state, "mapshaper-io", ""); }

void PrintRatios() {
  const Data &d = Loaded();
  const double ours = Median(seconds["ours"]), ms = Median(seconds["mapshaper"]), io = Median(seconds["mapshaper-io"]);
  std::printf("\ndissolve: %d zones in %d groups -> %d zones (%d groups in pieces, %d holes left out); vertices "
              "%lld -> %lld (sentinel included), corners %lld -> %lld\n",
              lastReport.ZonesBefore, d.Groups, lastReport.ZonesAfter, lastReport.GroupsInPieces,
              lastReport.HolesDropped, static_cast<long long>(lastReport.VertexBefore),
              static_cast<long long>(lastReport.VertexAfter), static_cast<long long>(lastReport.CornersBefore),
              static_cast<long long>(lastReport.CornersAfter));
  std::printf("ours: %.1f ms (processor time %.1f ms; goal: under 1 s); whole command, file and polygons included: "
              "%.1f ms\n",
              ours * 1e3, Median(seconds["ours-cpu"]) * 1e3, Median(seconds["command"]) * 1e3);
  if (ms <= 0) {
    std::printf("mapshaper: not run\n");
    return;
  }
  std::printf("mapshaper -dissolve2 groupe: %.1f ms (read and write alone %.1f ms), %lld features\n", ms * 1e3,
              io * 1e3, static_cast<long long>(mapshaperFeatures));
  std::printf("time ratio: %.3fx its whole run", ours / ms);
  if (ms > io && io > 0)
    std::printf(", %.3fx its run less read and write", ours / (ms - io));
  std::printf(" (goal: at most 0.3x)\n");
}

} // namespace

BENCHMARK(BM_DissolveStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegrouperZones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mapshaper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MapshaperReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) { return bench::RunBenchmarksThen(argc, argv, PrintRatios); }
