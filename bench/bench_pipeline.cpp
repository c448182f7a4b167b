// Whole command-line runs against the tool a user would pick instead, side by side in one run:
//
//   polygons  tessarel-cli load-polygons FILE generate save-zones OUT
//             against mapshaper -i FILE.geojson snap-interval=20 -o OUT.json (same outlines)
//   ways      tessarel-cli ways FILE --csv A --kml B  against  osmium cat FILE -f opl
//   six       tessarel-cli six-minutes DIR  against  LC_ALL=C sort -f -u of each of its files
//
// Each command runs as its own process, alternating with its yardstick; the program prints, per
// run kind, the medians of the wall time and of the processor time (user + system, all threads),
// the cores used (processor time / wall time), the peak memory (largest resident set), and the
// ratio of the wall-time medians. A yardstick that is not installed is skipped.
//
//   bench_pipeline [--runs N] [polygons] [ways] [six]      (default: 5 runs of each, all three)
//   TESSAREL_CLI=PATH bench_pipeline ...                    (another build of tessarel-cli)
//
// Data come from the generators in ../shared/benchdata (gen_polygons.py -n 40000,
// gen_osm_ways.py -n 1000000 -w 100000 -m 10, gen_6min.py -f 2 -l 2500000), written once into
// $TMPDIR/tessarel-bench-pipeline.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kDir = fs::temp_directory_path() / "tessarel-bench-pipeline";
// TESSAREL_CLI=PATH measures another build of the command line (an older one, for instance).
const std::string kCli =
    std::getenv("TESSAREL_CLI") ? std::getenv("TESSAREL_CLI") : std::string(TESSAREL_BIN) + "/tessarel-cli";

struct Run {
  double wall = 0, cpu = 0;
  long rssKb = 0;
  bool ok = false;
};

// One command through /bin/sh, its own resources and those of the processes it waited for.
Run Measure(const std::string &command) {
  Run r;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage use {};
  if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid)
    return r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
          static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
  r.rssKb = use.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
  double wall = 0, cpu = 0;
  long rssKb = 0;
  bool ok = false;
};

void Make(const std::string &command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_pipeline: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

bool Installed(const char *tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The outlines of a polygon file as a GeoJSON feature collection in the same metres.
void WriteGeoJson(const fs::path &polygons, const fs::path &out) {
  std::ifstream in(polygons);
  std::ofstream o(out);
  o << "{\"type\":\"FeatureCollection\",\"features\":[\n";
  std::string line;
  std::vector<std::string> ring;
  std::string first;
  bool any = false;
  std::string id;
  auto flush = [&] {
    if (ring.empty())
      return;
    if (ring.front() != ring.back())
      ring.push_back(ring.front());
    o << (any ? ",\n" : "") << "{\"type\":\"Feature\",\"properties\":{\"numero\":" << id
      << "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
    for (size_t i = 0; i < ring.size(); ++i)
      o << (i ? "," : "") << ring[i];
    o << "]]}}";
    any = true;
    ring.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind("polygone\t", 0) == 0) {
      flush();
      const size_t a = line.find('\t') + 1;
      id = line.substr(a, line.find('\t', a) - a);
      continue;
    }
    if (line == "endpolygone")
      continue;
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos)
      continue;
    std::string point = "[";
    point.append(line, t1 + 1, t2 - t1 - 1).append(",").append(line, t2 + 1).append("]");
    ring.push_back(std::move(point));
  }
  flush();
  o << "\n]}\n";
}

void Report(const char *what, const Summary &ours, const char *yardstick, const Summary *other) {
  std::printf("%-9s ours      wall %7.3f s  cpu %7.3f s  cores %.2f  peak %6.1f MB%s\n", what, ours.wall, ours.cpu,
              ours.wall > 0 ? ours.cpu / ours.wall : 0.0, ours.rssKb / 1024.0, ours.ok ? "" : "  (FAILED)");
  if (!other) {
    std::printf("%-9s %s: not installed, skipped\n", what, yardstick);
    return;
  }
  std::printf("%-9s %-9s wall %7.3f s  cpu %7.3f s  cores %.2f  peak %6.1f MB%s\n", what, yardstick, other->wall,
              other->cpu, other->wall > 0 ? other->cpu / other->wall : 0.0, other->rssKb / 1024.0,
              other->ok ? "" : "  (FAILED)");
  std::printf("%-9s ratio     %.3fx (wall time, ours / %s)\n", what, other->wall > 0 ? ours.wall / other->wall : 0.0,
              yardstick);
}

