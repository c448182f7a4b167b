/*
 * Checks the vertex list: the sentinel at position 0, numbering, lookup by index, sorting,
 * bounding boxes, and copies that share storage yet change apart. `Initialise` adds the sentinel,
 * while `ClearListeVertex(false)` leaves the list truly empty.
 */
#include "geometry/VertexUnit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TListeVertex, SentinelAndNumbering) {
  ClearJournal();
  TListeVertex l;
  l.Initialise();
  // `Initialise` clears through `ClearListeVertex`, so both journal lines appear.
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TListeVertex.Initialise", "TListeVertex.ClearListeVertex"}));
  ASSERT_EQ(l.GetNbVertex(), 1);
  // The sentinel is number 0, unnamed, at (-1, -1, 0).
  EXPECT_EQ(l.GetVertex(0), (TVertexOrvane{0, "", -1, -1, 0}));
  l.AddVertexByXY(5, 6);
  EXPECT_EQ(l.GetVertex(1), (TVertexOrvane{1, "", 5, 6, 0}));
  EXPECT_THROW(l.GetVertex(2), std::out_of_range);
  EXPECT_THROW(l.GetVertex(-1), std::out_of_range);
  // With `false`, no sentinel is added, and numbering restarts at 0 for the next vertex.
  l.ClearListeVertex(false);
  EXPECT_EQ(l.GetNbVertex(), 0);
  l.AddVertexByXY(1, 2);
  EXPECT_EQ(l.GetVertex(0).Numero, 0);
}

TEST(TListeVertex, SearchAndSort) {
  TListeVertex l;
  l.ClearListeVertex(false);
  // A lookup that finds nothing, here on an empty list, returns a vertex numbered 0.
  EXPECT_EQ(l.FindVertexByIdx(7).Numero, 0);
  for (TIdxVertexOrvane n : {9, 7, 5})
    l.AddVertex({n, std::to_string(n), double(n), 0, 0});
  // The binary search looks at positions 1 then 0 and gives up; the scan finds position 2.
  EXPECT_EQ(l.FindDepth(0, 2, 5), -1);
  EXPECT_EQ(l.FindVertexByIdx(5).Nom, "5");
  EXPECT_EQ(l.FindVertexByIdx(6).Numero, 0);

  TListeVertex s;
  s.ClearListeVertex(false);
  // The index type holds values beyond 32 bits (2^33) and negative ones; the sort orders them
  // numerically.
  for (TIdxVertexOrvane n : {TIdxVertexOrvane(3), TIdxVertexOrvane(-2), TIdxVertexOrvane(1) << 33, TIdxVertexOrvane(1)})
    s.AddVertex({n, "", 0, 0, 0});
  s.TrierVertex();
  std::vector<TIdxVertexOrvane> order;
  for (int i = 0; i < s.GetNbVertex(); ++i)
    order.push_back(s.GetVertex(i).Numero);
  EXPECT_EQ(order, (std::vector<TIdxVertexOrvane>{-2, 1, 3, TIdxVertexOrvane(1) << 33}));
  EXPECT_EQ(s.FindDepth(0, 3, TIdxVertexOrvane(1) << 33), 3);

  TListeVertex withSentinel;
  withSentinel.Initialise();
  // With a sentinel present, looking up index 0 returns the sentinel itself, with X -1.
  EXPECT_EQ(withSentinel.FindVertexByIdx(0).X, -1.0);
}

