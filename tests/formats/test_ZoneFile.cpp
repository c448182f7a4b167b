// The Orvane zone file (formats/ZoneFile.cpp): reader and writer.
#include "formats/ZoneFile.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "formats/PolygonFile.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Two zones sharing the edge between vertices 2 and 3, as a zone file.
const std::string kTwoZones = CrLf({
    "$COMMUNES",
    "2",
    "7\t0\t400\t300\tSud",
    "12\t0\t200\t300\tNord",
    "-1",
    "$VERTEX",
    "1\t100.00\t200.00\t0.00",
    "2\t300.00\t200.00\t0.00",
    "3\t300.00\t400.00\t0.00",
    "4\t100.00\t400.00\t0.00",
    "5\t500.00\t200.00\t0.00",
    "6\t500.00\t400.00\t0.00",
    "-1",
    "$ZONES",
    "7\t0\t$FFFF\tSud",
    "2, 5, 6, 3, 2",
    "12\t0\t$FFFF00\tNord",
    "1, 2, 3, 4, 1",
    "-1",
});

} // namespace

TEST(ZoneFile, ReadThenWrittenBackByteForByte) {
  TempDir dir;
  WriteFile(dir.file("z.txt"), kTwoZones);
  ClearJournal();
  const TStructureZonesOrvane s = ReadZoneFile(dir.file("z.txt"));
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{
                                "TListeVertex.Initialise",
                                "TListeVertex.ClearListeVertex",
                                "TStructureZonesOrvane.LoadFromFile(" + dir.file("z.txt") + ")",
                                "Passe dans la section $VERTEX en ligne 6",
                                "  >> Liste vertex OK (7 vertex)",
                                "Passe dans la section $ZONES en ligne 14",
                                "2, 5, 6, 3, 2",
                                "Zone: 5 points - Sud",
                                "1, 2, 3, 4, 1",
                                "Zone: 5 points - Nord",
                                ">> Liste zones OK (2 zones)",
                                "TStructureZonesOrvane.TrierListeZones",
                                "TListeVertex.SetMinMax()",
                                "-- X: Mini =       100.00;  Maxi =       500.00",
                                "-- Y: Mini =       200.00;  Maxi =       400.00",
                                "TStructureZonesOrvane.SetMinMax(100.00 200.00 -> 500.00 400.00",
                            }));
  // Zone 0 is Sud, as in the file. $FFFF reads as hexadecimal. Its bounds come from vertices 2, 5,
  // 6 and 3: X from 300 to 500 and Y from 200 to 400. Their middle (400, 300) is the centre on
  // Sud's $COMMUNES line.
  const TUneZone sud = s.GetZone(0);
  EXPECT_EQ(sud.Couleur, 0xFFFF);
  EXPECT_EQ(sud.NbPts, 5);
  EXPECT_TRUE(sud.Drawn);
  EXPECT_EQ(sud.Bounds_X1, 300);
  EXPECT_EQ(sud.Bounds_Y2, 400);

  ClearJournal();
  // Writing the read structure gives back the input exactly, and logs only the export line.
  WriteZoneFile(dir.file("out.txt"), s);
  EXPECT_EQ(ReadFile(dir.file("out.txt")), kTwoZones);
  EXPECT_EQ(JournalLines(),
            (std::vector<std::string>{"TStructureZonesOrvane.ExportToZonesOrvane(" + dir.file("out.txt") + ")"}));

  WritePolygonFile(dir.file("shp.txt"), s);
  // The colour is written low byte first: 0xFFFF gives 255 255 0 and 0xFFFF00 gives 0 255 255.
  EXPECT_EQ(
      ReadFile(dir.file("shp.txt")),
      CrLf({"polygone\t7\tSud\t255\t255\t0", "    2\t300\t200", "    5\t500\t200", "    6\t500\t400", "    3\t300\t400",
            "    2\t300\t200", "endpolygone", "polygone\t12\tNord\t0\t255\t255", "    1\t100\t200", "    2\t300\t200",
            "    3\t300\t400", "    4\t100\t400", "    1\t100\t200", "endpolygone"}));
}

