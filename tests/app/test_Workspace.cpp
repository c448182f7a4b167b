#include "app/Workspace.h"

#include "base/Errors.h"
#include "base/Parallel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Three squares side by side, each copy of a shared corner moved by a few metres.
const std::string kPolygons = "polygone\t10\tOuest\t255\t0\t0\r\n"
                              "    1\t0\t0\r\n    2\t100\t0\r\n    3\t100\t100\r\n    4\t0\t100\r\n    1\t0\t0\r\n"
                              "endpolygone\r\n"
                              "polygone\t20\tCentre\t0\t255\t0\r\n"
                              "    2\t103\t2\r\n    5\t200\t0\r\n    6\t200\t100\r\n    3\t98\t104\r\n    2\t103\t2\r\n"
                              "endpolygone\r\n"
                              "polygone\t30\tEst\t0\t0\t255\r\n"
                              "    5\t197\t-3\r\n    7\t300\t0\r\n    8\t300\t100\r\n    6\t201\t101\r\n"
                              "endpolygone\r\n";

std::vector<std::string> Names(const TListePolygonesSHP &l) {
  std::vector<std::string> r;
  for (int i = 0; i < l.GetNbPolygones(); ++i)
    r.push_back(l.GetPolygone(i).GetNom());
  return r;
}

} // namespace

TEST(Workspace, StartsWithInitialisedEmptyData) {
  ClearJournal();
  Workspace w;
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TListePolygonesSHP.Initialise", "TListeVertex.Initialise",
                                                      "TListeVertex.ClearListeVertex", "TListeVertex.Initialise",
                                                      "TListeVertex.ClearListeVertex"}));
  EXPECT_EQ(w.ListePolygones().GetNbPolygones(), 0);
  EXPECT_EQ(w.ListeVertex().GetNbVertex(), 1);
  EXPECT_EQ(w.StructureZonesOrvane().GetNbVertex(), 1);
  EXPECT_FALSE(w.CanRedessPolygonesSHP());
  EXPECT_FALSE(w.CanRedessGrapheOrvane());
  EXPECT_EQ(w.Tolerance(), 20.0);
}

TEST(Workspace, LoadPolygonsMergesWithTheTolerance) {
  TempDir dir;
  WriteFile(dir.file("p.txt"), kPolygons);
  Workspace w;
  w.LoadFichierPolygone(dir.file("p.txt"));
  EXPECT_TRUE(w.CanRedessPolygonesSHP());
  EXPECT_TRUE(w.CanRedessGrapheOrvane());
  // Sentinel, 5 seeded corners, then 2 + 2 new ones.
  EXPECT_EQ(w.ListeVertex().GetNbVertex(), 10);
  EXPECT_EQ(w.ListePolygones().GetPolygone(2).GetCouleur(), 0x00008000);
  EXPECT_EQ(w.ListePolygones().GetCoordsMini(), (TPoint2Df{0, -3}));

  w.SetTolerance(1);
  w.Calculer();
  EXPECT_EQ(w.ListeVertex().GetNbVertex(), 1 + 5 + 4 + 4);
  // The zone structure is only made by "generate".
  EXPECT_EQ(w.StructureZonesOrvane().GetNbZones(), 0);

  EXPECT_THROW(w.LoadFichierPolygone(dir.file("absent.txt")), FileError);
  EXPECT_TRUE(w.CanRedessPolygonesSHP());
  EXPECT_EQ(w.ListePolygones().GetNbPolygones(), 3);
}

