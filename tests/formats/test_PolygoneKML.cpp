/*
 * Tests ReadKml and CountKmlPlacemarks. Each test builds a KML text with Kml and Outline, writes
 * it into a TempDir, and reads it with Read in the LT93 system. It then checks the resulting
 * TListePolygonesSHP, the journal lines the reader logged, or the error it threw. The journal is
 * shared between reads, so a test clears it with ClearJournal right before the read it inspects.
 * It then searches the journal with JournalLines, LinesFrom or Logged. Failure turns a thrown
 * error into a value so its fields can be checked.
 */
#include "base/Errors.h"
#include "base/Format.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/PolygoneKML.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// One outline folder as GPS tools write it.
std::string Outline(const std::string &name, const std::string &coordinates) {
  // The folder and its placemark get the same name, and the coordinates text goes in unchanged, so
  // callers choose the line breaks and blanks around the points.
  return "<Folder><name>" + name + "</name><Placemark><name>" + name +
         "</name><LineString><tessellate>1</tessellate><coordinates>" + coordinates +
         "</coordinates></LineString></Placemark></Folder>\n";
}

std::string Kml(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
         "<name>Essai</name>\n" +
         body + "</Document>\n</kml>\n";
}

// The journal from the line that contains `from` on.
std::vector<std::string> LinesFrom(const std::string &from) {
  // If no line contains from, find_if returns end and the result is empty.
  auto all = JournalLines();
  auto it =
      std::find_if(all.begin(), all.end(), [&](const std::string &l) { return l.find(from) != std::string::npos; });
  return {it, all.end()};
}

bool Logged(const std::string &part) {
  auto all = JournalLines();
  // Matches a substring anywhere in a line, so a short marker such as "POINTS" also matches longer
  // lines.
  return std::any_of(all.begin(), all.end(), [&](const std::string &l) { return l.find(part) != std::string::npos; });
}

TListePolygonesSHP Read(const std::string &file) {
  // Each read gets its own conversion object, and the target name "LT93" is echoed in the opening
  // journal line.
  TConversionSysteme conv;
  return ReadKml(file, conv, "LT93");
}

// The error a reading stops with.
template <typename Error> Error Failure(const std::string &file) {
  // Only an exception of type Error is caught and returned; any other type escapes to the test.
  try {
    Read(file);
  } catch (const Error &e) {
    return e;
  }
  // Marks the test failed, and the throw keeps the caller from going on with no error value.
  ADD_FAILURE() << "no error";
  throw std::logic_error("no error");
}

// Three corners and the first repeated, one per line as longitude, latitude, altitude, so an
// outline made from it reads as 4 vertices.
std::string TRIANGLE = "\n3,46.5,0\n3.01,46.5,0\n3.01,46.51,0\n3,46.5,0\n";

} // namespace

