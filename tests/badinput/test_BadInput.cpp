// Hostile files for every reader: each gives the reader's defaults, or an error naming the file,
// never a crash or a hang. One table of cases per reader family.
#include "app/Workspace.h"
#include "base/Errors.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OSMUtilities.h"
#include "formats/OsmWaysFile.h"
#include "formats/PolygonFile.h"
#include "formats/PolygoneKML.h"
#include "formats/RoadSectionsFile.h"
#include "formats/ZoneFile.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"
#include "traffic/SixMinutes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

namespace fs = std::filesystem;

namespace {

// 10 << 20 is 10,485,760 bytes.
constexpr size_t TEN_MB = size_t(10) << 20;

// 64 KiB of random bytes, line ends and NULs included; the same bytes at every run.
std::string Binary() {
  // The seed is fixed, so every run reads the same bytes. The char cast keeps only the low byte of
  // each draw.
  std::mt19937 rnd(20240917);
  std::string s(65536, '\0');
  for (char &c : s)
    c = static_cast<char>(rnd());
  return s;
}

// The same text with every LF turned into a lone CR (the old Macintosh line end).
std::string CrOnly(std::string s) {
  // Each LF becomes a CR. The inputs contain no CR LF pairs, so the result holds only lone CRs.
  std::replace(s.begin(), s.end(), '\n', '\r');
  return s;
}

// `n` copies of `piece`.
std::string Repeat(const std::string &piece, size_t n) {
  std::string s;
  // Reserving the whole size first avoids growing the string 100,000 times. With n = 0 the result
  // is empty.
  s.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i)
    s += piece;
  return s;
}

// A name that is not UTF-8: a lone continuation byte, bytes that never occur, a cut sequence.
const std::string BAD_UTF8 = "Zone \x80\xff\xfe \xc3";

// what labels the case through SCOPED_TRACE, text is written to the input file, and check gets the
// reader's result to inspect.
template <typename Result> struct Case {
  const char *what;
  std::string text;
  std::function<void(Result &)> check;
};

