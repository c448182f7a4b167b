/*
 * Reads OSM files into TOSMStructureWays, both with ReadOsmWays, which reads by pieces through an
 * Executor, and with ReadOsmWaysLineByLine. It checks nodes, sections, lengths, journal lines and
 * CSV and KML output. Nodes are converted to Lambert-93 when a TConversionSysteme is given and
 * keep their degrees with nullptr; they are sorted by number once read, and each section's length
 * is summed from the nodes it names. The Ways fixture takes the conversion service and clears the
 * journal before each test, and Load writes text to one file and reads it back. Larger tests build
 * malformed, truncated and multi-megabyte files to check that both readers agree, that only the
 * caller's thread logs, that progress and cancel work, and that a failed read leaves the caller's
 * structure unchanged.
 */
#include "formats/OsmWaysFile.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/RoadSectionsFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Wraps body in an XML declaration and an osm root; body must end with a line end, since "</osm>"
// follows it directly.
std::string Osm(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"JOSM\">\n" + body + "</osm>\n";
}

// Three nodes, not in number order: 5, then -3 with a name holding a reference, then 9. Only -3
// has child elements.
const std::string kNodes = "  <node id=\"5\" lat=\"48.1000000\" lon=\"-1.7000000\" />\n"
                           "  <node id=\"-3\" lat=\"48.1010000\" lon=\"-1.6990000\">\n"
                           "    <tag k=\"name\" v=\"Porte de l&apos;Ouest\" />\n"
                           "  </node>\n"
                           "  <node id=\"9\" lat=\"48.1020000\" lon=\"-1.6980000\" />\n";

// Builds a way with its nd lines first and its tags after. Values are inserted as given, so
// callers pass text already escaped.
std::string Way(int id, const std::vector<int> &refs, const std::vector<std::pair<std::string, std::string>> &tags) {
  std::string s = "  <way id=\"" + std::to_string(id) + "\" version=\"1\">\n";
  for (int r : refs)
    s += "    <nd ref=\"" + std::to_string(r) + "\" />\n";
  for (const auto &[k, v] : tags)
    s += "    <tag k=\"" + k + "\" v=\"" + v + "\" />\n";
  return s + "  </way>\n";
}

class Ways : public ::testing::Test {
protected:
  void SetUp() override {
    // The service that ConversionService returns is kept by address; Load passes it, or nullptr.
    conversion = &ConversionService();
    ClearJournal();
  }
  // The sections of `text`, read through the conversion service, or without one.
  TOSMStructureWays Load(const std::string &text, bool converted = true) {
    WriteFile(dir.file("in.osm"), text);
    // Always the same file name, so each Load overwrites the last.
    return ReadOsmWays(dir.file("in.osm"), converted ? conversion : nullptr);
  }
  TConversionSysteme *conversion = nullptr;
  TempDir dir;
};

} // namespace

