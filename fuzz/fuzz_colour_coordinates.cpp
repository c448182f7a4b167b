// HTMLToColor and ExtractKMLCoordinatesSet: a colour or the default; one point per non-blank line.
#include "FuzzSupport.h"
#include "base/Colours.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/KmlCoordinates.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  // -5 lies outside 0..0xFFFFFF, so a refused colour can be told apart from any real one.
  TGraphicsColor c = HTMLToColor(text, -5);
  FUZZ_CHECK(c == -5 || (c >= 0 && c <= 0xFFFFFF));
  // A colour written as HTML and read back must give the same value.
  if (c != -5)
    FUZZ_CHECK(HTMLToColor(ColorToHTML(c), -5) == c);
  // Empties the journal so its lines do not pile up across runs.
  Journal::Instance().Clear();

  TArrayPts3Df pts = ExtractKMLCoordinatesSet(text);
  size_t lines = 0;
  size_t start = 0;
  // Reference count of non-blank lines, including the piece after the last newline; "a\n \nb"
  // gives 2.
  for (;;) {
    size_t p = text.find('\n', start);
    if (!Trim(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)).empty())
      ++lines;
    if (p == std::string_view::npos)
      break;
    start = p + 1;
  }
  // Blank or empty text still yields one point.
  FUZZ_CHECK(pts.size() == std::max<size_t>(lines, 1));
  for (const auto &p : pts)
    FUZZ_CHECK(!std::isnan(p.X) && !std::isnan(p.Y) && !std::isnan(p.Z));
  return 0;
}