// Matches part of a journal line, unlike the exact matches in the imports tests.
bool Logged(const std::string &part) {
  const auto all = JournalLines();
  return std::any_of(all.begin(), all.end(), [&](const std::string &l) { return l.find(part) != std::string::npos; });
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST(BadInput, PolygonFile) {
  // A polygon of three corners, with header fields number, name and three colour numbers.
  const std::string nord = "polygone\t7\tNord\t255\t0\t0\n 1\t100\t200\n 2\t300\t200\n 3\t300\t400\nendpolygone\n";
  std::string many;
  // Polygon p's corners lie at X p*100, p*100+50 and p*100, so corners of different polygons are
  // at least 50 apart.
  for (int p = 0; p < 20000; ++p)
    many += "polygone\t" + std::to_string(p) + "\tP\t0\t0\t0\n 1\t" + std::to_string(p * 100) + "\t0\n 2\t" +
            std::to_string(p * 100 + 50) + "\t0\n 3\t" + std::to_string(p * 100) + "\t50\nendpolygone\n";
  using L = TListePolygonesSHP;
  const std::vector<Case<L>> cases = {
      {"empty file", "", [](L &l) { EXPECT_EQ(l.GetNbPolygones(), 0); }},
      {"binary file", Binary(), [](L &l) { EXPECT_EQ(l.GetNbPolygones(), 0); }},
      {"cut in the middle of a block", nord + "polygone\t8\tSud\t0\t0\t255\n 1\t100\t200\n 2\t3",
       [](L &l) {
         ASSERT_EQ(l.GetNbPolygones(), 2);
         EXPECT_EQ(l.GetPolygone(1).GetNbSommets(), 2);
         // The cut line " 2\t3" still gives corner 2 at X 3. Its missing Y reads as 0 and
         // IndexOrvane stays -1.
         EXPECT_EQ(l.GetPolygone(1).GetSommet(1), (TPointSHP2F{2, 3, 0, 0, -1}));
         EXPECT_TRUE(Logged("Fin de fichier avant endpolygone: 8 = Sud"));
       }},
      {"a name of 10 MB", "polygone\t7\t" + std::string(TEN_MB, 'n') + "\t1\t2\t3\n 1\t5\t6\nendpolygone\n",
       [](L &l) {
         ASSERT_EQ(l.GetNbPolygones(), 1);
         EXPECT_EQ(l.GetPolygone(0).GetNom().size(), TEN_MB);
         // The three colour numbers are packed first-to-low-byte: 1, 2, 3 give 0x01 + 0x02<<8 +
         // 0x03<<16 = 0x00030201.
         EXPECT_EQ(l.GetPolygone(0).GetCouleur(), 0x00030201);
         EXPECT_EQ(l.GetPolygone(0).GetNbSommets(), 1);
       }},
      {"100,000 fields on a line",
       "polygone\t7\tNord\t1\t2\t3" + Repeat("\tx", 100000) + "\n 1\t5\t6" + Repeat("\t9", 100000) + "\nendpolygone\n",
       [](L &l) {
         ASSERT_EQ(l.GetNbPolygones(), 1);
         // Extra fields are ignored, on the header line as on corner lines.
         EXPECT_EQ(l.GetPolygone(0).GetNom(), "Nord");
         EXPECT_EQ(l.GetPolygone(0).GetCouleur(), 0x00030201);
         EXPECT_EQ(l.GetPolygone(0).GetSommet(0), (TPointSHP2F{1, 5, 6, 0, -1}));
       }},
      {"a name that is not UTF-8", "polygone\t7\t" + BAD_UTF8 + "\t0\t0\t0\n 1\t5\t6\nendpolygone\n",
       [](L &l) {
         // Read as Windows-1252, as a file saved on Windows is.
         ASSERT_EQ(l.GetNbPolygones(), 1);
         // In Windows-1252, 0x80 is €, 0xFF is ÿ, 0xFE is þ and 0xC3 is Ã.
         EXPECT_EQ(l.GetPolygone(0).GetNom(), "Zone €ÿþ Ã");
         EXPECT_TRUE(Logged("pas en UTF-8, lu en Windows-1252"));
       }},
      {"a name that is not UTF-8 after names that could be",
       "polygone\t1\tCaf\xC3\xA9\t0\t0\t0\nendpolygone\npolygone\t2\tCh\xE2teau\t0\t0\t0\nendpolygone\n"
       "polygone\t3\t\xC9"
       "cole\t0\t0\t0\nendpolygone\n",
       [](L &l) {
         // The whole file is Windows-1252, said once.
         ASSERT_EQ(l.GetNbPolygones(), 3);
         // Once one name is not UTF-8, the whole file is decoded as Windows-1252, including the
         // earlier name that was valid UTF-8: C3 A9 becomes "Ã©".
         EXPECT_EQ(l.GetPolygone(0).GetNom(), "CafÃ©");
         EXPECT_EQ(l.GetPolygone(1).GetNom(), "Château");
         EXPECT_EQ(l.GetPolygone(2).GetNom(), "École");
         const auto lines = JournalLines();
         // The fallback is logged once per file, not once per name.
         EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                 [](const std::string &x) { return x.find("Windows-1252") != std::string::npos; }),
                   1);
       }},
      // A lone CR does not end a line: the whole file is one header line, and its block never ends.
      {"CR-only line ends", CrOnly(nord),
       [](L &l) {
         ASSERT_EQ(l.GetNbPolygones(), 1);
         EXPECT_EQ(l.GetPolygone(0).GetNumero(), 7);
         // The one long line is parsed as a header, so the number 7 is read, but no corner line
         // ever follows.
         EXPECT_EQ(l.GetPolygone(0).GetNbSommets(), 0);
       }},
      {"20,000 polygons", many,
       [](L &l) {
         ASSERT_EQ(l.GetNbPolygones(), 20000);
         TListeVertex v;
         // With tolerance 20 no two corners merge, since the closest lie 50 apart. The test
         // expects one vertex more than the 60,000 corners.
         l.ProcessVertex(v, 20.0);
         EXPECT_EQ(v.GetNbVertex(), 1 + 20000 * 3);
         // The last corner of the last polygon carries index 60,000.
         EXPECT_EQ(l.GetPolygone(19999).GetSommet(2).IndexOrvane, 20000 * 3);
       }},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("p.txt"), c.text);
    // Clearing the journal just before each read lets Logged see only that read's lines.
    ClearJournal();
    TListePolygonesSHP l = ReadPolygonFile(dir.file("p.txt"));
    c.check(l);
  }
  ClearJournal();
}

// ---------------------------------------------------------------------------------------------

