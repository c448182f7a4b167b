// GPX 1.1 export: one track per polygon, corners converted from Lambert metres to WGS84.
#pragma once

#include "base/Progress.h"
#include "conversion/ConversionsCoordonnees.h"
#include "geometry/UnitPolygoneSHP.h"

#include <string>

// Writes the polygons as GPX tracks, converted from system SystemeGeo with Conv (started here),
// replacing the file atomically. Throws ServiceError, with nothing written, when the conversion
// library does not start; FileError when the file cannot be written; Cancelled when asked to stop.
void WriteGpx(const std::string &FileName, const TListePolygonesSHP &Liste, TConversionSysteme &Conv,
              const std::string &SystemeGeo, Progress &progress = Progress::None());
