// The outline files a user hands to the main window by dropping them or from the recent files:
// what kind each one is, and why an import found nothing in one.
#pragma once

#include <string>

enum class TInputKind { Unknown, Polygones, ZonesOrvane, KML, OSM, CoucheSIG };

// The kind of an outline file: by its extension (".kml", ".osm", a GIS layer's ".shp", ".gpkg",
// ".geojson", ".json", ".fgb", ".kmz", ".gml", ".tab", ".mif", letters in either case), else by
// its first lines (a "$VERTEX", "$ZONES" or "$COMMUNES" line: a zone file; a "polygone" line: a
// polygon file; a <kml or <osm element). Unknown for anything else, or a file that cannot be read.
TInputKind InputKindOf(const std::string &fileName);

// Why an import read nothing from a file: it does not exist, it is empty, it is not text, or (xml)
// it is not well-formed XML, with the line and column; otherwise `otherwise`.
std::string NothingReadReason(const std::string &fileName, bool xml, const std::string &otherwise);

// "what : "file" (reason)", as the error box shows it.
std::string ImportFailedMessage(const std::string &what, const std::string &fileName, const std::string &reason);
