#include "base/GPFunctions.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
std::vector<std::string> Fields(const TStringArray &a, int n) { return {a.begin(), a.begin() + n}; }
} // namespace

TEST(Split, FieldsKeepTheirPositions) {
  struct Case {
    std::string in;
    std::vector<std::string> first;
  };
  const Case cases[] = {
      {"", {"", ""}},
      {"a\tb\t", {"a", "b", ""}},
      {"\ta", {"", "a", ""}},
      {"a\t\tb", {"a", "", "b"}},
      {"  a  \t  b ", {"a", "b", ""}},
      {"\r\n x \r\n", {"x", ""}},
  };
  for (const auto &c : cases) {
    TStringArray r = Split(c.in, "\t");
    EXPECT_EQ(Fields(r, static_cast<int>(c.first.size())), c.first) << c.in;
    for (int i = static_cast<int>(c.first.size()); i < 65; ++i)
      EXPECT_EQ(r[i], "") << c.in;
  }
}

TEST(Split, SixtyFiveFieldsAndBeyond) {
  std::string line;
  for (int i = 0; i < 65; ++i) {
    if (i)
      line += ',';
    line += std::to_string(i);
  }
  TStringArray r = Split(line, ",");
  for (int i = 0; i < 65; ++i)
    EXPECT_EQ(r[i], std::to_string(i));
  // Past 65 fields, entry 64 keeps the text after the 65th separator.
  TStringArray more = Split(line + ",65,66", ",");
  EXPECT_EQ(more[63], "63");
  EXPECT_EQ(more[64], "65,66");

  std::string huge;
  for (int i = 0; i < 10001; ++i) {
    if (i)
      huge += ',';
    huge += std::to_string(i);
  }
  THugeStringArray h = SplitHuge(huge, ",");
  EXPECT_EQ(h[0], "0");
  EXPECT_EQ(h[10000], "10000");
  EXPECT_EQ(SplitHuge("1,2", ",")[5000], "");
}

TEST(KeyValue, ExtractionQuirks) {
  struct Case {
    std::string in, k, v;
  };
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
  EXPECT_EQ(FindValueByCle(twice, " a "), "1");
  EXPECT_EQ(FindValueByCle(twice, "A"), "");
  std::string value = "old";
  EXPECT_TRUE(ExtractTagValueByKey({"name", "x"}, " name", value));
  EXPECT_EQ(value, "x");
  EXPECT_FALSE(ExtractTagValueByKey({"Name", "x"}, "name", value));
  EXPECT_EQ(value, "");
}

TEST(SmallHelpers, Table) {
  EXPECT_EQ(ReplaceByUnderscores("A. B.C"), "A__B_C");
  EXPECT_EQ(IndexOfList("x", {"a", "x", "x"}), 1);
  EXPECT_EQ(IndexOfList("X", {"x"}), -1);
  EXPECT_EQ(IIF(true, 1, 2), 1);
  double a = 1, b = 2;
  Swap(a, b);
  EXPECT_EQ(a, 2);
  TPointSHP2F p;
  p.X = 3;
  p.Y = 4;
  EXPECT_DOUBLE_EQ(GetDistance(p, TVertexOrvane{}), 5.0);
  EXPECT_DOUBLE_EQ(GetDistance(TPointSHP2F{0, 1e300, 1e300, 0, 0}, TVertexOrvane{}), std::hypot(1e300, 1e300));
}

TEST(Numbers, PeriodOnly) {
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(" 87.5 ", v));
  EXPECT_EQ(v, 87.5);
  for (const char *bad : {"87,5", "n.d.", "", "inf", "nan", "1e999", "0x10", "1.2.3"})
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  int32_t i = 0;
  EXPECT_TRUE(TryStrToInt32("-12", i));
  EXPECT_EQ(i, -12);
  EXPECT_TRUE(TryStrToInt32("$cab", i));
  EXPECT_EQ(i, 0xCAB);
  EXPECT_FALSE(TryStrToInt32("2147483648", i));
  EXPECT_FALSE(TryStrToInt32("12a", i));
}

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
  const Case cases[] = {{"#00ff00", 0x0000FF00}, {"#0000FF", 0x00FF0000}, {"#abc", 0xCAB},      {"", 77},
                        {"#GGHHII", 77},         {"red", 0xED},           {"X112233", 0x332211}};
  for (const auto &c : cases)
    EXPECT_EQ(HTMLToColor(c.in, 77), c.expected) << c.in;
  EXPECT_EQ(JournalLines().front(), "#00ff00");
}

