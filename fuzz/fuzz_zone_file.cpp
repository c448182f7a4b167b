// Zone file: any readable file loads or is refused without a crash; what loads designates only
// vertices of its own list, and written again then read gives the same zones and vertices.
#include "FuzzSupport.h"
#include "base/Journal.h"
#include "formats/ZoneFile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".zones");
  TStructureZonesOrvane zones;
  try {
    zones = ReadZoneFile(file);
  } catch (const std::exception &) {
    Journal::Instance().Clear();
    return 0; // a refused file: the error names it
  }
  Journal::Instance().Clear();
  for (int z = 0; z < zones.GetNbZones(); ++z)
    for (const int32_t position : zones.ZoneAt(z).ListePointsZone.Points())
      FUZZ_CHECK(position >= 0 && position < zones.GetNbVertex());
  std::string again = file + ".again";
  WriteZoneFile(again, zones);
  const TStructureZonesOrvane back = ReadZoneFile(again);
  FUZZ_CHECK(back.GetNbZones() == zones.GetNbZones());
  for (int z = 0; z < zones.GetNbZones(); ++z) {
    const TUneZone &a = zones.ZoneAt(z), &b = back.ZoneAt(z);
    FUZZ_CHECK(b.IDZone == a.IDZone && b.IDMassif == a.IDMassif && b.Couleur == a.Couleur);
    FUZZ_CHECK(b.NomZone == a.NomZone);
    FUZZ_CHECK(b.NbPts == a.NbPts && b.ListePointsZone == a.ListePointsZone);
  }
  // Vertices at the same positions, with their numbers, to the centimetre.
  FUZZ_CHECK(back.GetNbVertex() == zones.GetNbVertex());
  for (int i = 1; i < zones.GetNbVertex(); ++i) {
    const TVertexOrvane &a = zones.ListeVertex().VertexAt(i), &b = back.ListeVertex().VertexAt(i);
    FUZZ_CHECK(b.Numero == a.Numero);
    FUZZ_CHECK(std::fabs(b.X - a.X) <= 0.005 + 1e-12 * std::fabs(a.X));
    FUZZ_CHECK(std::fabs(b.Y - a.Y) <= 0.005 + 1e-12 * std::fabs(a.Y));
  }
  Journal::Instance().Clear();
  return 0;
}
