// The GIS layer functions on this side of the GIS module: what needs no GDAL, and the loading of
// the module for the rest.
#include "formats/GisLayer.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/SharedLibrary.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/GisModule.h"

#include <filesystem>
#include <mutex>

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
    void *h = nullptr;
    try {
      h = OpenSharedLibrary(path);
    } catch (const ServiceError &e) {
      why = e.what();
      return;
    }
    auto entry = reinterpret_cast<TGisModuleEntry>(SharedLibrarySymbol(h, kGisModuleEntry));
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
  const std::string extension = LowerCaseAscii(fs::path(fileName).extension().string());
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
