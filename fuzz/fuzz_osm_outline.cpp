// OSM outline: any file gives a polygon, without corners when unreadable; read corners are
// finite, numbered in order, with the colour given and vertex indexes 0, -1, -2, ...
#include "FuzzSupport.h"
#include "base/Journal.h"
#include "geometry/UnitPolygoneSHP.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TESSAREL_CONFIG_DIR", TESSAREL_FUZZ_CONFIG, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".osm");
  TPolygoneSHP polygon;
  bool ok = polygon.LoadFromOSMFile(file, 0x00FF00, "LT93");
  if (!ok)
    FUZZ_CHECK(polygon.GetNbSommets() == 0);
  for (int i = 0; i < polygon.GetNbSommets(); ++i) {
    const TPointSHP2F &c = polygon.SommetAt(i);
    FUZZ_CHECK(c.Numero == i && c.IndexOrvane == -i && c.Couleur == 0x00FF00);
    FUZZ_CHECK(std::isfinite(c.X) && std::isfinite(c.Y));
  }
  Journal::Instance().Clear();
  return 0;
}
