// One million Lambert-93 points converted to WGS84 and back, one point per call as the readers and
// writers convert them: through TConversionSysteme, through a plain PROJ proj_trans loop, and
// through the cs2cs program on a file of the same points. A summary after the runs sets the three
// side by side; the service must stay within 1.5 times the plain loop's time. The loops are timed
// in processor time (the machine may be busy), cs2cs in elapsed time (it is another process).
#include "conversion/ConversionsCoordonnees.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int NB_POINTS = 1'000'000;

struct Points {
  std::vector<double> x, y;     // Lambert-93 metres
  std::vector<double> lon, lat; // the same points in WGS84
};

// A folder of the run's own: the library's parameter store and cs2cs's files go there.
struct DossierTemporaire {
  fs::path chemin;
  DossierTemporaire() {
    std::string modele = (fs::temp_directory_path() / "bench-conversion-XXXXXX").string();
    if (!mkdtemp(modele.data()))
      std::abort();
    chemin = modele;
  }
  ~DossierTemporaire() {
    std::error_code ec;
    fs::remove_all(chemin, ec);
  }
};

DossierTemporaire &Dossier() {
  static DossierTemporaire d;
  return d;
}

// Uniform over mainland France's Lambert-93 extent, the same points every run.
const Points &LesPoints() {
  static Points p = [] {
    Points r;
    std::mt19937_64 alea(1);
    std::uniform_real_distribution<double> dx(100000, 1200000), dy(6100000, 7100000);
    PJ *pj = proj_create_crs_to_crs(nullptr, "EPSG:2154", "EPSG:4326", nullptr);
    for (int i = 0; i < NB_POINTS; ++i) {
      double x = dx(alea), y = dy(alea);
      PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(x, y, 0, HUGE_VAL));
      r.x.push_back(x);
      r.y.push_back(y);
      r.lat.push_back(c.v[0]);
      r.lon.push_back(c.v[1]);
    }
    proj_destroy(pj);
    return r;
  }();
  return p;
}

// The service, started once; the library lives in the programs' folder beside this one.
TConversionSysteme *Service() {
  static TConversionSysteme *conv = []() -> TConversionSysteme * {
    setenv("TESSAREL_CONFIG_DIR", Dossier().chemin.c_str(), 1);
    fs::path bin = fs::path(TConversionSysteme::DossierProgramme()).parent_path() / "bin";
    auto *c = new TConversionSysteme(bin.string());
    return c->Initialiser() ? c : nullptr;
  }();
  return conv;
}

void ProjTrans(benchmark::State &state, const char *source, const char *cible, bool depuisLambert) {
  const Points &p = LesPoints();
  PJ *pj = proj_create_crs_to_crs(nullptr, source, cible, nullptr);
  double somme = 0;
  for (auto _ : state) {
    for (int i = 0; i < NB_POINTS; ++i) {
      // Native axis order: EPSG:4326 takes and gives latitude first.
      PJ_COORD c =
          depuisLambert ? proj_coord(p.x[i], p.y[i], 0, HUGE_VAL) : proj_coord(p.lat[i], p.lon[i], 0, HUGE_VAL);
      c = proj_trans(pj, PJ_FWD, c);
      somme += c.v[0] + c.v[1];
    }
    benchmark::DoNotOptimize(somme);
  }
  proj_destroy(pj);
  state.SetItemsProcessed(state.iterations() * NB_POINTS);
}

void BM_ProjTrans_LT93VersWGS84(benchmark::State &state) { ProjTrans(state, "EPSG:2154", "EPSG:4326", true); }
void BM_ProjTrans_WGS84VersLT93(benchmark::State &state) { ProjTrans(state, "EPSG:4326", "EPSG:2154", false); }

void BM_Service_LT93VersWGS84(benchmark::State &state) {
  const Points &p = LesPoints();
  TConversionSysteme *conv = Service();
  if (!conv)
    return state.SkipWithError("the conversion library did not start");
  double somme = 0;
  for (auto _ : state) {
    for (int i = 0; i < NB_POINTS; ++i) {
      double lon = 0, lat = 0;
      conv->ConversionLambertVersWGS84("LT93", p.x[i], p.y[i], lon, lat);
      somme += lon + lat;
    }
    benchmark::DoNotOptimize(somme);
  }
  state.SetItemsProcessed(state.iterations() * NB_POINTS);
}

