// Reading road sections (conversion of every node to Lambert-93 included) against
// `osmium cat FILE -o x.opl -f opl` on the same file, in the same run; the yardstick is skipped
// when osmium is not installed. Data: gen_osm_ways.py -n 1000000 -w 100000 -m 10, nodes sorted
// and shuffled (where a binary search over the node list in file order keeps missing), made once
// into $TMPDIR. TESSAREL_WAYS_NODES=N makes a smaller file (N nodes, N/10 ways).
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "roads/OSMUtilitiesWays.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Nodes() {
  const char *env = std::getenv("TESSAREL_WAYS_NODES");
  return env && *env ? env : "1000000";
}

const std::string &File(const std::string &order) {
  static std::string files[2];
  std::string &f = files[order == "sorted" ? 0 : 1];
  if (f.empty()) {
    const std::string nodes = Nodes();
    const std::string ways = std::to_string(std::stoll(nodes) / 10);
    f = (fs::temp_directory_path() / ("tessarel-bench-ways-" + nodes + "-" + order + ".osm")).string();
    if (!fs::exists(f)) {
      const std::string cmd = "python3 " TESSAREL_BENCHDATA "/gen_osm_ways.py -n " + nodes + " -w " + ways +
                              " -m 10 --order " + order + " -o " + f + ".part && mv " + f + ".part " + f;
      if (std::system(cmd.c_str()) != 0)
        std::abort();
    }
  }
  return f;
}

// The conversion library beside the programs, its parameter store in a folder of the run's own.
std::string LibraryFolder() {
  static const std::string folder = [] {
    const fs::path config = fs::temp_directory_path() / "tessarel-bench-ways-config";
    fs::create_directories(config);
    setenv("TESSAREL_CONFIG_DIR", config.c_str(), 1);
    return (fs::path(TConversionSysteme::DossierProgramme()).parent_path() / "bin").string();
  }();
  return folder;
}

void BM_LoadWays(benchmark::State &state, const std::string &order) {
  const std::string &file = File(order);
  TOSMStructureWays ways(LibraryFolder());
  for (auto _ : state) {
    ways.LoadFromFichier(file);
    Journal::Instance().Clear();
  }
  state.counters["nodes"] = ways.GetNombreVertex();
  state.counters["ways"] = ways.GetNbWays();
}

void BM_OsmiumCat(benchmark::State &state, const std::string &order) {
  if (std::system("command -v osmium >/dev/null 2>&1") != 0) {
    state.SkipWithError("osmium is not installed");
    return;
  }
  const std::string out = (fs::temp_directory_path() / "tessarel-bench-ways.opl").string();
  const std::string cmd = "osmium cat " + File(order) + " -o " + out + " -f opl --overwrite";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0)
      state.SkipWithError("osmium failed");
  fs::remove(out);
}

} // namespace

BENCHMARK_CAPTURE(BM_LoadWays, sorted, std::string("sorted"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_OsmiumCat, sorted, std::string("sorted"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadWays, shuffled, std::string("shuffled"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_OsmiumCat, shuffled, std::string("shuffled"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