TEST_F(Ways, ReadsSectionsTheirTagsAndNodes) {
  WriteFile(dir.file("in.osm"),
            Osm(kNodes +
                Way(1, {5, -3, 9},
                    {{"station", "S1"}, {"name", "Troncon_5521.10 1"}, {"maxspeed", "90"}, {"colour", "#00ff00"}}) +
                Way(2, {5}, {{"name", "R_2"}, {"maxspeed", "50 km/h"}}) + Way(3, {}, {{"colour", "zz"}}) +
                "  <relation id=\"1\">\n  </relation>\n"));
  // The relation is ignored, leaving three ways in file order.
  const TOSMStructureWays s = ReadOsmWays(dir.file("in.osm"), conversion);
  ASSERT_EQ(s.GetNbWays(), 3);
  const TOsmWay &a = s.GetWay(0), &b = s.GetWay(1), &c = s.GetWay(2);
  EXPECT_EQ(a.GetNameWay(), "Troncon_5521.10 1");
  // The channel is what follows "Troncon_": "5521.10 1".
  EXPECT_EQ(a.GetNomCanal(), "5521.10 1") << "a name after the station still gives the channel";
  EXPECT_EQ(a.GetStation(), "S1");
  // "90" gives 90, while "50 km/h" is not a bare number and gives -1. For colour, "#00ff00" gives
  // 0x0000FF00, no tag gives 0, and "zz" gives 0x00C0C0C0.
  EXPECT_EQ(a.GetMaxSpeed(), 90.0);
  EXPECT_EQ(a.GetCouleurTroncon(), 0x0000FF00);
  ASSERT_EQ(a.GetNbVertex(), 3);
  EXPECT_EQ(a.GetVertexIndex(1), -3);
  // A length needs at least two nodes; one or none gives -1.
  EXPECT_EQ(b.GetLongueurTroncon(), -1.0) << "one node";
  EXPECT_EQ(b.GetMaxSpeed(), -1.0) << "a speed with its unit";
  EXPECT_EQ(b.GetCouleurTroncon(), 0) << "no colour tag";
  EXPECT_EQ(c.GetLongueurTroncon(), -1.0) << "no node";
  EXPECT_EQ(c.GetCouleurTroncon(), 0x00C0C0C0) << "unreadable colour";
  EXPECT_EQ(c.GetNameWay(), "");

  // Nodes in Lambert-93, sorted by number, with their names.
  ASSERT_EQ(s.GetNbVertex(), 3);
  // After the sort by number, -3 comes before 5 and 9.
  EXPECT_EQ(s.GetAVertex(0).Numero, -3);
  EXPECT_EQ(s.GetAVertex(0).Nom, "Porte de l'Ouest") << "references decoded";
  double x, y;
  ASSERT_TRUE(conversion->ConversionWGS84VersLambert("LT93", -1.7, 48.1, x, y));
  const TVertexOrvane v5 = s.FindAVertexByIdx(5);
  EXPECT_NEAR(v5.X, x, 1e-6);
  EXPECT_NEAR(v5.Y, y, 1e-6);
  EXPECT_EQ(v5.Z, 0.0);
  const TVertexOrvane v9 = s.FindAVertexByIdx(9), vm3 = s.FindAVertexByIdx(-3);
  // The length is the sum of segment lengths in the way's order, 5 to -3 to 9, in Lambert-93
  // metres.
  EXPECT_NEAR(a.GetLongueurTroncon(), std::hypot(vm3.X - v5.X, vm3.Y - v5.Y) + std::hypot(v9.X - vm3.X, v9.Y - vm3.Y),
              1e-9);
  // Each step is 0.001° of latitude and longitude near 48°N, roughly 111 m by 74 m, so about 134
  // m; the two steps make about 270 m.
  EXPECT_GT(a.GetLongueurTroncon(), 200.0);
  // A number absent from the list gives a vertex whose Numero is 0.
  EXPECT_EQ(s.FindAVertexByIdx(1234).Numero, 0);

  // Clearing follows the load line, each way logs its ID and then its colour text if it has one,
  // and the node sort comes last.
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"--> LoadFromFile(" + dir.file("in.osm") + ")",
                                                      "TOSMStructureWays.ClearListeWays",
                                                      "TListeVertex.ClearListeVertex", "Way: ID = 1", "#00ff00",
                                                      "Way: ID = 2", "Way: ID = 3", "zz", "TListeVertex.TrierVertex"}));
}

// Without the conversion service the nodes keep their longitude and latitude, and lengths are in
// degrees.
TEST_F(Ways, WithoutConversionNodesKeepTheirDegrees) {
  const TOSMStructureWays s = Load(Osm(kNodes + Way(1, {5, 9}, {{"name", "A_1"}})), false);
  const TVertexOrvane v5 = s.FindAVertexByIdx(5);
  // Without conversion, X is the longitude and Y the latitude, exactly as written.
  EXPECT_EQ(v5.X, -1.7);
  EXPECT_EQ(v5.Y, 48.1);
  // The length is then in degrees, from 5 (-1.7, 48.1) to 9 (-1.698, 48.102).
  EXPECT_EQ(s.GetWay(0).GetLongueurTroncon(), std::hypot(-1.698 - -1.7, 48.102 - 48.1));
}