TEST(KMLCoordinates, OnePointPerLine) {
  auto pts = ExtractKMLCoordinatesSet("-1.5,47.2,0\n\n-1.6,47.3");
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0], (TPoint3Df{-1.5, 47.2, 0}));
  EXPECT_EQ(pts[1], (TPoint3Df{-1.6, 47.3, -12000}));
  pts = ExtractKMLCoordinatesSet("-1.5,47.2,0 -1.6,47.3,0");
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0], (TPoint3Df{-1.5, 47.2, -12000}));
  EXPECT_EQ(ExtractKMLCoordinatesSet("-1,5,47.2")[0], (TPoint3Df{-1, 5, 47.2}));
  EXPECT_EQ(ExtractKMLCoordinatesSet("  \r\n "), (TArrayPts3Df{{361, 361, -12000}}));
  EXPECT_EQ(ExtractKMLCoordinatesSet("1,2,3\r\n4,5,6\r\n").size(), 2u);
}

TEST(SixMinutes, DateTimes) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0), 2.5);
  double dt = GetDateTimeFromFrenchFormat("18/12/2012", "19:38");
  EXPECT_DOUBLE_EQ(dt, EncodeDateTime(2012, 12, 18, 19, 38, 0));
  EXPECT_DOUBLE_EQ(GetDateTimeFromFrenchFormat(" 18-12-2012 ", " 19:38:27"), EncodeDateTime(2012, 12, 18, 19, 38, 27));
  for (auto [d, t] : std::vector<std::pair<const char *, const char *>>{
           {"8/12/2012", "19:38"}, {"18/12/12", "19:38"}, {"31/02/2012", "19:38"}, {"18/12/2012", "24:00"}, {"", ""}})
    EXPECT_EQ(GetDateTimeFromFrenchFormat(d, t), 0.0) << d << " " << t;
  int y, mo, d, h, mi, s;
  DecodeDateTime(EncodeDateTime(2012, 12, 18, 19, 38, 27), y, mo, d, h, mi, s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2012, 12, 18, 19, 38, 27}));
  DecodeDateTime(EncodeDateTime(1850, 3, 1, 6, 0, 0), y, mo, d, h, mi, s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h}), std::vector<int>({1850, 3, 1, 6}));
}

TEST(SixMinutes, Records) {
  EXPECT_EQ(GetNatureMesure("Débit"), 1);
  EXPECT_EQ(GetNatureMesure("Vitesse"), 2);
  EXPECT_EQ(GetNatureMesure("Taux"), 3);
  for (const char *s : {"Autre", "", "vitesse"})
    EXPECT_EQ(GetNatureMesure(s), 0) << s;

  TDonnee6Minutes D;
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t12B\tExt\tVitesse\t18/12/2012\t06:54\t87.5\tkm/h\tN", D));
  EXPECT_EQ(D.LibCanal, "12B");
  EXPECT_EQ(D.Mesure, 87.5);
  EXPECT_EQ(std::vector<int>({D.Annee, D.Mois, D.Jour, D.Heure, D.Minute, D.Seconde}),
            std::vector<int>({2012, 12, 18, 6, 54, 0}));
  EXPECT_EQ(D.NatureMesure, 2);
  EXPECT_EQ(D.IsVacances, 0);
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t12B\tExt\tDébit\t18/12/2012\t06:54\tn.d.\tveh\tO", D));
  EXPECT_EQ(D.Mesure, -1.0);
  EXPECT_EQ(D.IsVacances, 1);
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t12B\tExt\tDébit\t18/12/2012\t06:54\t87,5", D));
  EXPECT_EQ(D.Mesure, -1.0);
  EXPECT_EQ(D.IsVacances, 0);
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t1\tExt\tDébit\tbad\t06:54\t1", D));
  EXPECT_EQ(std::vector<int>({D.Annee, D.Mois, D.Jour, D.Heure}), std::vector<int>({1899, 12, 30, 0}));
  EXPECT_FALSE(ConvertToDonnees6Min("ROC\t1\t2\tCanal\tExt", D));
  EXPECT_FALSE(ConvertToDonnees6Min("ROC\t1\t2\t\tExt", D));
  EXPECT_EQ(D.LibCanal, "");
}
