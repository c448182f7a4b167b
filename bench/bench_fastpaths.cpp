// Every hand-tuned piece of the core against its plain form, each pair on the same data in the
// same run (on a shared machine the ratios are what counts), beside the whole run the piece belongs
// to, which gives its share:
//
//   piece (where)                                      plain form
//   OsmLineScanner::AttributeValues, TagKeyValue,      SplitClesValeurs + FindValueByCle,
//     ChannelOfName (formats/OsmLineScanner)             ExtractKVTag, GetNomCanalByNomTroncon
//   TVertexLookup                                      TListeVertex::FindVertexByIdx
//   ChampsLigne (geometry/UnitPolygoneSHP; a copy)     Split(Trim(line), "\t")
//   VertexGrid::FindNearest                            a scan of the vertex list
//   AppendLigneBDD6Min (traffic/SixMinutes)            ConvertToDonnees6Min + FormatLigneBDD6Min
//   SortUniqueLinesCaseInsensitive (SWAR-folded        std::stable_sort with a folding comparison,
//     8-byte keys, sorted level by level)                then equal neighbours dropped
//   AllocateBig / BigVector (io/BigBuffer)             the default allocator
//   AppendFixed (base/Format; "%.2f" from the bits)    AppendFixedByCharConv
//
// The whole runs: reading road sections, reading a polygon file, converting one six-minute file.
// The last one is also rebuilt here from the public pieces (Run6Min), so that each of its pieces
// can be swapped for its plain form; every variant's output is checked against the library's.
//
// Data, made once into $TMPDIR by the generators: gen_osm_ways.py -n 1000000 -w 100000 -m 10,
// sorted and shuffled (TESSAREL_WAYS_NODES=N for smaller), and shuffled with 10,000 to 40,000
// nodes, where the plain list search is still affordable; gen_6min.py -f 2 -l 2500000
// (TESSAREL_6MIN_LINES=N); gen_polygons.py -n 30303 (1,000,000 corners) and -n 484.
//
//   bench_fastpaths --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Three pieces measured here did not pay and are gone: a 16-byte SSE2 search in the scanner's field
// loop (2-3 % of the ways read), a hand-made reading of plain decimals (about 5 %), and a sort of
// the vertices by (number, position) pairs (slower than std::stable_sort).
//
// Each benchmark checks first, untimed, that its two forms give the same result. On a busy machine
// the CPU column (time of the benchmark's thread, its page faults included) moves less than the
// elapsed time, and --benchmark_enable_random_interleaving=true spreads the load over the pairs.
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OsmLineScanner.h"
#include "formats/OsmWaysFile.h"
#include "formats/PolygonFile.h"
#include "geometry/UnitPolygoneSHP.h"
#include "geometry/VertexGrid.h"
#include "geometry/VertexUnit.h"
#include "io/BigBuffer.h"
#include "io/LineIndex.h"
#include "io/TextFile.h"
#include "roads/OSMUtilitiesWays.h"
#include "support/KeyValue.h"
#include "traffic/SixMinutes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "bench_fastpaths: %s: the two forms differ\n", what);
    std::abort();
  }
}

std::string Env(const char *name, const char *fallback) {
  const char *v = std::getenv(name);
  return v && *v ? v : fallback;
}

// $TMPDIR/name, made by `command` (which writes to $TMPDIR/name.part) unless it is there already.
std::string Made(const std::string &name, const std::string &command) {
  const fs::path path = fs::temp_directory_path() / name;
  if (!fs::exists(path)) {
    const std::string part = path.string() + ".part." + std::to_string(::getpid());
    if (std::system((command + " -o " + part + " && mv " + part + " " + path.string()).c_str()) != 0)
      std::abort();
  }
  return path.string();
}

// The threads of the environment (TESSAREL_THREADS), as the programs take them.
const Executor &Threads() {
  static const Executor executor(ThreadsFromEnvironment());
  return executor;
}

// A file read whole and cut into lines, through the library's own pieces.
struct Text {
  explicit Text(const std::string &file) : content(file), lines(SplitLinesBig(content.text(), Threads())) {}
  FileContent content;
  BigVector<std::string_view> lines;
};

