// Outlines drawn in an OpenStreetMap editor: every node element of the file is one corner, in the
// order of the file's first way that names only nodes of the file (else the file's order). Tags
// and relations are not used.
#pragma once

#include "base/Progress.h"
#include "conversion/ConversionsCoordonnees.h"
#include "geometry/UnitPolygoneSHP.h"
#include "geometry/VertexUnit.h"

#include <string>

// The longitude (X) and latitude (Y) of every node element of an OpenStreetMap file, unconverted,
// numbered from 0 in the outline's order. Throws FileError when the file does not exist or cannot
// be read, ParseError (line and column) when it is not well-formed XML.
TListeVertex ReadOsmNodes(const std::string &FileName);

// The number and name an outline file's name gives: "AB123-Nom.osm" is number 123, name
// "Nom.osm" (-1 when the name has no number; the extension stays when the name holds one "-").
void NameFromOsmFileName(TPolygoneSHP &Polygone, const std::string &FileName);

// One polygon from an OpenStreetMap file: named after the file (NameFromOsmFileName), its corners
// the file's nodes converted from WGS84 to system Systeme with Conv (started here), each of colour
// Couleur; a file without nodes gives a polygon without corners. Throws what ReadOsmNodes throws,
// ServiceError when the conversion library does not start (for a file with nodes), Cancelled.
TPolygoneSHP ReadOsmOutline(const std::string &FileName, TGraphicsColor Couleur, TConversionSysteme &Conv,
                            const std::string &Systeme, Progress &progress = Progress::None());
