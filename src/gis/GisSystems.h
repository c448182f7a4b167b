// Coordinate systems and the conversions between them: Lambert-93, the program's own, a system the
// user gives as text, and their descriptions in the journal.
#pragma once

#include <ogr_spatialref.h>

#include <memory>
#include <string>

constexpr const char *LAMBERT93 = "EPSG:2154";

// EPSG's area of use of Lambert-93 (France, Corsica and their waters, 9.86°W to 10.38°E,
// 41.15°N to 51.56°N) in its own metres: coordinates of a layer without a system that all lie in
// it are taken as Lambert-93.
constexpr double LAMBERT93_MIN_X = -378306.0, LAMBERT93_MAX_X = 1320650.0;
constexpr double LAMBERT93_MIN_Y = 6005281.0, LAMBERT93_MAX_Y = 7235613.0;

struct TransformationDelete {
  void operator()(OGRCoordinateTransformation *t) const { OGRCoordinateTransformation::DestroyCT(t); }
};
using TransformationPtr = std::unique_ptr<OGRCoordinateTransformation, TransformationDelete>;

// Longitude before latitude, easting before northing, whatever the system's definition says.
OGRSpatialReference SystemFromEpsg(int code);
// Made once and never destroyed: at exit, GDAL's own state may be gone before it.
const OGRSpatialReference &Lambert93();
// A system given by the user ("EPSG:2154", a WKT or PROJ text, ...). Reading a file or the network
// to find it is not allowed: the text alone says what the system is. Throws FileError naming
// fileName for a text that gives none.
OGRSpatialReference SystemFromText(const std::string &text, const std::string &fileName);
// Throws FileError naming fileName when the definition of a system (PROJ text, WKT) names a file by
// a path: a grid (nadgrids, geoidgrids, grids), an init file or a parameter file. Only PROJ's own
// data files, named without a folder, may be read.
void RequireOwnDataFiles(const std::string &definition, const std::string &fileName);
void RequireOwnDataFiles(const OGRSpatialReference &system, const std::string &fileName);
// "EPSG:2154 (RGF93 v1 / Lambert-93)", or the name alone when the system has no authority code.
std::string Describe(const OGRSpatialReference *s);
// The conversion from one system to the other; throws FileError naming fileName and `what` (the
// two systems) when there is none.
TransformationPtr Transformation(const OGRSpatialReference &from, const OGRSpatialReference &to,
                                 const std::string &fileName, const std::string &what);
