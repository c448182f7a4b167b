/*
 * Checks that ReadZoneGroupFile turns grouping text, in each accepted layout, into a zone-to-group
 * map and a group-to-name map. Each case's text is written to one temporary file, read back, and
 * both results are compared with the expected maps.
 */
#include "formats/ZoneGroupFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// The ways a grouping file may be written: separators, header, quotes, line ends, blanks. Wrong
// files are in tests/badinput.
TEST(ZoneGroupFile, SeparatorsHeaderAndNames) {
  using Groups = std::map<int32_t, int32_t>;
  using Names = std::map<int32_t, std::string>;
  // One input layout: a label for failure messages, the exact file text, and the maps it must
  // yield.
  struct Case {
    const char *what;
    std::string text;
    Groups groups;
    Names names;
  };
  // In the last case, "$A;$1F" must read as hexadecimal, giving zone 10 in group 31.
  const Case cases[] = {
      {"tabs, a header, names for some groups",
       "zone\tgroupe\tnom\n1\t10\tNord\n2\t10\n3\t20\tSud\n",
       {{1, 10}, {2, 10}, {3, 20}},
       {{10, "Nord"}, {20, "Sud"}}},
      {"no header", "1\t10\n2\t20\n", {{1, 10}, {2, 20}}, {}},
      {"semicolons, CR LF, a byte-order mark, a quoted name holding a comma",
       "\xEF\xBB\xBFzone;groupe\r\n1;5\r\n2;5;\"Val, d'Or\"\r\n",
       {{1, 5}, {2, 5}},
       {{5, "Val, d'Or"}}},
      {"commas, blanks around fields, blank lines; a group named twice keeps its first name",
       " 1 , 7 , Est \n\n  \n 2,7,Autre\n",
       {{1, 7}, {2, 7}},
       {{7, "Est"}}},
      {"a quoted name holding the separator and quotes; fields past the third not read",
       "1;2;\"Le \"\"Haut\"\"; bas\";ignoré\n",
       {{1, 2}},
       {{2, "Le \"Haut\"; bas"}}},
      {"the first separator on the line is the line's: a name may hold the others",
       "1\t3\tA; B, C\n",
       {{1, 3}},
       {{3, "A; B, C"}}},
      {"a zone given twice the same group", "1;4\n1;4\n", {{1, 4}}, {}},
      {"an empty name is no name", "1;4;\n2;4;  \n", {{1, 4}, {2, 4}}, {}},
      {"negative numbers, a last line without line end", "-1,-2\n3,4", {{-1, -2}, {3, 4}}, {}},
      {"a CR alone ends a line, as spreadsheets save it", "zone;groupe\r1;10\r2;20\r", {{1, 10}, {2, 20}}, {}},
      {"line ends mixed, a blank line between two CRs",
       "1;10\r\n2;20\r\r3;30\n4;40",
       {{1, 10}, {2, 20}, {3, 30}, {4, 40}},
       {}},
      {"a header in words, numbers in hexadecimal", "N° zone;N° groupe\n$A;$1F\n", {{10, 31}}, {}},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Every case rewrites the same file, so each read sees only that case's text.
    WriteFile(dir.file("g.txt"), c.text);
    const ZoneGrouping g = ReadZoneGroupFile(dir.file("g.txt"));
    // Copying into std::map makes the comparison ignore the order in which the grouping's own
    // containers hold their entries.
    EXPECT_EQ(Groups(g.GroupOfZone.begin(), g.GroupOfZone.end()), c.groups);
    EXPECT_EQ(Names(g.NameOfGroup.begin(), g.NameOfGroup.end()), c.names);
  }
}
