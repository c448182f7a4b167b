// The polygon text file (formats/PolygonFile.cpp): reader, writer and the line's field cut.
#include "formats/PolygonFile.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/Utf8.h"
#include "geometry/UnitPolygoneSHP.h"
#include "io/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

// The header line and the stray endpolygone come before any block and are skipped. The "Polygone"
// line with a capital does not open a block, so it, its corner line and its endpolygone are all
// skipped. That leaves exactly three polygons: 12, 7 and abc.
TEST(LoadFromFichier, FieldsDefaultsAndBlocks) {
  TempDir dir;
  const std::string f = dir.file("p.txt");
  // CR LF and LF mixed; TAB shown as \t.
  WriteFile(f, "Communes du secteur\r\n"
               "endpolygone\r\n"
               "polygone\t12\t Zone  nord \t300\t-1\t12\r\n"
               "   7\t100.5\t200\r\n"
               "\t8\t100,5\t200\n"
               "\r\n"
               "x\ty\tz\r\n"
               "endpolygone\r\n"
               "Polygone\t13\tignoré\t1\t2\t3\r\n"
               "    1\t2\t3\r\n"
               "endpolygone\r\n"
               "polygone\t7\r\n"
               "endpolygone\r\n"
               "polygone\tabc\tÉcole\t0\t0\t255\n"
               "  9  \t1e3\t-2.5\n");
  // The first block's line ends with "\r\n" followed by a blank line; the expectations below show
  // that CR is stripped and that the blank line still counts as a corner.
  const TListePolygonesSHP l = ReadPolygonFile(f);
  ASSERT_EQ(l.GetNbPolygones(), 3);

  const TPolygoneSHP &a = l.GetPolygone(0);
  EXPECT_EQ(a.GetNumero(), 12);
  // Blanks and tabs around the name are cut, but the double space inside it is kept.
  EXPECT_EQ(a.GetNom(), "Zone  nord");
  // Each colour component is masked to its low byte, and the first one lands in the lowest byte:
  // 44 = 0x2C is the lowest byte, 255 the middle and 12 = 0x0C the top.
  EXPECT_EQ(a.GetCouleur(), 0x0CFF2C); // 300 -> 44, -1 -> 255, 12
  ASSERT_EQ(a.GetNbSommets(), 4);
  EXPECT_EQ(a.GetSommet(0), (TPointSHP2F{7, 100.5, 200, 0, -1}));
  EXPECT_EQ(a.GetSommet(1), (TPointSHP2F{8, 0, 200, 0, -1})); // decimal comma: not a number
  EXPECT_EQ(a.GetSommet(2), (TPointSHP2F{0, 0, 0, 0, -1}));   // blank line inside a block
  EXPECT_EQ(a.GetSommet(3), (TPointSHP2F{0, 0, 0, 0, -1}));

  const TPolygoneSHP &b = l.GetPolygone(1);
  EXPECT_EQ(b.GetNumero(), 7);
  EXPECT_EQ(b.GetNom(), "");
  EXPECT_EQ(b.GetCouleur(), 0);
  EXPECT_EQ(b.GetNbSommets(), 0);

  // A file that ends inside a block keeps the corners read.
  const TPolygoneSHP &c = l.GetPolygone(2);
  // "abc" is not an integer, so the number falls back to 0. "1e3" below is read as 1000 and the
  // padded "  9  " as 9.
  EXPECT_EQ(c.GetNumero(), 0);
  EXPECT_EQ(c.GetNom(), "École");
  EXPECT_EQ(c.GetCouleur(), 0xFF0000);
  ASSERT_EQ(c.GetNbSommets(), 1);
  EXPECT_EQ(c.GetSommet(0), (TPointSHP2F{9, 1000, -2.5, 0, -1}));

  // Mini and maxi are taken over every corner read, and the cornerless polygon 7 adds nothing. X
  // values 100.5, 0, 0, 0 and 1000 give 0 and 1000. Y values 200, 200, 0, 0 and -2.5 give -2.5 and
  // 200.
  EXPECT_EQ(l.GetCoordsMini(), (TPoint2Df{0, -2.5}));
  EXPECT_EQ(l.GetCoordsMaxi(), (TPoint2Df{1000, 200}));
}