void BM_Service_WGS84VersLT93(benchmark::State &state) {
  const Points &p = LesPoints();
  TConversionSysteme *conv = Service();
  if (!conv)
    return state.SkipWithError("the conversion library did not start");
  double somme = 0;
  for (auto _ : state) {
    for (int i = 0; i < NB_POINTS; ++i) {
      double x = 0, y = 0;
      conv->ConversionWGS84VersLambert("LT93", p.lon[i], p.lat[i], x, y);
      somme += x + y;
    }
    benchmark::DoNotOptimize(somme);
  }
  state.SetItemsProcessed(state.iterations() * NB_POINTS);
}

// The points as cs2cs reads them, in the source system's axis order.
std::string FichierCs2cs(bool depuisLambert) {
  fs::path chemin = Dossier().chemin / (depuisLambert ? "lt93.txt" : "wgs84.txt");
  if (!fs::exists(chemin)) {
    const Points &p = LesPoints();
    std::string texte;
    char tampon[64];
    auto ajouter = [&](double v, int decimales) {
      auto r = std::to_chars(tampon, tampon + sizeof tampon, v, std::chars_format::fixed, decimales);
      texte.append(tampon, r.ptr);
    };
    for (int i = 0; i < NB_POINTS; ++i) {
      ajouter(depuisLambert ? p.x[i] : p.lat[i], depuisLambert ? 3 : 9);
      texte += ' ';
      ajouter(depuisLambert ? p.y[i] : p.lon[i], depuisLambert ? 3 : 9);
      texte += '\n';
    }
    std::ofstream(chemin, std::ios::binary) << texte;
  }
  return chemin.string();
}

void Cs2cs(benchmark::State &state, const char *source, const char *cible, bool depuisLambert) {
  std::string entree = FichierCs2cs(depuisLambert);
  std::string sortie = (Dossier().chemin / "sortie.txt").string();
  std::string commande =
      std::string("cs2cs -f %.9f ") + source + " " + cible + " < '" + entree + "' > '" + sortie + "'";
  for (auto _ : state)
    if (std::system(commande.c_str()) != 0)
      return state.SkipWithError("cs2cs did not run (package proj-bin)");
  state.SetItemsProcessed(state.iterations() * NB_POINTS);
}

void BM_Cs2cs_LT93VersWGS84(benchmark::State &state) { Cs2cs(state, "EPSG:2154", "EPSG:4326", true); }
void BM_Cs2cs_WGS84VersLT93(benchmark::State &state) { Cs2cs(state, "EPSG:4326", "EPSG:2154", false); }

BENCHMARK(BM_ProjTrans_LT93VersWGS84)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service_LT93VersWGS84)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjTrans_WGS84VersLT93)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service_WGS84VersLT93)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cs2cs_LT93VersWGS84)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Cs2cs_WGS84VersLT93)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The console report, then the points per second of each way side by side (the median when the
// runs were repeated).
class Resume : public benchmark::ConsoleReporter {
public:
  Resume() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto &r : runs) {
      auto it = r.counters.find("items_per_second");
      if (r.error_occurred || it == r.counters.end())
        continue;
      bool mediane = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !mediane)
        continue;
      auto &v = FDebits[r.run_name.function_name];
      if (mediane || !v.mediane)
        v = {it->second.value, mediane};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    GetOutputStream().flush();
    auto debit = [&](const std::string &nom) {
      auto it = FDebits.find(nom);
      return it == FDebits.end() ? 0.0 : it->second.valeur;
    };
    std::printf("\n%d points, points per second (median when repeated):\n", NB_POINTS);
    std::printf("%-16s %14s %20s %12s %12s\n", "", "proj_trans", "TConversionSysteme", "time ratio", "cs2cs");
    for (const char *sens : {"LT93VersWGS84", "WGS84VersLT93"}) {
      double proj = debit(std::string("BM_ProjTrans_") + sens), service = debit(std::string("BM_Service_") + sens),
             cs2cs = debit(std::string("BM_Cs2cs_") + sens);
      double ratio = service > 0 ? proj / service : 0;
      std::printf("%-16s %12.2f M %18.2f M %11.2fx %10.2f M  %s\n", sens, proj / 1e6, service / 1e6, ratio, cs2cs / 1e6,
                  proj > 0 && service > 0 ? (ratio <= 1.5 ? "within 1.5x" : "OVER 1.5x") : "");
    }
  }

private:
  struct Debit {
    double valeur = 0;
    bool mediane = false;
  };
  std::map<std::string, Debit> FDebits;
};

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Resume rapport;
  benchmark::RunSpecifiedBenchmarks(&rapport);
  benchmark::Shutdown();
  return 0;
}
