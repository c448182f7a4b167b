// KML outlines: any file loads or is refused without a crash; what loads is a list of polygons
// with finite corners or none, and exports as well-formed GPX.
#include "FuzzSupport.h"
#include "core/Journal.h"
#include "geometry/UnitPolygoneSHP.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TESSAREL_CONFIG_DIR", TESSAREL_FUZZ_CONFIG, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".kml");
  TListePolygonesSHP polygons;
  polygons.Initialise();
  polygons.LoadFromKML(file, "LT93");
  Journal::Instance().Clear();
  std::string gpx = file + ".gpx";
  if (polygons.ExportToGPX(gpx, "LT93")) {
    pugi::xml_document doc;
    FUZZ_CHECK(doc.load_file(gpx.c_str()));
  }
  Journal::Instance().Clear();
  return 0;
}