TEST(ZoneFile, ReaderEdgeCases) {
  TempDir dir;
  const std::string f = dir.file("z.txt");
  // Vertex section: a title with a blank after it, a blank line, comments, a heading, short lines.
  WriteFile(f, "$VERTEX \n$VERTEX\nNumero\tX\tY\n\n# commentaire\n#\t1\t2\n5\n\t7\t8\n$10\t1.5\t2,5\n-1\t9\t9\n"
               "$ZONES\n1\t2\t$FF00\tA  \n1, 2, 3\n2\t0\t255\tB\n-1\n3\t0\t0\tC\n3, x, 4\n-1\n");
  ClearJournal();
  const TStructureZonesOrvane s = ReadZoneFile(f);
  std::vector<TVertexOrvane> v;
  for (int i = 1; i < s.GetNbVertex(); ++i)
    v.push_back(s.GetVertexOrvane(i));
  // Slot 0 is skipped; the four vertices keep their read numbers 0, 5, 0 and 16.
  EXPECT_EQ(v, (std::vector<TVertexOrvane>{{0, "", 0, 0, 0}, {5, "", 0, 0, 0}, {0, "", 7, 8, 0}, {16, "", 1.5, 0, 0}}));
  const std::vector<std::string> j = JournalLines();
  EXPECT_EQ(j[3], "Passe dans la section $VERTEX en ligne 2");
  EXPECT_EQ(j[4], ">> Ligne 4 vide");
  ASSERT_EQ(s.GetNbZones(), 3);
  const TUneZone a = s.GetZone(0), b = s.GetZone(1), c = s.GetZone(2);
  EXPECT_EQ(a.Couleur, 0x00FF00);
  EXPECT_EQ(a.IDMassif, 2);
  EXPECT_EQ(a.NomZone, "A");
  EXPECT_EQ(a.NbPts, 3);
  // Zone points index vertices by position, not by number. Positions 1, 2 and 3 are (0, 0), (0, 0)
  // and (7, 8), so the bounds are 0..7 by 0..8.
  EXPECT_EQ((std::vector<double>{a.Bounds_X1, a.Bounds_Y1, a.Bounds_X2, a.Bounds_Y2}),
            (std::vector<double>{0, 0, 7, 8}));
  // A point list "-1" is a zone without points; an item that is not a number ends the list.
  EXPECT_EQ(b.Couleur, 0xFF);
  EXPECT_EQ(b.NbPts, 0);
  EXPECT_EQ(b.ListePointsZone[0], -1);
  EXPECT_EQ(c.NbPts, 1);
  // After the last point the list holds -1, here at index 1.
  EXPECT_EQ(c.ListePointsZone[1], -1);

  // No "$VERTEX": nothing read, and no error.
  WriteFile(f, "$COMMUNES\r\n0\r\n-1\r\n");
  ClearJournal();
  // Only the slot at index 0 remains.
  EXPECT_EQ(ReadZoneFile(f).GetNbVertex(), 1);
  const std::vector<std::string> lines = JournalLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), ">> Liste zones OK (0 zones)"), lines.end());

  ClearJournal();
  EXPECT_THROW(ReadZoneFile(dir.file("absent.txt")), FileError);
  // The first three lines come from setting up the structure and opening the read.
  EXPECT_EQ(JournalLines()[3], ">> Fichier " + dir.file("absent.txt") + " introuvable");
}