// The journal order is the load header and the clear, then one "ajouté" line and a "---------" per
// block as it is read. After that comes the listing, with colours as three components and corners
// to two decimals, and last the min/max report padded to a fixed width.
TEST(LoadFromFichier, JournalLines) {
  TempDir dir;
  const std::string f = dir.file("p.txt");
  WriteFile(f, "polygone\t3\tSud\t255\t128\t0\r\n    1\t10\t20.25\r\n    2\t30\t40\r\nendpolygone\r\n"
               "polygone\t4\tNord\t1\t2\t3\r\nendpolygone\r\n");
  // The journal is cleared first so that JournalLines holds only this reading's lines.
  ClearJournal();
  ReadPolygonFile(f);
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{
                                "TListePolygonesSHP.LoadFromFichier(" + f + ")",
                                "TListePolygonesSHP.ClearListePolygones",
                                "   --> Polygone ajouté: 3 = Sud",
                                "---------",
                                "   --> Polygone ajouté: 4 = Nord",
                                "---------",
                                "LISTE DES POLYGONES",
                                "===================",
                                "   --> Polygone: 3 = Sud (255, 128, 0)",
                                "      1 = 10.00, 20.25",
                                "      2 = 30.00, 40.00",
                                "   --> Polygone: 4 = Nord (1, 2, 3)",
                                "TListePolygonesSHP.SetMinMax()",
                                "-- X: Mini =        10.00;  Maxi =        30.00",
                                "-- Y: Mini =        20.25;  Maxi =        40.00",
                            }));
}

// The reader against the same reading done with Split on every line, on lines made of random
// fields, blanks, tabs and control characters.
TEST(LoadFromFichier, SameFieldsAsSplit) {
  // A fixed seed makes any mismatch reproducible run after run.
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"polygone", "endpolygone", "Polygone", "12",        "-3",    "300",
                                           "1e3",      "7.25",        "x",        "Zone nord", "École", "",
                                           " ",        "  ",          "\x01",     "\x1f",      "$1F",   "0.5 "};
  // " \t" and "\t " put blanks next to the tabs. Vertical tab is not a separator for Split on
  // "\t", so it stays inside a field.
  const std::vector<std::string> seps = {"\t", "\t", "\t", " \t", "\t ", "\t\t", "\x0b"};
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1), sep(0, seps.size() - 1), count(0, 8);
  std::string text;
  std::vector<std::string> lines;
  for (int l = 0; l < 3000; ++l) {
    // Every seventh line starts with "polygone", so blocks open often enough for the more-than-100
    // check below.
    std::string line = l % 7 == 0 ? "polygone" : pieces[piece(rng)];
    for (size_t n = count(rng); n > 0; --n)
      line += seps[sep(rng)] + pieces[piece(rng)];
    lines.push_back(line);
    // Lines with l % 3 != 0 end in CR LF and the rest in LF, which tests that the CR never reaches
    // a field.
    text += line + (l % 3 ? "\r\n" : "\n");
  }
  TempDir dir;
  WriteFile(dir.file("p.txt"), text);
  const TListePolygonesSHP l = ReadPolygonFile(dir.file("p.txt"));

  // The reading written out with Split, line by line.
  std::vector<std::string> expected, got;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The model trims the whole line and then splits on tabs. A header is recognised only when its
    // first field is exactly "polygone". The header's fields are number, name and three colour
    // components, each masked to its low byte.
    TStringArray f = Split(Trim(lines[i]), "\t");
    if (f[0] != "polygone")
      continue;
    expected.push_back("P " + std::to_string(StrToIntDef(f[1], 0)) + " " + f[2] + " " +
                       std::to_string(StrToIntDef(f[3], 0) & 0xFF) + " " + std::to_string(StrToIntDef(f[4], 0) & 0xFF) +
                       " " + std::to_string(StrToIntDef(f[5], 0) & 0xFF));
    // Corner lines are consumed up to "endpolygone". A block cut by the end of the lines is still
    // kept, with the corners read so far.
    for (++i; i < lines.size(); ++i) {
      f = Split(Trim(lines[i]), "\t");
      if (f[0] == "endpolygone")
        break;
      // Both sides print coordinates with FloatToStrShortest, so the comparison is of exact double
      // values.
      expected.push_back(std::to_string(StrToIntDef(f[0], 0)) + " " + FloatToStrShortest(StrToFloatDef(f[1], 0)) + " " +
                         FloatToStrShortest(StrToFloatDef(f[2], 0)));
    }
  }
  for (int p = 0; p < l.GetNbPolygones(); ++p) {
    const TPolygoneSHP &P = l.GetPolygone(p);
    const TGraphicsColor c = P.GetCouleur();
    // The colour is unpacked low byte first, matching the order of the header's fields 3, 4 and 5.
    got.push_back("P " + std::to_string(P.GetNumero()) + " " + P.GetNom() + " " + std::to_string(c & 0xFF) + " " +
                  std::to_string((c >> 8) & 0xFF) + " " + std::to_string((c >> 16) & 0xFF));
    for (int i = 0; i < P.GetNbSommets(); ++i) {
      const TPointSHP2F S = P.GetSommet(i);
      got.push_back(std::to_string(S.Numero) + " " + FloatToStrShortest(S.X) + " " + FloatToStrShortest(S.Y));
    }
  }
  EXPECT_GT(l.GetNbPolygones(), 100);
  EXPECT_EQ(got, expected);
}