TEST_F(Ways, StartingTheConversionService) {
  TempDir noLibrary;
  const struct {
    std::string folder;
    bool started;
  } cases[] = {{TESSAREL_BIN, true}, {noLibrary.path().string(), false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.folder);
    ClearJournal();
    TConversionSysteme service(c.folder);
    // Starting succeeds only with TESSAREL_BIN. Success logs the OK line once, as the last line,
    // and leaves Raison empty; failure logs none and gives a reason.
    EXPECT_EQ(StartConversionForWays(service), c.started);
    const auto lines = JournalLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Convertisseur de coordonnées OK"), c.started ? 1 : 0);
    EXPECT_EQ(lines.back() == "Convertisseur de coordonnées OK", c.started);
    EXPECT_EQ(service.Raison().empty(), c.started);
  }
}

TEST_F(Ways, SectionsOutOfShapeAreDiscarded) {
  const TOSMStructureWays s =
      Load(Osm(kNodes +
               // something between the node references and the tags
               "  <way id=\"1\">\n    <nd ref=\"5\" />\n    <!-- x -->\n    <tag k=\"name\" v=\"A_1\" />\n  </way>\n" +
               // a way written as one empty element
               "  <way id=\"2\" />\n" + Way(3, {5, 9}, {{"name", "B_2"}}) +
               // tags before the node references
               "  <way id=\"4\">\n    <tag k=\"name\" v=\"C_3\" />\n    <nd ref=\"5\" />\n  </way>\n"));
  // Only way 3 is kept. Way 1 has a comment between its references and tags, way 2 is one empty
  // element, and way 4 has tags before references.
  ASSERT_EQ(s.GetNbWays(), 1);
  EXPECT_EQ(s.GetWay(0).GetNameWay(), "B_2");
}

TEST_F(Ways, ApostrophesReadLikeDoubleQuotes) {
  std::string quoted =
      Osm(kNodes + Way(1, {5, -3, 9}, {{"name", "Troncon_1_x"}, {"maxspeed", "70"}, {"colour", "#102030"}}));
  std::string apostrophes = quoted, crlf;
  // Swapping every '"' for an apostrophe also changes the XML declaration, which stays valid.
  std::replace(apostrophes.begin(), apostrophes.end(), '"', '\'');
  for (char c : apostrophes)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The CSV text is compared rather than the structures, so every written field must agree.
  WriteRoadSectionsCsv(dir.file("a.csv"), Load(quoted));
  WriteRoadSectionsCsv(dir.file("b.csv"), Load(apostrophes));
  EXPECT_EQ(ReadFile(dir.file("a.csv")), ReadFile(dir.file("b.csv")));
  WriteRoadSectionsCsv(dir.file("c.csv"), Load(crlf));
  EXPECT_EQ(ReadFile(dir.file("a.csv")), ReadFile(dir.file("c.csv"))) << "CR LF line ends";
  // The CSV line holds the name, channel 1, an empty station, then 3.
  EXPECT_NE(ReadFile(dir.file("a.csv")).find("Troncon_1_x\t1\t\t3\t"), std::string::npos)
      << ReadFile(dir.file("a.csv"));
}

