// Zone file: any readable file loads or is refused without a crash; what loads designates only
// vertices of its own list, and written again then read gives the same zones.
#include "FuzzSupport.h"
#include "core/Journal.h"
#include "geometry/UnitOrvaneZones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = InputFile(data, size, ".zones");
  TStructureZonesOrvane zones;
  zones.Initialise();
  bool loaded = false;
  try {
    loaded = zones.LoadFromFile(file);
  } catch (const std::exception &) {
    Journal::Instance().Clear();
    return 0; // a refused file: the error names it
  }
  Journal::Instance().Clear();
  if (!loaded) return 0;
  for (int z = 0; z < zones.GetNbZones(); ++z) {
    const TUneZone &zone = zones.ZoneAt(z);
    for (int i = 0; i < TListePointsZone::Size && zone.ListePointsZone[i] != -1; ++i)
      FUZZ_CHECK(zone.ListePointsZone[i] >= 0 && zone.ListePointsZone[i] < zones.GetNbreVertex());
  }
  std::string again = file + ".again";
  zones.ExportToZonesOrvane(again);
  TStructureZonesOrvane back;
  back.Initialise();
  FUZZ_CHECK(back.LoadFromFile(again));
  FUZZ_CHECK(back.GetNbZones() == zones.GetNbZones());
  for (int z = 0; z < zones.GetNbZones(); ++z) {
    FUZZ_CHECK(back.ZoneAt(z).IDZone == zones.ZoneAt(z).IDZone);
    FUZZ_CHECK(back.ZoneAt(z).ListePointsZone.Count() == zones.ZoneAt(z).ListePointsZone.Count());
  }
  Journal::Instance().Clear();
  return 0;
}