TEST(Workspace, ZoneFileRoundTripRebuildsThePolygons) {
  TempDir dir;
  WriteFile(dir.file("p.txt"), kPolygons);
  Workspace w;
  w.LoadFichierPolygone(dir.file("p.txt"));
  w.GenererOrvaneStructure();
  ASSERT_EQ(w.StructureZonesOrvane().GetNbZones(), 3);
  w.SaveAsZonesOrvane(dir.file("z.txt"));
  w.SaveAsPolygons(dir.file("merged.txt"));

  Workspace r;
  ClearJournal();
  r.LoadOrvaneZones(dir.file("z.txt"));
  EXPECT_TRUE(r.CanRedessPolygonesSHP());
  EXPECT_EQ(Names(r.ListePolygones()), (std::vector<std::string>{"Ouest", "Centre", "Est"}));
  const TPolygoneSHP &centre = r.ListePolygones().GetPolygone(1);
  EXPECT_EQ(centre.GetNumero(), 20);
  ASSERT_EQ(centre.GetNbSommets(), 5);
  // Corners at the merged vertices, numbered 0, 1, 2, ..., cycle colours blue, green, red.
  EXPECT_EQ(centre.GetSommet(0), (TPointSHP2F{0, 100, 0, 0x00FF0000, -1}));
  EXPECT_EQ(centre.GetSommet(3), (TPointSHP2F{3, 100, 100, 0x00FF0000, -1}));
  EXPECT_EQ(centre.GetCouleur(), 0x00008000);
  EXPECT_EQ(r.ListePolygones().GetPolygone(2).GetCouleur(), 0x000000FF);
  const std::vector<std::string> j = JournalLines();
  EXPECT_NE(std::find(j.begin(), j.end(), "TForm1.GenererPolygonesSHPByOrvane"), j.end());
  EXPECT_NE(std::find(j.begin(), j.end(), "1 - Centre (5 sommets)"), j.end());

  // Written back as a polygon file, the zones read back give the same file.
  r.SaveAsPolygons(dir.file("again.txt"));
  EXPECT_EQ(ReadFile(dir.file("again.txt")), ReadFile(dir.file("merged.txt")));

  // And the polygon file, loaded and generated again, gives the same zones.
  Workspace p;
  p.LoadFichierPolygone(dir.file("merged.txt"));
  p.GenererOrvaneStructure();
  p.SaveAsZonesOrvane(dir.file("z2.txt"));
  EXPECT_EQ(ReadFile(dir.file("z2.txt")), ReadFile(dir.file("z.txt")));
}

TEST(Workspace, FailedZoneLoadChangesNothing) {
  TempDir dir;
  WriteFile(dir.file("p.txt"), kPolygons);
  Workspace w;
  w.LoadFichierPolygone(dir.file("p.txt"));
  w.GenererOrvaneStructure();
  w.SaveAsZonesOrvane(dir.file("before.txt"));

  // The second zone refers to a vertex the file does not have.
  WriteFile(dir.file("bad.txt"), "$VERTEX\r\n1\t0\t0\r\n2\t5\t5\r\n-1\r\n$ZONES\r\n1\t0\t$FF\tA\r\n1, 2\r\n"
                                 "2\t0\t$FF\tB\r\n1, 3\r\n-1\r\n");
  EXPECT_THROW(w.LoadOrvaneZones(dir.file("bad.txt")), FileError);
  EXPECT_THROW(w.LoadOrvaneZones(dir.file("absent.txt")), FileError);

  EXPECT_EQ(Names(w.ListePolygones()), (std::vector<std::string>{"Ouest", "Centre", "Est"}));
  w.SaveAsZonesOrvane(dir.file("after.txt"));
  EXPECT_EQ(ReadFile(dir.file("after.txt")), ReadFile(dir.file("before.txt")));
}

// The three squares merged into a structure, then simplified: the polygons and the drawn vertices
// follow the structure, so that the zone view and the exports show the simplified zones.
TEST(Workspace, SimplifyRebuildsPolygonsAndVerticesFromTheStructure) {
  TempDir dir;
  WriteFile(dir.file("p.txt"), kPolygons);
  Workspace w;
  w.LoadFichierPolygone(dir.file("p.txt"));
  // Before generation the structure holds no zone: the polygons stay as they are.
  const TArrayPts2Df corners = w.ListePolygones().GetPolygone(1).CreerListePtsPourPolygon2D();
  w.SimplifierStructure(1000);
  EXPECT_EQ(w.ListePolygones().GetPolygone(1).CreerListePtsPourPolygon2D(), corners);
  w.GenererOrvaneStructure();
  std::vector<TGraphicsColor> colours;
  for (int32_t p = 0; p < 3; ++p)
    colours.push_back(w.ListePolygones().GetPolygone(p).GetCouleur());
  EXPECT_NE(colours[0], colours[1]);
  const SimplifyReport r = w.SimplifierStructure(1000);
  EXPECT_LT(r.VertexAfter, r.VertexBefore);
  // Each zone keeps the colour the generation gave it.
  for (int32_t p = 0; p < 3; ++p)
    EXPECT_EQ(w.ListePolygones().GetPolygone(p).GetCouleur(), colours[p]) << p;
  const TStructureZonesOrvane &s = w.StructureZonesOrvane();
  EXPECT_EQ(Names(w.ListePolygones()), (std::vector<std::string>{"Ouest", "Centre", "Est"}));
  EXPECT_EQ(w.ListeVertex().GetNbVertex(), s.GetNbVertex());
  for (int32_t p = 0; p < 3; ++p) {
    const TPolygoneSHP &P = w.ListePolygones().GetPolygone(p);
    ASSERT_EQ(P.GetNbSommets(), s.ZoneAt(p).ListePointsZone.Count());
    for (int32_t i = 0; i < P.GetNbSommets(); ++i) {
      EXPECT_EQ(P.SommetAt(i).IndexOrvane, s.ZoneAt(p).ListePointsZone[i]);
      EXPECT_EQ(w.ListeVertex().VertexAt(P.SommetAt(i).IndexOrvane).X, P.SommetAt(i).X);
    }
  }
  EXPECT_TRUE(w.CanRedessGrapheOrvane());
  EXPECT_EQ(w.ListeVertex().GetCoordsMini().X, -22.0); // framed like a merge
}

