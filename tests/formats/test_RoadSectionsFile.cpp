/*
 * Tests the road-section writers, which take a TOSMStructureWays built with AddSection and
 * AddAVertex. WriteRoadSectionsCsv writes a tab-separated table and WriteRoadSectionsKml a KML
 * document. The fixture takes the shared conversion service, clears the journal before each test,
 * and gives each test its own TempDir. KML outputs are compared byte for byte or parsed again with
 * pugixml. The last test runs the command line's ways step and compares its files with the writers
 * applied to ReadOsmWays.
 */
#include "formats/RoadSectionsFile.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OsmWaysFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RoadSections : public ::testing::Test {
protected:
  void SetUp() override {
    // ConversionService returns a shared object; the fixture only keeps its address.
    conversion = &ConversionService();
    ClearJournal();
  }
  TConversionSysteme *conversion = nullptr;
  TempDir dir;
};

void AddSection(TOSMStructureWays &s, const std::string &name, const std::string &canal, double length, double speed,
                const std::vector<TIdxVertexOrvane> &nodes, const std::string &colour = "#FF8000") {
  // Every section gets the station "St"; nodes are vertex indices kept in the given order, and
  // their count is the NbPts column.
  auto w = std::make_unique<TOsmWay>();
  w->SetNameWay(name);
  w->SetNomCanal(canal);
  w->SetStation("St");
  w->SetLongueurTroncon(length);
  w->SetMaxSpeed(speed);
  w->SetCouleurTroncon(colour);
  for (auto n : nodes)
    w->AddVertexIndex(n);
  s.AddWay(std::move(w));
}

} // namespace

TEST_F(RoadSections, CsvTable) {
  TOSMStructureWays s;
  // An empty structure writes only the header, with CRLF line ends.
  WriteRoadSectionsCsv(dir.file("empty.csv"), s);
  const std::string header = "Tronçon (CHAR(40))\tLibCanal (CHAR(20))\tStation (CHAR(20)\tNbPts (INT)\tLongueur "
                             "(DOUBLE)\tVmax (DOUBLE)\tTemps (DOUBLE)\r\n";
  EXPECT_EQ(ReadFile(dir.file("empty.csv")), header);
  AddSection(s, "R_1200", "1200", 1200, 50, {1, 2});
  AddSection(s, "R_none", "none", 100, -1, {});
  AddSection(s, "R_zero", "zero", 100, 0, {1});
  AddSection(s, "R_short", "", -1, -1, {1});
  WriteRoadSectionsCsv(dir.file("out.csv"), s);
  // Temps matches length divided by the speed in m/s, rounded. 1200 / (50 / 3.6) = 86.4 gives 86,
  // 100 / (-1 / 3.6) gives -360 and -1 / (-1 / 3.6) = 3.6 gives 4. A zero speed gives -1.
  EXPECT_EQ(ReadFile(dir.file("out.csv")), header + "R_1200\t1200\tSt\t2\t1200\t50\t86\r\n"
                                                    "R_none\tnone\tSt\t0\t100\t-1\t-360\r\n"
                                                    "R_zero\tzero\tSt\t1\t100\t0\t-1\r\n"
                                                    "R_short\t\tSt\t1\t-1\t-1\t4\r\n");
}

