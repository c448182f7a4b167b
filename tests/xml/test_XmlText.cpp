// The XML text policies, byte for byte.
#include "xml/XmlText.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

TEST(XmlText, EscapeAllEscapesEveryReservedCharacter) {
  EXPECT_EQ(XmlText::EscapeAll("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(XmlText::EscapeAll("&amp; &#233;"), "&amp;amp; &amp;#233;");
  EXPECT_EQ(XmlText::EscapeAll(std::string("t\tn\nr\r\x01\x1f"
                                           "é\0z",
                                           12)),
            "t\tn\nr\ré"
            "z");
  EXPECT_EQ(XmlText::EscapeAll(""), "");
}

TEST(XmlText, MarkupEscapesEveryAmpersand) {
  const struct {
    const char *in, *text, *attribute;
  } cases[] = {
      {"a & b", "a &amp; b", "a &amp; b"},
      {"&amp;&#233;", "&amp;amp;&amp;#233;", "&amp;amp;&amp;#233;"},
      {"<a href=\"x\">'", "&lt;a href=\"x\"&gt;'", "&lt;a href=&quot;x&quot;&gt;'"},
      {"\x01tab\tfin\x7f", "tab\tfin\x7f", "tab\tfin\x7f"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(XmlText::Markup(c.in), c.text) << c.in;
    EXPECT_EQ(XmlText::MarkupAttribute(c.in), c.attribute) << c.in;
  }
}

TEST(XmlText, DecodesTheReferencesXmlAccepts) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"plain", "plain"},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"l&#39;a l&#x27;b &#233;&#xE9;&#xe9; &#x1F600;", "l'a l'b ééé \xF0\x9F\x98\x80"},
      // Not references XML accepts: a named entity without declaration, character 0, a surrogate,
      // no digits, no semicolon, too many digits; they stay as they are.
      {"&nbsp;&#0;&#xD800;&#;&#12&#123456789; &", "&nbsp;&#0;&#xD800;&#;&#12&#123456789; &"},
  };
  for (const auto &c : cases) {
    std::string scratch;
    EXPECT_EQ(XmlText::DecodeReferences(c.in, scratch), c.out) << c.in;
  }
}

TEST(XmlText, CDataSplitsTheEndMarker) {
  EXPECT_EQ(XmlText::CData("a]]>b"), "a]]]]><![CDATA[>b");
  EXPECT_EQ(XmlText::CData("]]]>>"), "]]]]]><![CDATA[>>");
  EXPECT_EQ(XmlText::CData("<b>&amp;\x02</b>"), "<b>&amp;</b>");
  // Inside a section, the text reads back as it was.
  pugi::xml_document doc;
  const std::string text = "x]]>y]]>";
  ASSERT_TRUE(doc.load_string(("<r><![CDATA[" + XmlText::CData(text) + "]]></r>").c_str()));
  std::string back;
  for (pugi::xml_node n : doc.child("r").children())
    back += n.value();
  EXPECT_EQ(back, text);
}
