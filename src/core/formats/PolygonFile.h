// The polygon text file ("SHP" in the program's names, not a shapefile): its reader
// TListePolygonesSHP::LoadFromFichier and its writer TStructureZonesOrvane::ExportToSHP are defined
// in PolygonFile.cpp, with the line's field cut below.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The first fields of a line as the format reads them: Split(Trim(Line), "\t"), each
// field trimmed, empty when the line has fewer. The reader's fast path: no string is built.
struct PolygonLineFields {
  static constexpr int Count = 6;
  std::string_view F[Count];
  explicit PolygonLineFields(std::string_view Line);
};

// The plain routine the fast path must match, field for field: Split itself.
std::array<std::string, PolygonLineFields::Count> PolygonLineFieldsBySplit(std::string_view Line);
