#include "roads/OSMUtilitiesWays.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "support/KeyValue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <random>
#include <sys/wait.h>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The line scanner gives what the general text functions give.

TEST(OsmLineScanner, OpensAndCloses) {
  using namespace OsmLineScanner;
  EXPECT_TRUE(Opens("  <node id=\"1\" />", "node"));
  EXPECT_TRUE(Opens("x <nodes", "node")) << "a name that begins with the element's name";
  EXPECT_TRUE(Opens("<a><way id=\"1\">", "way"));
  EXPECT_FALSE(Opens("  </way>", "way"));
  EXPECT_FALSE(Opens("  <Way id=\"1\">", "way"));
  EXPECT_FALSE(Opens("  < nd ref=\"1\" />", "nd"));
  EXPECT_TRUE(Closes("  </way>", "way"));
  EXPECT_TRUE(Closes("<tag/></way>", "way"));
  EXPECT_FALSE(Closes("  <way>", "way"));
  EXPECT_FALSE(Closes("", "way"));
}

TEST(OsmLineScanner, AttributesAsToolsWriteThem) {
  using namespace OsmLineScanner;
  struct Case {
    std::string line, key, value;
  };
  const std::vector<Case> cases = {
      // no blank before "/>" (osmium, Overpass)
      {"    <nd ref=\"-101750\"/>", "ref", "-101750"},
      {"  <node id=\"1\" lat=\"48.1\" lon=\"-1.711284\"/>", "lon", "-1.711284"},
      {"  <node id='1' lat='48.1' lon='-1.7' />", "lon", "-1.7"},
      {"  <node id=\"1\" lon=\"-1.7\">", "lon", "-1.7"},
      // references decoded
      {"<tag k=\"name\" v=\"Rue de l&apos;Église\"/>", "v", "Rue de l'Église"},
      {"<tag k=\"name\" v=\"Station &quot;A&quot; &amp; B\"/>", "v", "Station \"A\" & B"},
      {"<tag k=\"name\" v=\"a &lt;b&gt; &#39;c&#x27; &#233;\"/>", "v", "a <b> 'c' é"},
      {"<tag k=\"name\" v=\"&nbsp; & &#1; &#xZZ;\"/>", "v", "&nbsp; & &#1; &#xZZ;"},
      // a quote of the other kind stays part of the value, and so do "~", ">", "=" and "/"
      {"<tag k=\"name\" v=\"Rue de l'Église\"/>", "v", "Rue de l'Église"},
      {"<tag k='name' v='Station \"A\"' />", "v", "Station \"A\""},
      {"<tag k=\"name\" v=\"a~b > c=d/e\"/>", "v", "a~b > c=d/e"},
      // any order, blanks around "=", the first of two attributes of one name
      {"<tag v=\"x\" k=\"name\" />", "k", "name"},
      {"<tag k = \"x\" v=\"a=b=c\" >", "v", "a=b=c"},
      {"<node id=\"1\" id=\"2\"/>", "id", "1"},
      // missing or unreadable
      {"<node id=\"1\"/>", "lat", ""},
      {"<node lat=\"48.5/>", "lat", "48.5"},
      {"<node lat=48.5/>", "lat", "48.5"},
      {"", "id", ""},
      {"=", "id", ""},
  };
  std::string scratch;
  for (const auto &c : cases)
    EXPECT_EQ(AttributeValue(c.line, c.key, scratch), c.value) << c.line;
  std::string sk, sv;
  std::string_view K, V;
  TagKeyValue("<tag v='Rue de l&apos;Ouest' k=\"name\"/>", K, V, sk, sv);
  EXPECT_EQ(K, "name");
  EXPECT_EQ(V, "Rue de l'Ouest");
}