TEST(BadInput, ZoneFile) {
  // Three vertices. The -1 line ends the section.
  const std::string vertex = "$VERTEX\n1\t100\t200\n2\t300\t200\n3\t300\t400\n-1\n";
  // Zone 7 with points 1, 2, 3, 1. No -1 follows, so the reader must accept a file that simply
  // ends.
  const std::string good = vertex + "$ZONES\n7\t0\t$FF\tNord\n1, 2, 3, 1\n";
  std::string many = "$VERTEX\n";
  for (int i = 1; i <= 20000; ++i)
    many += std::to_string(i) + "\t" + std::to_string(i) + "\t0\n";
  many += "-1\n$ZONES\n";
  // In descending numbers: the reader sorts them.
  for (int z = 20000; z >= 1; --z)
    many += std::to_string(z) + "\t0\t$FF\tZ\n" + std::to_string(z) + "\n";
  many += "-1\n";
  using S = TStructureZonesOrvane;
  const std::vector<Case<S>> cases = {
      {"empty file", "", [](S &s) { EXPECT_EQ(s.GetNbZones(), 0); }},
      {"binary file", Binary(), [](S &s) { EXPECT_EQ(s.GetNbZones(), 0); }},
      {"cut in the middle of a point list", good + "8\t0\t$FF00\tSud\n2, 3",
       [](S &s) {
         ASSERT_EQ(s.GetNbZones(), 2);
         EXPECT_EQ(s.GetZone(1).IDZone, 8);
         // The cut point list "2, 3" still gives its two points.
         EXPECT_EQ(s.GetZone(1).NbPts, 2);
       }},
      {"cut after a zone header", good + "8\t0\t$FF00\tSud\n",
       [](S &s) {
         ASSERT_EQ(s.GetNbZones(), 2);
         EXPECT_EQ(s.GetZone(1).NbPts, 0);
       }},
      {"a name of 10 MB", vertex + "$ZONES\n7\t0\t$FF\t" + std::string(TEN_MB, 'n') + "\n1, 2\n-1\n",
       [](S &s) {
         ASSERT_EQ(s.GetNbZones(), 1);
         EXPECT_EQ(s.GetZone(0).NomZone.size(), TEN_MB);
         EXPECT_EQ(s.GetZone(0).NbPts, 2);
       }},
      {"100,000 points on a line", vertex + "$ZONES\n7\t0\t$FF\tNord\n" + Repeat("1, 2, ", 50000) + "\n-1\n",
       [](S &s) {
         ASSERT_EQ(s.GetNbZones(), 1);
         // Read whole, whatever its length.
         EXPECT_EQ(s.GetZone(0).NbPts, 100000);
         EXPECT_EQ(s.GetZone(0).ListePointsZone[99999], 2);
         // After the last point, at index 100,000, the list holds -1.
         EXPECT_EQ(s.GetZone(0).ListePointsZone[100000], -1);
       }},
      {"a name that is not UTF-8", vertex + "$ZONES\n7\t0\t$FF\t" + BAD_UTF8 + "\n1, 2\n-1\n",
       [](S &s) {
         ASSERT_EQ(s.GetNbZones(), 1);
         // Zone names keep their raw bytes. The polygon reader decodes them instead.
         EXPECT_EQ(s.GetZone(0).NomZone, BAD_UTF8);
       }},
      // A lone CR does not end a line: no line is the title "$VERTEX".
      {"CR-only line ends", CrOnly(good),
       [](S &s) {
         // Without a "$VERTEX" line nothing is read. The vertex count of 1 is what the reader
         // leaves in that case.
         EXPECT_EQ(s.GetNbZones(), 0);
         EXPECT_EQ(s.GetNbVertex(), 1);
       }},
      {"20,000 zones", many,
       [](S &s) {
         ASSERT_EQ(s.GetNbZones(), 20000);
         EXPECT_EQ(s.GetZone(0).IDZone, 1);
         EXPECT_EQ(s.GetZone(19999).ListePointsZone[0], 20000);
         // Written and read again: the same zones.
         TempDir out;
         WriteZoneFile(out.file("z.txt"), s);
         const S back = ReadZoneFile(out.file("z.txt"));
         ASSERT_EQ(back.GetNbZones(), 20000);
         // A zone is compared every 997 steps, 21 zones in all from 0 to 19,940.
         for (int z = 0; z < 20000; z += 997)
           EXPECT_EQ(back.GetZone(z), s.GetZone(z));
       }},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("z.txt"), c.text);
    ClearJournal();
    S s = ReadZoneFile(dir.file("z.txt"));
    c.check(s);
  }
  // A point that designates no vertex: the error names the file and the line.
  WriteFile(dir.file("z.txt"), good + "8\t0\t$FF\tSud\n1, 4\n");
  try {
    ReadZoneFile(dir.file("z.txt"));
    ADD_FAILURE() << "no error";
  } catch (const FileError &e) {
    EXPECT_EQ(e.fileName(), dir.file("z.txt"));
    // The file name in the message is followed by its closing quote and then the line number.
    EXPECT_NE(std::string(e.what()).find(dir.file("z.txt") + "\", ligne 10"), std::string::npos) << e.what();
  }
  ClearJournal();
}

// ---------------------------------------------------------------------------------------------

