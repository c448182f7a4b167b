/*
 * Reads OSM files through ReadOsmOutline into a TPolygoneSHP and through ReadOsmNodes into a
 * TListeVertex, and checks the results against hand-traced values. Each test writes XML text into
 * a TempDir and reads it back, then compares corners, numbers and names, or the journal lines the
 * reading logs. ClearJournal empties the journal first, so positions count from that read. The
 * outline's number and name come only from the file name, and its corners from the way's node
 * order, converted to Lambert coordinates. Unreadable files throw FileError or ParseError,
 * carrying the reason.
 */
#include "base/Errors.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OSMUtilities.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

// Nodes written in identifier order, the way visiting them in another order, one node nested
// with tags: the way JOSM saves an outline.
const char *const OUTLINE = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version='0.6' upload='false' generator='JOSM'>
  <node id='-101' action='modify' visible='true' lat='46.5' lon='3.0' />
  <node id='-102' action='modify' visible='true' lat='46.5' lon='3.01' />
  <node id='-103' action='modify' visible='true' lat='46.51' lon='3.01'>
    <tag k='name' v='Borne' />
  </node>
  <way id='-104' action='modify' visible='true'>
    <nd ref='-103' />
    <nd ref='-101' />
    <nd ref='-102' />
    <nd ref='-103' />
    <tag k='area' v='yes' />
  </way>
</osm>
)";

// Reads every node element with ReadOsmNodes and returns its X and Y in list order; it also checks
// that each vertex's Numero equals its position (0, 1, 2 and so on), whatever the id attribute in
// the file says.
std::vector<TPoint2Df> Collect(const std::string &file) {
  std::vector<TPoint2Df> pts;
  const TListeVertex l = ReadOsmNodes(file);
  for (int32_t i = 0; i < l.GetNbVertex(); ++i) {
    EXPECT_EQ(l.VertexAt(i).Numero, i);
    pts.push_back({l.VertexAt(i).X, l.VertexAt(i).Y});
  }
  return pts;
}

// A default-built conversion system is passed with the "LT93" target; callers that do not check
// colours leave couleur at 0.
TPolygoneSHP Read(const std::string &file, TGraphicsColor couleur = 0) {
  TConversionSysteme conv;
  return ReadOsmOutline(file, couleur, conv, "LT93");
}

} // namespace

TEST(LoadFromOSMFile, CornersInTheWaysOrder) {
  TempDir dir;
  const std::string file = dir.file("RO001-Rocade.osm");
  WriteFile(file, OUTLINE);
  // Expected corners a, b and c are the Lambert images of nodes -101, -102 and -103.
  const TPoint2Df a = Lambert(3.0, 46.5), b = Lambert(3.01, 46.5), c = Lambert(3.01, 46.51);
  ClearJournal();
  const TPolygoneSHP p = Read(file, 0x00123456);
  // From "RO001-Rocade.osm", the digits after the two letters give 1 and the text after the dash
  // gives the name.
  EXPECT_EQ(p.GetNumero(), 1);
  EXPECT_EQ(p.GetNom(), "Rocade.osm");
  ASSERT_EQ(p.GetNbSommets(), 3) << "the closed way's repeated node once";
  // The way names -103, -101, -102, -103, so the corners follow it: c first, then a and b, each
  // with the colour given to Read.
  EXPECT_EQ(p.GetSommet(0), (TPointSHP2F{0, c.X, c.Y, 0x00123456, 0}));
  EXPECT_EQ(p.GetSommet(1), (TPointSHP2F{1, a.X, a.Y, 0x00123456, -1}));
  EXPECT_EQ(p.GetSommet(2), (TPointSHP2F{2, b.X, b.Y, 0x00123456, -2}));

  auto j = JournalLines();
  // Index of a line in the journal, or j.size() when the line is absent.
  auto at = [&](const std::string &l) { return std::find(j.begin(), j.end(), l) - j.begin(); };
  EXPECT_EQ(at("TOSMStructure: Initialisation objet XML"), 0);
  // Expected order: the XML object is created first, the file is loaded before the tree is listed,
  // the contour line naming way 1 and its 3 nodes comes right after the listing, the DLL search
  // comes before destruction, and the vertex list is cleared last.
  EXPECT_LT(at("--> LoadFromFile(" + file + ")"), at(" --> ListerArbre"));
  EXPECT_EQ(at(" --> ListerArbre") + 1, at("Contour dans l'ordre du chemin n° 1 (3 noeuds)"));
  EXPECT_LT(at(" --> Recherche du fichier DLL"), at("TOSMStructure: Destruction objet XML"));
  EXPECT_EQ(j[j.size() - 2], "TOSMStructure: Destruction objet XML");
  EXPECT_EQ(j.back(), "TListeVertex.ClearListeVertex");
}