// On element lines as any XML writer may write them, the scanner reads what an XML parser reads.
TEST(OsmLineScanner, SameAttributesAsAnXmlParser) {
  using namespace OsmLineScanner;
  const std::vector<std::string> names = {"id", "lat", "lon", "ref", "k", "v", "version", "user"};
  const std::vector<std::string> pieces = {"a",      "Rue",   " ",    "48.1", "-1.7",  "'",      "\"",     "&apos;",
                                           "&quot;", "&amp;", "&lt;", "&gt;", "&#39;", "&#x27;", "&#233;", "/",
                                           ">",      "~",     "=",    "é",    "_",     "\t"};
  std::mt19937 rnd(11);
  std::string scratch, sk, sv;
  for (int n = 0; n < 3000; ++n) {
    std::vector<std::string> order = names;
    std::shuffle(order.begin(), order.end(), rnd);
    order.resize(rnd() % (names.size() + 1));
    const char *element = std::array{"node", "way", "nd", "tag"}[rnd() % 4];
    std::string line = std::string(rnd() % 4, ' ') + "<" + element;
    for (const auto &name : order) {
      const char quote = rnd() % 2 ? '"' : '\'';
      std::string value;
      for (int k = static_cast<int>(rnd() % 6); k > 0; --k) {
        const std::string &piece = pieces[rnd() % pieces.size()];
        if (piece.size() == 1 && piece[0] == quote)
          continue;
        value += piece;
      }
      // Values the scanner trims: no blank at either end.
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.erase(0, 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
      line += " " + name + (rnd() % 4 ? "=" : " = ") + quote + value + quote;
    }
    line += std::array{"/>", " />", ">"}[rnd() % 3];
    std::string xml = line;
    if (xml.ends_with(">") && !xml.ends_with("/>"))
      xml.insert(xml.size() - 1, "/");
    pugi::xml_document doc;
    // Blanks inside values as they stand, as the scanner keeps them.
    ASSERT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default & ~pugi::parse_wconv_attribute)) << xml;
    const pugi::xml_node e = doc.first_child();
    for (const auto &name : names)
      ASSERT_EQ(AttributeValue(line, name, scratch), e.attribute(name.c_str()).value()) << line << " " << name;
    std::string_view K, V;
    TagKeyValue(line, K, V, sk, sv);
    ASSERT_EQ(K, e.attribute("k").value()) << line;
    ASSERT_EQ(V, e.attribute("v").value()) << line;
  }
}

// Lines as the editor writes them (apostrophes, a blank before "/>", no reference) read as the
// general key/value functions read them.
TEST(OsmLineScanner, EditorLinesReadAsTheGeneralFunctions) {
  using namespace OsmLineScanner;
  const std::vector<std::string> lines = {
      "  <node id='-25361' action='modify' visible='true' lat='47.2080300' lon='-1.5351200' />",
      "  <node id='-101752' action='modify' visible='true' lat='48.1415633' lon='-1.6893355'>",
      "  <way id='-101800' action='modify' visible='true'>",
      "    <nd ref='-101750' />",
      "    <tag k='name' v='Rocade_1003.01_Ext' />",
      "    <tag k='station' v='Station 1003' />",
      "    <tag k='colour' v='#E03C31' />",
  };
  std::string scratch, sk, sv;
  for (std::string line : lines) {
    std::string quoted = line;
    std::replace(quoted.begin(), quoted.end(), '\'', '"');
    const TCleValeurArray kv = SplitClesValeurs(quoted);
    for (const char *key : {"id", "lat", "lon", "ref", "k", "v", "action"})
      EXPECT_EQ(AttributeValue(line, key, scratch), FindValueByCle(kv, key)) << line << " " << key;
    if (line.find("<tag") == std::string::npos)
      continue;
    std::string_view K, V;
    TagKeyValue(line, K, V, sk, sv);
    const TCleValeur expected = ExtractKVTag(quoted);
    EXPECT_EQ(K, expected.K) << line;
    EXPECT_EQ(V, expected.V) << line;
  }
  for (const char *name : {"R1_12B_Nord", "R1", "R1_ 12B _x", "Troncon_5521.10 1", "_", "a__b", "_x_"})
    EXPECT_EQ(ChannelOfName(name), GetNomCanalByNomTroncon(name)) << name;
}

// ---------------------------------------------------------------------------------------------
// Look-ups by number give what the vertex list's own search gives.