// Runs both commands `runs` times, alternating, and reports the medians.
void Compare(const char *what, const std::string &ours, const char *yardstick, const std::string &other, int runs,
             bool haveOther) {
  std::vector<double> w[2], c[2];
  long rss[2] = {0, 0};
  bool ok[2] = {true, true};
  for (int i = 0; i < runs; ++i)
    for (int k = 0; k < (haveOther ? 2 : 1); ++k) {
      const Run r = Measure(k == 0 ? ours : other);
      w[k].push_back(r.wall);
      c[k].push_back(r.cpu);
      rss[k] = std::max(rss[k], r.rssKb);
      ok[k] = ok[k] && r.ok;
    }
  const Summary a{Median(w[0]), Median(c[0]), rss[0], ok[0]};
  const Summary b{Median(w[1]), Median(c[1]), rss[1], ok[1]};
  Report(what, a, yardstick, haveOther ? &b : nullptr);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  int runs = 5;
  std::set<std::string> kinds;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "polygons" || a == "ways" || a == "six")
      kinds.insert(a);
    else if (a.rfind("--benchmark", 0) != 0) { // bench/run.sh passes Google Benchmark's options
      std::fprintf(stderr, "usage: bench_pipeline [--runs N] [polygons] [ways] [six]\n");
      return 2;
    }
  }
  if (kinds.empty())
    kinds = {"polygons", "ways", "six"};
  fs::create_directories(kDir);
  const std::string gen = "python3 " TESSAREL_BENCHDATA "/";
  const std::string d = kDir.string();
  // The conversion library's parameter store in a folder of the benchmark's own.
  fs::create_directories(kDir / "config");
  setenv("TESSAREL_CONFIG_DIR", (kDir / "config").c_str(), 1);

  if (kinds.count("polygons")) {
    if (!fs::exists(kDir / "polygons.geojson")) {
      Make(gen + "gen_polygons.py -n 40000 -o " + d + "/polygons.txt");
      WriteGeoJson(kDir / "polygons.txt", kDir / "polygons.geojson");
    }
    Compare("polygons", kCli + " load-polygons " + d + "/polygons.txt generate save-zones " + d + "/zones.txt",
            "mapshaper",
            "mapshaper -i " + d + "/polygons.geojson snap-interval=20 -o force " + d + "/snapped.json >/dev/null 2>&1",
            runs, Installed("mapshaper"));
  }
  if (kinds.count("ways")) {
    if (!fs::exists(kDir / "ways.osm"))
      Make(gen + "gen_osm_ways.py -n 1000000 -w 100000 -m 10 -o " + d + "/ways.part && mv " + d + "/ways.part " + d +
           "/ways.osm");
    Compare("ways", kCli + " ways " + d + "/ways.osm --csv " + d + "/ways.csv --kml " + d + "/ways.kml", "osmium",
            "osmium cat " + d + "/ways.osm -f opl -o " + d + "/ways.opl --overwrite", runs, Installed("osmium"));
  }
  if (kinds.count("six")) {
    if (!fs::exists(kDir / "six" / "6min_0002.csv"))
      Make(gen + "gen_6min.py -f 2 -l 2500000 -o " + d + "/six");
    Compare("six", kCli + " six-minutes " + d + "/six", "sort",
            "LC_ALL=C sort -f -u " + d + "/six/6min_0001.csv >/dev/null && LC_ALL=C sort -f -u " + d +
                "/six/6min_0002.csv >/dev/null",
            runs, true);
  }
  return 0;
}
