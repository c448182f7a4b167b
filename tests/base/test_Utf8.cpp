// UTF-8 made valid, and Windows-1252 text turned into UTF-8.
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>

// A valid prefix cut short, as E2 82, becomes one U+FFFD; otherwise each byte that cannot continue
// a valid prefix becomes its own, so the overlong, surrogate and past-U+10FFFF cases give one per
// byte.
TEST(Utf8, InvalidSequencesBecomeOneReplacementCharacterEach) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    const char *what;
    std::string in, out;
  } cases[] = {
      {"ASCII", "Poitiers 86", "Poitiers 86"},
      {"two, three and four bytes", "é€\xF0\x9F\x98\x80", "é€\xF0\x9F\x98\x80"},
      {"a Windows-1252 letter", "Ch\xE2teau", "Ch" + R + "teau"},
      {"a lone continuation byte", "a\x80z", "a" + R + "z"},
      {"a sequence cut short", "a\xE2\x82z", "a" + R + "z"},
      {"a sequence cut by the end", "a\xF0\x9F\x98", "a" + R},
      {"an overlong form", "\xC0\xAF\xE0\x80\xAF", R + R + R + R + R},
      {"a surrogate", "\xED\xA0\x80", R + R + R},
      {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"bytes never used", "\xFE\xFF", R + R},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValidUtf8(c.in), c.out);
    // The input is valid exactly when ValidUtf8 changes nothing, and its result passes the check
    // in every case here.
    EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out);
    EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.in)));
  }
}

// Each byte maps through the code page: 0x80 to the euro sign, 0xE9 and 0xFF to the same code
// points, and 0xA0 to the no-break space C2 A0.
TEST(Utf8, Windows1252) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Ch\xE2teau-Larcher", "Château-Larcher"},
      {"\x80 \x8C\x9C \x92 \x96", "€ Œœ ’ –"},
      {"\xFF\xE9\xA0", "ÿé\xC2\xA0"},
      // Unassigned in the code page: the C1 control of the same code.
      {"\x81\x9D", "\xC2\x81\xC2\x9D"},
      {"plain", "plain"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Windows1252ToUtf8(c.in), c.out) << c.in;
}