TEST(VertexLookup, SameAnswersAsTheListsSearch) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rnd(seed);
    const int n = static_cast<int>(rnd() % 300);
    const int kind = seed % 4; // sorted, shuffled, sorted with repeats, shuffled with repeats
    std::vector<TIdxVertexOrvane> ids;
    for (int i = 0; i < n; ++i)
      ids.push_back(static_cast<TIdxVertexOrvane>(rnd() % 1000) - 300);
    if (kind >= 2)
      for (int i = 0; i < n / 3; ++i)
        ids.push_back(ids[rnd() % ids.size()]);
    std::sort(ids.begin(), ids.end());
    if (kind % 2 == 1)
      std::shuffle(ids.begin(), ids.end(), rnd);

    TListeVertex list;
    list.ClearListeVertex(seed % 5 == 0); // sometimes with the sentinel (number 0)
    TVertexLookup lookup(list);
    lookup.Reset();
    auto check = [&](const char *when) {
      // Enough questions to make the look-up switch to its table of answers, numbers absent too.
      for (int q = 0; q < 200; ++q) {
        const TIdxVertexOrvane id = static_cast<TIdxVertexOrvane>(rnd() % 1100) - 350;
        const TVertexOrvane expected = list.FindVertexByIdx(id);
        const int64_t p = lookup.Find(id);
        // Each vertex's X is its place of creation + 1, so a found vertex never reads as absent.
        const double got = p < 0 ? 0.0 : list.VertexAt(static_cast<int32_t>(p)).X;
        ASSERT_EQ(got, expected.X) << "seed " << seed << " " << when << " number " << id;
      }
    };
    for (size_t i = 0; i < ids.size(); ++i) {
      list.AddVertex(TVertexOrvane{ids[i], "", static_cast<double>(list.GetNbVertex() + 1), 0.0, 0.0});
      lookup.Appended();
      if (i % 97 == 0)
        check("while adding");
    }
    check("after adding");
    // The sort is stable: vertices of equal numbers keep their order of creation.
    std::vector<std::pair<TIdxVertexOrvane, double>> expected;
    for (int32_t i = 0; i < list.GetNbVertex(); ++i)
      expected.emplace_back(list.VertexAt(i).Numero, list.VertexAt(i).X);
    std::stable_sort(expected.begin(), expected.end(), [](auto &a, auto &b) { return a.first < b.first; });
    list.TrierVertex();
    lookup.Reset();
    for (int32_t i = 0; i < list.GetNbVertex(); ++i)
      ASSERT_EQ(std::make_pair(list.VertexAt(i).Numero, list.VertexAt(i).X), expected[static_cast<size_t>(i)]) << seed;
    check("after sorting");
  }
}

namespace {

// The inverse of a multiplication by an odd number, modulo 2^64.
uint64_t InverseOf(uint64_t a) {
  uint64_t x = a; // right to 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i)
    x *= 2 - a * x;
  return x;
}

// The number that the plain 64-bit mixer (xor-shift 33, multiply, twice, xor-shift 33) turns into h.
TIdxVertexOrvane Unmixed(uint64_t h) {
  h ^= h >> 33;
  h *= InverseOf(0xc4ceb9fe1a85ec53ULL);
  h ^= h >> 33;
  h *= InverseOf(0xff51afd7ed558ccdULL);
  h ^= h >> 33;
  return static_cast<TIdxVertexOrvane>(h);
}

} // namespace

// Numbers chosen so that the plain mixer gives them all the same low 32 bits, which would put them
// in one run of the table, still spread out, and still found.
TEST(VertexLookup, NumbersChosenToCollideStaySpreadOut) {
  TListeVertex list;
  list.ClearListeVertex(false);
  TVertexLookup lookup(list);
  lookup.Reset();
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    // In no order, so that the look-up needs its table.
    const uint64_t high = static_cast<uint64_t>((i * 7919) % n + 1) << 32;
    list.AddVertex(TVertexOrvane{Unmixed(high), "", static_cast<double>(i + 1), 0.0, 0.0});
    lookup.Appended();
  }
  EXPECT_EQ(lookup.Find(Unmixed(uint64_t(n + 1) << 32)), -1); // absent: the table is built
  EXPECT_LE(lookup.LongestProbe(), 100u);
  for (int32_t i = 0; i < n; i += 37)
    EXPECT_EQ(lookup.Find(list.VertexAt(i).Numero), i);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

std::string Osm(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"JOSM\">\n" + body + "</osm>\n";
}

const std::string kNodes = "  <node id=\"5\" lat=\"48.1000000\" lon=\"-1.7000000\" />\n"
                           "  <node id=\"-3\" lat=\"48.1010000\" lon=\"-1.6990000\">\n"
                           "    <tag k=\"name\" v=\"Porte de l&apos;Ouest\" />\n"
                           "  </node>\n"
                           "  <node id=\"9\" lat=\"48.1020000\" lon=\"-1.6980000\" />\n";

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
  void SetUp() override { ClearJournal(); }
  TOsmWay &Load(TOSMStructureWays &s, const std::string &text, int index = 0) {
    WriteFile(dir.file("in.osm"), text);
    EXPECT_TRUE(s.LoadFromFichier(dir.file("in.osm")));
    return s.GetWay(index);
  }
  TempDir dir;
  TempDir noLibrary;
};

} // namespace