TEST_F(RoadSections, KmlDocument) {
  TOSMStructureWays s;
  s.AddAVertex({10, "", 350000.0, 6790000.0, 0});
  s.AddAVertex({11, "", 351000.5, 6791000.25, 0});
  AddSection(s, "Troncon_5521.10 1", "5521.10 1", 1200, 50, {10, 11});
  AddSection(s, "R_empty", "x", -1, -1, {});
  double lon1, lat1, lon2, lat2;
  ASSERT_TRUE(conversion->ConversionLambertVersWGS84("LT93", 350000.0, 6790000.0, lon1, lat1));
  ASSERT_TRUE(conversion->ConversionLambertVersWGS84("LT93", 351000.5, 6791000.25, lon2, lat2));
  // Cleared after the conversions, so the comparison sees only what the writer logs.
  ClearJournal();
  WriteRoadSectionsKml(dir.file("out.kml"), s, *conversion, 2.5);
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TOSMStructureWays.ExportToKML(" + dir.file("out.kml") + ")"}));
  // Each channel gives a style whose id has the dots and blanks replaced by "_". "#FF8000" is
  // written in KML's aabbggrr order as FF0080FF. Each vertex is written as converted WGS84 degrees
  // with 8 decimals and an altitude of 1000.00. The Vertex folder stays empty, and a section
  // without nodes gets an empty coordinates element.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
      "xmlns:kml=\"http://www.opengis.net/kml/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\r\n"
      "  <Document>\r\n"
      "    <Style id=\"Style_5521_10_1\">\r\n"
      "      <LineStyle>\r\n"
      "        <color>FF0080FF</color>\r\n"
      "        <width>2.5</width>\r\n"
      "      </LineStyle>\r\n"
      "    </Style>\r\n"
      "    <Style id=\"Style_x\">\r\n"
      "      <LineStyle>\r\n"
      "        <color>FF0080FF</color>\r\n"
      "        <width>2.5</width>\r\n"
      "      </LineStyle>\r\n"
      "    </Style>\r\n"
      "    <Folder>\r\n"
      "    <name>Vertex</name>\r\n"
      "    </Folder>\r\n"
      "    <Folder>\r\n"
      "    <name>Troncons</name>\r\n"
      "        <Placemark>\r\n"
      "          <name>Troncon_5521.10 1</name>\r\n"
      "          <description>\r\n"
      "            <![CDATA[\r\n"
      "              <h1>Troncon_5521.10 1</h1>\r\n"
      "              <p>Boucle: 5521.10 1<br>\r\n"
      "              Longueur: 1200 m<br>\r\n"
      "              Vitesse consigne: 50 km/h<br>\r\n"
      "              Temps de parcours: 86 sec\r\n"
      "            ]]>\r\n"
      "          </description>\r\n"
      "          <styleUrl>#Style_5521_10_1</styleUrl>\r\n"
      "          <LineString>\r\n"
      "            <tessellate>1</tessellate>\r\n"
      "            <coordinates>\r\n"
      "            " +
      Format("%.8f,%.8f,%.2f", {lon1, lat1, 1000.0}) +
      "\r\n"
      "            " +
      Format("%.8f,%.8f,%.2f", {lon2, lat2, 1000.0}) +
      "\r\n"
      "            </coordinates>\r\n"
      "          </LineString>\r\n"
      "        </Placemark>\r\n"
      "        <Placemark>\r\n"
      "          <name>R_empty</name>\r\n"
      "          <description>\r\n"
      "            <![CDATA[\r\n"
      "              <h1>R_empty</h1>\r\n"
      "              <p>Boucle: x<br>\r\n"
      "              Longueur: -1 m<br>\r\n"
      "              Vitesse consigne: -1 km/h<br>\r\n"
      "              Temps de parcours: 4 sec\r\n"
      "            ]]>\r\n"
      "          </description>\r\n"
      "          <styleUrl>#Style_x</styleUrl>\r\n"
      "          <LineString>\r\n"
      "            <tessellate>1</tessellate>\r\n"
      "            <coordinates>\r\n"
      "            </coordinates>\r\n"
      "          </LineString>\r\n"
      "        </Placemark>\r\n"
      "    </Folder>\r\n"
      "  </Document>\r\n"
      "</kml>\r\n";
  EXPECT_EQ(ReadFile(dir.file("out.kml")), expected);

  // With no sections the document still holds both folders, but no Style.
  WriteRoadSectionsKml(dir.file("none.kml"), TOSMStructureWays(), *conversion, 4);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("none.kml").c_str()));
  auto folders = doc.child("kml").child("Document").children("Folder");
  EXPECT_EQ(std::distance(folders.begin(), folders.end()), 2);
  EXPECT_FALSE(doc.child("kml").child("Document").child("Style"));
}

