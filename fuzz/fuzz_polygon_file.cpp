// Polygon text file: any readable file loads without an error; merging gives every corner a
// vertex within the tolerance; the zone structure written as a zone file reads back the same.
#include "FuzzSupport.h"
#include "core/GPFunctions.h"
#include "core/Journal.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".txt");
  TListePolygonesSHP polygons;
  polygons.LoadFromFichier(file);
  Journal::Instance().Clear();

  TListeVertex vertices;
  const double tolerance = 20.0;
  FUZZ_CHECK(polygons.ProcessVertex(vertices, tolerance));
  for (int p = 0; p < polygons.GetNbPolygones(); ++p) {
    const TPolygoneSHP &poly = polygons.GetPolygone(p);
    for (int i = 0; i < poly.GetNbSommets(); ++i) {
      const TPointSHP2F &c = poly.SommetAt(i);
      if (!std::isfinite(c.X) || !std::isfinite(c.Y)) continue;
      FUZZ_CHECK(c.IndexOrvane >= 1 && c.IndexOrvane < vertices.GetNbVertex());
      FUZZ_CHECK(GetDistance(c, vertices.VertexAt(c.IndexOrvane)) <= tolerance);
    }
  }

  TStructureZonesOrvane zones;
  zones.Initialise();
  polygons.GenererOrvaneStructure(zones, tolerance);
  std::string zoneFile = file + ".zones";
  zones.ExportToZonesOrvane(zoneFile);
  TStructureZonesOrvane back;
  back.Initialise();
  if (back.LoadFromFile(zoneFile)) {
    FUZZ_CHECK(back.GetNbZones() == zones.GetNbZones());
    FUZZ_CHECK(back.GetNbreVertex() == zones.GetNbreVertex());
  }
  Journal::Instance().Clear();
  return 0;
}
