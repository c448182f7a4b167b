// The line scanner of OpenStreetMap files: it recognises elements by the text at the start of
// their tag and reads the attributes of one line, which fits files written one element per line, as
// OpenStreetMap editors write them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The line scanner's pieces. Attributes are read as XML writes them, whatever tool wrote the file:
// by name, in any order, quoted with double quotes or apostrophes, references decoded, and the
// "/>" that ends an empty element never part of a value. `scratch` holds a value when it cannot be
// a view into the line.
namespace OsmLineScanner {
// The line contains "<" immediately followed by B.
bool Opens(std::string_view line, std::string_view B);
// The line contains "</" immediately followed by B.
bool Closes(std::string_view line, std::string_view B);
// The value of the line's first attribute named `key` (trimmed, references decoded), empty when
// it has none.
std::string_view AttributeValue(std::string_view line, std::string_view key, std::string &scratch);
// The same for n keys (n <= 8) at once, each with its own scratch.
void AttributeValues(std::string_view line, const std::string_view *keys, size_t n, std::string_view *values,
                     std::string *scratch);
// A tag line: the values of its attributes "k" and "v".
void TagKeyValue(std::string_view line, std::string_view &K, std::string_view &V, std::string &scratchK,
                 std::string &scratchV);
// GetNomCanalByNomTroncon(name) (roads/OSMUtilitiesWays.h), without a copy: a view into `name`.
std::string_view ChannelOfName(std::string_view name);
} // namespace OsmLineScanner