// Number and name come from the file name, whether or not the file can be read.
TEST(LoadFromOSMFile, NumberAndNameFromTheFileName) {
  // Each case holds a file name, the expected number and the expected name.
  struct Case {
    const char *file;
    int32_t numero;
    const char *nom;
  };
  // "AB123-Nom.osm" gives 123 and "Nom.osm"; with no dash both default to -1 and "". The name
  // stops at a second dash ("Deux", "Saint", with the blank after the dash dropped). Letters
  // instead of digits, or a single letter, leave -1 but keep the name. "$1F" reads as hexadecimal,
  // 0x1F = 31.
  const Case cases[] = {
      {"AB123-Nom.osm", 123, "Nom.osm"},       {"RO001-Rocade.osm", 1, "Rocade.osm"}, {"Nom.osm", -1, ""},
      {"AB12-Deux-Tirets.osm", 12, "Deux"},    {"ABxy-Nom.osm", -1, "Nom.osm"},       {"A-Nom.osm", -1, "Nom.osm"},
      {"ZZ7- Saint-Herblain.osm", 7, "Saint"}, {"AB$1F-Hexa.osm", 31, "Hexa.osm"},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    TPolygoneSHP p;
    // NameFromOsmFileName is called before the file exists, so the derivation needs only the path.
    NameFromOsmFileName(p, dir.file(c.file));
    EXPECT_EQ(p.GetNumero(), c.numero);
    EXPECT_EQ(p.GetNom(), c.nom);
    // The same name is then written with OUTLINE and read in full, which must give the same number
    // and name.
    WriteFile(dir.file(c.file), OUTLINE);
    const TPolygoneSHP read = Read(dir.file(c.file));
    EXPECT_EQ(read.GetNumero(), c.numero);
    EXPECT_EQ(read.GetNom(), c.nom);
  }
}

