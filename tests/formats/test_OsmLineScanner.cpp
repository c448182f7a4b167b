/*
 * Checks OsmLineScanner's one-line functions. Opens and Closes tell whether a line opens or closes
 * a given element. AttributeValue returns one attribute's value with references decoded, using a
 * scratch string the caller owns. TagKeyValue gives a tag's k and v as string views. Results are
 * compared with fixed cases, with pugixml on thousands of random lines, and with SplitClesValeurs,
 * FindValueByCle, ExtractKVTag and GetNomCanalByNomTroncon.
 */
#include "formats/OsmLineScanner.h"

#include "base/GPFunctions.h"
#include "roads/OSMUtilitiesWays.h"
#include "support/KeyValue.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

// The line scanner gives what the general text functions give.

TEST(OsmLineScanner, OpensAndCloses) {
  using namespace OsmLineScanner;
  // Opens looks for "<" followed at once by the name, anywhere on the line and case-sensitively.
  // Only a prefix is matched, so "<nodes" opens "node", while "</way>", "<Way" and "< nd" do not.
  EXPECT_TRUE(Opens("  <node id=\"1\" />", "node"));
  EXPECT_TRUE(Opens("x <nodes", "node")) << "a name that begins with the element's name";
  EXPECT_TRUE(Opens("<a><way id=\"1\">", "way"));
  EXPECT_FALSE(Opens("  </way>", "way"));
  EXPECT_FALSE(Opens("  <Way id=\"1\">", "way"));
  EXPECT_FALSE(Opens("  < nd ref=\"1\" />", "nd"));
  // Closes looks for "</" and the name anywhere on the line, so a closing tag after other elements
  // counts; an empty line closes nothing.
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
  // Each case holds a line, an attribute name and the expected value. Unknown or invalid
  // references such as "&nbsp;" or "&#xZZ;" stay as written. An unclosed quote or an unquoted
  // value ends before "/>", and an absent attribute or an empty line gives "".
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
  // The attributes are in reverse order with mixed quotes, yet TagKeyValue still finds k and v,
  // and V comes out decoded.
  TagKeyValue("<tag v='Rue de l&apos;Ouest' k=\"name\"/>", K, V, sk, sv);
  EXPECT_EQ(K, "name");
  EXPECT_EQ(V, "Rue de l'Ouest");
}

// On element lines as any XML writer may write them, the scanner reads what an XML parser reads.
TEST(OsmLineScanner, SameAttributesAsAnXmlParser) {
  using namespace OsmLineScanner;
  // The attribute names read back after each line; each line uses a random subset of them.
  const std::vector<std::string> names = {"id", "lat", "lon", "ref", "k", "v", "version", "user"};
  // Value pieces include both quotes, every reference the scanner decodes, and "/", ">", "~", "="
  // and a tab, which must stay inside a value.
  const std::vector<std::string> pieces = {"a",      "Rue",   " ",    "48.1", "-1.7",  "'",      "\"",     "&apos;",
                                           "&quot;", "&amp;", "&lt;", "&gt;", "&#39;", "&#x27;", "&#233;", "/",
                                           ">",      "~",     "=",    "é",    "_",     "\t"};
  // A fixed seed of 11 makes the 3000 lines the same on every run.
  std::mt19937 rnd(11);
  std::string scratch, sk, sv;
  for (int n = 0; n < 3000; ++n) {
    std::vector<std::string> order = names;
    std::shuffle(order.begin(), order.end(), rnd);
    // Keeps 0 to 8 names, so some lines have no attribute at all.
    order.resize(rnd() % (names.size() + 1));
    const char *element = std::array{"node", "way", "nd", "tag"}[rnd() % 4];
    std::string line = std::string(rnd() % 4, ' ') + "<" + element;
    for (const auto &name : order) {
      const char quote = rnd() % 2 ? '"' : '\'';
      std::string value;
      for (int k = static_cast<int>(rnd() % 6); k > 0; --k) {
        const std::string &piece = pieces[rnd() % pieces.size()];
        // A piece that is just the chosen quote would end the value early, so it is dropped.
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
    // pugixml needs a complete document, so a line left open with ">" is closed as "/>" for the
    // parser only; the scanner still gets the line as built.
    if (xml.ends_with(">") && !xml.ends_with("/>"))
      xml = xml.substr(0, xml.size() - 1) + "/>";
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
  // Lines use apostrophes; none of their values holds an apostrophe or a reference.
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
    // The general functions get a copy with double quotes; since no value contains an apostrophe,
    // the swap changes no value.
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
  // Names with one or several underscores, blanks around parts, no underscore, or only
  // underscores: ChannelOfName must agree with GetNomCanalByNomTroncon on each.
  for (const char *name : {"R1_12B_Nord", "R1", "R1_ 12B _x", "Troncon_5521.10 1", "_", "a__b", "_x_"})
    EXPECT_EQ(ChannelOfName(name), GetNomCanalByNomTroncon(name)) << name;
}
