// KML outline import: a "Tracks" folder holds one folder per outline, whose points are a KML
// coordinates list of WGS84 longitude/latitude, converted to Lambert metres.
#pragma once

#include "base/Progress.h"
#include "conversion/ConversionsCoordonnees.h"
#include "geometry/UnitPolygoneSHP.h"

#include <cstdint>
#include <string>

// The outlines of a KML file's first tracks folder, each point converted to system SystemeGeo
// with Conv (started here). Throws FileError when the file does not exist or cannot be read,
// ParseError (with the line) for malformed XML or an incomplete outline, ServiceError when the
// conversion library does not start, Cancelled when asked to stop; the journal says why the
// import stopped.
TListePolygonesSHP ReadKml(const std::string &FileName, TConversionSysteme &Conv, const std::string &SystemeGeo,
                           Progress &progress = Progress::None());

// The placemarks of a KML file that hold a geometry (point, line, polygon, ...), as GIS tools
// write them: ReadKml reads tracks folders only, the GIS import reads these. 0 when the file
// cannot be read.
int32_t CountKmlPlacemarks(const std::string &FileName);