// ---- road sections ----

std::string WaysFile(const std::string &nodes, const std::string &order) {
  return Made("tessarel-bench-ways-" + nodes + "-" + order + ".osm",
              "python3 " TESSAREL_BENCHDATA "/gen_osm_ways.py -n " + nodes + " -w " +
                  std::to_string(std::stoll(nodes) / 10) + " -m 10 --order " + order);
}

const std::string &BigWaysNodes() {
  static const std::string n = Env("TESSAREL_WAYS_NODES", "1000000");
  return n;
}

enum Kind : uint8_t { kOther, kNode, kWay, kNd, kTag };

// The lines of the large sorted file, each with the kind of element it opens.
struct WaysLines : Text {
  WaysLines() : Text(WaysFile(BigWaysNodes(), "sorted")) {
    for (std::string_view l : lines)
      kinds.push_back(OsmLineScanner::Opens(l, "node")  ? kNode
                      : OsmLineScanner::Opens(l, "way") ? kWay
                      : OsmLineScanner::Opens(l, "nd")  ? kNd
                      : OsmLineScanner::Opens(l, "tag") ? kTag
                                                        : kOther);
  }
  std::vector<Kind> kinds;
};

const WaysLines &Ways() {
  static const WaysLines w;
  return w;
}

// What the reader asks of each line, the scanner's way: id, lon and lat of a node, the id of a way,
// the ref of a node reference, key and value of a tag, and the channel of the name at every tag.
// Returns the total length of the values.
size_t AskScanner(const WaysLines &w) {
  using namespace OsmLineScanner;
  static constexpr std::string_view nodeKeys[3] = {"id", "lon", "lat"};
  std::string scratch[3], s1, s2, name;
  size_t total = 0;
  for (size_t i = 0; i < w.lines.size(); ++i) {
    const std::string_view l = w.lines[i];
    switch (w.kinds[i]) {
    case kNode: {
      std::string_view v[3];
      AttributeValues(l, nodeKeys, 3, v, scratch);
      total += v[0].size() + v[1].size() + v[2].size();
      break;
    }
    case kWay:
      total += AttributeValue(l, "id", s1).size();
      break;
    case kNd:
      total += AttributeValue(l, "ref", s1).size();
      break;
    case kTag: {
      std::string_view K, V;
      TagKeyValue(l, K, V, s1, s2);
      if (K == "name")
        name.assign(V);
      total += K.size() + V.size() + ChannelOfName(name).size();
      break;
    }
    case kOther:
      break;
    }
  }
  return total;
}

// The same through the general key/value functions.
size_t AskGeneral(const WaysLines &w) {
  std::string name;
  size_t total = 0;
  for (size_t i = 0; i < w.lines.size(); ++i) {
    const std::string_view l = w.lines[i];
    switch (w.kinds[i]) {
    case kNode: {
      const TCleValeurArray kv = SplitClesValeurs(l);
      total += FindValueByCle(kv, "id").size() + FindValueByCle(kv, "lon").size() + FindValueByCle(kv, "lat").size();
      break;
    }
    case kWay:
      total += FindValueByCle(SplitClesValeurs(l), "id").size();
      break;
    case kNd:
      total += FindValueByCle(SplitClesValeurs(l), "ref").size();
      break;
    case kTag: {
      const TCleValeur kv = ExtractKVTag(l);
      if (kv.K == "name")
        name = kv.V;
      total += kv.K.size() + kv.V.size() + GetNomCanalByNomTroncon(name).size();
      break;
    }
    case kOther:
      break;
    }
  }
  return total;
}

void BM_KeyValues(benchmark::State &state, bool scanner) {
  const WaysLines &w = Ways();
  static const bool checked = (Check(AskScanner(w) == AskGeneral(w), "key/value"), true);
  (void)checked;
  for (auto _ : state)
    benchmark::DoNotOptimize(scanner ? AskScanner(w) : AskGeneral(w));
  state.counters["lines"] = static_cast<double>(w.lines.size());
}

// The nodes of a file in file order (number, and the position as X) and its node references.
struct Nodes {
  TListeVertex list;
  std::vector<TIdxVertexOrvane> refs;
};

