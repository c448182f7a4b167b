/*
 * Cuts the text into lines on line breaks only, then reads each line's comma-separated fields as
 * X, Y, Z, with an out-of-range default for any unreadable field.
 */
#include "base/KmlCoordinates.h"

#include "base/GPFunctions.h"

#include <string>
#include <vector>

TArrayPts3Df ExtractKMLCoordinatesSet(std::string_view Str) {
  // These views point into W, which is declared outside the try so that it outlives them.
  std::vector<std::string_view> lines;
  std::string W;
  try {
    W = " ";
    W += Trim(Str);
    W += ' ';
    std::string_view w(W);
    size_t P;
    do {
      P = w.find('\n');
      if (P != std::string_view::npos) {
        std::string_view line = Trim(w.substr(0, P));
        if (!line.empty())
          lines.push_back(line);
        w.remove_prefix(P + 1);
      }
    } while (P != std::string_view::npos);
    // The piece after the last break is kept even when blank, which is how a blank text still
    // yields one point.
    lines.push_back(Trim(w));
  } catch (...) {
  }
  TArrayPts3Df result;
  result.reserve(lines.size());
  for (std::string_view line : lines) {
    TStringArray f = Split(line, ",");
    // Split returns a fixed array, so f[1] and f[2] exist even when the line has fewer fields.
    // They are then empty and take the defaults.
    result.push_back({StrToFloatDef(f[0], 361.0), StrToFloatDef(f[1], 361.0), StrToFloatDef(f[2], -12000.0)});
  }
  return result;
}
