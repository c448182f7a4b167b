// GIS layers in and out through GDAL: the polygon list takes the outlines of one polygon layer of
// any vector file GDAL opens (Shapefile, GeoPackage, GeoJSON, FlatGeobuf, KML, GML, MapInfo, CSV
// with WKT, ...), and the polygon list or the zone structure is written as a polygon layer.
//
// Coordinates inside the program are Lambert-93 (EPSG:2154) metres; layers in another system are
// converted on the way in and out. The work is done by the GIS module (formats/GisModule.h), loaded
// from the program's folder the first time a layer is read or written; when it cannot be, every
// function throws ServiceError ("Couches SIG indisponibles pour le fichier ..." and why). Every
// other failure throws FileError naming the file (and the layer, field or system at fault), or
// Cancelled when the progress asked to stop: a read gives nothing, a write leaves the files that
// were there as they were.
#pragma once

#include "base/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

class TListePolygonesSHP;
class TStructureZonesOrvane;

struct GisField {
  std::string Name;
  // GDAL's name of the field type ("Integer", "String", "Real", ...).
  std::string Type;
  // Integer or Integer64: a field that can give the zone numbers.
  bool Integer = false;
  // String: the first one gives the names when no field is named.
  bool Text = false;
};

struct GisLayerInfo {
  std::string Name;
  // GDAL's name of the declared geometry type ("Polygon", "Multi Polygon", "Unknown (any)", ...).
  std::string GeometryType;
  // Its system as "AUTHORITY:CODE (name)" or its name; empty when the layer has none.
  std::string System;
  // The layer holds polygons: declared so, or undeclared and at least one of its features is one.
  bool Polygons = false;
  std::vector<GisField> Fields;
  // The first text field, or -1.
  int DefaultNameField() const;
};

struct GisFileInfo {
  // GDAL's driver that opened the file ("GPKG", "ESRI Shapefile", ...).
  std::string Driver;
  std::vector<GisLayerInfo> Layers;
  // The layer an import takes when none is named: the first that holds polygons, or -1.
  int DefaultLayer = -1;
};

// The layers of a file and their fields, for the import dialog.
GisFileInfo ReadGisLayers(const std::string &fileName);

struct GisImportOptions {
  // The layer; empty: the file's default layer.
  std::string Layer;
  // An integer field giving the zone numbers; empty: the feature's 1-based position in the layer.
  std::string IdField;
  // A field giving the names (any type, read as text); empty: the first text field, else none.
  std::string NameField;
  // The layer's system, in place of the one the file states (e.g. "EPSG:27572"); empty: the
  // file's. A layer without a system whose coordinates lie in Lambert-93's range is taken as
  // Lambert-93.
  std::string Srs;
};

// A new polygon list with one outline per polygon of the layer: a multi-polygon gives one outline
// per part (same number and name), holes are dropped, features without a polygon are skipped;
// every step is told in the journal. Colours follow CycledImportColour. (The list's class is
// geometry/UnitPolygoneSHP.h.)
TListePolygonesSHP ReadGisLayer(const std::string &fileName, const GisImportOptions &options,
                                Progress &progress = Progress::None());

enum class GisExportWhat { Polygons, Zones };

struct GisExportOptions {
  // A GDAL driver name ("GPKG", "ESRI Shapefile", ...); empty: from the file name's extension.
  std::string Format;
  GisExportWhat What = GisExportWhat::Polygons;
  // The system written; empty: Lambert-93, or WGS84 for GeoJSON and KML, whose standards require it.
  std::string Srs;
};

// Writes the polygon list, or the zone structure with each zone's outline read from its shared
// vertices (neighbours' common edges are then identical), as a polygon layer named after the file
// with the fields numero (integer), nom (text), couleur ("#RRGGBB") and surface_m2 (the area in
// Lambert-93). The output is made in a temporary folder beside the file and moved in place, every
// part of it (a Shapefile's .shp, .shx, .dbf, ...), only once it is complete.
void WriteGisLayer(const std::string &fileName, const GisExportOptions &options, const TListePolygonesSHP &Liste,
                   const TStructureZonesOrvane &Structure, Progress &progress = Progress::None());

// The GDAL driver that writes a file name's extension (.gpkg, .shp, .geojson, .json, .fgb, .kml,
// .tab, .mif, .csv, in any letter case), or "" for another extension.
std::string GisDriverForFile(const std::string &fileName);

// The files a GIS layer file is made of, the file itself first: what writing it may replace or
// create beside it, and what reading it may read (a Shapefile's .shx, .dbf, .prj, .cpg and indexes,
// a MapInfo table's .dat, .id, .map and .ind or the .mid of a .mif, a GeoPackage's -wal, -journal
// and -shm, the .csvt and .prj of a CSV file, the .xsd and .gfs of a GML file). `format` is the
// GDAL driver; empty: from the file name's extension (GisDriverForFile). The parts' extensions take
// the letter case of the file's.
std::vector<std::string> GisFileParts(const std::string &fileName, const std::string &format = "");

// One point of a point layer (the structure check's findings): its kind, the zones it concerns,
// where it is (Lambert-93) and its value.
struct GisPointFeature {
  std::string Kind;
  std::string Zones;
  double X = 0.0;
  double Y = 0.0;
  double Value = 0.0;
};

// The points as a GeoPackage point layer in Lambert-93 with the fields kind, zones, x, y and value;
// the file replaces an older one only once complete. Throws FileError naming the file.
void WriteGisPoints(const std::string &fileName, const std::vector<GisPointFeature> &points);