const Nodes &NodesOf(const std::string &nodes, const std::string &order) {
  static std::map<std::string, Nodes> made;
  auto [it, added] = made.try_emplace(nodes + order);
  if (added) {
    Nodes &n = it->second;
    n.list.ClearListeVertex(false);
    const Text t(WaysFile(nodes, order));
    std::string scratch;
    for (std::string_view l : t.lines) {
      int64_t id = 0;
      if (OsmLineScanner::Opens(l, "node") && TryStrToInt64(OsmLineScanner::AttributeValue(l, "id", scratch), id))
        n.list.AddVertex(TVertexOrvane{id, "", static_cast<double>(n.list.GetNbVertex()), 0.0, 0.0});
      else if (OsmLineScanner::Opens(l, "nd") && TryStrToInt64(OsmLineScanner::AttributeValue(l, "ref", scratch), id))
        n.refs.push_back(id);
    }
    Journal::Instance().Clear();
  }
  return it->second;
}

// The positions of every reference, as X of the vertex found, summed.
double FindAll(const Nodes &n, bool lookup) {
  double sum = 0.0;
  if (lookup) {
    TVertexLookup l(n.list);
    l.Reset();
    for (TIdxVertexOrvane r : n.refs) {
      const int64_t p = l.Find(r);
      sum += p >= 0 ? n.list.VertexAt(static_cast<int32_t>(p)).X : -1.0;
    }
  } else {
    for (TIdxVertexOrvane r : n.refs) {
      const TVertexOrvane v = n.list.FindVertexByIdx(r);
      sum += v.Numero == r ? v.X : -1.0;
    }
  }
  return sum;
}

void BM_FindNodes(benchmark::State &state, const std::string &nodes, const std::string &order, bool lookup) {
  const Nodes &n = NodesOf(nodes, order);
  static std::map<std::string, bool> checked;
  // The plain search on a large shuffled list would take hours.
  if (!std::exchange(checked[nodes + order], true) && (order == "sorted" || nodes != BigWaysNodes()))
    Check(FindAll(n, true) == FindAll(n, false), "node search");
  for (auto _ : state)
    benchmark::DoNotOptimize(FindAll(n, lookup));
  state.counters["nodes"] = n.list.GetNbVertex();
  state.counters["refs"] = static_cast<double>(n.refs.size());
}

// The conversion library beside the programs, its parameter store in a folder of the run's own.
std::string LibraryFolder() {
  static const std::string folder = [] {
    const fs::path config = fs::temp_directory_path() / "tessarel-bench-fastpaths-config";
    fs::create_directories(config);
    setenv("TESSAREL_CONFIG_DIR", config.c_str(), 1);
    return (fs::path(TConversionSysteme::DossierProgramme()).parent_path() / "bin").string();
  }();
  return folder;
}

// The whole read, as bench_ways measures it.
void BM_RunWays(benchmark::State &state, const std::string &order) {
  const std::string file = WaysFile(BigWaysNodes(), order);
  static TConversionSysteme conversion(LibraryFolder());
  static const bool started = StartConversionForWays(conversion);
  static const Executor executor(ThreadsFromEnvironment());
  TOSMStructureWays ways;
  for (auto _ : state) {
    ways = ReadOsmWays(file, started ? &conversion : nullptr, executor);
    Journal::Instance().Clear();
  }
}

// ---- polygon files ----

std::string PolygonFile(int n) {
  return Made("tessarel-bench-fastpaths-polygons-" + std::to_string(n) + ".txt",
              "python3 " TESSAREL_BENCHDATA "/gen_polygons.py -n " + std::to_string(n));
}

// A copy of the reader's ChampsLigne: the first six fields as Split(Trim(Line), "\t") gives them.
struct ChampsLigne {
  static constexpr int Count = 6;
  std::string_view F[Count];
  explicit ChampsLigne(std::string_view Line) {
    Line = Trim(Line);
    for (int i = 0; i < Count; ++i) {
      const size_t tab = Line.find('\t');
      F[i] = Trim(Line.substr(0, tab));
      if (tab == std::string_view::npos)
        break;
      Line.remove_prefix(tab + 1);
    }
  }
};