// A point list of any length reads back whole, and is written whole: past 10,001 points with one
// warning naming the zones, which older readers would cut.
TEST(ZoneFile, LongPointListsReadAndWrittenWhole) {
  TempDir dir;
  struct Case {
    int points;
    bool warned;
  };
  // 10,001 points is the last length without a warning.
  for (const Case c : {Case{10001, false}, Case{10002, true}, Case{25000, true}}) {
    SCOPED_TRACE(c.points);
    std::string points = "1";
    // The points run 1, then 2, 3, 1, 2 and so on, so the last one, at index n - 1, is 1 + (n - 1)
    // % 3; for 10001 that is 1 + 10000 % 3 = 2.
    for (int i = 1; i < c.points; ++i)
      points += ", " + std::to_string(1 + i % 3);
    WriteFile(dir.file("z.txt"), CrLf({"$VERTEX", "1\t0\t0", "2\t1\t1", "3\t0\t1", "-1", "$ZONES", "4\t0\t0\tLong",
                                       points, "7\t0\t0\tCourte", "1, 2, 3", "-1"}));
    const TStructureZonesOrvane s = ReadZoneFile(dir.file("z.txt"));
    const TUneZone z = s.GetZone(0);
    EXPECT_EQ(z.NbPts, c.points);
    EXPECT_EQ(z.ListePointsZone.Count(), c.points);
    EXPECT_EQ(z.ListePointsZone[c.points - 1], 1 + (c.points - 1) % 3);
    EXPECT_EQ(z.ListePointsZone[c.points], -1);

    ClearJournal();
    std::vector<std::string> warnings;
    // The listener is added only around the write, so warnings from the reads are not collected.
    const int listener =
        Journal::Instance().AddWarningListener([&](const std::string &line) { warnings.push_back(line); });
    WriteZoneFile(dir.file("w.txt"), s);
    Journal::Instance().RemoveListener(listener);
    EXPECT_NE(ReadFile(dir.file("w.txt")).find("\r\n" + points + "\r\n"), std::string::npos)
        << "the point list written whole";
    const TStructureZonesOrvane r = ReadZoneFile(dir.file("w.txt"));
    EXPECT_EQ(r.GetZone(0).ListePointsZone, z.ListePointsZone);
    // Only the long zone is named; "Courte" has 3 points and is left out.
    if (c.warned)
      EXPECT_EQ(warnings,
                std::vector<std::string>{Format(
                    "Fichier \"%s\" : zones de plus de 10001 points, écrites en entier : 4 = Long (%d points) ; "
                    "d'anciens lecteurs s'arrêtent à 10001 points (\"Simplifier la structure\" les ramène en dessous)",
                    {dir.file("w.txt"), c.points})});
    else
      EXPECT_EQ(warnings, std::vector<std::string>{});
  }
}

TEST(ZoneFile, PointWithoutVertexNamesFileAndLine) {
  TempDir dir;
  const std::string f = dir.file("z.txt");
  for (const char *bad : {"1, 3", "1, -2", "9"}) {
    SCOPED_TRACE(bad);
    WriteFile(f,
              CrLf({"$VERTEX", "1\t0\t0", "2\t1\t1", "-1", "$ZONES", "4\t0\t0\tA", "1, 2", "5\t0\t0\tB", bad, "-1"}));
    try {
      ReadZoneFile(f);
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.fileName(), f);
      EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("ligne 9"), std::string::npos) << e.what();
    }
  }
}

TEST(ZoneFile, WritersDetails) {
  TempDir dir;
  TStructureZonesOrvane s;
  s.Initialise();
  s.AddVertexOrvaneByXY(100.004, -7.5);
  TUneZone a = MakeZone(3, {1}, "Un nom avec espaces");
  a.Bounds_X1 = 100;
  a.Bounds_Y1 = 200;
  a.Bounds_X2 = 300;
  a.Bounds_Y2 = 400;
  a.Couleur = 0x00008000;
  a.IDMassif = 9;
  s.AddZone(a);
  s.AddZone(MakeZone(4, {}, "Vide"));
  WriteZoneFile(dir.file("z.txt"), s);
  // Zone 3's centre (200, 300) is the middle of its bounds; "Vide" has no bounds and gets 0 0.
  // Vertices are written with two decimals, so 100.004 becomes 100.00. Colours are written in
  // hexadecimal without padding, $8000 and $0. A zone without points gets the point list "-1", and
  // a second "-1" ends the list.
  EXPECT_EQ(ReadFile(dir.file("z.txt")),
            CrLf({"$COMMUNES", "2", "3\t0\t200\t300\tUn nom avec espaces", "4\t0\t0\t0\tVide", "-1", "$VERTEX",
                  "1\t100.00\t-7.50\t0.00", "-1", "$ZONES", "3\t9\t$8000\tUn nom avec espaces", "1", "4\t0\t$0\tVide",
                  "-1", "-1"}));
  // Read back: the zone without points stays without points.
  const TStructureZonesOrvane r = ReadZoneFile(dir.file("z.txt"));
  ASSERT_EQ(r.GetNbZones(), 2);
  EXPECT_EQ(r.GetZone(1).NbPts, 0);
  EXPECT_EQ(r.GetZone(0).IDMassif, 9);

  WritePolygonFile(dir.file("p.txt"), s);
  // Polygon coordinates are rounded to whole numbers: 100.004 gives 100 and -7.5 gives -8.
  EXPECT_EQ(ReadFile(dir.file("p.txt")), CrLf({"polygone\t3\tUn nom avec espaces\t0\t128\t0", "    1\t100\t-8",
                                               "endpolygone", "polygone\t4\tVide\t0\t0\t0", "endpolygone"}));

  TStructureZonesOrvane empty;
  empty.Initialise();
  // A structure without zones writes an empty file.
  WritePolygonFile(dir.file("p.txt"), empty);
  EXPECT_EQ(ReadFile(dir.file("p.txt")), "");
}

