// The GIS module: the part of the GIS layer functions that works through GDAL, built as a library
// of its own (libtessarel_gis.so in the program's folder) and loaded the first time a layer is
// read or written. GDAL brings about a hundred libraries with it; a run that never touches a
// layer does not load them.
#pragma once

#include "formats/GisLayer.h"

#include <cstdint>

// The functions of GisLayer.h that the module carries out, under the same contracts.
struct GisModule {
  int32_t Version; // kGisModuleVersion when the module was built with this header
  GisFileInfo (*ReadLayers)(const std::string &fileName);
  void (*Import)(const std::string &fileName, const GisImportOptions &options, TListePolygonesSHP &Liste);
  void (*Export)(const std::string &fileName, const GisExportOptions &options, const TListePolygonesSHP &Liste,
                 const TStructureZonesOrvane &Structure);
  void (*ExportPoints)(const std::string &fileName, const std::vector<GisPointFeature> &points);
};

inline constexpr int32_t kGisModuleVersion = 1;

// The module's file, and its one export: extern "C" const GisModule *TessarelGisModule().
inline constexpr const char *kGisModuleFile = "libtessarel_gis.so";
inline constexpr const char *kGisModuleEntry = "TessarelGisModule";
using TGisModuleEntry = const GisModule *(*)();