namespace {

// One Folder holding one Placemark, named the same, whose LineString carries the given
// coordinates.
std::string Outline(const std::string &name, const std::string &coordinates) {
  return "<Folder><name>" + name + "</name><Placemark><name>" + name +
         "</name><LineString><tessellate>1</tessellate><coordinates>" + coordinates +
         "</coordinates></LineString></Placemark></Folder>\n";
}

// Wraps the body in the XML declaration, a kml element with the KML 2.2 namespace, and Document.
std::string Kml(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n" +
         body + "</Document>\n</kml>\n";
}

// Five lon,lat,alt points, one per line, with the last closing on the first.
const std::string SQUARE = "\n3,46.5,0\n3.01,46.5,0\n3.01,46.51,0\n3,46.51,0\n3,46.5,0\n";

// The outcome of one KML import.
struct KmlImport {
  bool result;
  TListePolygonesSHP liste;
};

// The reason the import gave for stopping ("" when it did not stop).
std::string StopReason() {
  const auto all = JournalLines();
  for (const auto &l : all)
    if (auto p = l.find(" : import interrompu - "); p != std::string::npos)
      return l.substr(p + 23);
  return "";
}

} // namespace

TEST(BadInput, KmlFile) {
  const std::string good = Kml("<Folder><name>Tracks</name>" + Outline("Carré", SQUARE) + "</Folder>");
  TListePolygonesSHP reference;
  {
    TempDir dir;
    WriteFile(dir.file("ref.kml"), good);
    TConversionSysteme conv;
    reference = ReadKml(dir.file("ref.kml"), conv, "LT93");
    ASSERT_EQ(reference.GetNbPolygones(), 1);
  }
  auto sameAsReference = [&](KmlImport &k) {
    EXPECT_TRUE(k.result);
    ASSERT_EQ(k.liste.GetNbPolygones(), 1);
    ASSERT_EQ(k.liste.GetPolygone(0).GetNbSommets(), 5);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(k.liste.GetPolygone(0).GetSommet(i), reference.GetPolygone(0).GetSommet(i));
  };
  auto refused = [](const std::string &reason) {
    return [reason](KmlImport &k) {
      EXPECT_FALSE(k.result);
      EXPECT_EQ(k.liste.GetNbPolygones(), 0);
      // rfind(reason, 0) == 0 checks that the reason starts with the expected prefix, which leaves
      // the position part of parse messages free.
      EXPECT_EQ(StopReason().rfind(reason, 0), 0u) << StopReason();
    };
  };
  // The Tracks folder sits under 100,000 nested <a> elements, and this KML is refused for its
  // nesting.
  std::string deep = "<?xml version=\"1.0\"?>\n<kml>";
  deep += Repeat("<a>", 100000) + "<Folder><name>Tracks</name>" + Outline("P", SQUARE) + "</Folder>" +
          Repeat("</a>", 100000) + "</kml>\n";
  std::string deepFolders = "<?xml version=\"1.0\"?>\n<kml>" + Repeat("<Folder><name>x</name>", 100000) +
                            Repeat("</Folder>", 100000) + "</kml>\n";
  // Nesting as deep as real files go, and deeper, is walked as usual.
  std::string nested = "<?xml version=\"1.0\"?>\n<kml>" + Repeat("<Folder><name>Dossier</name>", 200) +
                       "<Folder><name>Tracks</name>" + Outline("Carré", SQUARE) + "</Folder>" +
                       Repeat("</Folder>", 200) + "</kml>\n";
  const std::vector<Case<KmlImport>> cases = {
      {"empty file", "", refused("XML mal formé, ligne 1, colonne 1 : ")},
      {"binary file", Binary(), refused("XML mal formé, ligne ")},
      {"cut in the middle of an outline", good.substr(0, good.size() / 2), refused("XML mal formé, ligne ")},
      {"a name of 10 MB", Kml("<Folder><name>Tracks</name>" + Outline(std::string(TEN_MB, 'n'), SQUARE) + "</Folder>"),
       [](KmlImport &k) {
         EXPECT_TRUE(k.result);
         ASSERT_EQ(k.liste.GetNbPolygones(), 1);
         EXPECT_EQ(k.liste.GetPolygone(0).GetNom().size(), TEN_MB);
       }},
      {"100,000 fields on a coordinates line",
       Kml("<Folder><name>Tracks</name>" +
           Outline("Carré",
                   "\n3,46.5,0" + Repeat(",7", 100000) + "\n3.01,46.5,0\n3.01,46.51,0\n3,46.51,0\n3,46.5,0\n") +
           "</Folder>"),
       sameAsReference},
      {"a name that is not UTF-8", Kml("<Folder><name>Tracks</name>" + Outline(BAD_UTF8, SQUARE) + "</Folder>"),
       [](KmlImport &k) {
         EXPECT_TRUE(k.result);
         ASSERT_EQ(k.liste.GetNbPolygones(), 1);
         EXPECT_EQ(k.liste.GetPolygone(0).GetNom(), BAD_UTF8);
       }},
      // The XML reader turns every line end into LF.
      {"CR-only line ends", CrOnly(good), sameAsReference},
      {"100,000 nested elements", deep, refused("ligne 2 : éléments imbriqués sur plus de ")},
      {"100,000 nested folders", deepFolders, refused("ligne 2 : éléments imbriqués sur plus de ")},
      {"200 nested folders", nested, sameAsReference},
  };
  // For each case: write the file, clear the journal, and read it with a fresh TConversionSysteme.
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("t.kml"), c.text);
    ClearJournal();
    KmlImport k;
    try {
      TConversionSysteme conv;
      k.liste = ReadKml(dir.file("t.kml"), conv, "LT93");
      k.result = true;
    } catch (const TessarelError &) {
      k.result = false;
    }
    c.check(k);
  }
  ClearJournal();
}

