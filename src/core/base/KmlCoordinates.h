// The text of a KML coordinates element cut into points (the KML outline import).
#pragma once

#include "base/MyTypes.h"

#include <string_view>

// One point per non-blank line, "longitude,latitude[,altitude]" (X, Y, Z); only line breaks
// separate points. A field that is missing or not a number gives 361 for X and Y and -12000 for Z,
// values no real point takes; a blank text gives one such point.
TArrayPts3Df ExtractKMLCoordinatesSet(std::string_view Str);