TEST_F(Ways, RepeatedNumbersAndUnsortedNodes) {
  // While the file is read the node list is in file order: 2, 5, 1, 5, 9. The binary search for 5
  // looks at 1 (position 2), then at 5 (position 3): the second node numbered 5, not the first.
  const double lon[] = {-1.70, -1.69, -1.68, -1.67, -1.66}, lat[] = {48.10, 48.11, 48.12, 48.13, 48.14};
  const int ids[] = {2, 5, 1, 5, 9};
  std::string nodes;
  for (int k = 0; k < 5; ++k)
    nodes += "  <node id=\"" + std::to_string(ids[k]) + "\" lat=\"" + Format("%.2f", {lat[k]}) + "\" lon=\"" +
             Format("%.2f", {lon[k]}) + "\" />\n";
  const TOSMStructureWays s = Load(Osm(nodes + Way(1, {5, 9}, {{"name", "A_1"}})));
  double x[5], y[5];
  for (int k = 0; k < 5; ++k)
    ASSERT_TRUE(conversion->ConversionWGS84VersLambert("LT93", lon[k], lat[k], x[k], y[k]));
  // The node 5 found while reading is the second one, at lon -1.67, lat 48.13, and the length runs
  // from it to 9.
  EXPECT_DOUBLE_EQ(s.GetWay(0).GetLongueurTroncon(), std::hypot(x[4] - x[3], y[4] - y[3]));
  // Both nodes numbered 5 are kept; after the sort the search meets the first one.
  EXPECT_EQ(s.GetNbVertex(), 5);
  EXPECT_EQ(s.FindAVertexByIdx(5).X, x[1]);
}

TEST_F(Ways, MissingNodeGivesNoLength) {
  // Sections before and after the nodes: only the references the whole file lacks count, in one
  // warning for the file.
  const TOSMStructureWays s = Load(Osm(Way(2, {9, 405, 406}, {{"name", "B_1"}}) + kNodes +
                                       Way(1, {5, 404, 9}, {{"name", "A_1"}}) + Way(3, {5, 9}, {{"name", "C_1"}})));
  // Way 2 (B_1) comes first in the file and lacks 405 and 406, and way 1 (A_1) lacks 404, so both
  // get -1; way 3 has all its nodes.
  EXPECT_EQ(s.GetWay(0).GetLongueurTroncon(), -1.0);
  EXPECT_EQ(s.GetWay(1).GetLongueurTroncon(), -1.0);
  EXPECT_GT(s.GetWay(2).GetLongueurTroncon(), 0.0);
  const auto lines = JournalLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "TOSMStructureWays.CalcLongueurTronconWay: noeud 404 introuvable dans le tronçon \"A_1\""),
            1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "TOSMStructureWays.CalcLongueurTronconWay: noeud 405 introuvable dans le tronçon \"B_1\""),
            1);
  // One summary covers the file: two sections without length and three absent references, 404, 405
  // and 406.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Fichier \"" + dir.file("in.osm") +
                           "\" : 2 tronçons sans longueur, 3 références à des noeuds absents du fichier"),
            1);
  ClearJournal();
  // A file whose references are all found logs no summary.
  Load(Osm(kNodes + Way(3, {5, 9}, {{"name", "C_1"}})));
  for (const std::string &line : JournalLines())
    EXPECT_FALSE(line.find("sans longueur") != std::string::npos) << line;
  // The KML line leaves that node out.
  WriteRoadSectionsKml(dir.file("out.kml"), s, *conversion, 4);
  const std::string kml = ReadFile(dir.file("out.kml"));
  EXPECT_NE(kml.find("            <coordinates>\r\n"
                     "            -1.70000000,48.10000000,1000.00\r\n"
                     "            -1.69800000,48.10200000,1000.00\r\n"
                     "            </coordinates>\r\n"),
            std::string::npos)
      << kml;
}