TEST_F(Ways, ReadsSectionsTheirTagsAndNodes) {
  TOSMStructureWays s(TESSAREL_BIN);
  WriteFile(dir.file("in.osm"),
            Osm(kNodes +
                Way(1, {5, -3, 9},
                    {{"station", "S1"}, {"name", "Troncon_5521.10 1"}, {"maxspeed", "90"}, {"colour", "#00ff00"}}) +
                Way(2, {5}, {{"name", "R_2"}, {"maxspeed", "50 km/h"}}) + Way(3, {}, {{"colour", "zz"}}) +
                "  <relation id=\"1\">\n  </relation>\n"));
  ClearJournal();
  ASSERT_TRUE(s.LoadFromFichier(dir.file("in.osm")));
  ASSERT_EQ(s.GetNbWays(), 3);
  const TOsmWay &a = s.GetWay(0), &b = s.GetWay(1), &c = s.GetWay(2);
  EXPECT_EQ(a.GetNameWay(), "Troncon_5521.10 1");
  EXPECT_EQ(a.GetNomCanal(), "5521.10 1") << "a name after the station still gives the channel";
  EXPECT_EQ(a.GetStation(), "S1");
  EXPECT_EQ(a.GetMaxSpeed(), 90.0);
  EXPECT_EQ(a.GetCouleurTroncon(), 0x0000FF00);
  ASSERT_EQ(a.GetNbVertex(), 3);
  EXPECT_EQ(a.GetVertexIndex(1), -3);
  EXPECT_EQ(b.GetLongueurTroncon(), -1.0) << "one node";
  EXPECT_EQ(b.GetMaxSpeed(), -1.0) << "a speed with its unit";
  EXPECT_EQ(b.GetCouleurTroncon(), 0) << "no colour tag";
  EXPECT_EQ(c.GetLongueurTroncon(), -1.0) << "no node";
  EXPECT_EQ(c.GetCouleurTroncon(), 0x00C0C0C0) << "unreadable colour";
  EXPECT_EQ(c.GetNameWay(), "");

  // Nodes in Lambert-93, sorted by number, with their names.
  ASSERT_EQ(s.GetNombreVertex(), 3);
  EXPECT_EQ(s.GetAVertex(0).Numero, -3);
  EXPECT_EQ(s.GetAVertex(0).Nom, "Porte de l'Ouest") << "references decoded";
  TConversionSysteme conv(TESSAREL_BIN);
  double x, y;
  ASSERT_TRUE(conv.ConversionWGS84VersLambert("LT93", -1.7, 48.1, x, y));
  const TVertexOrvane v5 = s.FindAVertexByIdx(5);
  EXPECT_NEAR(v5.X, x, 1e-6);
  EXPECT_NEAR(v5.Y, y, 1e-6);
  EXPECT_EQ(v5.Z, 0.0);
  const TVertexOrvane v9 = s.FindAVertexByIdx(9), vm3 = s.FindAVertexByIdx(-3);
  EXPECT_NEAR(a.GetLongueurTroncon(), std::hypot(vm3.X - v5.X, vm3.Y - v5.Y) + std::hypot(v9.X - vm3.X, v9.Y - vm3.Y),
              1e-9);
  EXPECT_GT(a.GetLongueurTroncon(), 200.0);
  EXPECT_EQ(s.FindAVertexByIdx(1234).Numero, 0);

  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"--> LoadFromFile(" + dir.file("in.osm") + ")",
                                                      "TOSMStructureWays.ClearListeWays",
                                                      "TListeVertex.ClearListeVertex", "Way: ID = 1", "#00ff00",
                                                      "Way: ID = 2", "Way: ID = 3", "zz", "TListeVertex.TrierVertex"}));
}

TEST_F(Ways, SectionsOutOfShapeAreDiscarded) {
  TOSMStructureWays s(TESSAREL_BIN);
  Load(s, Osm(kNodes +
              // something between the node references and the tags
              "  <way id=\"1\">\n    <nd ref=\"5\" />\n    <!-- x -->\n    <tag k=\"name\" v=\"A_1\" />\n  </way>\n" +
              // a way written as one empty element
              "  <way id=\"2\" />\n" + Way(3, {5, 9}, {{"name", "B_2"}}) +
              // tags before the node references
              "  <way id=\"4\">\n    <tag k=\"name\" v=\"C_3\" />\n    <nd ref=\"5\" />\n  </way>\n"));
  ASSERT_EQ(s.GetNbWays(), 1);
  EXPECT_EQ(s.GetWay(0).GetNameWay(), "B_2");
}

