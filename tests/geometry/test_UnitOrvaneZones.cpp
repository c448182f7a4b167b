/*
 * Checks the zone and vertex container in one sequence: an initialised structure has no zones and
 * one vertex at index 0, added vertices number from 1, and clearing returns to that state.
 */
#include "geometry/UnitOrvaneZones.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TStructureZonesOrvane, ZonesAndVertices) {
  ClearJournal();
  TStructureZonesOrvane s;
  s.Initialise();
  EXPECT_EQ(s.GetNbZones(), 0);
  EXPECT_EQ(s.GetNbVertex(), 1);
  EXPECT_EQ(s.GetVertexOrvane(0), (TVertexOrvane{0, "", -1, -1, 0}));
  EXPECT_THROW(s.GetVertexOrvane(1), std::out_of_range);

  TUneZone z = MakeZone(30, {1, 2});
  s.AddZone(z);
  z.NomZone = "changé";
  s.AddZone(z);
  s.AddZone(MakeZone(-2, {}));
  s.AddZone(MakeZone(7, {}));
  // Zone 0 keeps the name "Z" after z was renamed, so AddZone stores its own copy.
  EXPECT_EQ(s.GetZone(0).NomZone, "Z");
  EXPECT_EQ(s.GetZone(9), TUneZone{});
  ClearJournal();
  s.TrierListeZones();
  std::vector<int32_t> ids;
  for (int i = 0; i < s.GetNbZones(); ++i)
    ids.push_back(s.GetZone(i).IDZone);
  EXPECT_EQ(ids, (std::vector<int32_t>{-2, 7, 30, 30}));

  s.AddVertexOrvaneByXY(10, 20);
  s.AddVertexOrvaneByXY(-5, 40.5);
  EXPECT_EQ(s.GetVertexOrvane(2), (TVertexOrvane{2, "", -5, 40.5, 0}));
  // The minimum is taken per axis: X -5 from one added vertex, Y 20 from the other.
  s.SetMinMax();
  EXPECT_EQ(s.GetCoordsMini(), (TPoint2Df{-5, 20}));
  EXPECT_EQ(JournalLines().back(), "TStructureZonesOrvane.SetMinMax(-5.00 20.00 -> 10.00 40.50");

  s.ClearListeZones();
  s.ClearListeVertex();
  EXPECT_EQ(s.GetNbZones(), 0);
  EXPECT_EQ(s.GetNbVertex(), 1);
}