TEST_F(Ways, TheScanNeverReadsPastTheLastLine) {
  // Files that end inside a way or inside a node, without the root's closing line.
  // The last line is never the current line: a node there is not read, nor the name of a node
  // whose tag is there.
  const struct {
    std::string text;
    int ways, nodes;
  } cases[] = {
      {kNodes + "  <way id=\"1\">\n    <nd ref=\"5\" />\n    <nd ref=\"9\" />", 0, 3},
      {kNodes + "  <way id=\"1\">\n    <nd ref=\"5\" />\n    <tag k=\"name\" v=\"A_1\" />", 0, 3},
      {kNodes + "  <node id=\"4\" lat=\"1\" lon=\"2\">\n    <tag k=\"name\" v=\"last\" />", 0, 4},
      {"<way id=\"1\">\n</way>", 1, 0},
      {"<node id=\"1\" />", 0, 0},
      {"", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Read without conversion and without the Osm wrapper, so no root element surrounds the text.
    const TOSMStructureWays s = Load(c.text, false);
    EXPECT_EQ(s.GetNbWays(), c.ways);
    EXPECT_EQ(s.GetNbVertex(), c.nodes);
    if (c.nodes == 4) {
      EXPECT_EQ(s.FindAVertexByIdx(4).Nom, "");
    }
  }
  // The closing line of a way may be the last line.
  EXPECT_EQ(Load(kNodes + Way(1, {5, 9}, {{"name", "A_1"}})).GetNbWays(), 1);
}

namespace {

// The exact bits of a double as a decimal integer, so any difference shows, even in the last bit
// or the sign of zero.
std::string FloatBits(double d) { return std::to_string(std::bit_cast<uint64_t>(d)); }

// Everything the reading gives: each node, each section, and the journal lines.
std::vector<std::string> Everything(const TOSMStructureWays &s) {
  // Journal lines come first, then nodes and ways, so comparing two results also compares what was
  // logged and in what order.
  std::vector<std::string> all = JournalLines();
  for (int32_t i = 0; i < s.GetNbVertex(); ++i) {
    const TVertexOrvane v = s.GetAVertex(i);
    all.push_back(Format("node %d %s %s %s", {v.Numero, FloatBits(v.X), FloatBits(v.Y), v.Nom}));
  }
  for (int32_t i = 0; i < s.GetNbWays(); ++i) {
    const TOsmWay &w = s.GetWay(i);
    std::string line = Format("way %s|%s|%s|%s|%s|%d",
                              {w.GetNameWay(), w.GetNomCanal(), w.GetStation(), FloatBits(w.GetLongueurTroncon()),
                               FloatBits(w.GetMaxSpeed()), static_cast<int64_t>(w.GetCouleurTroncon())});
    for (int32_t k = 0; k < w.GetNbVertex(); ++k)
      line.append(" ").append(std::to_string(w.GetVertexIndex(k)));
    all.push_back(line);
  }
  return all;
}

// A file of several megabytes with the odd lines of editors and of broken files.
std::string MixedFile(size_t bytes) {
  // A fixed seed of 18 makes the file the same on every run.
  std::mt19937 random(18);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Starts with the header cut at 80 characters.
  std::string text = Osm("").substr(0, 80);
  int node = 0;
  while (text.size() < bytes) {
    // One line end in three is CR LF.
    const std::string end = pick(3) == 0 ? "\r\n" : "\n";
    // Of twelve draws, cases 0 to 5 write the odd lines below and the other six write a plain
    // node.
    switch (pick(12)) {
    case 0: // a node with tags, one of them with references
      ++node;
      text += "  <node id='" + std::to_string(node) + "' lat='47." + std::to_string(pick(100000)) + "' lon='-1." +
              std::to_string(pick(100000)) + "'>" + end + "    <tag k=\"name\" v=\"N &amp; " + std::to_string(node) +
              "\"/>" + end + "    <tag k=\"highway\" v=\"stop\"/>" + end + "  </node>" + end;
      break;
    case 1: // unreadable coordinates, a comma among them
      text += "  <node id=\"" + std::to_string(++node) + "\" lat=\"47,5\" lon=\"x\" />" + end;
      break;
    case 2: // a way: nodes, then tags in any order, sometimes not closed
      text += "  <way id=\"" + std::to_string(pick(1000)) + "\">" + end;
      for (int k = pick(6); k > 0; --k)
        text += "    <nd ref=\"" + std::to_string(pick(node + 3)) + "\"/>" + end;
      if (pick(2))
        text += "    <tag k=\"station\" v=\"S" + std::to_string(pick(9)) + "\"/>" + end;
      text += "    <tag k=\"name\" v=\"R_" + std::to_string(pick(50)) + "_x\"/>" + end;
      if (pick(2))
        text += "    <tag k=\"maxspeed\" v=\"" + std::to_string(pick(130)) + "\"/>" + end;
      if (pick(2))
        text += "    <tag k=\"colour\" v=\"#" + std::to_string(100000 + pick(800000)) + "\"/>" + end;
      // One way in five is left without its closing line.
      if (pick(5))
        text += "  </way>" + end;
      break;
    case 3: // lines that open several elements, and a node inside a way's tags
      text += "<node id=\"" + std::to_string(++node) + "\" lat=\"1\" lon=\"2\"/><way id=\"7\">" + end +
              "<nd ref=\"1\"/><tag k=\"name\" v=\"A_1\"/>" + end + "</way>" + end;
      break;
    case 4: // now and then, a line longer than a piece
      // One draw in a thousand of this case writes a node line with 300000 to 399999 extra bytes.
      if (pick(1000) == 0)
        text += "  <node id=\"" + std::to_string(++node) + "\" lat=\"46.5\" lon=\"3\" note=\"" +
                std::string(300000 + pick(100000), 'z') + "\"/>" + end;
      break;
    case 5:
      text += end;
      break;
    default:
      text += "  <node id=\"" + std::to_string(++node) + "\" lat=\"48." + std::to_string(pick(100000)) + "\" lon=\"2." +
              std::to_string(pick(100000)) + "\" />" + end;
    }
  }
  // Ends inside a way, with no final line end.
  return text + "  <way id=\"1\">\n    <nd ref=\"1\"/>"; // cut inside a way, no line end
}

} // namespace

// A file of several megabytes read by pieces on one and on several threads gives what the reading
// line after line gives, whatever falls on the pieces' edges.
TEST_F(Ways, ReadingByPiecesMatchesLineByLine) {
  // A 5 MiB file, so the reading by pieces splits it many times.
  WriteFile(dir.file("in.osm"), MixedFile(size_t(5) << 20));
  for (TConversionSysteme *service : {conversion, static_cast<TConversionSysteme *>(nullptr)}) {
    SCOPED_TRACE(service ? "converted" : "not converted");
    ClearJournal();
    // The line-by-line reading is the reference, taken once converted and once not.
    const std::vector<std::string> expected = Everything(ReadOsmWaysLineByLine(dir.file("in.osm"), service));
    // More than 1000 sections, so the comparison covers many of them.
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](auto &l) { return l.starts_with("way "); }), 1000);
    for (size_t threads : {1, 4}) {
      SCOPED_TRACE(threads);
      ClearJournal();
      // Every node, section and journal line must match, in order.
      const std::vector<std::string> got = Everything(ReadOsmWays(dir.file("in.osm"), service, Executor(threads)));
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << i;
    }
  }
}