// The fields the reader looks at, cut from every line, their lengths mixed.
size_t CutAll(const Text &t, bool champs) {
  size_t mix = 0;
  for (std::string_view l : t.lines) {
    if (champs) {
      const ChampsLigne c(l);
      for (std::string_view f : c.F)
        mix = mix * 31 + f.size();
    } else {
      const TStringArray f = Split(Trim(l), "\t");
      for (int i = 0; i < ChampsLigne::Count; ++i)
        mix = mix * 31 + f[i].size();
    }
  }
  return mix;
}

void BM_PolygonFields(benchmark::State &state, bool champs) {
  static const Text t(PolygonFile(30303));
  static const bool checked = (Check(CutAll(t, true) == CutAll(t, false), "polygon fields"), true);
  (void)checked;
  for (auto _ : state)
    benchmark::DoNotOptimize(CutAll(t, champs));
  state.counters["lines"] = static_cast<double>(t.lines.size());
}

// The whole read, journal included, as bench_polygons measures it.
void BM_RunPolygons(benchmark::State &state) {
  const std::string file = PolygonFile(30303);
  for (auto _ : state) {
    const TListePolygonesSHP l = ReadPolygonFile(file, Executor(ThreadsFromEnvironment()));
    state.PauseTiming();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
}

// Polygons merged at 20 m (what "generate" does first), for nearest-vertex queries.
struct Merged {
  TListePolygonesSHP polygons;
  TListeVertex vertex;
};

const Merged &MergedPolygons(int n) {
  static std::map<int, Merged> made;
  auto [it, added] = made.try_emplace(n);
  if (added) {
    it->second.polygons = ReadPolygonFile(PolygonFile(n), Executor(ThreadsFromEnvironment()));
    it->second.vertex.Initialise();
    it->second.polygons.ProcessVertex(it->second.vertex, 20.0);
    Journal::Instance().Clear();
  }
  return it->second;
}

// The nearest vertex within 20 m of every corner, its positions summed.
int64_t NearestAll(const Merged &m, bool grid) {
  const TListeVertex &v = m.vertex;
  VertexGrid g(v, 20.0);
  if (grid)
    for (int32_t i = 1; i < v.GetNbVertex(); ++i)
      g.Add(i);
  int64_t sum = 0;
  for (int32_t p = 0; p < m.polygons.GetNbPolygones(); ++p) {
    const TPolygoneSHP &P = m.polygons.GetPolygone(p);
    for (int32_t i = 0; i < P.GetNbSommets(); ++i) {
      const TPointSHP2F &S = P.SommetAt(i);
      if (grid) {
        sum += g.FindNearest(S.X, S.Y, 20.0).best;
        continue;
      }
      double dmin = 1.0E15;
      int32_t best = 0;
      for (int32_t k = 1; k < v.GetNbVertex(); ++k) {
        const double d = GetDistance(S, v.VertexAt(k));
        if (d < dmin)
          dmin = d, best = k;
      }
      sum += dmin <= 20.0 ? best : 0;
    }
  }
  return sum;
}

void BM_NearestVertex(benchmark::State &state, bool grid) {
  const Merged &m = MergedPolygons(static_cast<int>(state.range(0)));
  static std::map<int64_t, bool> checked;
  if (!std::exchange(checked[state.range(0)], true))
    Check(NearestAll(m, true) == NearestAll(m, false), "nearest vertex");
  for (auto _ : state)
    benchmark::DoNotOptimize(NearestAll(m, grid));
  state.counters["vertex"] = m.vertex.GetNbVertex();
}

// ---- six-minute files ----

const std::string &SixMinFile() {
  static const std::string file = [] {
    const std::string lines = Env("TESSAREL_6MIN_LINES", "2500000");
    const fs::path dir = fs::temp_directory_path() / ("tessarel-bench-6min-" + lines);
    if (!fs::exists(dir / "6min_0002.csv") &&
        std::system(("python3 " TESSAREL_BENCHDATA "/gen_6min.py -f 2 -l " + lines + " -o " + dir.string()).c_str()) !=
            0)
      std::abort();
    return (dir / "6min_0001.csv").string();
  }();
  return file;
}

const Text &SixMinText() {
  static const Text t(SixMinFile());
  return t;
}

// The output line of one input line through the record and the general format.
bool PlainLigne(std::string_view line, std::string &out) {
  TDonnee6Minutes D;
  if (!ConvertToDonnees6Min(line, D))
    return false;
  out += FormatLigneBDD6Min(D);
  return true;
}

// Every line of the file converted in reading order, through a buffer emptied at 64 KiB as the
// conversion empties it; a mix of the hashes of the buffers emptied (of their sizes unless `hash`).
size_t ConvertAll(bool append, bool hash) {
  std::string out;
  out.reserve(1 << 16);
  size_t mix = 0;
  for (std::string_view l : SixMinText().lines) {
    const size_t mark = out.size();
    try {
      if (append ? AppendLigneBDD6Min(l, out) : PlainLigne(l, out))
        out += "\r\n";
    } catch (...) {
      out.resize(mark);
    }
    if (out.size() >= (1 << 16) - 512) {
      mix = mix * 31 + (hash ? std::hash<std::string>()(out) : out.size());
      out.clear();
    }
  }
  return mix * 31 + (hash ? std::hash<std::string>()(out) : out.size());
}

void BM_Line6Min(benchmark::State &state, bool append) {
  static const bool checked = (Check(ConvertAll(true, true) == ConvertAll(false, true), "six-minute line"), true);
  (void)checked;
  for (auto _ : state)
    benchmark::DoNotOptimize(ConvertAll(append, false));
  state.counters["lines"] = static_cast<double>(SixMinText().lines.size());
}

// The coordinates of a zone file's vertex lines, "%.2f" each.
void BM_FixedCoordinates(benchmark::State &state, bool fromBits) {
  std::vector<double> values;
  uint64_t x = 12345;
  for (int i = 0; i < 1000000; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    values.push_back(400000.0 + static_cast<double>(x >> 40) / 100.0);
  }
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (double v : values)
      fromBits ? AppendFixed(out, v, 2) : AppendFixedByCharConv(out, v, 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["numbers"] = static_cast<double>(values.size());
}

// Ascending order of a comparison that folds a-z to A-Z (a line before the longer lines that begin
// with it), each group of equal lines once: the first read.
void PlainSortUnique(const std::string_view *lines, size_t n, const std::function<void(std::string_view)> &visit) {
  auto fold = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
  };
  auto less = [&](std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
  };
  std::vector<std::string_view> sorted(lines, lines + n);
  std::stable_sort(sorted.begin(), sorted.end(), less);
  for (size_t k = 0; k < n; ++k)
    if (k == 0 || less(sorted[k - 1], sorted[k]))
      visit(sorted[k]);
}

// The addresses of the lines kept, mixed.
size_t SortAll(const std::string_view *lines, size_t n, bool radix) {
  size_t mix = 0;
  auto visit = [&](std::string_view l) { mix = mix * 31 + reinterpret_cast<uintptr_t>(l.data()); };
  if (radix)
    SortUniqueLinesCaseInsensitive(lines, n, visit, Threads());
  else
    PlainSortUnique(lines, n, visit);
  return mix;
}

void BM_Sort6Min(benchmark::State &state, bool radix) {
  const Text &t = SixMinText();
  static const bool checked =
      (Check(SortAll(t.lines.data(), t.lines.size(), true) == SortAll(t.lines.data(), t.lines.size(), false),
             "six-minute sort"),
       true);
  (void)checked;
  for (auto _ : state)
    benchmark::DoNotOptimize(SortAll(t.lines.data(), t.lines.size(), radix));
}

// FileContent with the default allocator: the pages are faulted in one by one as read() fills them.
struct PlainContent {
  explicit PlainContent(const std::string &file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    Check(fd >= 0 && ::fstat(fd, &st) == 0, "open");
    data.reset(new char[static_cast<size_t>(st.st_size) + 1]);
    for (ssize_t n; (n = ::read(fd, data.get() + size, static_cast<size_t>(st.st_size) + 1 - size)) > 0;)
      size += static_cast<size_t>(n);
    ::close(fd);
  }
  std::string_view text() const { return {data.get(), size}; }
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

// SplitLinesBig with the default allocator.
std::vector<std::string_view> PlainSplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t start = 0;
  while (start < text.size()) {
    const void *lf = std::memchr(text.data() + start, '\n', text.size() - start);
    const size_t end = lf ? static_cast<size_t>(static_cast<const char *>(lf) - text.data()) : text.size();
    const size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.emplace_back(text.data() + start, stop - start);
    if (!lf)
      break;
    start = end + 1;
  }
  return lines;
}

void BM_ReadWhole(benchmark::State &state, bool big) {
  for (auto _ : state) {
    if (big) {
      const FileContent c(SixMinFile());
      benchmark::DoNotOptimize(c.text().data());
    } else {
      const PlainContent c(SixMinFile());
      benchmark::DoNotOptimize(c.text().data());
    }
  }
}

void BM_LineIndex(benchmark::State &state, bool big) {
  const std::string_view text = SixMinText().content.text();
  Check(SplitLinesBig(text, Threads()).size() == PlainSplitLines(text).size(), "line index");
  for (auto _ : state)
    if (big)
      benchmark::DoNotOptimize(SplitLinesBig(text, Threads()).data());
    else
      benchmark::DoNotOptimize(PlainSplitLines(text).data());
}

// The node list as a file read fills it, one vertex at a time.
template <typename Vector> void Fill(Vector &v, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    v.push_back(TVertexOrvane{i, "", static_cast<double>(i), 0.0, 0.0});
  benchmark::DoNotOptimize(v.data());
}

void BM_FillVertices(benchmark::State &state, bool big) {
  const int64_t n = std::stoll(BigWaysNodes());
  for (auto _ : state) {
    if (big) {
      BigVector<TVertexOrvane> v;
      Fill(v, n);
    } else {
      std::vector<TVertexOrvane> v;
      Fill(v, n);
    }
  }
}

// The pieces of the conversion that Run6Min can replace by their plain forms.
enum Plain : unsigned { kNone = 0, kLine = 1, kSort = 2, kMemory = 4, kAll = 7 };

// ConvertirFichierCSVToBDD6Min rebuilt from its public pieces, with the pieces of `plain` swapped.
void Convert6Min(const std::string &in, const std::string &out, unsigned plain) {
  std::unique_ptr<FileContent> big;
  std::unique_ptr<PlainContent> simple;
  BigVector<std::string_view> bigLines;
  std::vector<std::string_view> simpleLines;
  const std::string_view *lines;
  size_t n;
  if (plain & kMemory) {
    simple = std::make_unique<PlainContent>(in);
    simpleLines = PlainSplitLines(simple->text());
    lines = simpleLines.data(), n = simpleLines.size();
  } else {
    big = std::make_unique<FileContent>(in);
    bigLines = SplitLinesBig(big->text(), Threads());
    lines = bigLines.data(), n = bigLines.size();
  }
  AtomicTextWriter sortie(out);
  std::string buffer;
  buffer.reserve(1 << 16);
  auto visit = [&](std::string_view line) {
    const size_t mark = buffer.size();
    try {
      if ((plain & kLine) ? PlainLigne(line, buffer) : AppendLigneBDD6Min(line, buffer))
        buffer += "\r\n";
    } catch (...) {
      buffer.resize(mark);
    }
    if (buffer.size() >= (1 << 16) - 512) {
      sortie.Write(buffer);
      buffer.clear();
    }
  };
  if (plain & kSort)
    PlainSortUnique(lines, n, visit);
  else
    SortUniqueLinesCaseInsensitive(lines, n, visit, Threads());
  sortie.Write(buffer);
  sortie.Commit();
}

// The converted files go to a folder of their own, removed at exit.
const fs::path &OutputFolder() {
  static const struct Folder {
    Folder() { fs::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
    fs::path path = fs::temp_directory_path() / ("tessarel-bench-fastpaths-out-" + std::to_string(::getpid()));
  } folder;
  return folder.path;
}

std::string OutputOf(const std::string &name) { return (OutputFolder() / name).string(); }

// The library's conversion of one file.
void BM_Run6MinLibrary(benchmark::State &state) {
  for (auto _ : state) {
    ConvertirFichierCSVToBDD6Min(SixMinFile(), OutputOf("library.txt"), Threads());
    Journal::Instance().Clear();
  }
}

void BM_Run6Min(benchmark::State &state, unsigned plain) {
  const std::string out = OutputOf("plain" + std::to_string(plain) + ".txt");
  static std::map<unsigned, bool> checked;
  if (!std::exchange(checked[plain], true)) {
    if (!fs::exists(OutputOf("library.txt")))
      ConvertirFichierCSVToBDD6Min(SixMinFile(), OutputOf("library.txt"), Threads());
    Convert6Min(SixMinFile(), out, plain);
    Check(ReadTextFile(out) == ReadTextFile(OutputOf("library.txt")), "six-minute conversion");
  }
  for (auto _ : state)
    Convert6Min(SixMinFile(), out, plain);
  Journal::Instance().Clear();
}

} // namespace

// Every benchmark in milliseconds of elapsed time; pairs side by side, "tuned" then "plain".
#define TIMED(fn, name, ...) BENCHMARK_CAPTURE(fn, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()

// Road sections.
TIMED(BM_RunWays, sorted, std::string("sorted"))->Iterations(1);
TIMED(BM_RunWays, shuffled, std::string("shuffled"))->Iterations(1);
TIMED(BM_KeyValues, scanner_tuned, true)->Iterations(1);
TIMED(BM_KeyValues, general_plain, false)->Iterations(1);
TIMED(BM_FindNodes, sorted_1M_lookup_tuned, BigWaysNodes(), "sorted", true);
TIMED(BM_FindNodes, sorted_1M_list_plain, BigWaysNodes(), "sorted", false);
TIMED(BM_FindNodes, shuffled_10k_lookup_tuned, "10000", "shuffled", true);
TIMED(BM_FindNodes, shuffled_10k_list_plain, "10000", "shuffled", false);
TIMED(BM_FindNodes, shuffled_20k_lookup_tuned, "20000", "shuffled", true);
TIMED(BM_FindNodes, shuffled_20k_list_plain, "20000", "shuffled", false);
TIMED(BM_FindNodes, shuffled_40k_lookup_tuned, "40000", "shuffled", true);
TIMED(BM_FindNodes, shuffled_40k_list_plain, "40000", "shuffled", false);
TIMED(BM_FindNodes, shuffled_1M_lookup_tuned, BigWaysNodes(), "shuffled", true);
TIMED(BM_FillVertices, bigvector_tuned, true);
TIMED(BM_FillVertices, vector_plain, false);

// Polygon files.
BENCHMARK(BM_RunPolygons)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
TIMED(BM_PolygonFields, champs_tuned, true);
TIMED(BM_PolygonFields, split_plain, false);
TIMED(BM_NearestVertex, grid_tuned, true)->Arg(484)->Iterations(1);
TIMED(BM_NearestVertex, scan_plain, false)->Arg(484)->Iterations(1);
TIMED(BM_FixedCoordinates, from_bits_tuned, true);
TIMED(BM_FixedCoordinates, char_conv_plain, false);

// Six-minute files.
BENCHMARK(BM_Run6MinLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
TIMED(BM_Run6Min, tuned, kNone)->Iterations(1);
TIMED(BM_Run6Min, plain_line, kLine)->Iterations(1);
TIMED(BM_Run6Min, plain_sort, kSort)->Iterations(1);
TIMED(BM_Run6Min, plain_memory, kMemory)->Iterations(1);
TIMED(BM_Run6Min, all_plain, kAll)->Iterations(1);
TIMED(BM_Line6Min, append_tuned, true)->Iterations(1);
TIMED(BM_Line6Min, record_format_plain, false)->Iterations(1);
TIMED(BM_Sort6Min, radix_tuned, true)->Iterations(1);
TIMED(BM_Sort6Min, stable_sort_plain, false)->Iterations(1);
TIMED(BM_ReadWhole, bigbuffer_tuned, true);
TIMED(BM_ReadWhole, new_plain, false);
TIMED(BM_LineIndex, bigvector_tuned, true);
TIMED(BM_LineIndex, vector_plain, false);

BENCHMARK_MAIN();
