// OSM ways: any readable file is read without error; nodes are sorted by number; lengths are -1 or not
// negative; the CSV export has one line per section after its heading; the KML export is
// well-formed XML with one placemark per section.
#include "FuzzSupport.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OsmWaysFile.h"
#include "formats/RoadSectionsFile.h"
#include "io/TextFile.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TESSAREL_CONFIG_DIR", TESSAREL_FUZZ_CONFIG, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TConversionSysteme conversion(TESSAREL_BIN);
  static const bool started = conversion.Initialiser();
  std::string file = InputFile(data, size, ".osm");
  const TOSMStructureWays ways = ReadOsmWays(file, started ? &conversion : nullptr);
  for (int i = 1; i < ways.GetNbVertex(); ++i)
    FUZZ_CHECK(ways.GetAVertex(i - 1).Numero <= ways.GetAVertex(i).Numero);
  for (int w = 0; w < ways.GetNbWays(); ++w) {
    double l = ways.GetWay(w).GetLongueurTroncon();
    FUZZ_CHECK(l == -1.0 || l >= 0.0);
  }
  std::string kml = file + ".kml";
  WriteRoadSectionsKml(kml, ways, conversion, 4);
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_file(kml.c_str());
  if (!r)
    std::fprintf(stderr, "%s at %td\n", r.description(), r.offset);
  FUZZ_CHECK(r);
  pugi::xml_node troncons = doc.child("kml").child("Document").last_child();
  int placemarks = 0;
  for (pugi::xml_node p : troncons.children("Placemark"))
    (void)p, ++placemarks;
  FUZZ_CHECK(placemarks == ways.GetNbWays());
  std::string csv = file + ".csv";
  WriteRoadSectionsCsv(csv, ways);
  // Texts read from the file hold no line end: one CR LF per line.
  const std::string text = ReadTextFile(csv);
  size_t lines = 0;
  for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
    ++lines;
  FUZZ_CHECK(lines == static_cast<size_t>(ways.GetNbWays()) + 1);
  Journal::Instance().Clear();
  return 0;
}
