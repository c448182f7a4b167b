/*
 * Tests for the GPX writer: polygon lists in LT93 coordinates are written with WriteGpx and each
 * file is compared byte for byte with expected lines. Those lines are built with the same
 * coordinate conversion the writer uses, one CR LF-terminated line per element. Each file is also
 * loaded with pugixml and checked against the shape a GPX 1.1 reader needs. One test makes writing
 * fail and checks that an existing file is left unchanged and no other file remains.
 */
#include "base/Errors.h"
#include "base/Format.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/PolygoneGPX.h"
#include "geometry/UnitPolygoneSHP.h"
#include "io/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

namespace {

const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>";
const std::string ROOT = "<gpx version=\"1.1\" creator=\"zava\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                         "http://www.topografix.com/GPX/1/1/gpx.xsd\">";

// Corners are added with AddSommetByXY in the order given; the polygon is not closed here.
std::unique_ptr<TPolygoneSHP> Polygone(const std::string &nom, std::initializer_list<TPoint2Df> pts) {
  auto p = std::make_unique<TPolygoneSHP>();
  p->SetNom(nom);
  for (const auto &pt : pts)
    p->AddSommetByXY(pt.X, pt.Y);
  return p;
}

// The point line of a Lambert corner, converted by the same service the writer uses.
std::string PointLine(double x, double y) {
  // The static conversion is set up once across calls, and its Initialiser must succeed.
  static TConversionSysteme conv = [] {
    TConversionSysteme c;
    EXPECT_TRUE(c.Initialiser());
    return c;
  }();
  double lon = 0, lat = 0;
  EXPECT_TRUE(conv.ConversionLambertVersWGS84("LT93", x, y, lon, lat));
  // Both coordinates are printed fixed with 8 decimals, latitude first, and the element holds a
  // single space.
  return "    <trkpt lat=\"" + FloatToStrFixed(lat, 8) + "\" lon=\"" + FloatToStrFixed(lon, 8) + "\"> </trkpt>";
}

std::string Lines(const std::vector<std::string> &lines) {
  std::string s;
  // Every line ends with CR LF, the last one too.
  for (const auto &l : lines)
    s += l + "\r\n";
  return s;
}

// What a GPX 1.1 reader requires of our files: well-formed, the root in the GPX namespace, each
// track a name then segments, each point with a latitude and a longitude in range.
void ExpectValidGpx(const std::string &file) {
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_file(file.c_str());
  ASSERT_TRUE(r) << r.description();
  pugi::xml_node gpx = doc.document_element();
  EXPECT_STREQ(gpx.name(), "gpx");
  EXPECT_STREQ(gpx.attribute("xmlns").value(), "http://www.topografix.com/GPX/1/1");
  EXPECT_STREQ(gpx.attribute("version").value(), "1.1");
  EXPECT_STREQ(gpx.attribute("creator").value(), "zava");
  for (pugi::xml_node trk : gpx.children()) {
    EXPECT_STREQ(trk.name(), "trk");
    EXPECT_STREQ(trk.first_child().name(), "name");
    // The first child is the name, so segments are walked from its next sibling on.
    for (pugi::xml_node seg = trk.first_child().next_sibling(); seg; seg = seg.next_sibling()) {
      EXPECT_STREQ(seg.name(), "trkseg");
      for (pugi::xml_node pt : seg.children()) {
        EXPECT_STREQ(pt.name(), "trkpt");
        // A default of 1000 puts a missing attribute out of range, so the range check also catches
        // absent coordinates.
        double lat = pt.attribute("lat").as_double(1000), lon = pt.attribute("lon").as_double(1000);
        EXPECT_TRUE(lat >= -90 && lat <= 90 && lon >= -180 && lon < 180) << lat << " " << lon;
      }
    }
  }
}

void Write(const std::string &file, const TListePolygonesSHP &liste) {
  TConversionSysteme conv;
  // The conversion object is default-constructed here, and the source system passed is "LT93".
  WriteGpx(file, liste, conv, "LT93");
}

} // namespace

