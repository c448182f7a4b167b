// Polygon files, merging of corners into shared vertices and zone files, on tessellations made by
// gen_polygons.py (written to the temporary folder, never into the repository).
//
//   bench_polygons --benchmark_filter=Generer --benchmark_repetitions=5
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "formats/PolygonFile.h"
#include "formats/ZoneFile.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// The polygon file of n polygons (33 corners each), made once per run.
std::string PolygonFile(int n) {
  static std::map<int, std::string> made;
  auto it = made.find(n);
  if (it != made.end())
    return it->second;
  std::string file = (std::filesystem::temp_directory_path() /
                      ("tessarel-bench-polygons-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".txt"))
                         .string();
  std::string cmd =
      "python3 " TESSAREL_BENCHDATA "/gen_polygons.py -n " + std::to_string(n) + " -o " + file + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error("gen_polygons.py failed");
  made[n] = file;
  return file;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
      if (e.path().filename().string().starts_with("tessarel-bench-polygons-" + std::to_string(::getpid())))
        std::filesystem::remove(e.path(), ec);
  }
} cleanup;

// Reading, journal included (one line per corner).
void BM_LoadFromFichier(benchmark::State &state) {
  const std::string file = PolygonFile(static_cast<int>(state.range(0)));
  int64_t corners = 0;
  for (auto _ : state) {
    const TListePolygonesSHP l = ReadPolygonFile(file, Executor(ThreadsFromEnvironment()));
    corners = 0;
    for (int i = 0; i < l.GetNbPolygones(); ++i)
      corners += l.GetPolygone(i).GetNbSommets();
    state.PauseTiming();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
  state.counters["corners"] = static_cast<double>(corners);
}

// The generator numbers every corner after the true point it copies: corners with the same number
// must share their vertex, corners with different numbers must not, and a full grid of
// cols x rows cells with K corners per edge has (cols + 1)(rows + 1) + (K - 1) edges + 2 vertices,
// sentinel included.
void VerifyMerge(const TListePolygonesSHP &l, const TListeVertex &v, int n) {
  std::map<int32_t, int32_t> vertexOfNumber, numberOfVertex;
  for (int p = 0; p < l.GetNbPolygones(); ++p) {
    const TPolygoneSHP &P = l.GetPolygone(p);
    for (int i = 0; i < P.GetNbSommets(); ++i) {
      const TPointSHP2F &S = P.SommetAt(i);
      if (vertexOfNumber.emplace(S.Numero, S.IndexOrvane).first->second != S.IndexOrvane ||
          numberOfVertex.emplace(S.IndexOrvane, S.Numero).first->second != S.Numero)
        throw std::runtime_error("wrong merge at corner " + std::to_string(S.Numero));
    }
  }
  const int64_t cols = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  if (n % cols == 0) {
    const int64_t rows = n / cols, edges = cols * (rows + 1) + rows * (cols + 1);
    if (v.GetNbVertex() != (cols + 1) * (rows + 1) + 7 * edges + 2)
      throw std::runtime_error("unexpected vertex count " + std::to_string(v.GetNbVertex()));
  }
}

TListePolygonesSHP &Loaded(int n) {
  static std::map<int, TListePolygonesSHP> lists;
  auto it = lists.find(n);
  if (it != lists.end())
    return it->second;
  TListePolygonesSHP &l = lists[n];
  l = ReadPolygonFile(PolygonFile(n), Executor(ThreadsFromEnvironment()));
  TListeVertex v;
  v.Initialise();
  l.ProcessVertex(v, 20.0);
  VerifyMerge(l, v, n);
  Journal::Instance().Clear();
  return l;
}

// Into a fresh structure, as "generate" runs on the command line.
void BM_GenererOrvaneStructure(benchmark::State &state) {
  TListePolygonesSHP &l = Loaded(static_cast<int>(state.range(0)));
  int32_t vertex = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<TStructureZonesOrvane>();
    s->Initialise();
    state.ResumeTiming();
    l.GenererOrvaneStructure(*s, 20.0);
    state.PauseTiming();
    vertex = s->GetNbVertex();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["vertex"] = vertex;
}

// Again and again into the same structure, as the window's command repeated: its lists keep
// their room from one run to the next.
void BM_GenererOrvaneStructureAgain(benchmark::State &state) {
  TListePolygonesSHP &l = Loaded(static_cast<int>(state.range(0)));
  TStructureZonesOrvane s;
  s.Initialise();
  for (auto _ : state)
    l.GenererOrvaneStructure(s, 20.0);
  state.counters["vertex"] = s.GetNbVertex();
}

void BM_ProcessVertex(benchmark::State &state) {
  TListePolygonesSHP &l = Loaded(static_cast<int>(state.range(0)));
  TListeVertex v;
  v.Initialise();
  for (auto _ : state)
    l.ProcessVertex(v, 20.0);
  state.counters["vertex"] = v.GetNbVertex();
}

// "generate" then "save-zones", into a fresh structure.
void BM_GenererEtExportZones(benchmark::State &state) {
  TListePolygonesSHP &l = Loaded(static_cast<int>(state.range(0)));
  const std::string out = PolygonFile(static_cast<int>(state.range(0))) + ".zones";
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<TStructureZonesOrvane>();
    s->Initialise();
    state.ResumeTiming();
    l.GenererOrvaneStructure(*s, 20.0);
    WriteZoneFile(out, *s, Executor(ThreadsFromEnvironment()));
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove(out);
}

// The merge as a scan of the whole vertex list for every corner, on small sets only: its time
// grows with corners times vertices.
void BM_ScanMerge(benchmark::State &state) {
  TListePolygonesSHP &l = Loaded(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TListeVertex v;
    v.ClearListeVertex(true);
    for (int p = 0; p < l.GetNbPolygones(); ++p) {
      TPolygoneSHP &P = l.GetPolygone(p);
      auto nearest = [&](const TPointSHP2F &S, double &dmin) {
        int32_t best = 0;
        dmin = 1.0E15;
        for (int32_t i = 1; i < v.GetNbVertex(); ++i) {
          double d = GetDistance(S, v.VertexAt(i));
          if (d < dmin)
            dmin = d, best = i;
        }
        return best;
      };
      if (p == 0)
        for (int32_t i = 0; i < P.GetNbSommets(); ++i)
          v.AddVertexByXY(P.SommetAt(i).X, P.SommetAt(i).Y);
      for (int32_t i = 0; i < P.GetNbSommets(); ++i) {
        TPointSHP2F S = P.SommetAt(i);
        double dmin;
        int32_t best = nearest(S, dmin);
        if (dmin > 20.0)
          v.AddVertexByXY(S.X, S.Y);
        best = nearest(S, dmin);
        benchmark::DoNotOptimize(best);
      }
    }
    state.counters["vertex"] = v.GetNbVertex();
  }
}

// Outlines whose corners crowd the cells of the merge, merged as "generate" does, into a fresh
// structure: 40,000 copies of one point in one outline; 40,000 corners near 1e300, where doubles
// lie far more than a cell apart; two outlines of 40,000 different corners each within one metre;
// and, as the yardstick, 40,000 corners 100 m apart.
TListePolygonesSHP CrowdedOutlines(const std::string &kind, int n) {
  TListePolygonesSHP l;
  l.Initialise();
  uint64_t state = 88172645463325252ULL;
  auto unit = [&] { // xorshift: the same corners in every run
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int p = 0; p < (kind == "metre" ? 2 : 1); ++p) {
    auto P = std::make_unique<TPolygoneSHP>();
    for (int i = 0; i < n; ++i) {
      double x = 650000, y = 6860000;
      if (kind == "1e300")
        x = 1e300 * (1 + unit() * 1e-9), y = -1e300 * (1 + unit() * 1e-9);
      else if (kind == "metre")
        x += unit(), y += unit();
      else if (kind == "spread")
        x += (i % 200) * 100.0, y += (i / 200) * 100.0;
      P->AddSommet(TPointSHP2F{i, x, y, 0, -1});
    }
    l.AddPolygone(std::move(P));
  }
  Journal::Instance().Clear();
  return l;
}

void BM_GenererCrowded(benchmark::State &state, const std::string &kind) {
  TListePolygonesSHP l = CrowdedOutlines(kind, static_cast<int>(state.range(0)));
  int32_t vertex = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<TStructureZonesOrvane>();
    s->Initialise();
    state.ResumeTiming();
    l.GenererOrvaneStructure(*s, 20.0);
    state.PauseTiming();
    vertex = s->GetNbVertex();
    s.reset();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
  state.counters["vertex"] = vertex;
}

} // namespace

BENCHMARK(BM_LoadFromFichier)->Arg(30303)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessVertex)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenererOrvaneStructure)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenererOrvaneStructureAgain)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenererEtExportZones)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenererCrowded, copies, std::string("copies"))->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenererCrowded, near_1e300, std::string("1e300"))->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenererCrowded, within_a_metre, std::string("metre"))->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenererCrowded, spread, std::string("spread"))->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMerge)->Arg(484)->Arg(1936)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
