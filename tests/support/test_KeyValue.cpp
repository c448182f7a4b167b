/*
 * Checks the key/value extraction helpers on fixed inputs: single items, an attribute list, a tag
 * element, lookups by key and the tag-value test.
 */
#include "support/KeyValue.h"

#include <gtest/gtest.h>

TEST(KeyValue, ExtractionQuirks) {
  struct Case {
    std::string in, k, v;
  };
  // Only quotes and ">" become blanks, so "/>" leaves "50 /"; without "=" the pair is empty; only
  // the first "=" splits.
  const Case cases[] = {
      {"k=\"highway", "k", "highway"},
      {"<tag k=\"highway", "k", "highway"},
      {"id=\"1234", "id", "1234"},
      {"version=\"2\">", "version", "2"},
      {"v=\"50\"/>", "v", "50 /"},
      {"abc", "", ""},
      {"k = v", "k", "v"},
      {"a=b=c", "a", "b=c"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExtractCleValeur(c.in), (TCleValeur{c.k, c.v})) << c.in;

  TCleValeurArray kv = SplitClesValeurs("<node id=\"12\" lat=\"48.1\" lon=\"-1.6\">");
  EXPECT_EQ(kv[0], (TCleValeur{"id", "12"}));
  EXPECT_EQ(kv[1], (TCleValeur{"lat", "48.1"}));
  EXPECT_EQ(kv[2], (TCleValeur{"lon", "-1.6"}));
  EXPECT_EQ(kv[3], TCleValeur{});
  EXPECT_EQ(ExtractKVTag("<tag k=\"name\" v=\"Rue de la Paix\" />"), (TCleValeur{"name", "Rue de la Paix"}));

  TCleValeurArray twice = SplitClesValeurs("a=\"1\" b=\"2\" a=\"3\"");
  // The key is trimmed and the first of duplicate keys wins, but the match keeps letter case.
  EXPECT_EQ(FindValueByCle(twice, " a "), "1");
  EXPECT_EQ(FindValueByCle(twice, "A"), "");
  std::string value = "old";
  EXPECT_TRUE(ExtractTagValueByKey({"name", "x"}, " name", value));
  EXPECT_EQ(value, "x");
  // A mismatch also clears the output string.
  EXPECT_FALSE(ExtractTagValueByKey({"Name", "x"}, "name", value));
  EXPECT_EQ(value, "");
}