// The reader's threads log nothing: every line comes from the caller's thread, in order.
TEST_F(Ways, OnlyTheCallersThreadLogs) {
  WriteFile(dir.file("in.osm"), MixedFile(size_t(2) << 20));
  std::mutex m;
  size_t lines = 0, fromWorkers = 0;
  // The listener may be called from any thread, so its counters are guarded by a mutex.
  const int listener = Journal::Instance().AddListener([&](const std::string &) {
    std::lock_guard<std::mutex> lock(m);
    ++lines;
    fromWorkers += Executor::OnWorkerThread();
  });
  ReadOsmWays(dir.file("in.osm"), conversion, Executor(4));
  Journal::Instance().RemoveListener(listener);
  // Over 1000 lines, so the check covers many logged lines.
  EXPECT_GT(lines, 1000u);
  EXPECT_EQ(fromWorkers, 0u);
}

namespace {

// Records the steps; asks to stop once `cancelAfter` steps were made (never with 0).
class StepsProgress : public Progress {
public:
  explicit StepsProgress(int cancelAfter = 0) : FCancelAfter(cancelAfter) {}
  void Step(int64_t done, int64_t total) override {
    Done.push_back(done);
    Total.push_back(total);
    FSteps.store(static_cast<int>(Done.size()));
  }
  bool Cancelled() const override { return FCancelAfter > 0 && FSteps.load() >= FCancelAfter; }
  // Each call's done and total, in call order.
  std::vector<int64_t> Done, Total;

private:
  const int FCancelAfter;
  // Atomic so that Cancelled can read the step count without a lock.
  std::atomic<int> FSteps{0};
};

} // namespace