TEST(ZoneFile, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string f = dir.file("p.txt");
  WriteFile(f, "ancien contenu");
  TStructureZonesOrvane s;
  s.Initialise();
  s.AddVertexOrvaneByXY(1, 2);
  s.AddZone(MakeZone(1, {1, 5}));
  // Point 5 designates no vertex. The old content stays, and the directory holds only that file,
  // so nothing else is left beside it.
  EXPECT_THROW(WritePolygonFile(f, s), std::out_of_range);
  EXPECT_EQ(ReadFile(f), "ancien contenu");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A zone numbered -1 would end the file's zone list where it stands, and the zones from it on
// would be lost: the file is not written, the error names the zone, an old file stays.
TEST(ZoneFile, ZoneNumberEndingTheListIsRefused) {
  TempDir dir;
  TStructureZonesOrvane s;
  s.Initialise();
  s.AddVertexOrvaneByXY(1, 2);
  s.AddZone(MakeZone(4, {1}, "Avant"));
  s.AddZone(MakeZone(-1, {1}, "Moins un"));
  s.AddZone(MakeZone(-2, {1}, "Moins deux"));
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old);
    const std::string f = dir.file(old ? "old.txt" : "new.txt");
    if (old)
      WriteFile(f, "ancien contenu");
    try {
      WriteZoneFile(f, s);
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.fileName(), f);
      EXPECT_NE(std::string(e.what()).find("\"Moins un\" porte le numéro -1"), std::string::npos) << e.what();
    }
    if (old)
      EXPECT_EQ(ReadFile(f), "ancien contenu");
    else
      EXPECT_FALSE(std::filesystem::exists(f));
  }
  // Any other number reads back.
  TStructureZonesOrvane other;
  other.Initialise();
  other.AddVertexOrvaneByXY(1, 2);
  // Negative numbers other than -1 are written and read back, down to INT32_MIN.
  for (const int32_t number : {4, -3, -2, INT32_MIN})
    other.AddZone(MakeZone(number, {1}));
  WriteZoneFile(dir.file("z.txt"), other);
  EXPECT_EQ(ReadZoneFile(dir.file("z.txt")).GetNbZones(), 4);
}

// Generated structure -> zone file -> fresh structure: same vertices to the centimetre, same points.
TEST(ZoneFile, GeneratedStructureRoundTrip) {
  TListePolygonesSHP l;
  l.Initialise();
  // The second zone's first corner (100.12, 3) lies close to the first zone's (100.126, 0).
  const double corners[][2][2] = {{{0.004, 0}, {100.126, 0}}, {{100.12, 3}, {200, 55.555}}};
  for (const auto &c : corners) {
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNom("Nom é");
    for (const auto &pt : c)
      P->AddSommetByXY(pt[0], pt[1]);
    P->AddSommetByXY(50, 80);
    l.AddPolygone(std::move(P));
  }
  TStructureZonesOrvane s;
  s.Initialise();
  l.GenererOrvaneStructure(s, 20);
  TempDir dir;
  WriteZoneFile(dir.file("z.txt"), s);
  // Each zone's centre is the middle of its vertices' extent: (0.004 .. 100.126, 0 .. 80), and
  // (50 .. 200, 0 .. 80) once the second zone's first corner has merged with (100.126, 0).
  const std::string communes = CrLf({"$COMMUNES", "2", "0\t0\t50\t40\tNom é", "0\t0\t125\t40\tNom é", "-1"});
  // The centres are written as whole numbers: the middle of 0.004..100.126 is 50.065, written 50.
  EXPECT_EQ(ReadFile(dir.file("z.txt")).substr(0, communes.size()), communes);
  const TStructureZonesOrvane r = ReadZoneFile(dir.file("z.txt"));
  ASSERT_EQ(r.GetNbVertex(), s.GetNbVertex());
  for (int i = 1; i < s.GetNbVertex(); ++i) {
    // Vertices are written with two decimals, so a read coordinate is within half a centimetre of
    // the original.
    EXPECT_NEAR(r.GetVertexOrvane(i).X, s.GetVertexOrvane(i).X, 0.0050001);
    EXPECT_NEAR(r.GetVertexOrvane(i).Y, s.GetVertexOrvane(i).Y, 0.0050001);
    EXPECT_EQ(r.GetVertexOrvane(i).Numero, i);
  }
  ASSERT_EQ(r.GetNbZones(), 2);
  for (int z = 0; z < 2; ++z) {
    EXPECT_EQ(r.GetZone(z).ListePointsZone, s.GetZone(z).ListePointsZone);
    EXPECT_EQ(r.GetZone(z).NomZone, "Nom é");
    EXPECT_EQ(r.GetZone(z).Couleur, s.GetZone(z).Couleur);
  }
}