TEST_F(Ways, ApostrophesReadLikeDoubleQuotes) {
  std::string quoted =
      Osm(kNodes + Way(1, {5, -3, 9}, {{"name", "Troncon_1_x"}, {"maxspeed", "70"}, {"colour", "#102030"}}));
  std::string apostrophes = quoted, crlf;
  std::replace(apostrophes.begin(), apostrophes.end(), '"', '\'');
  for (char c : apostrophes)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TOSMStructureWays a(TESSAREL_BIN), b(TESSAREL_BIN);
  Load(a, quoted);
  a.ExportToCSV(dir.file("a.csv"));
  Load(b, apostrophes);
  b.ExportToCSV(dir.file("b.csv"));
  EXPECT_EQ(ReadFile(dir.file("a.csv")), ReadFile(dir.file("b.csv")));
  Load(b, crlf);
  b.ExportToCSV(dir.file("c.csv"));
  EXPECT_EQ(ReadFile(dir.file("a.csv")), ReadFile(dir.file("c.csv"))) << "CR LF line ends";
  EXPECT_NE(ReadFile(dir.file("a.csv")).find("Troncon_1_x\t1\t\t3\t"), std::string::npos)
      << ReadFile(dir.file("a.csv"));
}

TEST_F(Ways, RepeatedNumbersAndUnsortedNodes) {
  // While the file is read the node list is in file order: 2, 5, 1, 5, 9. The binary search for 5
  // looks at 1 (position 2), then at 5 (position 3): the second node numbered 5, not the first.
  TOSMStructureWays s(TESSAREL_BIN);
  const double lon[] = {-1.70, -1.69, -1.68, -1.67, -1.66}, lat[] = {48.10, 48.11, 48.12, 48.13, 48.14};
  const int ids[] = {2, 5, 1, 5, 9};
  std::string nodes;
  for (int k = 0; k < 5; ++k)
    nodes += "  <node id=\"" + std::to_string(ids[k]) + "\" lat=\"" + Format("%.2f", {lat[k]}) + "\" lon=\"" +
             Format("%.2f", {lon[k]}) + "\" />\n";
  Load(s, Osm(nodes + Way(1, {5, 9}, {{"name", "A_1"}})));
  TConversionSysteme conv(TESSAREL_BIN);
  ASSERT_TRUE(conv.Initialiser());
  double x[5], y[5];
  for (int k = 0; k < 5; ++k)
    ASSERT_TRUE(conv.ConversionWGS84VersLambert("LT93", lon[k], lat[k], x[k], y[k]));
  EXPECT_DOUBLE_EQ(s.GetWay(0).GetLongueurTroncon(), std::hypot(x[4] - x[3], y[4] - y[3]));
  // Both nodes numbered 5 are kept; after the sort the search meets the first one.
  EXPECT_EQ(s.GetNombreVertex(), 5);
  EXPECT_EQ(s.FindAVertexByIdx(5).X, x[1]);
}

TEST_F(Ways, MissingNodeGivesNoLength) {
  TOSMStructureWays s(noLibrary.path().string());
  Load(s, Osm(kNodes + Way(1, {5, 404, 9}, {{"name", "A_1"}})));
  EXPECT_EQ(s.GetWay(0).GetLongueurTroncon(), -1.0);
  const auto lines = JournalLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "TOSMStructureWays.CalcLongueurTronconWay: noeud 404 introuvable dans le tronçon \"A_1\""),
            1);
  // The KML line leaves that node out.
  s.ExportToKML(dir.file("out.kml"), 4);
  const std::string kml = ReadFile(dir.file("out.kml"));
  EXPECT_NE(kml.find("            <coordinates>\r\n"
                     "            -1.70000000,48.10000000,1000.00\r\n"
                     "            -1.69800000,48.10200000,1000.00\r\n"
                     "            </coordinates>\r\n"),
            std::string::npos)
      << kml;
}

TEST_F(Ways, TheScanNeverReadsPastTheLastLine) {
  TOSMStructureWays s(noLibrary.path().string());
  // Files that end inside a way or inside a node, without the root's closing line.
  const std::vector<std::pair<std::string, int>> cases = {
      {kNodes + "  <way id=\"1\">\n    <nd ref=\"5\" />\n    <nd ref=\"9\" />", 0},
      {kNodes + "  <way id=\"1\">\n    <nd ref=\"5\" />\n    <tag k=\"name\" v=\"A_1\" />", 0},
      {kNodes + "  <node id=\"4\" lat=\"1\" lon=\"2\">\n    <tag k=\"name\" v=\"last\" />", 0},
      {"<way id=\"1\">\n</way>", 1},
      {"<node id=\"1\" />", 0},
      {"", 0},
  };
  for (const auto &[text, ways] : cases) {
    WriteFile(dir.file("in.osm"), text);
    EXPECT_TRUE(s.LoadFromFichier(dir.file("in.osm"))) << text;
    EXPECT_EQ(s.GetNbWays(), ways) << text;
  }
  EXPECT_EQ(s.GetNombreVertex(), 0) << "the last line is never the current line";
  // The closing line of a way may be the last line.
  WriteFile(dir.file("in.osm"), kNodes + Way(1, {5, 9}, {{"name", "A_1"}}));
  s.LoadFromFichier(dir.file("in.osm"));
  EXPECT_EQ(s.GetNbWays(), 1);
}

