/*
 * Checks conversions between TGraphicsColor values, whose low byte is red, and HTML and KML colour
 * text, including the fallback for text that cannot be read.
 */
#include "base/Colours.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Colours, TextForms) {
  ClearJournal();
  EXPECT_EQ(ColorToHTML(0x000080FF), "#FF8000");
  EXPECT_EQ(ColorToHTML(0), "#000000");
  EXPECT_EQ(ColorToHTML(0x00FFFFFF), "#FFFFFF");
  EXPECT_EQ(ColorToKML(0x000080FF), "FF0080FF");
  EXPECT_EQ(ColorToKML(0), "FF000000");
  struct Case {
    std::string in;
    TGraphicsColor expected;
  };
  // "" and "#GGHHII" give the fallback 77; the first character is skipped whatever it is, so
  // "X112233" reads with its byte pairs reversed.
  const Case cases[] = {{"#00ff00", 0x0000FF00}, {"#0000FF", 0x00FF0000}, {"#abc", 0xCAB},      {"", 77},
                        {"#GGHHII", 77},         {"red", 0xED},           {"X112233", 0x332211}};
  for (const auto &c : cases)
    EXPECT_EQ(HTMLToColor(c.in, 77), c.expected) << c.in;
  EXPECT_EQ(JournalLines().front(), "#00ff00");
}
