// KML outlines: any file loads or is refused without a crash; what loads is a list of closed
// polygons, numbered in reading order, with finite corners numbered in order, and exports as
// well-formed GPX.
#include "FuzzSupport.h"
#include "base/Errors.h"
#include "base/Journal.h"
#include "formats/PolygoneGPX.h"
#include "formats/PolygoneKML.h"

#include <cmath>
#include <pugixml.hpp>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TESSAREL_CONFIG_DIR", TESSAREL_FUZZ_CONFIG, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".kml");
  TConversionSysteme conv;
  TListePolygonesSHP polygons;
  bool loaded = true;
  try {
    polygons = ReadKml(file, conv, "LT93");
  } catch (const TessarelError &) {
    loaded = false; // refused: the error names the file
  }
  Journal::Instance().Clear();
  for (int p = 0; p < polygons.GetNbPolygones(); ++p) {
    const TPolygoneSHP &poly = polygons.GetPolygone(p);
    FUZZ_CHECK(poly.GetNumero() == p);
    const int n = poly.GetNbSommets();
    // At least one converted point, then the closing copy of the first corner.
    FUZZ_CHECK(n >= 2);
    for (int i = 0; i < n - 1; ++i) {
      FUZZ_CHECK(poly.SommetAt(i).Numero == i);
      FUZZ_CHECK(std::isfinite(poly.SommetAt(i).X) && std::isfinite(poly.SommetAt(i).Y));
    }
    FUZZ_CHECK(poly.SommetAt(n - 1) == poly.SommetAt(0));
  }
  if (!loaded)
    return 0;
  std::string gpx = file + ".gpx";
  WriteGpx(gpx, polygons, conv, "LT93");
  pugi::xml_document doc;
  FUZZ_CHECK(doc.load_file(gpx.c_str()));
  // One track per polygon, one point per corner.
  int tracks = 0;
  for (pugi::xml_node trk : doc.child("gpx").children("trk")) {
    FUZZ_CHECK(tracks < polygons.GetNbPolygones());
    int points = 0;
    for (pugi::xml_node pt : trk.child("trkseg").children("trkpt"))
      (void)pt, ++points;
    FUZZ_CHECK(points == polygons.GetPolygone(tracks).GetNbSommets() + 1);
    ++tracks;
  }
  FUZZ_CHECK(tracks == polygons.GetNbPolygones());
  Journal::Instance().Clear();
  return 0;
}