std::string FloatBits(double d) { return std::to_string(std::bit_cast<uint64_t>(d)); }

// Everything the reading gives: each node, each section, and the journal lines.
std::vector<std::string> Everything(const TOSMStructureWays &s) {
  std::vector<std::string> all = JournalLines();
  for (int32_t i = 0; i < s.GetNombreVertex(); ++i) {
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

// A file of several megabytes read by pieces on several threads gives what the reading line after
// line gives, whatever falls on the pieces' edges: the odd lines of editors and of broken files.
TEST_F(Ways, ReadingByPiecesMatchesLineByLine) {
  std::mt19937 random(18);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string text = Osm("").substr(0, 80);
  int node = 0;
  while (text.size() < (size_t(5) << 20)) {
    const std::string end = pick(3) == 0 ? "\r\n" : "\n";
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
      if (pick(5))
        text += "  </way>" + end;
      break;
    case 3: // lines that open several elements, and a node inside a way's tags
      text += "<node id=\"" + std::to_string(++node) + "\" lat=\"1\" lon=\"2\"/><way id=\"7\">" + end +
              "<nd ref=\"1\"/><tag k=\"name\" v=\"A_1\"/>" + end + "</way>" + end;
      break;
    case 4: // now and then, a line longer than a piece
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
  text += "  <way id=\"1\">\n    <nd ref=\"1\"/>"; // cut inside a way, no line end
  WriteFile(dir.file("in.osm"), text);
  for (const std::string &library : {std::string(TESSAREL_BIN), noLibrary.path().string()}) {
    SCOPED_TRACE(library);
    TOSMStructureWays s(library);
    ClearJournal();
    ASSERT_TRUE(s.LoadFromFichier(dir.file("in.osm"), false));
    const std::vector<std::string> expected = Everything(s);
    ASSERT_GT(s.GetNbWays(), 1000);
    ClearJournal();
    ASSERT_TRUE(s.LoadFromFichier(dir.file("in.osm")));
    const std::vector<std::string> got = Everything(s);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], expected[i]) << i;
  }
}

TEST_F(Ways, UnreadableFileLeavesTheStructureEmpty) {
  TOSMStructureWays s(noLibrary.path().string());
  Load(s, Osm(kNodes + Way(1, {5, 9}, {{"name", "A_1"}})));
  ASSERT_EQ(s.GetNbWays(), 1);
  EXPECT_THROW(s.LoadFromFichier(dir.file("absent.osm")), FileError);
  EXPECT_EQ(s.GetNbWays(), 0);
  EXPECT_EQ(s.GetNombreVertex(), 0);
  EXPECT_THROW(s.GetWay(0), std::out_of_range);
}

TEST_F(Ways, StartAndEndAreLogged) {
  ClearJournal();
  {
    TOSMStructureWays s(noLibrary.path().string());
    EXPECT_EQ(s.GetNombreVertex(), 1) << "the sentinel";
    EXPECT_EQ(s.FindAVertexByIdx(0).X, -1.0);
  }
  const auto lines = JournalLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "TOSMStructureWays: Initialisation objet XML");
  EXPECT_EQ(lines[1], "TListeVertex.ClearListeVertex");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Convertisseur de coordonnées OK"), 0);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{"TOSMStructureWays.ClearListeWays", "Pret a utiliser", "TOSMStructureWays.Free",
                                      "TListeVertex.ClearListeVertex", "TOSMStructureWays.ClearListeWays"}));
}

// ---------------------------------------------------------------------------------------------
// Exports

