// OSM outline: any file gives a polygon or is refused with an error of the program's family; read
// corners are finite, numbered in order, with the colour given and vertex indexes 0, -1, -2, ...
#include "FuzzSupport.h"
#include "base/Errors.h"
#include "base/Journal.h"
#include "formats/OSMUtilities.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TESSAREL_CONFIG_DIR", TESSAREL_FUZZ_CONFIG, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".osm");
  TConversionSysteme conv;
  TPolygoneSHP polygon;
  try {
    polygon = ReadOsmOutline(file, 0x00FF00, conv, "LT93");
  } catch (const TessarelError &) {
    Journal::Instance().Clear();
    return 0;
  }
  for (int i = 0; i < polygon.GetNbSommets(); ++i) {
    const TPointSHP2F &c = polygon.SommetAt(i);
    FUZZ_CHECK(c.Numero == i && c.IndexOrvane == -i && c.Couleur == 0x00FF00);
    FUZZ_CHECK(std::isfinite(c.X) && std::isfinite(c.Y));
  }
  Journal::Instance().Clear();
  return 0;
}
