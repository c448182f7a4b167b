// OSM outline: any file gives a polygon (without corners when unreadable); corners are numbered
// in order.
#include "FuzzSupport.h"
#include "core/Journal.h"
#include "geometry/UnitPolygoneSHP.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TESSAREL_CONFIG_DIR", TESSAREL_FUZZ_CONFIG, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".osm");
  TPolygoneSHP polygon;
  bool ok = polygon.LoadFromOSMFile(file, 0x00FF00, "LT93");
  if (!ok) FUZZ_CHECK(polygon.GetNbSommets() == 0);
  Journal::Instance().Clear();
  return 0;
}