namespace {

// A structure without converter: node coordinates are written back as they are, which makes the
// KML exact.
void AddSection(TOSMStructureWays &s, const std::string &name, const std::string &canal, double length, double speed,
                const std::vector<TIdxVertexOrvane> &nodes, const std::string &colour = "#FF8000") {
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

TEST_F(Ways, CsvTable) {
  TOSMStructureWays s(noLibrary.path().string());
  s.ExportToCSV(dir.file("empty.csv"));
  const std::string header = "Tronçon (CHAR(40))\tLibCanal (CHAR(20))\tStation (CHAR(20)\tNbPts (INT)\tLongueur "
                             "(DOUBLE)\tVmax (DOUBLE)\tTemps (DOUBLE)\r\n";
  EXPECT_EQ(ReadFile(dir.file("empty.csv")), header);
  AddSection(s, "R_1200", "1200", 1200, 50, {1, 2});
  AddSection(s, "R_none", "none", 100, -1, {});
  AddSection(s, "R_zero", "zero", 100, 0, {1});
  AddSection(s, "R_short", "", -1, -1, {1});
  s.ExportToCSV(dir.file("out.csv"));
  EXPECT_EQ(ReadFile(dir.file("out.csv")), header + "R_1200\t1200\tSt\t2\t1200\t50\t86\r\n"
                                                    "R_none\tnone\tSt\t0\t100\t-1\t-360\r\n"
                                                    "R_zero\tzero\tSt\t1\t100\t0\t-1\r\n"
                                                    "R_short\t\tSt\t1\t-1\t-1\t4\r\n");
}

TEST_F(Ways, KmlDocument) {
  TOSMStructureWays s(TESSAREL_BIN);
  s.AddAVertex({10, "", 350000.0, 6790000.0, 0});
  s.AddAVertex({11, "", 351000.5, 6791000.25, 0});
  AddSection(s, "Troncon_5521.10 1", "5521.10 1", 1200, 50, {10, 11});
  AddSection(s, "R_empty", "x", -1, -1, {});
  TConversionSysteme conv(TESSAREL_BIN);
  double lon1, lat1, lon2, lat2;
  ASSERT_TRUE(conv.ConversionLambertVersWGS84("LT93", 350000.0, 6790000.0, lon1, lat1));
  ASSERT_TRUE(conv.ConversionLambertVersWGS84("LT93", 351000.5, 6791000.25, lon2, lat2));
  ClearJournal();
  s.ExportToKML(dir.file("out.kml"), 2.5);
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"TOSMStructureWays.ExportToKML(" + dir.file("out.kml") + ")"}));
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

  TOSMStructureWays none(noLibrary.path().string());
  none.ExportToKML(dir.file("none.kml"), 4);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("none.kml").c_str()));
  auto folders = doc.child("kml").child("Document").children("Folder");
  EXPECT_EQ(std::distance(folders.begin(), folders.end()), 2);
  EXPECT_FALSE(doc.child("kml").child("Document").child("Style"));
}