// ---------------------------------------------------------------------------------------------

TEST(BadInput, OsmOutlineFile) {
  // Three nodes and no way. An outline file is read as its nodes in order.
  const std::string good = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n"
                           "  <node id='-1' lat='46.5' lon='3.0' />\n  <node id='-2' lat='46.5' lon='3.01' />\n"
                           "  <node id='-3' lat='46.51' lon='3.01' />\n</osm>\n";
  TPolygoneSHP reference;
  {
    TempDir dir;
    WriteFile(dir.file("ZT1-Ref.osm"), good);
    TConversionSysteme conv;
    reference = ReadOsmOutline(dir.file("ZT1-Ref.osm"), 0x00FF0000, conv, "LT93");
    ASSERT_EQ(reference.GetNbSommets(), 3);
  }
  // This corner is put in the polygon before each read. Since a failing read throws before
  // assigning, a refused file must leave it in place.
  const TPointSHP2F before{0, 1, 2, 0x00FF0000, -1};
  // The outcome of one import; a file that is not read leaves the corner that was there.
  struct Import {
    bool result;
    TPolygoneSHP p;
  };
  auto refused = [&](Import &i) {
    EXPECT_FALSE(i.result);
    ASSERT_EQ(i.p.GetNbSommets(), 1);
    EXPECT_EQ(i.p.GetSommet(0), before);
  };
  auto sameAsReference = [&](Import &i) {
    EXPECT_TRUE(i.result);
    ASSERT_EQ(i.p.GetNbSommets(), 3);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(i.p.GetSommet(k), reference.GetSommet(k));
  };
  // The same deep nesting that the KML reader refuses is read here: the single node is still
  // found.
  std::string deep =
      "<osm>" + Repeat("<a>", 100000) + "<node lat='46.5' lon='3.0' />" + Repeat("</a>", 100000) + "</osm>\n";
  // A single node with 100,000 attributes before lat and lon.
  std::string wide = "<osm>\n  <node";
  for (int k = 0; k < 100000; ++k)
    wide += " a" + std::to_string(k) + "='0'";
  wide += " lat='46.5' lon='3.0' />\n</osm>\n";
  const std::vector<Case<Import>> cases = {
      {"empty file", "", refused},
      {"binary file", Binary(), refused},
      {"cut in the middle of a node", good.substr(0, good.size() / 2), refused},
      {"a line of 10 MB", "<osm><node lat='46.5' lon='3.0' note='" + std::string(TEN_MB, 'n') + "' /></osm>",
       [&](Import &i) {
         EXPECT_TRUE(i.result);
         ASSERT_EQ(i.p.GetNbSommets(), 1);
         // Only one node was read, at the reference's first longitude, so its X must match corner
         // 0.
         EXPECT_EQ(i.p.GetSommet(0).X, reference.GetSommet(0).X);
       }},
      {"100,000 attributes on a node", wide,
       [&](Import &i) {
         EXPECT_TRUE(i.result);
         ASSERT_EQ(i.p.GetNbSommets(), 1);
         EXPECT_EQ(i.p.GetSommet(0).Y, reference.GetSommet(0).Y);
       }},
      {"CR-only line ends", CrOnly(good), sameAsReference},
      {"100,000 nested elements", deep,
       [&](Import &i) {
         EXPECT_TRUE(i.result);
         ASSERT_EQ(i.p.GetNbSommets(), 1);
         EXPECT_EQ(i.p.GetSommet(0).X, reference.GetSommet(0).X);
       }},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("ZT1-Nom.osm"), c.text);
    Import i;
    i.p.AddSommet(before);
    try {
      TConversionSysteme conv;
      i.p = ReadOsmOutline(dir.file("ZT1-Nom.osm"), 0x00FF0000, conv, "LT93");
      i.result = true;
    } catch (const TessarelError &) {
      // After a failure the polygon is still named from the file name, so both paths give
      // "Nom.osm" after the "ZT1-" prefix.
      NameFromOsmFileName(i.p, dir.file("ZT1-Nom.osm"));
      i.result = false;
    }
    EXPECT_EQ(i.p.GetNom(), "Nom.osm");
    c.check(i);
  }
  // The name comes from the file's name, byte for byte.
  WriteFile(dir.file("ZT2-" + BAD_UTF8 + ".osm"), good);
  TConversionSysteme conv;
  const TPolygoneSHP p = ReadOsmOutline(dir.file("ZT2-" + BAD_UTF8 + ".osm"), 0x00FF0000, conv, "LT93");
  // The number comes from "ZT2-", and the name is everything after the dash, raw bytes and all.
  EXPECT_EQ(p.GetNumero(), 2);
  EXPECT_EQ(p.GetNom(), BAD_UTF8 + ".osm");
  ClearJournal();
}