TEST(LoadFromFichier, NoPolygonAndMissingFile) {
  TempDir dir;
  // With no tab on the line, the first field is the whole trimmed line and not "polygone", so no
  // block opens and the stray endpolygone is ignored.
  WriteFile(dir.file("vide.txt"), "polygone sans tabulation\r\nendpolygone\r\n");
  ClearJournal();
  EXPECT_EQ(ReadPolygonFile(dir.file("vide.txt")).GetNbPolygones(), 0);
  // No listing.
  EXPECT_EQ(JournalLines().back(), "===================");
  EXPECT_THROW(ReadPolygonFile(dir.file("absent.txt")), FileError);
}

// A cancel stops the reading between blocks: nothing is returned.
TEST(LoadFromFichier, Cancelled) {
  TempDir dir;
  std::string text;
  for (int p = 0; p < 40000; ++p)
    text += Format("polygone\t%d\tP\t1\t2\t3\r\n    1\t2\t3\r\n    4\t5\t6\r\nendpolygone\r\n", {p});
  WriteFile(dir.file("p.txt"), text);
  for (const size_t threads : {1, 4}) {
    RecordingProgress progress(1);
    EXPECT_THROW(ReadPolygonFile(dir.file("p.txt"), Executor(threads), progress), Cancelled);
    EXPECT_EQ(progress.Steps.size(), 1u);
  }
}

// The field cut against Split itself, line by line, on random fields, blanks, tabs and control
// characters.
TEST(PolygonLineFields, SameFieldsAsSplit) {
  std::mt19937 rng(11);
  const std::vector<std::string> pieces = {"polygone", "endpolygone", "12", "-3",   "1e3",  "Zone nord", "École",
                                           "",         " ",           "  ", "\x01", "\x1f", "\xff",      "0.5 "};
  const std::vector<std::string> seps = {"\t", "\t", " \t", "\t ", "\t\t", "\x0b", " "};
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1), sep(0, seps.size() - 1), count(0, 9);
  for (int l = 0; l < 20000; ++l) {
    std::string line = pieces[piece(rng)];
    for (size_t n = count(rng); n > 0; --n)
      line += seps[sep(rng)] + pieces[piece(rng)];
    const PolygonLineFields fast(line);
    const auto plain = PolygonLineFieldsBySplit(line);
    for (int i = 0; i < PolygonLineFields::Count; ++i)
      ASSERT_EQ(fast.F[i], plain[i]) << "field " << i << " of \"" << line << "\"";
  }
}

