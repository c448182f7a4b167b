// The GIS layer functions on this side of the GIS module: what needs no GDAL, and the loading of
// the module for the rest.
#include "formats/GisLayer.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/GisModule.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fs = std::filesystem;

namespace {

// The module, loaded once from the program's own folder (never from anywhere else); nullptr, with
// the reason, when it cannot be.
const GisModule *LoadedModule(std::string &reason) {
  static std::once_flag once;
  static const GisModule *module = nullptr;
  static std::string why;
  std::call_once(once, [] {
    const std::string folder = TConversionSysteme::DossierProgramme();
    if (folder.empty()) {
      why = "dossier du programme inconnu";
      return;
    }
    const fs::path path = fs::path(folder) / kGisModuleFile;
#if defined(_WIN32)
    HMODULE h = LoadLibraryExW(path.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h) {
      why = Format("%s : erreur %d au chargement", {path.string(), static_cast<int64_t>(GetLastError())});
      return;
    }
    auto entry = reinterpret_cast<TGisModuleEntry>(reinterpret_cast<void *>(GetProcAddress(h, kGisModuleEntry)));
#else
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char *e = dlerror();
      why = e ? e : path.string() + " : chargement impossible";
      return;
    }
    auto entry = reinterpret_cast<TGisModuleEntry>(dlsym(h, kGisModuleEntry));
#endif
    const GisModule *m = entry ? entry() : nullptr;
    if (!m || m->Version != kGisModuleVersion) {
      why = Format("%s : version inattendue", {path.string()});
      return;
    }
    module = m; // stays loaded for the rest of the run
  });
  reason = why;
  return module;
}

const GisModule &Module(const std::string &fileName) {
  std::string reason;
  const GisModule *m = LoadedModule(reason);
  if (!m)
    throw FileError(fileName, Format("Couches SIG indisponibles pour le fichier \"%s\" : %s", {fileName, reason}));
  return *m;
}

} // namespace

int GisLayerInfo::DefaultNameField() const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (Fields[i].Text)
      return static_cast<int>(i);
  return -1;
}

std::string GisDriverForFile(const std::string &fileName) {
  static const std::pair<const char *, const char *> drivers[] = {
      {".gpkg", "GPKG"},        {".shp", "ESRI Shapefile"}, {".geojson", "GeoJSON"},
      {".json", "GeoJSON"},     {".fgb", "FlatGeobuf"},     {".kml", "KML"},
      {".tab", "MapInfo File"}, {".mif", "MapInfo File"},   {".csv", "CSV"},
  };
  std::string extension = fs::path(fileName).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto &[ext, driver] : drivers)
    if (extension == ext)
      return driver;
  return "";
}

GisFileInfo ReadGisLayers(const std::string &fileName) { return Module(fileName).ReadLayers(fileName); }

void ImportGisLayer(const std::string &fileName, const GisImportOptions &options, TListePolygonesSHP &Liste) {
  Module(fileName).Import(fileName, options, Liste);
}

void ExportGisLayer(const std::string &fileName, const GisExportOptions &options, const TListePolygonesSHP &Liste,
                    const TStructureZonesOrvane &Structure) {
  Module(fileName).Export(fileName, options, Liste, Structure);
}

void ExportGisPoints(const std::string &fileName, const std::vector<GisPointFeature> &points) {
  Module(fileName).ExportPoints(fileName, points);
}