// Progress counts the bytes read, up to the file's size; a cancel during the reading throws
// Cancelled soon after, and the structure the caller had stays as it was.
TEST_F(Ways, ProgressAndCancel) {
  std::string big = Osm("");
  // At least 3 MiB of nodes, each followed by a way naming it twice.
  for (int n = 1; big.size() < (size_t(3) << 20); ++n)
    big +=
        "  <node id=\"" + std::to_string(n) + "\" lat=\"48.1\" lon=\"-1.7\" />\n" + Way(n, {n, n}, {{"name", "R_1"}});
  WriteFile(dir.file("big.osm"), big);
  const int64_t size = static_cast<int64_t>(big.size());
  using Reading = std::function<TOSMStructureWays(Progress &)>;
  const std::string file = dir.file("big.osm");
  const struct {
    const char *name;
    Reading read;
  } readings[] = {
      {"line by line", [&](Progress &p) { return ReadOsmWaysLineByLine(file, conversion, p); }},
      {"by pieces, 1 thread", [&](Progress &p) { return ReadOsmWays(file, conversion, Executor(1), p); }},
      {"by pieces, 4 threads", [&](Progress &p) { return ReadOsmWays(file, conversion, Executor(4), p); }},
  };
  for (const auto &r : readings) {
    SCOPED_TRACE(r.name);
    StepsProgress whole;
    const TOSMStructureWays read = r.read(whole);
    // A full reading gives more than five steps, never decreasing, the last at the file's size,
    // and each total equal to that size.
    ASSERT_GT(whole.Done.size(), 5u);
    EXPECT_TRUE(std::is_sorted(whole.Done.begin(), whole.Done.end()));
    EXPECT_EQ(whole.Done.back(), size);
    EXPECT_TRUE(std::all_of(whole.Total.begin(), whole.Total.end(), [&](int64_t t) { return t == size; }));

    // The structure the cancelled reading must leave untouched.
    TOSMStructureWays kept = Load(Osm(kNodes + Way(1, {5, 9}, {{"name", "A_1"}})));
    StepsProgress cancelling(3);
    // The reading throws before returning, so the assignment never happens.
    EXPECT_THROW(kept = r.read(cancelling), Cancelled);
    EXPECT_EQ(cancelling.Done.size(), 3u) << "no step once cancelled";
    // The cancel after the third step stops the reading before half the file.
    EXPECT_LT(cancelling.Done.back(), size / 2);
    ASSERT_EQ(kept.GetNbWays(), 1);
    EXPECT_EQ(kept.GetWay(0).GetNameWay(), "A_1");
    EXPECT_EQ(kept.GetNbVertex(), 3);
  }
}

TEST_F(Ways, UnreadableFileThrowsAndLeavesTheCallersStructure) {
  TOSMStructureWays s = Load(Osm(kNodes + Way(1, {5, 9}, {{"name", "A_1"}})));
  for (size_t threads : {1, 4}) {
    try {
      // Each reader throws for a missing file, with the path in the error, and the assignment to s
      // never happens.
      s = ReadOsmWays(dir.file("absent.osm"), conversion, Executor(threads));
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.fileName(), dir.file("absent.osm"));
      EXPECT_NE(std::string(e.what()).find(dir.file("absent.osm")), std::string::npos) << e.what();
    }
    EXPECT_THROW(s = ReadOsmWaysLineByLine(dir.file("absent.osm"), conversion), FileError);
    // s keeps the one way and three nodes from the first Load.
    EXPECT_EQ(s.GetNbWays(), 1);
    EXPECT_EQ(s.GetNbVertex(), 3);
  }
}