// ---------------------------------------------------------------------------------------------

TEST(BadInput, OsmWaysFile) {
  // Two nodes and one way between them, with a name and a maxspeed tag. tail goes just before
  // </osm>.
  auto file = [](const std::string &name, const std::string &tail = "") {
    return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n"
           "  <node id='1' lat='47.2' lon='-1.55' />\n  <node id='2' lat='47.21' lon='-1.55' />\n"
           "  <way id='10'>\n    <nd ref='1' />\n    <nd ref='2' />\n"
           "    <tag k='name' v='" +
           name + "' />\n    <tag k='maxspeed' v='50' />\n  </way>\n" + tail + "</osm>\n";
  };
  const std::string good = file("Troncon_5521.10 1");
  using W = TOSMStructureWays;
  auto oneWay = [](const std::string &name) {
    return [name](W &w) {
      ASSERT_EQ(w.GetNbWays(), 1);
      EXPECT_EQ(w.GetWay(0).GetNameWay(), name);
      EXPECT_EQ(w.GetWay(0).GetMaxSpeed(), 50.0);
      // The nodes are 0.01° of latitude apart, about 1,112 m.
      EXPECT_NEAR(w.GetWay(0).GetLongueurTroncon(), 1112, 5);
    };
  };
  auto nothing = [](W &w) {
    EXPECT_EQ(w.GetNbWays(), 0);
    EXPECT_EQ(w.GetNbVertex(), 0);
  };
  const std::vector<Case<W>> cases = {
      {"empty file", "", nothing},
      {"binary file", Binary(), [](W &w) { EXPECT_EQ(w.GetNbWays(), 0); }},
      // The way's closing line is missing: the way is left out, the nodes stay.
      {"cut in the middle of a way", good.substr(0, good.find("    <tag k='maxspeed'")),
       [](W &w) {
         EXPECT_EQ(w.GetNbWays(), 0);
         EXPECT_EQ(w.GetNbVertex(), 2);
       }},
      {"a name of 10 MB", file(std::string(TEN_MB, 'n')), oneWay(std::string(TEN_MB, 'n'))},
      {"100,000 attributes on a line",
       [&] {
         std::string s = good;
         // find gives the quote that closes the name value. Inserting one character later puts the
         // extra attributes between that quote and " />".
         s.insert(s.find("' />\n    <tag k='maxspeed'") + 1, Repeat(" x='1'", 100000));
         return s;
       }(),
       oneWay("Troncon_5521.10 1")},
      {"a name that is not UTF-8", file(BAD_UTF8), oneWay(BAD_UTF8)},
      // A lone CR does not end a line: the file is one line, the last one, which is never read.
      {"CR-only line ends", CrOnly(good), nothing},
  };
  TempDir dir;
  // A single shared conversion, passed by pointer to the reader and by reference to the KML
  // writer.
  TConversionSysteme &conversion = ConversionService();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("w.osm"), c.text);
    ClearJournal();
    W ways = ReadOsmWays(dir.file("w.osm"), &conversion);
    c.check(ways);
    // Whatever was read can be written.
    WriteRoadSectionsCsv(dir.file("w.csv"), ways);
    WriteRoadSectionsKml(dir.file("w.kml"), ways, conversion, 4);
  }
  ClearJournal();
}

// ---------------------------------------------------------------------------------------------

