// Road sections written out: a tab-separated table of one line per section, whose header also
// declares a column type for a database load, and a KML document that shows every section as a
// coloured line with a description balloon.
//
// The travel time of a section is TravelTimeSeconds (roads/OSMUtilitiesWays.h). Both files are
// replaced atomically: a failed write leaves the file that was there.
#pragma once

#include "base/Parallel.h"
#include "roads/OSMUtilitiesWays.h"

#include <string>

class TConversionSysteme;

// The sections as a tab-separated table, nothing logged.
void WriteRoadSectionsCsv(const std::string &path, const TOSMStructureWays &ways,
                          const Executor &executor = Executor());

// The sections as a KML document, `lineWidth` the width of every line style; the nodes are written
// back to WGS84 through `conversion` (a node it cannot convert is written as it is).
void WriteRoadSectionsKml(const std::string &path, const TOSMStructureWays &ways, TConversionSysteme &conversion,
                          double lineWidth, const Executor &executor = Executor());