// A file of several blocks with the lines that make cutting it hard: stray "endpolygone" and
// other lines outside polygons, a "polygone" line among corners (a corner then), blanks and TABs
// around the keywords, LF and CR LF ends, a polygon of 60,000 corners and a last polygon the file
// cuts. Its polygons and journal lines are those of a plain line-by-line reading, and the window
// follows the reading by bytes, block after block, then stays live while they are listed.
TEST(LoadFromFichier, BlocksReadSideBySideAsOneReading) {
  TempDir dir;
  std::mt19937 rnd(7);
  // A header line and a stray endpolygone come before the first block, and both are skipped.
  std::string text = "entête\r\nendpolygone\n";
  for (int p = 0; p < 9000; ++p) {
    const char *ends[] = {"\r\n", "\n"};
    // The line end is chosen per block and used for its header and corner lines.
    const char *end = ends[rnd() % 2];
    // One name in Windows-1252 far into the file: the whole file is read so, said once, there.
    std::string name = "P";
    // The byte 0xE9 alone is not valid UTF-8, so the whole file is decoded as Windows-1252. The
    // model adds that notice to the journal just before the "ajouté" line of polygon 6000.
    name.append(std::to_string(p)).append(p == 6000 ? "\xE9" : "");
    // One header in seven has blanks around the keyword, which the field cut trims away.
    text += Format(rnd() % 7 ? "polygone\t%d\t%s\t1\t2\t3%s" : " polygone \t%d\t%s\t1\t2\t3%s", {p, name, end});
    // Polygon 4000's 60,000 corners help push the file past the 4 MiB that the check further down
    // requires.
    const int corners = p == 4000 ? 60000 : static_cast<int>(rnd() % 40);
    for (int i = 0; i < corners; ++i)
      text += rnd() % 500 ? Format("    %d\t%d.5\t%d%s", {i, p, i, end}) : std::string("polygone\t9\tX\t0\t0\t0\n");
    // One block in five ends with "\tendpolygone\tx ", whose first field is still "endpolygone"
    // after trimming.
    text += rnd() % 5 ? "endpolygone" : "\tendpolygone\tx ";
    text += end;
    if (rnd() % 10 == 0)
      text += rnd() % 2 ? "endpolygone\n" : "texte libre\n";
  }
  // The last polygon has no endpolygone, its last corner has no Y, and the file has no final
  // newline.
  text += "polygone\t-1\tcoupé\t0\t0\t0\n    1\t2\t3\n    4\t5";
  WriteFile(dir.file("p.txt"), text);

  // The plain reading, line after line.
  std::vector<std::string> expected;
  std::vector<std::string> journal;
  {
    size_t pos = 0;
    bool inside = false;
    std::string current;
    int64_t unread = 0;
    while (pos < text.size()) {
      // NextLine returns the line at pos and moves pos past its end.
      const PolygonLineFields f(NextLine(text, pos));
      if (!inside) {
        if (f.F[0] == "polygone") {
          inside = true;
          if (std::string(f.F[2]) == "P6000\xE9")
            journal.push_back(Format("Fichier \"%s\" : pas en UTF-8, lu en Windows-1252", {dir.file("p.txt")}));
          const std::string name = Windows1252ToUtf8(f.F[2]);
          current = std::string(f.F[1]) + "=" + name + ":";
          journal.push_back("   --> Polygone ajouté: " + std::string(f.F[1]) + " = " + name);
        }
        continue;
      }
      if (f.F[0] == "endpolygone") {
        inside = false;
        expected.push_back(current);
        journal.push_back("---------");
        continue;
      }
      // Coordinates go through %g on both sides. Corner X values are p + 0.5 and Y values the
      // corner index.
      current += Format("%d,%g,%g;", {StrToIntDef(f.F[0], 0), StrToFloatDef(f.F[1], 0), StrToFloatDef(f.F[2], 0)});
      for (int k : {1, 2}) {
        double v;
        // Non-empty coordinates that do not parse are counted, such as the "X" of an intruding
        // header. Empty fields are not counted.
        unread += !f.F[k].empty() && !TryStrToFloat(f.F[k], v);
      }
    }
    ASSERT_TRUE(inside);
    expected.push_back(current);
    // The end-of-file notice for the cut polygon comes before its separator. The total of
    // unreadable coordinates is reported once, after all blocks.
    journal.push_back("   >> Fin de fichier avant endpolygone: -1 = " + Windows1252ToUtf8("coupé"));
    journal.push_back("---------");
    ASSERT_GT(unread, 1);
    journal.push_back(Format("Fichier \"%s\" : %d coordonnées illisibles", {dir.file("p.txt"), unread}));
  }

  const auto size = static_cast<int64_t>(text.size());
  // The file must exceed 4 << 20 bytes, so the reading is split into several blocks.
  ASSERT_GT(size, 4 << 20);
  for (const size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RecordingProgress recorded;
    const auto &progress = recorded.Steps;
    std::vector<std::string> lines;
    // The listener collects every journal line written during this reading and is removed just
    // after it.
    const int listener = Journal::Instance().AddListener([&](const std::string &l) { lines.push_back(l); });
    const TListePolygonesSHP l = ReadPolygonFile(dir.file("p.txt"), Executor(threads), recorded);
    Journal::Instance().RemoveListener(listener);

    std::vector<std::string> got;
    for (int i = 0; i < l.GetNbPolygones(); ++i) {
      const TPolygoneSHP &P = l.GetPolygone(i);
      std::string s = std::to_string(P.GetNumero()) + "=" + P.GetNom() + ":";
      for (int k = 0; k < P.GetNbSommets(); ++k)
        s += Format("%d,%g,%g;", {P.SommetAt(k).Numero, P.SommetAt(k).X, P.SommetAt(k).Y});
      got.push_back(s);
      // Every polygon except the cut last one has colour 1, 2, 3, which packs low byte first to
      // 0x030201. The intruding header lines are corners, so they never change a colour.
      if (i + 1 < l.GetNbPolygones()) {
        EXPECT_EQ(P.GetCouleur(), 0x030201u) << i;
      }
    }
    EXPECT_EQ(got, expected);
    // The reading's own lines, before the listing of what was read.
    const auto listing = std::find(lines.begin(), lines.end(), "LISTE DES POLYGONES");
    ASSERT_NE(listing, lines.end());
    // Searching for the model's first line skips the load header and clear lines written before
    // the blocks.
    const auto reading = std::find(lines.begin(), listing, journal.front());
    EXPECT_EQ(std::vector<std::string>(reading, listing), journal);

    // Several blocks, positions going up to the file's size.
    ASSERT_GE(progress.size(), 4u);
    for (size_t k = 0; k < progress.size(); ++k) {
      EXPECT_EQ(progress[k].second, size) << k;
      if (k > 0) {
        EXPECT_GE(progress[k].first, progress[k - 1].first) << k;
      }
    }
    EXPECT_EQ(progress.back().first, size);
  }
}