// The position of a point that designates no vertex is the error's fields too; a missing file
// says the system's reason.
TEST(ZoneFile, ErrorsCarryTheirPosition) {
  TempDir dir;
  const std::string f = dir.file("z.txt");
  WriteFile(f, CrLf({"$VERTEX", "1\t0\t0", "-1", "$ZONES", "4\t0\t0\tA", "1, 7", "-1"}));
  try {
    ReadZoneFile(f);
    ADD_FAILURE() << "no error";
  } catch (const ParseError &e) {
    EXPECT_EQ(e.fileName(), f);
    EXPECT_EQ(e.line(), 6);
    EXPECT_EQ(e.column(), 0);
  }
  try {
    ReadZoneFile(dir.file("absent.txt"));
    ADD_FAILURE() << "no error";
  } catch (const FileError &e) {
    EXPECT_EQ(std::string(e.what()),
              "Impossible d'ouvrir le fichier \"" + dir.file("absent.txt") + "\" : No such file or directory");
  }
  WriteFile(f, CrLf({"$VERTEX", "1\t0\t0", "-1", "$ZONES", "4\t0\t0\tA", "1", "-1"}));
  // A single valid point is accepted.
  EXPECT_EQ(ReadZoneFile(f).GetNbZones(), 1);
}

// Names holding line breaks or tabs are written as one line, one field: the files read back as the
// same zones, the names with one space for each run of such characters.
TEST(ZoneFile, NamesSpreadOverLinesStayInTheirField) {
  TempDir dir;
  const struct {
    std::string name, written;
  } cases[] = {
      {"Nord\r\nEst", "Nord Est"},
      {"A\tB", "A B"},
      {"\n  Saint-Jean \n", "   Saint-Jean  "},
      {"Plain", "Plain"},
  };
  TStructureZonesOrvane s;
  s.Initialise();
  s.AddVertexOrvaneByXY(0, 0);
  s.AddVertexOrvaneByXY(100, 0);
  s.AddVertexOrvaneByXY(0, 100);
  for (size_t k = 0; k < std::size(cases); ++k) {
    TUneZone z;
    z.IDZone = static_cast<int32_t>(k + 1);
    z.NomZone = cases[k].name;
    for (int i = 0; i < 4; ++i)
      z.ListePointsZone.Set(i, 1 + i % 3);
    z.NbPts = 4;
    s.AddZone(z);
  }
  WriteZoneFile(dir.file("z.txt"), s);
  const TStructureZonesOrvane r = ReadZoneFile(dir.file("z.txt"));
  ASSERT_EQ(r.GetNbZones(), static_cast<int32_t>(std::size(cases)));
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(r.GetZone(static_cast<int32_t>(k)).NomZone, Trim(cases[k].written)) << k;
    EXPECT_EQ(r.GetZone(static_cast<int32_t>(k)).NbPts, 4) << k;
  }
  WritePolygonFile(dir.file("p.txt"), s);
  // The polygon file read back by ReadPolygonFile gives the same names and vertex counts as the
  // zone file.
  const TListePolygonesSHP l = ReadPolygonFile(dir.file("p.txt"));
  ASSERT_EQ(l.GetNbPolygones(), static_cast<int32_t>(std::size(cases)));
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(l.GetPolygone(static_cast<int32_t>(k)).GetNom(), Trim(cases[k].written)) << k;
    EXPECT_EQ(l.GetPolygone(static_cast<int32_t>(k)).GetNbSommets(), 4) << k;
  }
}
