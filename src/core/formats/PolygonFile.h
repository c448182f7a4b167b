// The polygon text file ("SHP" in the program's names, not a shapefile): tab-separated
// "polygone" ... "endpolygone" blocks, one corner a line.
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <array>
#include <string>
#include <string_view>

// The polygons of a polygon text file, in the file's order, with their journal lines. The file is
// read by blocks of about 1 MB parsed side by side on the executor's threads; progress goes by
// bytes. Throws FileError when the file cannot be read, Cancelled when asked to stop.
TListePolygonesSHP ReadPolygonFile(const std::string &FileName, const Executor &executor = Executor(),
                                   Progress &progress = Progress::None());

// The zones of a structure as a polygon text file, each corner with the number and the whole-metre
// coordinates of its vertex. Replaces the file atomically; throws FileError.
void WritePolygonFile(const std::string &FileName, const TStructureZonesOrvane &Structure);

// The first fields of a line as the format reads them: Split(Trim(Line), "\t"), each
// field trimmed, empty when the line has fewer. The reader's fast path: no string is built.
struct PolygonLineFields {
  static constexpr int Count = 6;
  std::string_view F[Count];
  explicit PolygonLineFields(std::string_view Line);
};

// The plain routine the fast path must match, field for field: Split itself.
std::array<std::string, PolygonLineFields::Count> PolygonLineFieldsBySplit(std::string_view Line);
