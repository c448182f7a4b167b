// The structure check on tessellations made by gen_polygons.py (written to the temporary folder,
// never into the repository), merged with 20 m as "generate" does, checked with a reach of 40 m.
//
//   bench_check --benchmark_repetitions=5
//
// Time per zone from 10,000 to 40,000 zones tells the growth: the pairs come from an index, so it
// may grow with log n, never with n.
#include "base/Journal.h"
#include "formats/PolygonFile.h"
#include "geometry/StructureCheck.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

std::string Prefix() { return "tessarel-bench-check-" + std::to_string(::getpid()) + "-"; }

// The zone structure of n polygons (33 corners each), made once per run.
const TStructureZonesOrvane &Structure(int n) {
  static std::map<int, std::unique_ptr<TStructureZonesOrvane>> made;
  auto it = made.find(n);
  if (it != made.end())
    return *it->second;
  const std::string file = (std::filesystem::temp_directory_path() / (Prefix() + std::to_string(n) + ".txt")).string();
  const std::string cmd =
      "python3 " TESSAREL_BENCHDATA "/gen_polygons.py -n " + std::to_string(n) + " -o " + file + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error("gen_polygons.py failed");
  TListePolygonesSHP l = ReadPolygonFile(file, Executor(ThreadsFromEnvironment()));
  std::filesystem::remove(file);
  auto s = std::make_unique<TStructureZonesOrvane>();
  s->Initialise();
  l.GenererOrvaneStructure(*s, 20.0);
  Journal::Instance().Clear();
  return *(made[n] = std::move(s));
}

void BM_CheckStructure(benchmark::State &state) {
  const TStructureZonesOrvane &s = Structure(static_cast<int>(state.range(0)));
  size_t findings = 0;
  int64_t pairs = 0;
  for (auto _ : state) {
    const StructureCheckResult R = CheckStructure(s, 40.0);
    findings = R.Findings.size();
    pairs = R.Pairs;
    state.PauseTiming();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
  int64_t corners = 0;
  for (int32_t z = 0; z < s.GetNbZones(); ++z)
    corners += s.ZoneAt(z).ListePointsZone.Count();
  state.counters["corners"] = static_cast<double>(corners);
  state.counters["vertex"] = s.GetNbVertex();
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["pairs_per_zone"] = static_cast<double>(pairs) / s.GetNbZones();
}

// The structure of n polygons with every other zone's outline twisted: two successive corners in
// the middle of its list swapped, so that the ring crosses itself where it runs along a neighbour
// that is not twisted, as in layers whose outlines were digitised with small loops.
const TStructureZonesOrvane &Twisted(int n) {
  static std::map<int, std::unique_ptr<TStructureZonesOrvane>> made;
  auto it = made.find(n);
  if (it != made.end())
    return *it->second;
  const TStructureZonesOrvane &s = Structure(n);
  auto t = std::make_unique<TStructureZonesOrvane>();
  t->Initialise();
  for (int32_t p = 1; p < s.GetNbVertex(); ++p)
    t->AddVertexOrvane(s.ListeVertex().VertexAt(p));
  for (int32_t z = 0; z < s.GetNbZones(); ++z) {
    TUneZone Z = s.ZoneAt(z);
    const int m = Z.ListePointsZone.Count();
    if (z % 2 == 0 && m > 6) {
      const int i = m / 2;
      const int32_t a = Z.ListePointsZone[i], b = Z.ListePointsZone[i + 1];
      Z.ListePointsZone.Set(i, b);
      Z.ListePointsZone.Set(i + 1, a);
    }
    t->AddZone(std::move(Z));
  }
  return *(made[n] = std::move(t));
}

// The check where every other zone crosses itself.
void BM_CheckTwisted(benchmark::State &state) {
  const TStructureZonesOrvane &s = Twisted(static_cast<int>(state.range(0)));
  StructureCheckResult R;
  for (auto _ : state) {
    R = CheckStructure(s, 40.0);
    state.PauseTiming();
    Journal::Instance().Clear();
    state.ResumeTiming();
  }
  state.counters["self_crossing"] = static_cast<double>(R.CountByKind[static_cast<size_t>(CheckKind::SelfCrossing)]);
  state.counters["overlaps"] = static_cast<double>(R.CountByKind[static_cast<size_t>(CheckKind::Overlap)]);
  state.counters["findings"] = static_cast<double>(R.Findings.size());
  state.counters["overlays_per_zone"] = static_cast<double>(R.Overlays) / s.GetNbZones();
}

// Yardstick: GEOS building every zone as a polygon and telling whether it is valid, which alone
// covers one kind of finding out of six.
void BM_GeosValidityOnly(benchmark::State &state) {
  const TStructureZonesOrvane &s = Structure(static_cast<int>(state.range(0)));
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<double> xy;
  int64_t invalid = 0;
  for (auto _ : state) {
    invalid = 0;
    for (int32_t z = 0; z < s.GetNbZones(); ++z) {
      const TUneZone &Z = s.ZoneAt(z);
      xy.clear();
      for (int i = 0; Z.ListePointsZone[i] != -1; ++i) {
        const TVertexOrvane &V = s.ListeVertex().VertexAt(Z.ListePointsZone[i]);
        xy.insert(xy.end(), {V.X, V.Y});
      }
      GEOSGeometry *g = GEOSGeom_createPolygon_r(
          h,
          GEOSGeom_createLinearRing_r(
              h, GEOSCoordSeq_copyFromBuffer_r(h, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0)),
          nullptr, 0);
      invalid += GEOSisValid_r(h, g) != 1;
      GEOSGeom_destroy_r(h, g);
    }
  }
  GEOS_finish_r(h);
  state.counters["invalid"] = static_cast<double>(invalid);
}

} // namespace

BENCHMARK(BM_CheckStructure)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTwisted)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosValidityOnly)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