TEST_F(Ways, KmlStaysWellFormedWhateverTheNames) {
  TOSMStructureWays s(noLibrary.path().string());
  s.AddAVertex({1, "", 2.0, 48.0, 0});
  struct Case {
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
  s.ExportToKML(dir.file("out.kml"), 4);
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
    for (auto n : placemarks[i].child("description").children())
      balloon += n.value();
    std::erase_if(raw, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
    EXPECT_NE(balloon.find("<h1>" + raw + "</h1>"), std::string::npos) << balloon;
  }
  // The style and its reference still match.
  auto style = doc.child("kml").child("Document").child("Style");
  EXPECT_EQ(std::string("#") + style.attribute("id").value(), placemarks[0].child_value("styleUrl"));
  EXPECT_EQ(std::string(style.attribute("id").value()), "Style_1&2_\"q\"");
}

// The same sections as the editor, osmium and Overpass write them: same sections, lengths, names.
TEST_F(Ways, FilesOfCommonToolsReadAlike) {
  std::string csv[3], kml[3];
  const char *layouts[3] = {"josm", "osmium", "overpass"};
  for (int i = 0; i < 3; ++i) {
    TOSMStructureWays s(TESSAREL_BIN);
    ASSERT_TRUE(s.LoadFromFichier(std::string(TESSAREL_FIXTURES "/osm/troncons-") + layouts[i] + ".osm"));
    ASSERT_EQ(s.GetNbWays(), 2) << layouts[i];
    EXPECT_NEAR(s.GetWay(0).GetLongueurTroncon(), 1755, 5) << layouts[i];
    EXPECT_EQ(s.FindAVertexByIdx(-101752).Nom, "Porte de l'Ouest") << layouts[i];
    s.ExportToCSV(dir.file("t.csv"));
    s.ExportToKML(dir.file("t.kml"), 4);
    csv[i] = ReadFile(dir.file("t.csv"));
    kml[i] = ReadFile(dir.file("t.kml"));
  }
  EXPECT_EQ(csv[1], csv[0]);
  EXPECT_EQ(csv[2], csv[0]);
  EXPECT_EQ(kml[1], kml[0]);
  EXPECT_EQ(kml[2], kml[0]);
  EXPECT_NE(csv[0].find("Rue de l'Église_1003.01_Ext\t1003.01\tStation \"A\" & B\t3\t"), std::string::npos) << csv[0];
  EXPECT_NE(csv[0].find("Rocade_1003.01_Int\t1003.01\tStation 1003\t2\t"), std::string::npos) << csv[0];

  // One style for the two sections of channel 1003.01; the document reads back with the texts.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kml[0].c_str()));
  const pugi::xml_node document = doc.child("kml").child("Document");
  std::vector<std::string> ids;
  for (auto st : document.children("Style"))
    ids.emplace_back(st.attribute("id").value());
  EXPECT_EQ(ids, std::vector<std::string>{"Style_1003_01"});
  std::vector<std::string> names;
  for (auto f : document.children("Folder"))
    for (auto pm : f.children("Placemark")) {
      names.emplace_back(pm.child_value("name"));
      EXPECT_EQ(std::string(pm.child_value("styleUrl")), "#Style_1003_01");
    }
  EXPECT_EQ(names, (std::vector<std::string>{"Rue de l'Église_1003.01_Ext", "Rocade_1003.01_Int"}));
}

// Style ids stay unique however many sections share a channel, each style with the colour of the
// first section that uses it.
TEST_F(Ways, OneStylePerChannel) {
  TOSMStructureWays s(noLibrary.path().string());
  s.AddAVertex({1, "", 2.0, 48.0, 0});
  AddSection(s, "A_1", "1", 10, 10, {1});
  AddSection(s, "B_2", "2", 10, 10, {1});
  AddSection(s, "C_1", "1", 10, 10, {1});
  s.GetWay(2).SetCouleurTroncon("#FF0000");
  s.ExportToKML(dir.file("out.kml"), 4);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("out.kml").c_str()));
  std::vector<std::string> ids;
  for (auto st : doc.child("kml").child("Document").children("Style"))
    ids.emplace_back(st.attribute("id").value());
  EXPECT_EQ(ids, (std::vector<std::string>{"Style_1", "Style_2"}));
}

// ---------------------------------------------------------------------------------------------
// Command line

namespace {

int RunCli(const std::string &args, std::string &err, const TempDir &dir) {
  const std::string errFile = dir.file("stderr.txt");
  const std::string cmd = std::string(TESSAREL_BIN) + "/tessarel-cli " + args + " 2>" + errFile + " >/dev/null";
  const int rc = std::system(cmd.c_str());
  err = ReadFile(errFile);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

} // namespace

TEST_F(Ways, CommandLineExportsTheSample) {
  const std::string sample = std::string(TESSAREL_SAMPLES) + "/rocade_troncons.osm";
  std::string err;
  ASSERT_EQ(
      RunCli("ways " + sample + " --csv " + dir.file("t.csv") + " --kml " + dir.file("t.kml") + " --line-width 2.5",
             err, dir),
      0)
      << err;
  TOSMStructureWays s(TESSAREL_BIN);
  s.LoadFromFichier(sample);
  s.ExportToCSV(dir.file("same.csv"));
  EXPECT_EQ(ReadFile(dir.file("t.csv")), ReadFile(dir.file("same.csv")));
  EXPECT_GE(s.GetNbWays(), 4);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("t.kml").c_str()));
  EXPECT_EQ(std::string(doc.child("kml").child("Document").child("Style").child("LineStyle").child_value("width")),
            "2.5");
  // Coordinates come back to the degrees of the file.
  pugi::xml_node placemark;
  for (auto f : doc.child("kml").child("Document").children("Folder"))
    if (f.child("Placemark"))
      placemark = f.child("Placemark");
  const std::string first(Trim(placemark.child("LineString").child_value("coordinates")));
  double lon = 0, lat = 0;
  ASSERT_EQ(std::sscanf(first.c_str(), "%lf,%lf", &lon, &lat), 2) << first;
  EXPECT_NEAR(lon, -1.7112840, 1e-7);
  EXPECT_NEAR(lat, 48.1358712, 1e-7);

  EXPECT_EQ(RunCli("ways " + dir.file("absent.osm") + " --csv " + dir.file("x.csv"), err, dir), 1);
  EXPECT_NE(err.find(dir.file("absent.osm")), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.file("x.csv")));
  EXPECT_EQ(RunCli("ways " + sample + " --svg x", err, dir), 2);
  EXPECT_EQ(RunCli("ways " + sample + " --line-width wide", err, dir), 2);
}
