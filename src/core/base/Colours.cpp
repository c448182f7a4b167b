/*
 * Converts TGraphicsColor to and from its HTML and KML texts. The HTML reader rebuilds the digits
 * in BBGGRR order behind a '$' and lets TryStrToInt64 parse them as hexadecimal.
 */
#include "base/Colours.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"

#include <cctype>
#include <cstdint>

std::string ColorToHTML(TGraphicsColor C) {
  return Format("#%.2X%.2X%.2X", {C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF});
}

TGraphicsColor HTMLToColor(std::string_view C, TGraphicsColor Default) {
  AfficherMessage(std::string(C));
  TGraphicsColor result = Default;
  // 1-based positions 6-7, 4-5, 2-3; a range past the end gives what is there.
  auto copy = [&](size_t pos1) { return pos1 - 1 < C.size() ? C.substr(pos1 - 1, 2) : std::string_view(); };
  std::string text = "$";
  text += copy(6);
  text += copy(4);
  text += copy(2);
  int64_t v;
  std::string_view digits = std::string_view(text).substr(1);
  // No digits at all, or any character that is not a hexadecimal digit, keeps Default.
  bool hex = !digits.empty();
  for (char c : digits)
    hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (hex && TryStrToInt64(text, v))
    result = static_cast<TGraphicsColor>(v);
  return result;
}

std::string ColorToKML(TGraphicsColor C) {
  return Format("%.2X%.2X%.2X%.2X", {255, (C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF});
}