// The same sections as the editor, osmium and Overpass write them: same sections, lengths, names.
TEST_F(Ways, FilesOfCommonToolsReadAlike) {
  // Overpass's "out; >; out skel" gives the ways first, then their nodes.
  const std::string overpass = ReadFile(TESSAREL_FIXTURES "/osm/troncons-overpass.osm");
  // Positions of the first node, the first way, and the line end before "</osm>".
  const size_t nodes = overpass.find("  <node"), ways = overpass.find("  <way"), end = overpass.find("\n</osm>");
  ASSERT_LT(nodes, ways);
  // Rebuilds the file with the ways before the nodes: the header, the ways up to and including
  // that line end, then the nodes, then the root's end.
  WriteFile(dir.file("troncons-overpass-ways-first.osm"), overpass.substr(0, nodes) +
                                                              overpass.substr(ways, end + 1 - ways) +
                                                              overpass.substr(nodes, ways - nodes) + "</osm>\n");
  std::string csv[4], kml[4];
  const std::string layouts[4] = {
      TESSAREL_FIXTURES "/osm/troncons-josm.osm", TESSAREL_FIXTURES "/osm/troncons-osmium.osm",
      TESSAREL_FIXTURES "/osm/troncons-overpass.osm", dir.file("troncons-overpass-ways-first.osm")};
  for (int i = 0; i < 4; ++i) {
    ClearJournal();
    // Each layout must give two sections, the first about 1755 m long, node -101752 with its name,
    // and no warning of an absent node, even when the ways come first.
    const TOSMStructureWays s = ReadOsmWays(layouts[i], conversion);
    ASSERT_EQ(s.GetNbWays(), 2) << layouts[i];
    EXPECT_NEAR(s.GetWay(0).GetLongueurTroncon(), 1755, 5) << layouts[i];
    EXPECT_EQ(s.FindAVertexByIdx(-101752).Nom, "Porte de l'Ouest") << layouts[i];
    for (const std::string &line : JournalLines())
      EXPECT_FALSE(line.find("introuvable") != std::string::npos) << layouts[i] << ": " << line;
    WriteRoadSectionsCsv(dir.file("t.csv"), s);
    WriteRoadSectionsKml(dir.file("t.kml"), s, *conversion, 4);
    csv[i] = ReadFile(dir.file("t.csv"));
    kml[i] = ReadFile(dir.file("t.kml"));
  }
  for (int i = 1; i < 4; ++i) {
    // CSV and KML must match the first layout's exactly.
    EXPECT_EQ(csv[i], csv[0]) << layouts[i];
    EXPECT_EQ(kml[i], kml[0]) << layouts[i];
  }
  // References in the file come out decoded in the CSV.
  EXPECT_NE(csv[0].find("Rue de l'Église_1003.01_Ext\t1003.01\tStation \"A\" & B\t3\t"), std::string::npos) << csv[0];
  EXPECT_NE(csv[0].find("Rocade_1003.01_Int\t1003.01\tStation 1003\t2\t"), std::string::npos) << csv[0];

  // One style for the two sections of channel 1003.01; the document reads back with the texts.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kml[0].c_str()));
  const pugi::xml_node document = doc.child("kml").child("Document");
  std::vector<std::string> ids;
  for (auto st : document.children("Style"))
    ids.emplace_back(st.attribute("id").value());
  // The style id is the channel with "." turned into "_".
  EXPECT_EQ(ids, std::vector<std::string>{"Style_1003_01"});
  std::vector<std::string> names;
  for (auto f : document.children("Folder"))
    for (auto pm : f.children("Placemark")) {
      names.emplace_back(pm.child_value("name"));
      // Every placemark refers to that one style.
      EXPECT_EQ(std::string(pm.child_value("styleUrl")), "#Style_1003_01");
    }
  EXPECT_EQ(names, (std::vector<std::string>{"Rue de l'Église_1003.01_Ext", "Rocade_1003.01_Int"}));
}
