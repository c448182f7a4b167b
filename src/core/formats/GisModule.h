// The GIS module: the part of the GIS layer functions that works through GDAL, built as a library
// of its own (libtessarel_gis.so in the program's folder) and loaded the first time a layer is
// read or written. GDAL brings about a hundred libraries with it; a run that never touches a
// layer does not load them.
//
// The module links none of the program's code: what keeps process-wide state (the journal) comes
// from the program in a host table given at load, and the outlines cross as plain data
// (GisOutline), one at a time: the program builds its polygon list from the outlines the module
// reads, and reads its own polygon list or zone structure into the outlines the module writes, so
// that no copy of a whole layer is made on the way. Errors cross as the exceptions of
// base/Errors.h; progress and cancel as the caller's Progress.
#pragma once

#include "base/MyTypes.h"
#include "base/Progress.h"
#include "formats/GisLayer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the program lends the module.
struct GisHost {
  // A journal line (AfficherMessage).
  void (*Message)(const std::string &line);
  // A warning: a journal line and, from the command line, standard error (AfficherAvertissement).
  void (*Warning)(const std::string &line);
};

// One outline read from a layer or to be written to one, in Lambert-93. The module's own, reused
// from one outline to the next: the program takes from it what it keeps.
struct GisOutline {
  int32_t Numero = 0;
  std::string Nom;
  // The couleur field written, "#RRGGBB"; empty on the way in (the program colours the outlines by
  // position).
  std::string Couleur;
  // On the way in, the ring's corners without its closing point; on the way out, the outline's
  // corners as it holds them (the module closes the ring when they do not), given empty.
  std::vector<TPoint2Df> Points;
};

// Hands each outline read to the program, in the layer's order.
using GisOutlineSink = std::function<void(GisOutline &outline)>;
// Fills outline i (0-based) of those to write.
using GisOutlineSource = std::function<void(int32_t i, GisOutline &outline)>;

// The functions of GisLayer.h that the module carries out, under the same contracts.
struct GisModule {
  int32_t Version; // kGisModuleVersion when the module was built with this header
  GisFileInfo (*ReadLayers)(const std::string &fileName);
  // Reads the layer's outlines into `take`, logged as they are read, up to the counts ("Entités
  // lues: ..."). A failure may come after some outlines were taken: the program keeps them apart
  // until the end.
  void (*ReadLayer)(const std::string &fileName, const GisImportOptions &options, const GisOutlineSink &take,
                    Progress &progress);
  // Writes `count` outlines asked of `outlineAt`, logged from "Format: ..." on; options.Format is
  // the driver, never empty. An outline may be asked for more than once.
  void (*WriteLayer)(const std::string &fileName, const GisExportOptions &options, int32_t count,
                     const GisOutlineSource &outlineAt, Progress &progress);
  void (*WritePoints)(const std::string &fileName, const std::vector<GisPointFeature> &points);
};

inline constexpr int32_t kGisModuleVersion = 2;

// The module's file, and its one export: extern "C" const GisModule *TessarelGisModule(const
// GisHost &host), the host table kept for the rest of the run.
inline constexpr const char *kGisModuleFile = "libtessarel_gis.so";
inline constexpr const char *kGisModuleEntry = "TessarelGisModule";
using TGisModuleEntry = const GisModule *(*)(const GisHost &host);

// The module file of `folder`, loaded (a damaged file is refused before it is mapped) and given
// the program's host table. Throws ServiceError saying why it cannot be had. Each call loads the
// file of that folder: the GIS functions load the one of the program's folder once, tests load
// copies.
const GisModule &LoadGisModule(const std::filesystem::path &folder);
