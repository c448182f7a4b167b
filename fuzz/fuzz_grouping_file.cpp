// Grouping file: any file is refused with an error naming it, or groups a 4 x 4 grid of squares into
// zones whose rings are simple (no vertex twice, the closing one apart), start at their lowest
// vertex, and use every vertex left; without holes left out, the zones cover the grid exactly once.
#include "FuzzSupport.h"
#include "base/Errors.h"
#include "base/Journal.h"
#include "formats/ZoneGroupFile.h"
#include "geometry/Dissolve.h"
#include "geometry/StructureCheck.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// Zone (i, j) numbered 4 j + i + 1, counter-clockwise and closed; zone 6 turns the other way.
TStructureZonesOrvane Grid() {
  TStructureZonesOrvane s;
  s.Initialise();
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i)
      s.AddVertexOrvaneByXY(i * 100.0, j * 100.0);
  auto node = [](int i, int j) { return 5 * j + i + 1; };
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      TUneZone Z;
      Z.IDZone = 4 * j + i + 1;
      std::vector<int32_t> r = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
      if (Z.IDZone == 6)
        std::reverse(r.begin() + 1, r.end());
      r.push_back(r.front());
      for (size_t k = 0; k < r.size(); ++k)
        Z.ListePointsZone.Set(static_cast<int>(k), r[k]);
      Z.NbPts = static_cast<int32_t>(r.size());
      s.AddZone(Z);
    }
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string file = InputFile(data, size, ".groupes");
  ZoneGrouping grouping;
  try {
    grouping = ReadZoneGroupFile(file);
  } catch (const FileError &e) {
    FUZZ_CHECK(e.fileName() == file);
    Journal::Instance().Clear();
    return 0;
  }
  FUZZ_CHECK(!grouping.GroupOfZone.empty());
  static const TStructureZonesOrvane grid = Grid();
  TStructureZonesOrvane s = grid;
  const DissolveReport r = DissolveStructure(s, grouping);
  std::set<int32_t> used;
  double area = 0;
  for (int32_t z = 0; z < s.GetNbZones(); ++z) {
    std::vector<int32_t> ring;
    for (int i = 0; s.ZoneAt(z).ListePointsZone[i] != -1; ++i)
      ring.push_back(s.ZoneAt(z).ListePointsZone[i]);
    FUZZ_CHECK(ring.size() >= 4 && ring.front() == ring.back());
    ring.pop_back();
    FUZZ_CHECK(ring.front() == *std::min_element(ring.begin(), ring.end()));
    FUZZ_CHECK(std::set<int32_t>(ring.begin(), ring.end()).size() == ring.size());
    double twice = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
      FUZZ_CHECK(ring[i] > 0 && ring[i] < s.GetNbVertex());
      used.insert(ring[i]);
      const TVertexOrvane &a = s.ListeVertex().VertexAt(ring[i]),
                          &b = s.ListeVertex().VertexAt(ring[(i + 1) % ring.size()]);
      twice += a.X * b.Y - b.X * a.Y;
    }
    area += std::fabs(twice) / 2;
  }
  FUZZ_CHECK(static_cast<int32_t>(used.size()) == s.GetNbVertex() - 1);
  for (int32_t p = 1; p < s.GetNbVertex(); ++p)
    FUZZ_CHECK(s.ListeVertex().VertexAt(p).Numero == p);
  if (r.HolesDropped == 0)
    FUZZ_CHECK(std::fabs(area - 160000.0) < 1e-6);
  const StructureCheckResult check = CheckStructure(s, 1.0);
  for (const CheckFinding &f : check.Findings)
    FUZZ_CHECK(f.Kind != CheckKind::SelfCrossing && f.Kind != CheckKind::RepeatedVertex &&
               f.Kind != CheckKind::Collapsed && (f.Kind != CheckKind::Overlap || r.HolesDropped > 0));
  Journal::Instance().Clear();
  return 0;
}
