// Colours 0x00BBGGRR (TGraphicsColor) and their two text forms in files: the HTML form "#RRGGBB"
// (road-section colour tags, the road-section window) and the KML form "AABBGGRR" (line styles).
#pragma once

#include "base/MyTypes.h"

#include <string>
#include <string_view>

// "#" and red, green, blue as two upper-case hexadecimal digits each.
std::string ColorToHTML(TGraphicsColor C);
// The colour of an HTML form, or Default when C is not one. Logs C. The first character is not
// looked at, and a short text gives what its characters make: "#abc" is 0xCAB.
TGraphicsColor HTMLToColor(std::string_view C, TGraphicsColor Default);
// Alpha FF, then blue, green, red, as two upper-case hexadecimal digits each.
std::string ColorToKML(TGraphicsColor C);