TEST_F(RoadSections, KmlStaysWellFormedWhateverTheNames) {
  TOSMStructureWays s;
  s.AddAVertex({1, "", 2.0, 48.0, 0});
  struct Case {
    // A name from a KML reader is the text after one level of unescaping.
    std::string name, canal, shownName; // the name as a KML reader shows it
  };
  const std::vector<Case> cases = {
      {"A & B <C>", "1&2 \"q\"", "A & B <C>"},
      {"Porte de l'Ouest é", "ok", "Porte de l'Ouest é"},
      {"Porte de l&apos;Ouest &#233;", "ok", "Porte de l&apos;Ouest &#233;"}, // text, escaped once
      {"bad &#1; &nbsp; &", "ok", "bad &#1; &nbsp; &"},
      {std::string("ctl\x01\x1f\tend"), "ok", "ctl\tend"},
      {"x]]>y", "c]]>d", "x]]>y"},
  };
  for (const auto &c : cases)
    AddSection(s, c.name, c.canal, 10, 10, {1});
  WriteRoadSectionsKml(dir.file("out.kml"), s, *conversion, 4);
  pugi::xml_document doc;
  const pugi::xml_parse_result r = doc.load_file(dir.file("out.kml").c_str());
  ASSERT_TRUE(r) << r.description() << " at " << r.offset << "\n" << ReadFile(dir.file("out.kml"));
  std::vector<pugi::xml_node> placemarks;
  for (auto f : doc.child("kml").child("Document").children("Folder"))
    for (auto p : f.children("Placemark"))
      placemarks.push_back(p);
  ASSERT_EQ(placemarks.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(std::string(placemarks[i].child_value("name")), cases[i].shownName);
    // The balloon holds the texts as they are (control characters dropped), "]]>" included.
    std::string balloon, raw = cases[i].name;
    // The description can span several CDATA nodes when the text holds "]]>", so their values are
    // joined before searching.
    for (auto n : placemarks[i].child("description").children())
      balloon += n.value();
    // Applies to the raw name the same removal of control characters the writer does.
    std::erase_if(raw, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
    EXPECT_NE(balloon.find("<h1>" + raw + "</h1>"), std::string::npos) << balloon;
  }
  // The style and its reference still match.
  auto style = doc.child("kml").child("Document").child("Style");
  EXPECT_EQ(std::string("#") + style.attribute("id").value(), placemarks[0].child_value("styleUrl"));
  // Only the blank in the channel is replaced; "&" and quotes stay in the id and are escaped only
  // as attribute text.
  EXPECT_EQ(std::string(style.attribute("id").value()), "Style_1&2_\"q\"");
}

// Style ids stay unique however many sections share a channel, each style with the colour of the
// first section that uses it.
TEST_F(RoadSections, OneStylePerChannel) {
  TOSMStructureWays s;
  s.AddAVertex({1, "", 2.0, 48.0, 0});
  AddSection(s, "A_1", "1", 10, 10, {1});
  AddSection(s, "B_2", "2", 10, 10, {1});
  AddSection(s, "C_1", "1", 10, 10, {1});
  // GetWay(2) is C_1; giving it another colour must not add a second Style_1.
  s.GetWay(2).SetCouleurTroncon("#FF0000");
  WriteRoadSectionsKml(dir.file("out.kml"), s, *conversion, 4);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("out.kml").c_str()));
  std::vector<std::string> ids;
  for (auto st : doc.child("kml").child("Document").children("Style"))
    ids.emplace_back(st.attribute("id").value());
  // Styles appear in the order their channels are first used.
  EXPECT_EQ(ids, (std::vector<std::string>{"Style_1", "Style_2"}));
}

// The command line's "ways" step writes what the reader and the writers give.
TEST_F(RoadSections, CommandLineExportsTheSample) {
  const std::string sample = std::string(TESSAREL_SAMPLES) + "/rocade_troncons.osm";
  std::string err;
  // RunCli returns 0 on success and puts any error text in err.
  ASSERT_EQ(
      RunCli("ways " + sample + " --csv " + dir.file("t.csv") + " --kml " + dir.file("t.kml") + " --line-width 2.5",
             err),
      0)
      << err;
  const TOSMStructureWays s = ReadOsmWays(sample, conversion);
  WriteRoadSectionsCsv(dir.file("same.csv"), s);
  EXPECT_EQ(ReadFile(dir.file("t.csv")), ReadFile(dir.file("same.csv")));
  EXPECT_GE(s.GetNbWays(), 4);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("t.kml").c_str()));
  EXPECT_EQ(std::string(doc.child("kml").child("Document").child("Style").child("LineStyle").child_value("width")),
            "2.5");
  // Coordinates come back to the degrees of the file.
  pugi::xml_node placemark;
  // The loop keeps the placemark of the last folder that has one, the sections folder.
  for (auto f : doc.child("kml").child("Document").children("Folder"))
    if (f.child("Placemark"))
      placemark = f.child("Placemark");
  // The coordinates text starts with a line break and indentation, so it is trimmed before
  // parsing.
  const std::string first(Trim(placemark.child("LineString").child_value("coordinates")));
  double lon = 0, lat = 0;
  ASSERT_EQ(std::sscanf(first.c_str(), "%lf,%lf", &lon, &lat), 2) << first;
  EXPECT_NEAR(lon, -1.7112840, 1e-7);
  EXPECT_NEAR(lat, 48.1358712, 1e-7);

  // A missing input returns 1, names the file in err and creates no CSV.
  EXPECT_EQ(RunCli("ways " + dir.file("absent.osm") + " --csv " + dir.file("x.csv"), err), 1);
  EXPECT_NE(err.find(dir.file("absent.osm")), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.file("x.csv")));
  // An unknown option and a width that is not a number both return 2.
  EXPECT_EQ(RunCli("ways " + sample + " --svg x", err), 2);
  EXPECT_EQ(RunCli("ways " + sample + " --line-width wide", err), 2);
}