// A Waypoints folder with a point placemark comes before the Tracks folder here, so the journal
// shows both branches of the walk: POINTS for the first folder, then POLYGONES.
TEST(LoadFromKML, JournalOfTheWalk) {
  TempDir dir;
  // The trailing blanks are kept so the logged Valeur texts can be checked to carry them
  // unchanged.
  const std::string coords = "\n3,46.5,0\n3.01,46.5,0\n3.01,46.51,0\n3,46.5,0\n          ";
  WriteFile(dir.file("t.kml"), Kml("<Folder>\n  <name>Waypoints</name>\n  <Placemark>\n    <name>WPT1</name>\n"
                                   "    <Point><coordinates>3,46.5,0</coordinates></Point>\n  </Placemark>\n"
                                   "</Folder>\n"
                                   "<Folder>\n  <name>Tracks</name>\n  <Folder>\n    <name>Un</name>\n"
                                   "    <Placemark>\n      <name>Un</name>\n      <LineString>\n"
                                   "        <tessellate>1</tessellate>\n        <coordinates>" +
                                   coords +
                                   "</coordinates>\n      </LineString>\n    </Placemark>\n  </Folder>\n"
                                   "</Folder>\n"));
  // Cleared just before the read, so the first journal line is the LoadFromKML call with its file
  // and system.
  ClearJournal();
  const TListePolygonesSHP liste = Read(dir.file("t.kml"));
  EXPECT_EQ(JournalLines().front(), "TListePolygonesSHP.LoadFromKML(" + dir.file("t.kml") + " - LT93)");
  const std::vector<std::string> expected = {
      "TListePolygonesSHP.ClearListePolygones",
      "---> ===> 1: Balise: \"Folder\"",
      "============= POINTS  =====================",
      "2 points",
      "---> ====> 0: Balise: \"name\"",
      "---> =====> 0: Balise: \"#text\" - Contenu:\"Waypoints\"",
      "---> ====> 1: Balise: \"Placemark\"",
      "---> =====> 0: Balise: \"name\" - Contenu:\"WPT1\"",
      "---> =====> 1: Balise: \"Point\" - Contenu:\"3,46.5,0\"",
      "---> ===> 2: Balise: \"Folder\"",
      "============= POLYGONES =====================",
      "2 polygones",
      "---> =====> 1: Balise: \"name\" - Valeur=\"Un\"",
      "---> =====> 1: Balise: \"Placemark\" - Valeur=\"Un1" + coords + "\"",
      "---> ======> 1: Balise: \"name\" - Valeur=\"Un\"",
      "---> ======> 1: Balise: \"LineString\" - Valeur=\"1" + coords + "\"",
      "---> ======> 1: Balise: \"tessellate\" - Valeur=\"1\"",
      "---> ======> 1: Balise: \"coordinates\" - Valeur=\"" + coords + "\"",
      "TListePolygonesSHP.SetMinMax()",
  };
  // At least three lines follow the expected block, and the last is the polygon summary.
  auto lines = LinesFrom("ClearListePolygones");
  ASSERT_GE(lines.size(), expected.size() + 3);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  EXPECT_EQ(lines.back(), "Polygone: 0: Un (4 sommets)");

  // Three points converted and the first repeated, with its number.
  ASSERT_EQ(liste.GetNbPolygones(), 1);
  const TPolygoneSHP &p = liste.GetPolygone(0);
  EXPECT_EQ(p.GetCouleur(), 0);
  const TPoint2Df a = Lambert(3, 46.5), b = Lambert(3.01, 46.5), c = Lambert(3.01, 46.51);
  EXPECT_NEAR(a.X, 700000, 0.01);
  EXPECT_NEAR(a.Y, 6600000, 0.01);
  // Each vertex carries the number of its point in the line; the closing vertex repeats number 0
  // rather than taking 3.
  const std::vector<TPointSHP2F> corners = {{0, a.X, a.Y, 0x00FF0000, -1},
                                            {1, b.X, b.Y, 0x00FF0000, -1},
                                            {2, c.X, c.Y, 0x00FF0000, -1},
                                            {0, a.X, a.Y, 0x00FF0000, -1}};
  ASSERT_EQ(p.GetNbSommets(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(p.GetSommet(i), corners[i]) << i;
  // The minimum comes from a; the maximum takes X from b and Y from c, the two corners that are
  // furthest east and north.
  EXPECT_EQ(liste.GetCoordsMini(), (TPoint2Df{a.X, a.Y}));
  EXPECT_EQ(liste.GetCoordsMaxi(), (TPoint2Df{b.X, c.Y}));
}

// Which tracks folders are read: the first of each parent, however deep, and nothing after it
// in that parent. Line ends do not matter.
TEST(LoadFromKML, FindsTheFirstTracksFolderOfEachParent) {
  // Mes lieux holds two Tracks folders and a Waypoints folder, and a Tracks folder follows at top
  // level. Only the first Tracks of Mes lieux (A, B) and the top-level one (D) count, so C and W
  // are skipped and 3 polygons result.
  const std::string body =
      "<Folder><name>Mes lieux</name>\n"
      "  <Folder><name>Tracks</name>" +
      Outline("A", TRIANGLE) + Outline("B", "3.1,46.6\n3.11,46.6\n3.11,46.61\n") +
      "</Folder>\n"
      "  <Folder><name>Tracks</name>" +
      Outline("C", TRIANGLE) +
      "</Folder>\n"
      "  <Folder><name>Waypoints</name><Placemark><name>W</name></Placemark></Folder>\n"
      "</Folder>\n"
      "<Folder><name>Tracks</name>" +
      Outline("D", "\n\n3.2,46.7,0\r\n\n3.21,46.7,0\n3.21,46.71,0\n3.2,46.71,0\n3.2,46.7,0\n\n  ") + "</Folder>\n";
  // The second pass turns every \n into \r\n, so the \r\n already inside D becomes \r\r\n; the
  // counts must not change.
  for (const std::string eol : {"\n", "\r\n"}) {
    std::string text = Kml(body);
    if (eol != "\n") {
      std::string crlf;
      for (char ch : text)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      text = crlf;
    }
    TempDir dir;
    WriteFile(dir.file("t.kml"), text);
    ClearJournal();
    const TListePolygonesSHP liste = Read(dir.file("t.kml"));
    ASSERT_EQ(liste.GetNbPolygones(), 3);
    // B lists three points without repeating the first and gets 3 vertices. D lists five points
    // with blank lines and a \r between them and gets 5.
    const std::vector<std::pair<std::string, int>> expected = {{"A", 4}, {"B", 3}, {"D", 5}};
    for (int i = 0; i < 3; ++i) {
      const TPolygoneSHP &p = liste.GetPolygone(i);
      // Numbers run 0, 1, 2 with no gap, even though C is skipped.
      EXPECT_EQ(p.GetNumero(), i);
      EXPECT_EQ(p.GetNom(), expected[i].first);
      ASSERT_EQ(p.GetNbSommets(), expected[i].second);
      EXPECT_EQ(p.GetSommet(p.GetNbSommets() - 1), p.GetSommet(0));
      for (int k = 0; k + 1 < p.GetNbSommets(); ++k)
        EXPECT_EQ(p.GetSommet(k).Numero, k);
    }
    // An open line loses its last point and is closed on its first.
    EXPECT_EQ(liste.GetPolygone(1).GetSommet(1).X, Lambert(3.11, 46.6).X);
    // The waypoints after the first tracks folder of their parent are never visited.
    EXPECT_FALSE(Logged("POINTS"));
    EXPECT_TRUE(Logged("Polygone: 2: D (5 sommets)"));
  }
}

// Without a Tracks folder nothing is read, and the bounds keep their starting values, minimum 1e10
// and maximum -1e10, so min above max marks an empty list.
TEST(LoadFromKML, FileWithoutTracksGivesAnEmptyList) {
  TempDir dir;
  WriteFile(dir.file("t.kml"), Kml("<Folder><name>Waypoints</name><Placemark><name>W</name></Placemark></Folder>\n"
                                   "<Placemark><name>Seul</name></Placemark>\n"));
  const TListePolygonesSHP liste = Read(dir.file("t.kml"));
  EXPECT_EQ(liste.GetNbPolygones(), 0);
  EXPECT_EQ(liste.GetCoordsMini(), (TPoint2Df{1.0E10, 1.0E10}));
  EXPECT_EQ(liste.GetCoordsMaxi(), (TPoint2Df{-1.0E10, -1.0E10}));
}

TEST(LoadFromKML, MissingFileSaysOnlyItsName) {
  TempDir dir;
  // A missing file and a directory both throw FileError before anything past the opening journal
  // line is logged.
  for (const std::string &name : {dir.file("absent.kml"), dir.path().string()}) {
    ClearJournal();
    EXPECT_THROW(Read(name), FileError);
    EXPECT_EQ(JournalLines(), std::vector<std::string>{"TListePolygonesSHP.LoadFromKML(" + name + " - LT93)"});
  }
}

// An error ends the import: no polygon line is logged, and one journal line tells why.
TEST(LoadFromKML, ErrorsStopTheImportAndSayWhy) {
  struct Case {
    const char *what;
    std::string text;
    std::string reason;
  };
  const std::string good = Outline("Bon", TRIANGLE);
  const std::vector<Case> cases = {
      {"not well-formed", Kml("<Folder><name>Tracks</name>" + good + "</Folder>").substr(0, 200),
       "XML mal formé, ligne "},
      {"folder without child", Kml("<Folder/>\n<Folder><name>Tracks</name>" + good + "</Folder>"),
       "ligne 5 : élément <Folder> sans enfant"},
      {"empty outline folder", Kml("<Folder><name>Tracks</name>" + good + "<Folder/></Folder>"),
       "ligne 11 : contour \"n° 2\" incomplet, l'élément <Folder> n'a pas d'enfant en position 0"},
      {"outline without placemark",
       Kml("<Folder><name>Tracks</name>" + good + "<Folder><name>X</name></Folder></Folder>"),
       "contour \"X\" incomplet, l'élément <Folder> n'a pas d'enfant en position 1"},
      {"line without coordinates",
       Kml("<Folder><name>Tracks</name>" + good +
           "<Folder><name>Y</name><Placemark><name>Y</name><LineString><tessellate>1</tessellate></LineString>"
           "</Placemark></Folder></Folder>"),
       "contour \"Y\" incomplet, l'élément <LineString> n'a pas d'enfant en position 1"},
      {"a single point", Kml("<Folder><name>Tracks</name>" + good + Outline("Z", "\n3,46.5,0\n") + "</Folder>"),
       "contour \"Z\" : moins de deux points de coordonnées"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.file("t.kml"), c.text);
    ClearJournal();
    EXPECT_THROW(Read(dir.file("t.kml")), ParseError);
    EXPECT_FALSE(Logged("Polygone: "));
    const std::string last = JournalLines().back();
    // rfind(x, 0) == 0 checks that the line starts with x.
    EXPECT_EQ(last.rfind("TListePolygonesSHP.LoadFromKML(" + dir.file("t.kml") + ") : import interrompu - ", 0), 0u)
        << last;
    EXPECT_NE(last.find(c.reason), std::string::npos) << last;
  }
}

// A point that cannot be converted (here a line that is not a coordinate) takes the coordinates
// of the point converted before it.
TEST(LoadFromKML, UnconvertedPointRepeatsThePreviousOne) {
  TempDir dir;
  WriteFile(dir.file("t.kml"), Kml("<Folder><name>Tracks</name>" +
                                   Outline("P", "3,46.5,0\n3.01,46.5,0\nn.d.\n3,46.51\n3,46.5") + "</Folder>"));
  const TListePolygonesSHP liste = Read(dir.file("t.kml"));
  const TPolygoneSHP &p = liste.GetPolygone(0);
  ASSERT_EQ(p.GetNbSommets(), 5);
  EXPECT_EQ(p.GetSommet(2).X, p.GetSommet(1).X);
  EXPECT_EQ(p.GetSommet(2).Y, p.GetSommet(1).Y);
  EXPECT_EQ(p.GetSommet(2).Numero, 2);
  EXPECT_NEAR(p.GetSommet(3).Y, Lambert(3, 46.51).Y, 1e-6);
}

TEST(LoadFromKML, SampleFile) {
  // The names come back in file order, and the bounds are checked only to within 5000 m.
  const TListePolygonesSHP liste = Read(TESSAREL_SAMPLES "/Communes-Nantes.kml");
  const std::vector<std::string> noms = {"Orvault", "Nantes", "Saint-Herblain", "Rezé", "Saint-Sébastien-sur-Loire"};
  ASSERT_EQ(liste.GetNbPolygones(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(liste.GetPolygone(i).GetNom(), noms[i]);
  // Around Nantes, in Lambert-93.
  EXPECT_NEAR(liste.GetCoordsMini().X, 345000, 5000);
  EXPECT_NEAR(liste.GetCoordsMaxi().Y, 6696000, 5000);
}

// Files whose elements carry the "kml:" prefix, or whose folder title has blanks around it, read as
// the plain layout reads.
TEST(LoadFromKML, PrefixedElementsAndBlanksAroundTheTitle) {
  TempDir dir;
  const std::string plain = Kml("<Folder><name>Tracks</name>" + Outline("Un", TRIANGLE) + "</Folder>\n");
  WriteFile(dir.file("plain.kml"), plain);
  std::string prefixed = plain;
  // Each opening and closing tag gets "kml:" after "<" or "</". The next search starts at p + 1,
  // so an occurrence already prefixed no longer matches the tag.
  for (const char *name : {"Document", "Folder", "name", "Placemark", "LineString", "tessellate", "coordinates"})
    for (const std::string &tag : {std::string("<") + name + ">", std::string("</") + name + ">"})
      for (size_t p = prefixed.find(tag); p != std::string::npos; p = prefixed.find(tag, p + 1))
        prefixed.insert(p + (tag[1] == '/' ? 2 : 1), "kml:");
  // 11 is the length of "<kml xmlns="; the root becomes kml:kml and the namespace is bound to the
  // kml prefix.
  prefixed.replace(prefixed.find("<kml xmlns="), 11, "<kml:kml xmlns:kml=");
  prefixed.replace(prefixed.find("</kml>"), 6, "</kml:kml>");
  WriteFile(dir.file("prefixed.kml"), prefixed);
  std::string blanks = plain;
  // 19 is the length of "<name>Tracks</name>"; only the first occurrence is replaced, the title of
  // the Tracks folder, since the document's own name is Essai.
  blanks.replace(blanks.find("<name>Tracks</name>"), 19, "<name>\n   Tracks \n</name>");
  WriteFile(dir.file("blanks.kml"), blanks);

  const TListePolygonesSHP ref = Read(dir.file("plain.kml"));
  ASSERT_EQ(ref.GetNbPolygones(), 1);
  for (const char *file : {"prefixed.kml", "blanks.kml"}) {
    const TListePolygonesSHP l = Read(dir.file(file));
    ASSERT_EQ(l.GetNbPolygones(), 1) << file;
    EXPECT_EQ(l.GetPolygone(0).GetNom(), "Un") << file;
    ASSERT_EQ(l.GetPolygone(0).GetNbSommets(), ref.GetPolygone(0).GetNbSommets()) << file;
    for (int32_t i = 0; i < l.GetPolygone(0).GetNbSommets(); ++i)
      EXPECT_EQ(l.GetPolygone(0).SommetAt(i), ref.GetPolygone(0).SommetAt(i)) << file;
  }
}

// The reason of a stopped import is the caller's too: the error itself, with its position as
// fields, and the same text the journal line gives.
TEST(LoadFromKML, TheCallerGetsTheReason) {
  TempDir dir;
  const std::string good = Outline("Bon", TRIANGLE);

  WriteFile(dir.file("t.kml"), Kml("<Folder><name>Tracks</name>" + good + "</Folder>").substr(0, 200));
  ClearJournal();
  {
    // Line and column are checked only as positive, since they depend on where the cut fell.
    const ParseError e = Failure<ParseError>(dir.file("t.kml"));
    EXPECT_EQ(e.fileName(), dir.file("t.kml"));
    EXPECT_GT(e.line(), 1);
    EXPECT_GT(e.column(), 0);
    EXPECT_EQ(std::string(e.what()).rfind(Format("XML mal formé, ligne %d, colonne %d : ", {e.line(), e.column()}), 0),
              0u)
        << e.what();
    // The journal's last line ends with the same text the caller gets from what().
    EXPECT_EQ(JournalLines().back(),
              "TListePolygonesSHP.LoadFromKML(" + dir.file("t.kml") + ") : import interrompu - " + e.what());
  }

  // The journal is not cleared again here; only the error's own fields are checked.
  WriteFile(dir.file("t.kml"), Kml("<Folder/>\n<Folder><name>Tracks</name>" + good + "</Folder>"));
  {
    const ParseError e = Failure<ParseError>(dir.file("t.kml"));
    EXPECT_EQ(e.line(), 5);
    // A structural error reports column 0, and its message starts with the line and carries no
    // file name.
    EXPECT_EQ(e.column(), 0);
    EXPECT_EQ(std::string(e.what()), "ligne 5 : élément <Folder> sans enfant");
  }

  // A missing file gives the system's reason, without a journal line of its own.
  ClearJournal();
  // "No such file or directory" is the system's text for a missing file.
  EXPECT_EQ(std::string(Failure<FileError>(dir.file("absent.kml")).what()),
            "Impossible d'ouvrir le fichier \"" + dir.file("absent.kml") + "\" : No such file or directory");
  // The single line is the opening LoadFromKML line; the failure adds no line of its own.
  EXPECT_EQ(JournalLines().size(), 1u);
}

TEST(LoadFromKML, CountsThePlacemarksThatHoldAGeometry) {
  struct Case {
    const char *what;
    std::string body;
    int32_t count;
  };
  const std::string square = "<coordinates>0.3,46.5 0.3,46.6 0.4,46.6 0.3,46.5</coordinates>";
  // A placemark counts when it holds a geometry element, with or without a prefix: Polygon,
  // MultiGeometry, LineString, Point or gx:Track. One nested in a Folder counts too, and one with
  // only a name and description does not.
  const std::vector<Case> cases = {
      {"polygon",
       "<Placemark><Polygon><outerBoundaryIs><LinearRing>" + square +
           "</LinearRing></outerBoundaryIs></Polygon></Placemark>",
       1},
      {"multi-geometry, line, point",
       "<Placemark><MultiGeometry><Point>" + square +
           "</Point></MultiGeometry></Placemark>"
           "<Folder><Placemark><LineString>" +
           square +
           "</LineString></Placemark></Folder>"
           "<Placemark><Point><coordinates>0.3,46.5</coordinates></Point></Placemark>",
       3},
      {"prefixed names", "<kml:Placemark><kml:Polygon/></kml:Placemark><Placemark><gx:Track/></Placemark>", 2},
      {"no geometry", "<Placemark><name>Seul</name><description>Point</description></Placemark>", 0},
      {"tracks folders", Outline("Un", TRIANGLE), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.file("t.kml"), Kml(c.body));
    EXPECT_EQ(CountKmlPlacemarks(dir.file("t.kml")), c.count);
  }
  TempDir dir;
  // A missing file gives 0 instead of an error.
  EXPECT_EQ(CountKmlPlacemarks(dir.file("absent.kml")), 0);
}

// A name spread over lines is read without the blanks around it.
TEST(LoadFromKML, NameSpreadOverLinesIsTrimmed) {
  TempDir dir;
  WriteFile(dir.file("t.kml"),
            Kml("<Folder><name>Tracks</name>" + Outline("\n    Nord Est\n  ", TRIANGLE) + "</Folder>"));
  const TListePolygonesSHP liste = Read(dir.file("t.kml"));
  ASSERT_EQ(liste.GetNbPolygones(), 1);
  EXPECT_EQ(liste.GetPolygone(0).GetNom(), "Nord Est");
}
