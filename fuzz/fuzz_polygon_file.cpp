// Polygon text file: any readable file loads without an error; merging gives every corner a
// vertex within the tolerance; the zone structure written as a zone file, or as a polygon file,
// reads back the same.
#include "FuzzSupport.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "formats/PolygonFile.h"
#include "formats/ZoneFile.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".txt");
  TListePolygonesSHP polygons = ReadPolygonFile(file);
  Journal::Instance().Clear();

  TListeVertex vertices;
  const double tolerance = 20.0;
  polygons.ProcessVertex(vertices, tolerance);
  for (int p = 0; p < polygons.GetNbPolygones(); ++p) {
    const TPolygoneSHP &poly = polygons.GetPolygone(p);
    for (int i = 0; i < poly.GetNbSommets(); ++i) {
      const TPointSHP2F &c = poly.SommetAt(i);
      if (!std::isfinite(c.X) || !std::isfinite(c.Y))
        continue;
      FUZZ_CHECK(c.IndexOrvane >= 1 && c.IndexOrvane < vertices.GetNbVertex());
      FUZZ_CHECK(GetDistance(c, vertices.VertexAt(c.IndexOrvane)) <= tolerance);
    }
  }

  TStructureZonesOrvane zones;
  zones.Initialise();
  polygons.GenererOrvaneStructure(zones, tolerance);
  std::string zoneFile = file + ".zones";
  WriteZoneFile(zoneFile, zones);
  const TStructureZonesOrvane back = ReadZoneFile(zoneFile);
  FUZZ_CHECK(back.GetNbZones() == zones.GetNbZones());
  FUZZ_CHECK(back.GetNbVertex() == zones.GetNbVertex());
  // The reader orders the zones by number, keeping the order of equal numbers.
  std::vector<const TUneZone *> sorted;
  for (int z = 0; z < zones.GetNbZones(); ++z)
    sorted.push_back(&zones.ZoneAt(z));
  std::stable_sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->IDZone < b->IDZone; });
  for (int z = 0; z < zones.GetNbZones(); ++z) {
    const TUneZone &a = *sorted[static_cast<size_t>(z)], &b = back.ZoneAt(z);
    FUZZ_CHECK(b.IDZone == a.IDZone && b.NomZone == a.NomZone && b.Couleur == a.Couleur);
    // Point lists of any length read back whole, up to their first -1.
    const std::span<const int32_t> pa = a.ListePointsZone.Points(), pb = b.ListePointsZone.Points();
    FUZZ_CHECK(std::equal(pa.begin(), pa.end(), pb.begin(), pb.end()));
  }

  // The structure as a polygon file, read again: one polygon per zone, in zone order, with its
  // number, name, colour, and the numbers and rounded coordinates of its vertices.
  std::string shpFile = file + ".shp.txt";
  WritePolygonFile(shpFile, zones);
  const TListePolygonesSHP shp = ReadPolygonFile(shpFile);
  FUZZ_CHECK(shp.GetNbPolygones() == zones.GetNbZones());
  for (int z = 0; z < zones.GetNbZones(); ++z) {
    const TUneZone &zone = zones.ZoneAt(z);
    const TPolygoneSHP &poly = shp.GetPolygone(z);
    FUZZ_CHECK(poly.GetNumero() == zone.IDZone && poly.GetNom() == zone.NomZone);
    FUZZ_CHECK(poly.GetCouleur() == (zone.Couleur & 0x00FFFFFF));
    FUZZ_CHECK(poly.GetNbSommets() == zone.ListePointsZone.Count());
    for (int i = 0; i < poly.GetNbSommets(); ++i) {
      const TVertexOrvane &v = zones.ListeVertex().VertexAt(zone.ListePointsZone[i]);
      const TPointSHP2F &c = poly.SommetAt(i);
      // Numbers past 32 bits do not read back; positions here are far below.
      FUZZ_CHECK(c.Numero == v.Numero);
      FUZZ_CHECK(std::fabs(c.X - v.X) <= 0.5 + 1e-12 * std::fabs(v.X));
      FUZZ_CHECK(std::fabs(c.Y - v.Y) <= 0.5 + 1e-12 * std::fabs(v.Y));
    }
  }
  Journal::Instance().Clear();
  return 0;
}
