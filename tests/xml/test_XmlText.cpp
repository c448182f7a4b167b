// The XML text policies, byte for byte.
#include "xml/XmlText.h"

#include "base/Utf8.h"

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

// Whatever the text holds, every policy writes well-formed UTF-8: an invalid byte (a name read in
// another code page) and the characters XML does not allow become U+FFFD or are dropped.
TEST(XmlText, EveryPolicyWritesWellFormedUtf8) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    const char *what;
    std::string in, out;
  } cases[] = {
      {"a Windows-1252 name", "Ch\xE2teau & Co", "Ch" + R + "teau &amp; Co"},
      {"a sequence cut short", "a\xE2\x82", "a" + R},
      {"U+FFFE and U+FFFF", "x\xEF\xBF\xBEy\xEF\xBF\xBF", "x" + R + "y" + R},
      {"a control and a valid letter", std::string("\x04é\x0B"), "é"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(XmlText::Markup(c.in), c.out);
    for (const std::string &written :
         {XmlText::EscapeAll(c.in), XmlText::Markup(c.in), XmlText::MarkupAttribute(c.in), XmlText::CData(c.in)}) {
      pugi::xml_document doc;
      EXPECT_TRUE(doc.load_string(("<r a=\"" + XmlText::MarkupAttribute(c.in) + "\">" + written + "</r>").c_str()));
      for (size_t i = 0; i < written.size(); ++i) {
        const auto b = static_cast<unsigned char>(written[i]);
        EXPECT_FALSE(b < 0x20 && b != '\t' && b != '\n' && b != '\r') << i;
      }
      EXPECT_EQ(written.find("\xEF\xBF\xBE"), std::string::npos);
      EXPECT_TRUE(IsValidUtf8(written));
    }
  }
  // A "]]>" split by a dropped control is still split.
  EXPECT_EQ(XmlText::CData("a]]\x01>b"), "a]]]]><![CDATA[>b");
}