// The three squares grouped: the two western ones into one zone, the eastern one left as it is. The
// polygons and the drawn vertices follow the structure, and the last check's findings go.
TEST(Workspace, GroupingRebuildsPolygonsAndVerticesFromTheStructure) {
  TempDir dir;
  WriteFile(dir.file("p.txt"), kPolygons);
  WriteFile(dir.file("g.csv"), "zone,groupe,nom\r\n10,1,Ouest et centre\r\n20,1\r\n");
  Workspace w;
  w.LoadFichierPolygone(dir.file("p.txt"));
  w.GenererOrvaneStructure();
  const TGraphicsColor west = w.ListePolygones().GetPolygone(0).GetCouleur();
  const TGraphicsColor east = w.ListePolygones().GetPolygone(2).GetCouleur();
  w.ControlerStructure(1000); // finds the squares' near vertices
  ASSERT_FALSE(w.Controle().Findings.empty());
  ClearJournal();
  const DissolveReport r = w.RegrouperZones(dir.file("g.csv"));
  EXPECT_EQ(r.ZonesAfter, 2);
  EXPECT_EQ(r.ZonesLeft, 1);
  EXPECT_TRUE(w.Controle().Findings.empty());
  const TStructureZonesOrvane &s = w.StructureZonesOrvane();
  EXPECT_EQ(Names(w.ListePolygones()), (std::vector<std::string>{"Ouest et centre", "Est"}));
  EXPECT_EQ(w.ListePolygones().GetPolygone(0).GetNumero(), 1);
  // The group takes its first member's colour, the zone left alone keeps its own.
  EXPECT_EQ(w.ListePolygones().GetPolygone(0).GetCouleur(), west);
  EXPECT_EQ(w.ListePolygones().GetPolygone(1).GetCouleur(), east);
  EXPECT_EQ(w.ListeVertex().GetNbVertex(), s.GetNbVertex());
  for (int32_t p = 0; p < 2; ++p) {
    const TPolygoneSHP &P = w.ListePolygones().GetPolygone(p);
    ASSERT_EQ(P.GetNbSommets(), s.ZoneAt(p).ListePointsZone.Count());
    for (int32_t i = 0; i < P.GetNbSommets(); ++i)
      EXPECT_EQ(P.SommetAt(i).IndexOrvane, s.ZoneAt(p).ListePointsZone[i]);
  }
  // The rectangle: six vertices from its lowest, closed as the generation closes its rings.
  EXPECT_EQ(s.ZoneAt(0).NbPts, 7);
  const auto lines = JournalLines();
  for (const char *line : {"2 zones à regrouper lues", "1 groupes, 1 zones absentes du regroupement restent telles "
                                                       "quelles"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  EXPECT_TRUE(w.CanRedessGrapheOrvane());
}

TEST(Workspace, ZonesBecomePolygonsInCycleColours) {
  TStructureZonesOrvane s;
  s.Initialise();
  for (int i = 1; i <= 12; ++i)
    s.AddVertexOrvaneByXY(i * 10.0, i * 100.0);
  for (int z = 0; z < 5; ++z) {
    TUneZone zone;
    zone.IDZone = z;
    zone.NomZone = "Z";
    zone.NomZone += std::to_string(z);
    if (z != 4)
      for (int i = 0; i < 3; ++i)
        zone.ListePointsZone.Set(i, std::vector<int32_t>{5, 9, 12}[i]);
    s.AddZone(zone);
  }
  const TListePolygonesSHP l = Workspace::GenererPolygonesSHPByOrvane(s);
  ASSERT_EQ(l.GetNbPolygones(), 5);
  std::vector<TGraphicsColor> colours;
  for (int i = 0; i < 5; ++i)
    colours.push_back(l.GetPolygone(i).GetCouleur());
  // A zone without points gives a polygon without corners and colour 0.
  EXPECT_EQ(colours, (std::vector<TGraphicsColor>{0x00FF0000, 0x00008000, 0x000000FF, 0x00000080, 0}));
  EXPECT_EQ(l.GetPolygone(0).CreerListePtsPourPolygon2D(),
            (TArrayPts2Df{{50, 500}, {90, 900}, {120, 1200}, {50, 500}}));
  EXPECT_EQ(l.GetPolygone(0).GetSommet(2).Numero, 2);
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{50, 500}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{120, 1200}));
}

