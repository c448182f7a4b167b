#include "roads/OSMUtilitiesWays.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "support/KeyValue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

TEST(OsmWays, ChannelOfASectionName) {
  const std::pair<const char *, const char *> cases[] = {
      {"Troncon_5521.10 1", "5521.10 1"},
      {"R1_12B_Nord", "12B"},
      {"R1", ""},
      {"R1_ 12B _x", "12B"},
      {"_", ""},
      {"a__b", ""},
      {"_x_", "x"},
      {"", ""},
  };
  for (const auto &[name, channel] : cases)
    EXPECT_EQ(GetNomCanalByNomTroncon(name), channel) << name;
}

TEST(OsmWays, TravelTime) {
  const struct {
    double length, speed, seconds;
  } cases[] = {
      {1200, 50, 86.4}, // metres at km/h
      {100, -1, -360},  // no speed limit: written as it comes
      {-1, -1, 3.6},    // fewer than two nodes, no speed limit
      {100, 0, -1},     // a speed limit of 0
  };
  for (const auto &c : cases) {
    TOsmWay w;
    w.SetLongueurTroncon(c.length);
    w.SetMaxSpeed(c.speed);
    EXPECT_DOUBLE_EQ(TravelTimeSeconds(w), c.seconds) << c.length << " m at " << c.speed;
  }
}

// Lengths follow the node references by number, whatever the order of the node list.
TEST(OsmWays, SectionLength) {
  ClearJournal();
  TOSMStructureWays s;
  s.AddAVertex({7, "", 0.0, 0.0, 0});
  s.AddAVertex({3, "", 3.0, 4.0, 0});
  s.AddAVertex({5, "", 3.0, 0.0, 0});
  const struct {
    std::vector<TIdxVertexOrvane> nodes;
    double length;
  } cases[] = {
      {{}, -1}, {{7}, -1}, {{7, 3}, 5}, {{7, 5, 3, 7}, 12}, {{7, 404}, -1},
  };
  for (const auto &c : cases) {
    TOsmWay w;
    w.SetNameWay("A_1");
    w.AddVertexIndexes(c.nodes);
    EXPECT_EQ(s.CalcLongueurTronconWay(w), c.length) << c.nodes.size();
  }
  EXPECT_EQ(JournalLines(),
            std::vector<std::string>{
                "TOSMStructureWays.CalcLongueurTronconWay: noeud 404 introuvable dans le tronçon \"A_1\""});
}

// The window's structure logs its creation and its end; the reader's structures log neither, and
// contents moved into the window's do not change what it logs.
TEST(OsmWays, StartAndEndAreLogged) {
  ClearJournal();
  {
    TOSMStructureWays s([] { AfficherMessage("starting"); });
    EXPECT_EQ(s.GetNbVertex(), 1) << "the sentinel";
    EXPECT_EQ(s.FindAVertexByIdx(0).X, -1.0);
    EXPECT_EQ(JournalLines(),
              (std::vector<std::string>{"TOSMStructureWays: Initialisation objet XML", "TListeVertex.ClearListeVertex",
                                        "starting", "TOSMStructureWays.ClearListeWays", "Pret a utiliser"}));
    ClearJournal();
    TOSMStructureWays read;
    read.AddAVertex({4, "", 1.0, 2.0, 0});
    read.AddWay(std::make_unique<TOsmWay>());
    {
      TOSMStructureWays moved(std::move(read));
      s = std::move(moved);
    }
    EXPECT_TRUE(JournalLines().empty());
    EXPECT_EQ(s.GetNbVertex(), 1);
    EXPECT_EQ(s.FindAVertexByIdx(4).X, 1.0);
    EXPECT_EQ(s.GetNbWays(), 1);
    EXPECT_EQ(read.GetNbVertex(), 0) << "moved from: empty";
    EXPECT_EQ(read.GetNbWays(), 0);
  }
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TOSMStructureWays.Free", "TListeVertex.ClearListeVertex",
                                                      "TOSMStructureWays.ClearListeWays"}));
}

// The box is the one SetMiniMaxi last computed, whatever nodes were moved in since.
TEST(OsmWays, BoxOfTheNodes) {
  TOSMStructureWays s;
  EXPECT_EQ(s.GetCoordsMini(), (TPoint2Df{0, 0}));
  EXPECT_EQ(s.GetCoordsMaxi(), (TPoint2Df{0, 0}));
  s.AddAVertex({9, "", 1000.0, 1000.0, 0}); // position 0 is left out, as the vertex list does
  s.AddAVertex({1, "", 10.0, 20.0, 0});
  s.AddAVertex({2, "", 30.0, 25.0, 0});
  s.SetMiniMaxi(true, 100.0);
  EXPECT_EQ(s.GetCoordsMini(), (TPoint2Df{-90, -80}));
  EXPECT_EQ(s.GetCoordsMaxi(), (TPoint2Df{130, 125}));
  s = TOSMStructureWays();
  EXPECT_EQ(s.GetNbVertex(), 0);
  EXPECT_EQ(s.GetCoordsMini(), (TPoint2Df{-90, -80}));
  EXPECT_EQ(s.GetCoordsMaxi(), (TPoint2Df{130, 125}));
}

TEST(OsmWays, PositionsOutsideTheListsThrow) {
  TOSMStructureWays s;
  s.AddWay(std::make_unique<TOsmWay>());
  EXPECT_THROW(s.GetWay(1), std::out_of_range);
  EXPECT_THROW(s.GetWay(-1), std::out_of_range);
  EXPECT_THROW(s.GetWay(0).GetVertexIndex(0), std::out_of_range);
  EXPECT_THROW(s.GetAVertex(0), std::out_of_range);
}
