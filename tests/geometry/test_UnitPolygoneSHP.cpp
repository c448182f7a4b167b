#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TPolygoneSHP> MakePolygone(int32_t numero, const std::string &nom,
                                           std::initializer_list<TPoint2Df> pts) {
  auto p = std::make_unique<TPolygoneSHP>();
  p->SetNumero(numero);
  p->SetNom(nom);
  for (const auto &pt : pts) p->AddSommetByXY(pt.X, pt.Y);
  return p;
}

} // namespace

TEST(TPolygoneSHP, CornersNumbersAndColours) {
  TPolygoneSHP p;
  EXPECT_EQ(p.GetNumero(), 0);
  EXPECT_EQ(p.GetCouleur(), 0);
  p.AddSommet({42, 1, 2, 0, 7});
  for (int i = 0; i < 4; ++i) p.AddSommetByXY(10 * i, 20 * i);
  // Numbered with the count before the append, whatever the numbers already there.
  EXPECT_EQ(p.GetSommet(0), (TPointSHP2F{42, 1, 2, 0, 7}));
  EXPECT_EQ(p.GetSommet(4), (TPointSHP2F{4, 30, 60, 0x00FF0000, -1}));
  p.AddSommetByXY(0, 0);
  EXPECT_EQ(p.GetSommet(5).Numero, 5);
  EXPECT_THROW(p.GetSommet(6), std::out_of_range);
  EXPECT_THROW(p.GetSommet(-1), std::out_of_range);

  p.PutSommet(10, {1, 1, 1, 1, 1});
  p.PutSommet(-1, {1, 1, 1, 1, 1});
  EXPECT_EQ(p.GetNbSommets(), 6);
  p.PutSommet(1, {9, 8, 7, 6, 5});
  EXPECT_EQ(p.GetSommet(1), (TPointSHP2F{9, 8, 7, 6, 5}));

  p.SetCouleur(255, 0, 0);
  EXPECT_EQ(p.GetCouleur(), 0x000000FF);
  p.SetCouleur(0x12, 0x34, 0x56);
  EXPECT_EQ(p.GetCouleur(), 0x563412);

  p.ClearListeSommets();
  EXPECT_EQ(p.GetNbSommets(), 0);
  EXPECT_THROW(p.ClosePolygone(), std::out_of_range);
}

TEST(TPolygoneSHP, ClosePolygoneAlwaysAppendsTheFirstCorner) {
  auto t = MakePolygone(1, "t", {{0, 0}, {10, 0}, {0, 10}});
  t->ClosePolygone();
  t->ClosePolygone();
  ASSERT_EQ(t->GetNbSommets(), 5);
  EXPECT_EQ(t->GetSommet(3), t->GetSommet(0));
  EXPECT_EQ(t->GetSommet(4), t->GetSommet(0));
}

TEST(TPolygoneSHP, PointArrays) {
  ClearJournal();
  auto sq = MakePolygone(1, "sq", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  TArrayPts2Df pts = sq->CreerListePtsPourPolygon2D();
  EXPECT_EQ(pts, (TArrayPts2Df{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  TPolygoneSHP empty;
  EXPECT_EQ(empty.CreerListePtsPourPolygon2D(), (TArrayPts2Df{{0, 0}}));
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TPolygoneSHP.CreerListePtsPourPolygon2D() : 4 sommets",
                                                      "TPolygoneSHP.CreerListePtsPourPolygon2D() : 0 sommets"}));

  TListeVertex noVertex;
  noVertex.ClearListeVertex(false);
  EXPECT_TRUE(sq->CreerFromIndexedVertexListePtsPourPolygon2D(noVertex).empty());

  TListeVertex lv;
  lv.Initialise();
  lv.AddVertexByXY(100, 200);
  lv.AddVertexByXY(300, 400);
  TPolygoneSHP q;
  for (int32_t idx : {2, 1, 0}) q.AddSommet({0, 0, 0, 0, idx});
  EXPECT_EQ(q.CreerFromIndexedVertexListePtsPourPolygon2D(lv),
            (TArrayPts2Df{{300, 400}, {100, 200}, {-1, -1}, {300, 400}}));
  // A corner without vertex stops the filling: the rest, closing point included, stays (0, 0).
  q.PutSommet(1, {0, 0, 0, 0, 3});
  EXPECT_EQ(q.CreerFromIndexedVertexListePtsPourPolygon2D(lv), (TArrayPts2Df{{300, 400}, {0, 0}, {0, 0}, {0, 0}}));
  q.PutSommet(1, {0, 0, 0, 0, -1});
  EXPECT_EQ(q.CreerFromIndexedVertexListePtsPourPolygon2D(lv), (TArrayPts2Df{{300, 400}, {0, 0}, {0, 0}, {0, 0}}));
}

TEST(TListePolygonesSHP, OwnershipAndBoundingBox) {
  ClearJournal();
  TListePolygonesSHP l;
  l.Initialise();
  EXPECT_EQ(l.GetNbPolygones(), 0);
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{0, 0}));
  l.SetMiniMaxi(true, 22);
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{1.0E10 - 22, 1.0E10 - 22}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{-1.0E10 + 22, -1.0E10 + 22}));

  l.AddPolygone(MakePolygone(1, "a", {{100, 200}}));
  l.SetMiniMaxi(true, 22);
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{78, 178}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{122, 222}));

  l.AddPolygone(MakePolygone(2, "b", {{-5, 300}, {50, -7}}));
  l.SetMiniMaxi(false, 22);
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{-5, -7}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{100, 300}));

  // The stored polygon itself, not a copy.
  l.GetPolygone(1).SetNom("changé");
  EXPECT_EQ(l.GetPolygone(1).GetNom(), "changé");
  EXPECT_THROW(l.GetPolygone(2), std::out_of_range);
  l.PutPolygone(0, MakePolygone(9, "nouveau", {}));
  l.PutPolygone(5, MakePolygone(10, "hors liste", {}));
  EXPECT_EQ(l.GetPolygone(0).GetNumero(), 9);
  EXPECT_EQ(l.GetNbPolygones(), 2);

  ClearJournal();
  l.ClearListePolygones();
  EXPECT_EQ(l.GetNbPolygones(), 0);
  // The box is not touched by clearing.
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{-5, -7}));
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TListePolygonesSHP.ClearListePolygones"}));
}