TEST(ExportToGPX, EmptyListGivesThreeLines) {
  TempDir dir;
  TListePolygonesSHP liste;
  ClearJournal();
  Write(dir.file("v.gpx"), liste);
  // With no polygons, only the declaration, the root and the closing tag are written.
  EXPECT_EQ(ReadFile(dir.file("v.gpx")), Lines({DECLARATION, ROOT, "</gpx>"}));
  ExpectValidGpx(dir.file("v.gpx"));
  auto j = JournalLines();
  EXPECT_EQ(j.front(), "TListePolygonesSHP.ExportToGPX(" + dir.file("v.gpx") + ", LT93)");
  // The last two journal lines are checked as exact strings.
  EXPECT_EQ(j[j.size() - 2], " jklfqsdkjkùj");
  EXPECT_EQ(j.back(), " jkshl");
}

// Every track ends on its first corner, also when the last corner already repeats it; names are
// escaped; a polygon without corners is an empty segment.
TEST(ExportToGPX, TracksExactly) {
  TempDir dir;
  TListePolygonesSHP liste;
  liste.AddPolygone(Polygone("Triangle", {{700000, 6600000}, {701000, 6600000}, {700000, 6601000}}));
  liste.AddPolygone(Polygone("Fermé", {{650000, 6860000}, {651000, 6860000}, {651000, 6861000}, {650000, 6860000}}));
  liste.AddPolygone(Polygone("A & B <\"l'\x01\x1f\x7f\tà\">", {}));
  Write(dir.file("t.gpx"), liste);
  // The test expects the point (700000, 6600000) to convert to latitude 46.5 and longitude 3.
  const std::string p0 = PointLine(700000, 6600000), q0 = PointLine(650000, 6860000);
  EXPECT_EQ(p0, "    <trkpt lat=\"46.50000000\" lon=\"3.00000000\"> </trkpt>");
  // "Fermé" already ends on its first corner, yet the first corner is written once more, so q0
  // appears twice at the end. In the name, & < > " and ' are escaped, \x01 and \x1f are dropped,
  // and \x7f and TAB are kept.
  const std::string expected = Lines({DECLARATION,
                                      ROOT,
                                      "  <!--  -->",
                                      "  <trk>",
                                      "  <name>Triangle</name>",
                                      "    <trkseg>",
                                      p0,
                                      PointLine(701000, 6600000),
                                      PointLine(700000, 6601000),
                                      p0,
                                      "    </trkseg>",
                                      "  </trk>",
                                      "  <!--  -->",
                                      "  <trk>",
                                      "  <name>Fermé</name>",
                                      "    <trkseg>",
                                      q0,
                                      PointLine(651000, 6860000),
                                      PointLine(651000, 6861000),
                                      q0,
                                      q0,
                                      "    </trkseg>",
                                      "  </trk>",
                                      "  <!--  -->",
                                      "  <trk>",
                                      "  <name>A &amp; B &lt;&quot;l&apos;\x7f\tà&quot;&gt;</name>",
                                      "    <trkseg>",
                                      "    </trkseg>",
                                      "  </trk>",
                                      "</gpx>"});
  EXPECT_EQ(ReadFile(dir.file("t.gpx")), expected);
  ExpectValidGpx(dir.file("t.gpx"));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("t.gpx").c_str()));
  EXPECT_STREQ(doc.document_element().last_child().child_value("name"), "A & B <\"l'\x7f\tà\">");
}

TEST(ExportToGPX, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  TListePolygonesSHP liste;
  for (int i = 0; i < 50; ++i)
    liste.AddPolygone(Polygone("P", {{700000, 6600000}, {701000, 6600000}, {700000, 6601000}}));

  // A folder in the way of the file.
  std::filesystem::create_directory(dir.file("dossier.gpx"));
  // A folder where the file should go makes the write throw FileError, and the folder is left in
  // place.
  EXPECT_THROW(Write(dir.file("dossier.gpx"), liste), FileError);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("dossier.gpx")));

  // The disk fills up half-way: the file that was there stays as it was, nothing else is left.
  WriteFile(dir.file("ancien.gpx"), "ancien");
  // With SIGXFSZ ignored, going over the file-size limit gives a write error instead of ending the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // The limit of 1000 bytes is below what 50 triangles need, so the write fails part way.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    Write(dir.file("ancien.gpx"), liste);
    // Reaching this line means the write did not throw.
    ADD_FAILURE() << "no error";
  } catch (const FileError &e) {
    // The error message must name the target file.
    EXPECT_NE(std::string(e.what()).find("ancien.gpx"), std::string::npos) << e.what();
  }
  // The limit and the signal are restored before the file is read back.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(ReadFile(dir.file("ancien.gpx")), "ancien");
  // Only the folder and ancien.gpx are left, so no partial or temporary file remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}