TEST(BadInput, SixMinuteFile) {
  // One measurement of eleven tab-separated fields. The fourth, 5, is carried to the front of the
  // output.
  const std::string line = "ROC\t1\t2\t5\tExt\tTaux\t18/12/2012\t06:54\t4\t%\tN\n";
  // The date turns from 18/12/2012 into 2012-12-18, the time gains seconds, and the line ends with
  // CR LF.
  const std::string converted = "5\t2012-12-18\t06:54:00\t3\t0\t4\r\n";
  auto gives = [](const std::string &expected) { return [expected](std::string &out) { EXPECT_EQ(out, expected); }; };
  const std::vector<Case<std::string>> cases = {
      {"empty file", "", gives("")},
      {"binary file", Binary(), [](std::string &out) { EXPECT_LT(out.size(), 65536u); }},
      {"cut in the middle of a line", line + line.substr(0, 25),
       // A line sorts before the longer lines that begin with it.
       gives("5\t1899-12-30\t00:00:00\t3\t0\t-1\r\n" + converted)},
      {"a line of 10 MB", "ROC\t1\t2\t5" + std::string(TEN_MB, 'c') + "\tExt\tTaux\t18/12/2012\t06:54\t4\t%\tN\n",
       gives("5" + std::string(TEN_MB, 'c') + "\t2012-12-18\t06:54:00\t3\t0\t4\r\n")},
      {"100,000 fields on a line", line.substr(0, line.size() - 1) + Repeat("\tx", 100000) + "\n", gives(converted)},
      {"a channel that is not UTF-8", "ROC\t1\t2\t5" + BAD_UTF8 + "\tExt\tTaux\t18/12/2012\t06:54\t4\t%\tN\n",
       gives("5" + BAD_UTF8 + "\t2012-12-18\t06:54:00\t3\t0\t4\r\n")},
      // A lone CR does not end a line: the two measurements are one line, read as the first.
      {"CR-only line ends", CrOnly(line + "ROC\t1\t2\t6\tExt\tTaux\t19/12/2012\t06:54\t4\t%\tN\n"), gives(converted)},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("in.csv"), c.text);
    // Each case overwrites out.csv, so only that run's output is checked.
    ConvertirFichierCSVToBDD6Min(dir.file("in.csv"), dir.file("out.csv"));
    std::string out = ReadFile(dir.file("out.csv"));
    c.check(out);
  }
  ClearJournal();
}

// ---------------------------------------------------------------------------------------------

// "Regrouper les zones..." with a grouping file that cannot be used: an error naming the file (and
// the line where there is one), and the zones, the vertices and the polygons as they were.
TEST(BadInput, GroupingFile) {
  TempDir dir;
  const std::string file = dir.file("groupes.txt");
  struct Row {
    const char *what;
    std::string text; // none: no file at all
    // -1 expects a plain FileError. Any other value expects a ParseError, and only values of 0 or
    // more have their line and column checked: the binary row uses -2 to skip them.
    int64_t line;     // -1: a FileError without a line
    int64_t column;
    std::string message;
  };
  const std::string f = "Fichier \"" + file + "\", ligne ";
  // Columns count from 1 and point at the bad field: in "2; x" the x is column 4, and in the "no
  // group" row the column is 2, just after the lone "3". Blank lines are skipped but counted. A
  // lone CR ends a line here, unlike in the polygon reader.
  const Row rows[] = {
      {"no such file", "", -1, 0, "Impossible d'ouvrir le fichier \"" + file + "\""},
      {"a folder", "", -1, 0, "Impossible de lire le fichier \"" + file + "\""},
      {"empty file", "", 0, 0, "Fichier \"" + file + "\" : aucune ligne de zone et de groupe"},
      {"a header alone", "zone;groupe;nom\r\n", 0, 0, "aucune ligne de zone et de groupe"},
      {"a word for a zone", "zone;groupe\n1;2\nabc;3\n", 3, 1,
       f + "3 : numéro de zone et numéro de groupe attendus (\"abc;3\")"},
      {"a word for a group", "1;2\n2; x\n", 2, 4, f + "2 : numéro de zone et numéro de groupe attendus"},
      {"a decimal number", "1;2\n2;2.5\n", 2, 3, f + "2 : numéro de zone et numéro de groupe attendus"},
      {"no group", "1;2\n\n3\n", 3, 2, f + "3 : numéro de zone et numéro de groupe attendus (\"3\")"},
      {"a zone in two groups", "zone\tgroupe\n1\t10\n2\t10\n1\t20\n", 4, 1,
       f + "4 : la zone 1 est déjà dans le groupe 10 (ligne 2)"},
      {"a number past 32 bits", "1;2\n2;99999999999\n", 2, 3, f + "2 : numéro de zone et numéro de groupe attendus"},
      // A first line is a header only when its fields are words.
      {"a first line whose number is past 32 bits", "99999999999;1\n2;1\n", 1, 1,
       f + "1 : numéro de zone et numéro de groupe attendus"},
      {"a first line of a number and a word", "1;un\n2;1\n", 1, 3,
       f + "1 : numéro de zone et numéro de groupe attendus"},
      {"a first line of a word and a number", "zone;1\n2;1\n", 1, 1,
       f + "1 : numéro de zone et numéro de groupe attendus"},
      {"lines ended by a CR alone", "1;2\r2;x\r", 2, 3, f + "2 : numéro de zone et numéro de groupe attendus"},
      {"binary file", Binary(), -2, 0, "numéro de zone et numéro de groupe attendus"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // The path is removed before each row, because the "a folder" row leaves a directory there.
    fs::remove_all(file);
    if (std::string(r.what) == "a folder")
      fs::create_directory(file);
    else if (std::string(r.what) != "no such file")
      WriteFile(file, r.text);
    Workspace w;
    // Two squares sharing the edge at X 100, so the generated structure holds two zones.
    WriteFile(dir.file("p.txt"), "polygone\t1\tA\t0\t0\t0\n 1\t0\t0\n 2\t100\t0\n 3\t100\t100\n 4\t0\t100\n"
                                 "endpolygone\npolygone\t2\tB\t0\t0\t0\n 1\t100\t0\n 2\t200\t0\n"
                                 " 3\t200\t100\n 4\t100\t100\nendpolygone\n");
    w.LoadFichierPolygone(dir.file("p.txt"));
    w.GenererOrvaneStructure();
    // This is a copy, not a reference, so the check afterwards compares against the structure as
    // it was before the command.
    const TStructureZonesOrvane before = w.StructureZonesOrvane();
    const TArrayPts2Df corners = w.ListePolygones().GetPolygone(1).CreerListePtsPourPolygon2D();
    try {
      w.RegrouperZones(file);
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.fileName(), file);
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
      // The ParseError subtype is detected through dynamic_cast on the caught FileError.
      const auto *p = dynamic_cast<const ParseError *>(&e);
      EXPECT_EQ(p != nullptr, r.line != -1) << e.what();
      if (p && r.line >= 0) {
        EXPECT_EQ(p->line(), r.line);
        EXPECT_EQ(p->column(), r.column);
      }
    }
    const TStructureZonesOrvane &after = w.StructureZonesOrvane();
    ASSERT_EQ(after.GetNbZones(), before.GetNbZones());
    for (int32_t z = 0; z < after.GetNbZones(); ++z)
      EXPECT_EQ(after.ZoneAt(z), before.ZoneAt(z));
    ASSERT_EQ(after.GetNbVertex(), before.GetNbVertex());
    // Corners are compared as well as zones, because the failed grouping must leave the polygons
    // unchanged too.
    EXPECT_EQ(w.ListePolygones().GetPolygone(1).CreerListePtsPourPolygon2D(), corners);
  }
  fs::remove_all(file);
  ClearJournal();
}

