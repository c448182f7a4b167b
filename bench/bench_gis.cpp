// GIS layers through GDAL: import of a GeoPackage of 40,000 polygons / 1.32 M corners in
// Lambert-93 and export of the same polygons to a GeoPackage, against `ogr2ogr -f GPKG` converting
// that file in the same run (skipped when ogr2ogr, package gdal-bin, is not installed). The
// polygons come from gen_polygons.py -n 40000, the GeoPackage from the program's own export, all
// in the temporary folder.
//
//   bench_gis --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "base/Journal.h"
#include "formats/GisLayer.h"
#include "formats/PolygonFile.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int POLYGONS = 40000;

const fs::path &Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("tessarel-bench-gis-" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  }
} cleanup;

// The generator's polygons, read once.
const TListePolygonesSHP &Polygons() {
  static const TListePolygonesSHP &l = *[] {
    const std::string txt = (Folder() / "polygones.txt").string();
    const std::string cmd =
        "python3 " TESSAREL_BENCHDATA "/gen_polygons.py -n " + std::to_string(POLYGONS) + " -o " + txt + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
      throw std::runtime_error("gen_polygons.py failed");
    auto *r = new TListePolygonesSHP(ReadPolygonFile(txt, Executor(ThreadsFromEnvironment())));
    Journal::Instance().Clear();
    return r;
  }();
  return l;
}

// The same polygons as a GeoPackage in Lambert-93, written by the export.
const std::string &Source() {
  static const std::string file = [] {
    const std::string f = (Folder() / "polygones.gpkg").string();
    TStructureZonesOrvane none;
    none.Initialise();
    WriteGisLayer(f, {}, Polygons(), none);
    Journal::Instance().Clear();
    return f;
  }();
  return file;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// "import FILE --id numero": every outline, journal included.
void BM_ImportGpkg(benchmark::State &state) {
  const std::string &file = Source();
  TListePolygonesSHP l;
  l.Initialise();
  int64_t corners = 0;
  for (auto _ : state) {
    l = ReadGisLayer(file, {"", "numero", "", ""});
    state.PauseTiming();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
  for (int32_t i = 0; i < l.GetNbPolygones(); ++i)
    corners += l.GetPolygone(i).GetNbSommets();
  state.counters["polygons"] = l.GetNbPolygones();
  state.counters["corners"] = static_cast<double>(corners);
  state.counters["peak_MB"] = PeakMegabytes();
}

// "export FILE.gpkg": the whole list, replacing the file of the iteration before.
void BM_ExportGpkg(benchmark::State &state) {
  const TListePolygonesSHP &l = Polygons();
  TStructureZonesOrvane none;
  none.Initialise();
  const std::string out = (Folder() / "export.gpkg").string();
  for (auto _ : state) {
    WriteGisLayer(out, {}, l, none);
    state.PauseTiming();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
  state.counters["peak_MB"] = PeakMegabytes();
}

// The yardstick: GDAL's own converter, GeoPackage to GeoPackage.
void BM_Ogr2ogrGpkg(benchmark::State &state) {
  if (std::system("command -v ogr2ogr >/dev/null 2>&1") != 0) {
    state.SkipWithError("ogr2ogr (gdal-bin) is not installed");
    return;
  }
  const std::string out = (Folder() / "ogr2ogr.gpkg").string();
  const std::string cmd = "ogr2ogr -f GPKG " + out + " " + Source();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0)
      state.SkipWithError("ogr2ogr failed");
  }
}

} // namespace

BENCHMARK(BM_ImportGpkg)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportGpkg)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Ogr2ogrGpkg)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