// Made by chunks of zones on several threads, the polygons are those one thread makes, in zone
// order.
TEST(Workspace, PolygonsOfAStructureAlikeOnOneAndFourThreads) {
  TStructureZonesOrvane s;
  s.Initialise();
  for (int i = 1; i <= 100; ++i)
    s.AddVertexOrvaneByXY(i * 10.0, (i % 7) * 100.0);
  for (int z = 0; z < 5000; ++z) {
    TUneZone zone;
    zone.IDZone = z;
    zone.NomZone = "Z";
    zone.NomZone += std::to_string(z);
    zone.Couleur = z * 37;
    for (int i = 0; i < z % 5; ++i)
      zone.ListePointsZone.Set(i, 1 + (z + i * 13) % 100);
    s.AddZone(zone);
  }
  for (const bool onVertex : {false, true}) {
    const TListePolygonesSHP one = Workspace::GenererPolygonesSHPByOrvane(s, onVertex, Executor(1));
    const TListePolygonesSHP four = Workspace::GenererPolygonesSHPByOrvane(s, onVertex, Executor(4));
    ASSERT_EQ(four.GetNbPolygones(), 5000);
    for (int32_t p = 0; p < 5000; ++p) {
      const TPolygoneSHP &a = one.GetPolygone(p), &b = four.GetPolygone(p);
      ASSERT_EQ(a.GetNumero(), p);
      ASSERT_EQ(b.GetNumero(), p);
      ASSERT_EQ(a.GetNom(), b.GetNom());
      ASSERT_EQ(a.GetCouleur(), b.GetCouleur());
      ASSERT_EQ(a.GetNbSommets(), p % 5);
      ASSERT_EQ(b.GetNbSommets(), p % 5);
      for (int32_t k = 0; k < a.GetNbSommets(); ++k)
        ASSERT_EQ(a.GetSommet(k), b.GetSommet(k));
    }
    EXPECT_EQ(one.GetCoordsMini(), four.GetCoordsMini());
    EXPECT_EQ(one.GetCoordsMaxi(), four.GetCoordsMaxi());
  }
}

TEST(Workspace, ControlerStructureReachesTwiceTheToleranceUntilTheStructureChanges) {
  TempDir dir;
  WriteFile(dir.file("p.txt"), kPolygons);
  Workspace w;
  // 3 m leaves most copies of the shared corners apart, 3.6 to 4.5 m from each other.
  w.SetTolerance(3);
  w.LoadFichierPolygone(dir.file("p.txt"));
  w.GenererOrvaneStructure();
  const StructureCheckResult &R = w.ControlerStructure();
  EXPECT_EQ(R.Near, 6);
  EXPECT_EQ(&w.Controle(), &R);
  EXPECT_GT(R.CountByKind[static_cast<size_t>(CheckKind::NearMiss)], 0);
  w.SaveControle(dir.file("r.csv"));
  const std::string csv = ReadFile(dir.file("r.csv"));
  EXPECT_EQ(csv.substr(0, 22), "kind,zones,x,y,value\r\n");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(R.Findings.size()) + 1);

  // Generated again, the structure's findings are gone; with 20 m it has none.
  w.SetTolerance(20);
  w.GenererOrvaneStructure();
  EXPECT_TRUE(w.Controle().Findings.empty());
  EXPECT_TRUE(w.ControlerStructure().Findings.empty());
  EXPECT_EQ(w.Controle().Near, 40);
  // A zone file loaded in its place: the same.
  w.SaveAsZonesOrvane(dir.file("z.txt"));
  w.ControlerStructure(1000);
  w.LoadOrvaneZones(dir.file("z.txt"));
  EXPECT_EQ(w.Controle().Near, 0);
}
