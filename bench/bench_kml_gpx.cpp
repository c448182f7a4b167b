// KML outline import and GPX export of 1,000 outlines of 1,000 points (one million conversions
// each way), journal included: the reader logs every outline's coordinates three times. Both
// must stay under 2 seconds. The KML file comes from gen_kml_tracks.py.
#include "conversion/ConversionsCoordonnees.h"
#include "formats/PolygoneGPX.h"
#include "formats/PolygoneKML.h"
#include "geometry/UnitPolygoneSHP.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int NB_CONTOURS = 1000;
constexpr int NB_POINTS = 1000;

struct Dossier {
  fs::path chemin;
  Dossier() {
    std::string modele = (fs::temp_directory_path() / "bench-kml-gpx-XXXXXX").string();
    if (!mkdtemp(modele.data()))
      std::abort();
    chemin = modele;
  }
  ~Dossier() {
    std::error_code ec;
    fs::remove_all(chemin, ec);
  }
};

// The readers look for the conversion library beside the running program: copy it here from the
// programs' folder, and keep its parameter store in the run's own folder.
const fs::path &Preparer() {
  static Dossier d;
  static bool fait = [] {
    setenv("TESSAREL_CONFIG_DIR", d.chemin.c_str(), 1);
    const fs::path ici = TConversionSysteme::DossierProgramme();
    const fs::path bin = ici.parent_path() / "bin";
    for (const char *f : {CONVERSAPI, "Convers_parameters.txt"})
      fs::copy_file(bin / f, ici / f, fs::copy_options::overwrite_existing);
    const std::string commande = "python3 " TESSAREL_BENCHDATA "/gen_kml_tracks.py -n " + std::to_string(NB_CONTOURS) +
                                 " -p " + std::to_string(NB_POINTS) + " -o " + (d.chemin / "k.kml").string() +
                                 " 2>/dev/null";
    return std::system(commande.c_str()) == 0;
  }();
  if (!fait)
    std::abort();
  return d.chemin;
}

void BM_LoadFromKML(benchmark::State &state) {
  const std::string kml = (Preparer() / "k.kml").string();
  TListePolygonesSHP liste;
  TConversionSysteme conv;
  for (auto _ : state)
    liste = ReadKml(kml, conv, "LT93");
  state.counters["corners"] = static_cast<double>(liste.GetNbPolygones()) * liste.GetPolygone(0).GetNbSommets();
}
BENCHMARK(BM_LoadFromKML)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportToGPX(benchmark::State &state) {
  const fs::path &d = Preparer();
  TConversionSysteme conv;
  const TListePolygonesSHP liste = ReadKml((d / "k.kml").string(), conv, "LT93");
  const std::string gpx = (d / "k.gpx").string();
  for (auto _ : state)
    WriteGpx(gpx, liste, conv, "LT93");
  state.counters["bytes"] = static_cast<double>(fs::file_size(gpx));
}
BENCHMARK(BM_ExportToGPX)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