TEST(TListeVertex, BoundingBoxSkipsPositionZero) {
  TListeVertex l;
  l.Initialise();
  l.SetMiniMaxi(false, 0);
  // With only the sentinel, the box keeps its start values, with no margin.
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{1.0E10, 1.0E10}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{-1.0E10, -1.0E10}));
  l.AddVertexByXY(10, 20);
  l.AddVertexByXY(30, 5);
  ClearJournal();
  l.SetMiniMaxi(true, 22);
  // Position 0 is skipped. (10, 20) and (30, 5) with margin 22 give X from 10 - 22 to 30 + 22 and
  // Y from 5 - 22 to 20 + 22.
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{-12, -17}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{52, 42}));
  EXPECT_EQ(JournalLines(),
            (std::vector<std::string>{"TListeVertex.SetMinMax()", "-- X: Mini =       -12.00;  Maxi =        52.00",
                                      "-- Y: Mini =       -17.00;  Maxi =        42.00"}));
  TListeVertex raw;
  raw.ClearListeVertex(false);
  raw.AddVertexByXY(-500, -500);
  raw.AddVertexByXY(1, 1);
  raw.SetMiniMaxi(false, 0);
  // Position 0 is skipped even when it holds a real vertex, so (-500, -500) is left out.
  EXPECT_EQ(raw.GetCoordsMini(), (TPoint2Df{1, 1}));
}

// Copies share their vertices: whichever list changes afterwards, the other keeps what it held.
TEST(TListeVertex, CopiesChangeApart) {
  const std::vector<std::pair<const char *, void (*)(TListeVertex &)>> changes = {
      {"AddVertexByXY", [](TListeVertex &l) { l.AddVertexByXY(7, 8); }},
      {"AddVertex",
       [](TListeVertex &l) {
         l.AddVertex({9, "n", 1, 2, 3});
       }},
      {"ClearListeVertex", [](TListeVertex &l) { l.ClearListeVertex(true); }},
      {"TrierVertex", [](TListeVertex &l) { l.TrierVertex(); }},
      {"Reserve then add",
       [](TListeVertex &l) {
         l.Reserve(100);
         l.AddVertexByXY(0, 0);
       }},
  };
  for (const auto &[name, change] : changes)
    for (const bool changeCopy : {false, true}) {
      SCOPED_TRACE(std::string(name) + (changeCopy ? " on the copy" : " on the original"));
      TListeVertex original;
      original.Initialise();
      original.AddVertex({5, "", 10, 20, 0});
      original.AddVertex({2, "", 30, 40, 0}); // out of order, for the sort
      TListeVertex assigned;
      assigned.Initialise();
      // `AssignVertices` shares the source's vertices, like the copy below. Each change must still
      // leave the other list as it was.
      assigned.AssignVertices(original);
      TListeVertex copy = original;
      std::vector<TVertexOrvane> before;
      for (int i = 0; i < original.GetNbVertex(); ++i)
        before.push_back(original.GetVertex(i));
      change(changeCopy ? copy : original);
      const TListeVertex &untouched = changeCopy ? original : copy;
      for (const TListeVertex *l : {&untouched, static_cast<const TListeVertex *>(&assigned)}) {
        ASSERT_EQ(l->GetNbVertex(), static_cast<int>(before.size()));
        for (int i = 0; i < l->GetNbVertex(); ++i)
          EXPECT_EQ(l->GetVertex(i), before[static_cast<size_t>(i)]);
      }
    }
}

TEST(TListeVertex, AssignVerticesKeepsItsBoundingBox) {
  TListeVertex source, target;
  source.Initialise();
  source.AddVertexByXY(100, 200);
  source.SetMiniMaxi(false, 0);
  target.Initialise();
  target.AddVertexByXY(1, 2);
  target.SetMiniMaxi(false, 0);
  target.AssignVertices(source);
  EXPECT_EQ(target.GetVertex(1), (TVertexOrvane{1, "", 100, 200, 0}));
  // The target keeps the box it computed before the assignment, (1, 2), not the source's.
  EXPECT_EQ(target.GetCoordsMini(), (TPoint2Df{1, 2}));
  // An empty list, never filled, shares nothing and reads as empty.
  TListeVertex never;
  // Assigning from a list never initialised leaves zero vertices, so the next vertex added takes
  // position 0.
  target.AssignVertices(never);
  EXPECT_EQ(target.GetNbVertex(), 0);
  target.AddVertexByXY(3, 4);
  EXPECT_EQ(target.GetVertex(0).X, 3);
  EXPECT_EQ(never.GetNbVertex(), 0);
}