TEST(LoadFromOSMFile, UnreadableOrEmptyFiles) {
  TempDir dir;
  struct Case {
    const char *what;
    std::string text;
    bool result;
  };
  // The first 150 characters of OUTLINE end before the root is closed, so the parser fails. A
  // document with no node gives an empty outline rather than an error, and an empty file throws
  // like a broken one.
  const Case cases[] = {
      {"not well-formed", std::string(OUTLINE).substr(0, 150), false},
      {"no node element", "<?xml version='1.0'?><osm version='0.6'><bounds minlat='46' /></osm>", true},
      {"no XML at all", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // One file name serves all cases and is overwritten each time; "AB1" gives it number 1.
    WriteFile(dir.file("AB1-X.osm"), c.text);
    if (c.result)
      EXPECT_EQ(Read(dir.file("AB1-X.osm")).GetNbSommets(), 0);
    else
      EXPECT_THROW(Read(dir.file("AB1-X.osm")), ParseError);
  }
}

// Only elements named exactly "node" count, at any depth; a value that is not a number gives 0;
// a missing coordinate keeps the value of the node before.
TEST(TOSMStructure, CollectsNodeElements) {
  TempDir dir;
  WriteFile(dir.file("n.osm"), "<osm>\n"
                               "<node id='1' lat='46.5' lon='abc'/>\n"
                               "<node id='2' lon='3.5'/>\n"
                               "<Node id='3' lat='1' lon='1'/>\n"
                               "<osm:node id='4' lat='1' lon='1'/>\n"
                               "<way><node lat=' 47.25 ' lon='-1.5'><node lat='48' lon='2'/></node></way>\n"
                               "</osm>\n");
  // Traced as (X = lon, Y = lat): node 1's lon "abc" reads as 0 with lat 46.5, and node 2 has no
  // lat, so it keeps 46.5 with lon 3.5. "Node" and "osm:node" are skipped. The node inside the way
  // reads " 47.25 " as 47.25, and the node nested inside it counts too.
  EXPECT_EQ(Collect(dir.file("n.osm")), (std::vector<TPoint2Df>{{0, 46.5}, {3.5, 46.5}, {-1.5, 47.25}, {2, 48}}));
}

TEST(TOSMStructure, LoadFromFile) {
  TempDir dir;
  ClearJournal();
  // A missing file throws FileError, and a node element left open throws ParseError; the journal
  // keeps both attempts.
  EXPECT_THROW(ReadOsmNodes(dir.file("absent.osm")), FileError);
  WriteFile(dir.file("bad.osm"), "<osm><node lat='1' lon='2'></osm>");
  EXPECT_THROW(ReadOsmNodes(dir.file("bad.osm")), ParseError);
  const std::vector<std::string> life = {"TOSMStructure: Destruction objet XML", "TListeVertex.ClearListeVertex"};
  // Each attempt logs creation, one clear and the load. The broken file then logs one extra list
  // clear before the destruction pair, while the missing file goes straight to it.
  EXPECT_EQ(JournalLines(),
            (std::vector<std::string>{"TOSMStructure: Initialisation objet XML", "TListeVertex.ClearListeVertex",
                                      "--> LoadFromFile(" + dir.file("absent.osm") + ")", life[0], life[1],
                                      "TOSMStructure: Initialisation objet XML", "TListeVertex.ClearListeVertex",
                                      "--> LoadFromFile(" + dir.file("bad.osm") + ")", "TListeVertex.ClearListeVertex",
                                      life[0], life[1]}));
}

TEST(LoadFromOSMFile, SampleFiles) {
  // Each tuple holds a file in TESSAREL_SAMPLES, the expected number, the name and the corner
  // count.
  const std::vector<std::tuple<std::string, int32_t, std::string, int32_t>> samples = {
      {"ZT101-Beaulieu.osm", 101, "Beaulieu.osm", 5},
      {"ZT102-Malakoff.osm", 102, "Malakoff.osm", 6},
      {"ZT103-Trentemoult.osm", 103, "Trentemoult.osm", 5},
  };
  for (const auto &[file, numero, nom, coins] : samples) {
    const TPolygoneSHP p = Read(TESSAREL_SAMPLES "/" + file, 0x00FF0000);
    EXPECT_EQ(p.GetNumero(), numero);
    EXPECT_EQ(p.GetNom(), nom);
    EXPECT_EQ(p.GetNbSommets(), coins);
  }
}

// The same outline as the editor writes it and as a tool that sorts nodes by identifier writes it;
// without a way that names only nodes of the file, the file's order.
TEST(LoadFromOSMFile, OrderOfTheWayWhateverTheNodesOrder) {
  // Returns an outline's corners as (X, Y) pairs, in corner order.
  auto corners = [](const std::string &file) {
    const TPolygoneSHP p = Read(file);
    std::vector<std::pair<double, double>> xy;
    for (int32_t i = 0; i < p.GetNbSommets(); ++i)
      xy.emplace_back(p.SommetAt(i).X, p.SommetAt(i).Y);
    return xy;
  };
  // The same outline written with two different node orders must give identical corners, five of
  // them.
  const auto josm = corners(TESSAREL_FIXTURES "/osm/ZT201-Gare-josm.osm");
  ASSERT_EQ(josm.size(), 5u);
  EXPECT_EQ(corners(TESSAREL_FIXTURES "/osm/ZT201-Gare-osmium-sort.osm"), josm);
  // The first corner is the node at -1.543, 47.217 in Lambert coordinates, to within 1e-6.
  const TPoint2Df first = Lambert(-1.543, 47.217);
  EXPECT_NEAR(josm[0].first, first.X, 1e-6);
  EXPECT_NEAR(josm[0].second, first.Y, 1e-6);

  TempDir dir;
  std::string text = ReadFile(TESSAREL_FIXTURES "/osm/ZT201-Gare-osmium-sort.osm");
  // The reference to -30002 becomes -39999, a node absent from the file, so the way is not
  // followed. The corners then come in the file's node order, starting with the node at -1.535,
  // 47.218, and the journal says so.
  text.replace(text.find("<nd ref=\"-30002\"/>"), 19, "<nd ref=\"-39999\"/>");
  WriteFile(dir.file("ZT201-Gare.osm"), text);
  ClearJournal();
  const auto fileOrder = corners(dir.file("ZT201-Gare.osm"));
  ASSERT_EQ(fileOrder.size(), 5u);
  EXPECT_NEAR(fileOrder[0].first, Lambert(-1.535, 47.218).X, 1e-6) << "a way naming a missing node is not followed";
  const auto j = JournalLines();
  EXPECT_NE(std::find(j.begin(), j.end(), "Contour dans l'ordre des noeuds du fichier (5 noeuds)"), j.end());
}

// Why a file was not read: the reader's error, with its position.
TEST(TOSMStructure, TheCallerGetsTheReason) {
  TempDir dir;
  try {
    // For a missing file, the message quotes the path and the system's reason.
    Read(dir.file("absent.osm"));
    ADD_FAILURE() << "no error";
  } catch (const FileError &e) {
    EXPECT_EQ(std::string(e.what()),
              "Impossible d'ouvrir le fichier \"" + dir.file("absent.osm") + "\" : No such file or directory");
  }
  WriteFile(dir.file("ZT1-Bad.osm"), "<osm>\n<node lat='1' lon='2'></osm>");
  try {
    Read(dir.file("ZT1-Bad.osm"));
    ADD_FAILURE() << "no error";
  } catch (const ParseError &e) {
    EXPECT_EQ(e.fileName(), dir.file("ZT1-Bad.osm"));
    EXPECT_EQ(e.line(), 2);
    EXPECT_GT(e.column(), 0);
    // rfind with position 0 matches only at the start, so the message must begin with the line and
    // column text.
    EXPECT_EQ(std::string(e.what()).rfind("XML mal formé, ligne 2, colonne ", 0), 0u) << e.what();
  }
  ClearJournal();
}
