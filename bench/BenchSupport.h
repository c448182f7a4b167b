// What the benchmarks on the zone structure share: the generated polygons loaded and merged into a
// structure, their outlines as GeoJSON for mapshaper, mapshaper's runs timed, temporary files and
// medians.
#pragma once

#include "base/Journal.h"
#include "formats/PolygonFile.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bench {

// Files named tessarel-bench-<name>-<pid><suffix> in the temporary folder, all removed when the
// object goes (a static one: at the end of the program).
class TempFiles {
public:
  explicit TempFiles(std::string name)
      : FPrefix("tessarel-bench-" + std::move(name) + "-" + std::to_string(::getpid())) {}
  ~TempFiles() {
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
      if (e.path().filename().string().starts_with(FPrefix))
        std::filesystem::remove(e.path(), ec);
  }
  TempFiles(const TempFiles &) = delete;
  TempFiles &operator=(const TempFiles &) = delete;
  std::string File(const std::string &suffix) const {
    return (std::filesystem::temp_directory_path() / (FPrefix + suffix)).string();
  }

private:
  std::string FPrefix;
};

// The number in the environment variable, or `fallback`.
inline int EnvInt(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

// gen_polygons.py -n Polygons written to File, read as "load-polygons" reads it, then merged with
// 20 m as "generate" does.
struct MergedPolygons {
  TListePolygonesSHP Polygones;
  TStructureZonesOrvane Structure;
  int64_t Corners = 0; // point-list entries of every zone
};

// gen_polygons.py -n Polygons written to File.
inline void GeneratePolygonFile(int Polygons, const std::string &File) {
  const std::string cmd =
      "python3 " TESSAREL_BENCHDATA "/gen_polygons.py -n " + std::to_string(Polygons) + " -o " + File + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error("gen_polygons.py failed");
}

inline void LoadMergedPolygons(int Polygons, const std::string &File, MergedPolygons &Out) {
  GeneratePolygonFile(Polygons, File);
  Out.Polygones = ReadPolygonFile(File, Executor(ThreadsFromEnvironment()));
  Out.Structure.Initialise();
  Out.Polygones.GenererOrvaneStructure(Out.Structure, 20.0);
  for (int32_t z = 0; z < Out.Structure.GetNbZones(); ++z)
    Out.Corners += Out.Structure.ZoneAt(z).ListePointsZone.Count();
  Journal::Instance().Clear();
}

// The polygons as GeoJSON, each through its merged vertices, in metres, so that mapshaper finds
// the shared boundaries as we do. Properties: "id" (the polygon's number), then what
// MoreProperties gives for polygon p (",\"name\":value" and so on), when given.
inline void WriteGeoJson(const TListePolygonesSHP &l, const TListeVertex &v, const std::string &file,
                         const std::function<std::string(int32_t)> &MoreProperties = {}) {
  std::ofstream f(file, std::ios::binary);
  f << "{\"type\":\"FeatureCollection\",\"features\":[\n";
  char buf[64];
  for (int32_t p = 0; p < l.GetNbPolygones(); ++p) {
    const TArrayPts2Df ring = l.GetPolygone(p).CreerFromIndexedVertexListePtsPourPolygon2D(v);
    f << (p ? ",\n" : "") << "{\"type\":\"Feature\",\"properties\":{\"id\":" << l.GetPolygone(p).GetNumero()
      << (MoreProperties ? MoreProperties(p) : "") << "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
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

inline bool HaveMapshaper() { return std::system("command -v mapshaper >/dev/null 2>&1") == 0; }

// `mapshaper -i Input Options -o force format=geojson Output`, its elapsed seconds; below 0 when it
// failed.
inline double TimeMapshaper(const std::string &Input, const std::string &Options, const std::string &Output) {
  const std::string cmd =
      "mapshaper -i " + Input + " " + Options + " -o force format=geojson " + Output + " >/dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0)
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The mapshaper runs of a benchmark: each iteration's seconds into `seconds`; the benchmark is
// skipped when mapshaper is absent or fails. False when it was skipped.
inline bool RunMapshaper(benchmark::State &state, const std::string &Input, const std::string &Options,
                         const std::string &Output, std::vector<double> &seconds) {
  if (!HaveMapshaper()) {
    state.SkipWithError("mapshaper is not on the PATH");
    return false;
  }
  for (auto _ : state) {
    const double t = TimeMapshaper(Input, Options, Output);
    if (t < 0) {
      state.SkipWithError("mapshaper failed");
      return false;
    }
    seconds.push_back(t);
  }
  return true;
}

// The benchmark's loop over `operate` on a fresh copy of `structure` each time, the copy, its release
// and the journal's clearing not timed: each run's elapsed and processor seconds go into
// seconds["ours"] and seconds["ours-cpu"].
template <typename Operate>
void TimeOnCopies(benchmark::State &state, const TStructureZonesOrvane &structure,
                  std::map<std::string, std::vector<double>> &seconds, Operate operate) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<TStructureZonesOrvane>(structure);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    operate(*s);
    seconds["ours"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    seconds["ours-cpu"].push_back(static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
    state.PauseTiming();
    s.reset();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
}

// A benchmark program's main: the benchmarks, then `after` (the ratios it prints).
inline int RunBenchmarksThen(int argc, char **argv, void (*after)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  after();
  return 0;
}

inline double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace bench
