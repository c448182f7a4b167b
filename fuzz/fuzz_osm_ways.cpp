// OSM ways: any readable file scans to its end; lengths are -1 or not negative; the KML export
// is well-formed XML.
#include "FuzzSupport.h"
#include "core/Journal.h"
#include "osm/OSMUtilitiesWays.h"

#include <cmath>
#include <pugixml.hpp>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TESSAREL_CONFIG_DIR", TESSAREL_FUZZ_CONFIG, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TOSMStructureWays ways(TESSAREL_BIN);
  std::string file = InputFile(data, size, ".osm");
  ways.LoadFromFichier(file);
  for (int w = 0; w < ways.GetNbWays(); ++w) {
    double l = ways.GetWay(w).GetLongueurTroncon();
    FUZZ_CHECK(l == -1.0 || l >= 0.0 || std::isnan(l));
  }
  std::string kml = file + ".kml";
  ways.ExportToKML(kml, 4);
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_file(kml.c_str());
  if (!r) std::fprintf(stderr, "%s at %td\n", r.description(), r.offset);
  FUZZ_CHECK(r);
  ways.ExportToCSV(file + ".csv");
  Journal::Instance().Clear();
  return 0;
}