// ---------------------------------------------------------------------------------------------

// A file listed by a folder import that is gone when its turn comes.
TEST(BadInput, ListedFilesThatVanish) {
  TempDir dir;
  const std::string outline = "<osm><node lat='46.5' lon='3.0' /><node lat='46.5' lon='3.01' /></osm>\n";
  WriteFile(dir.file("ZT1-Un.osm"), outline);
  WriteFile(dir.file("ZT2-Deux.osm"), outline);
  WriteFile(dir.file("ZT3-Trois.osm"), outline);
  // The list is taken before ZT2 is deleted and then passed to the import, which is how a file can
  // vanish between listing and reading.
  const std::vector<std::string> osm = Workspace::ListeFichiersOSM(dir.path().string());
  ASSERT_EQ(osm.size(), 3u);
  fs::remove(dir.file("ZT2-Deux.osm"));
  // The outlines: a polygon named after the file, without corners, and the journal names the file.
  ClearJournal();
  Workspace w;
  w.LoadAllOSM(dir.path().string(), osm);
  ASSERT_EQ(w.ListePolygones().GetNbPolygones(), 3);
  EXPECT_EQ(w.ListePolygones().GetPolygone(0).GetNbSommets(), 2);
  EXPECT_EQ(w.ListePolygones().GetPolygone(1).GetNom(), "Deux.osm");
  // The missing file still gets a polygon named from its file name, with no corners, and the
  // import goes on to ZT3.
  EXPECT_EQ(w.ListePolygones().GetPolygone(1).GetNbSommets(), 0);
  EXPECT_EQ(w.ListePolygones().GetPolygone(2).GetNbSommets(), 2);
  EXPECT_TRUE(Logged("--> LoadFromFile(" + dir.file("ZT2-Deux.osm") + ")"));

  // The six-minute files: the error names the file, the files before it are converted.
  const std::string line = "ROC\t1\t2\t5\tExt\tTaux\t18/12/2012\t06:54\t4\t%\tN\n";
  WriteFile(dir.file("a.csv"), line);
  WriteFile(dir.file("b.csv"), line);
  WriteFile(dir.file("c.csv"), line);
  const std::vector<std::string> csv = ListCsvFiles(dir.path().string());
  fs::remove(dir.file("b.csv"));
  try {
    // The stale list still names b.csv, which is gone. The conversion stops there: a.csv has
    // already been written under PourBDD, and c.csv is never reached.
    ConvertFolder6Min(dir.path().string(), csv);
    ADD_FAILURE() << "no error";
  } catch (const FileError &e) {
    EXPECT_EQ(e.fileName(), dir.file("b.csv"));
    EXPECT_NE(std::string(e.what()).find(dir.file("b.csv")), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::exists(dir.file("PourBDD/0_Out_a.csv")));
  EXPECT_FALSE(fs::exists(dir.file("PourBDD/0_Out_b.csv")));
  EXPECT_FALSE(fs::exists(dir.file("PourBDD/0_Out_c.csv")));
  ClearJournal();
}
