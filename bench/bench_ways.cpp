// Reading road sections (conversion of every node to Lambert-93 included) against
// `osmium cat FILE -o x.opl -f opl` on the same file, in the same run; the yardstick is skipped
// when osmium is not installed. Data: gen_osm_ways.py -n 1000000 -w 100000 -m 10, nodes sorted
// and shuffled (where a binary search over the node list in file order keeps missing), made once
// into $TMPDIR. TESSAREL_WAYS_NODES=N makes a smaller file (N nodes, N/10 ways). Besides, a file
// whose node numbers collide in a fixed hash, against the same file numbered at random.
#include "base/Journal.h"
#include "base/Parallel.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OsmWaysFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// The conversion service started once (null when it did not start), and the threads the
// environment asks for, read once.
TConversionSysteme *Conversion() {
  static TConversionSysteme conversion(LibraryFolder());
  static const bool started = StartConversionForWays(conversion);
  return started ? &conversion : nullptr;
}

const Executor &Threads() {
  static const Executor executor(ThreadsFromEnvironment());
  return executor;
}

uint64_t InverseOf(uint64_t a) {
  uint64_t x = a;
  for (int i = 0; i < 5; ++i)
    x *= 2 - a * x;
  return x;
}

// The number that the plain 64-bit mixer (xor-shift 33, multiply, twice, xor-shift 33) turns into h.
uint64_t Unmixed(uint64_t h) {
  h ^= h >> 33;
  h *= InverseOf(0xc4ceb9fe1a85ec53ULL);
  h ^= h >> 33;
  h *= InverseOf(0xff51afd7ed558ccdULL);
  h ^= h >> 33;
  return h;
}

// 200,000 nodes and 20,000 ways of 10 nodes, numbered so that the plain mixer gives every node
// number the same low 32 bits ("colliding", as a file made to slow the reader down), or numbered
// at random ("random", the yardstick); written here once into $TMPDIR.
const std::string &NumberedFile(const std::string &numbers) {
  static std::string files[2];
  std::string &f = files[numbers == "colliding" ? 0 : 1];
  if (f.empty()) {
    f = (fs::temp_directory_path() / ("tessarel-bench-ways-" + numbers + ".osm")).string();
    const int n = 200000;
    uint64_t state = 88172645463325252ULL;
    auto next = [&] { // xorshift: the same file in every run
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      return state;
    };
    std::vector<int64_t> ids;
    for (int j = 0; j < n; ++j)
      ids.push_back(
          static_cast<int64_t>(numbers == "colliding" ? Unmixed(static_cast<uint64_t>(j + 1) << 32) : next() >> 1));
    std::ofstream out(f + ".part", std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"bench\">\n";
    for (int j = 0; j < n; ++j)
      out << "  <node id=\"" << ids[static_cast<size_t>(j)] << "\" lat=\"" << 47.0 + (j % 1000) * 1e-4 << "\" lon=\""
          << -1.5 + (j / 1000) * 1e-4 << "\" />\n";
    for (int w = 0; w < n / 10; ++w) {
      out << "  <way id=\"" << w + 1 << "\">\n";
      for (int k = 0; k < 10; ++k)
        out << "    <nd ref=\"" << ids[static_cast<size_t>(next() % n)] << "\" />\n";
      out << "    <tag k=\"name\" v=\"T_" << w << "\" />\n  </way>\n";
    }
    out << "</osm>\n";
    out.close();
    fs::rename(f + ".part", f);
  }
  return f;
}

void BM_LoadNumberedWays(benchmark::State &state, const std::string &numbers) {
  const std::string &file = NumberedFile(numbers);
  TConversionSysteme *conversion = Conversion();
  TOSMStructureWays ways;
  for (auto _ : state) {
    ways = ReadOsmWays(file, conversion, Threads());
    Journal::Instance().Clear();
  }
  state.counters["nodes"] = ways.GetNbVertex();
  state.counters["ways"] = ways.GetNbWays();
}

void BM_LoadWays(benchmark::State &state, const std::string &order) {
  const std::string &file = File(order);
  TConversionSysteme *conversion = Conversion();
  TOSMStructureWays ways;
  for (auto _ : state) {
    ways = ReadOsmWays(file, conversion, Threads());
    Journal::Instance().Clear();
  }
  state.counters["nodes"] = ways.GetNbVertex();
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

BENCHMARK_CAPTURE(BM_LoadNumberedWays, random, std::string("random"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadNumberedWays, colliding, std::string("colliding"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
