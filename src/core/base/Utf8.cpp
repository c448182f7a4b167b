/*
 * Decodes and encodes UTF-8 by hand, with one decoder and one encoder. ScanSequence is the
 * decoder, and Utf8SequenceAt, IsValidUtf8, AppendValidCharacter and ValidUtf8 each read its
 * signed result: a positive length for a whole sequence, or a negated count of bytes to skip.
 * AppendUtf8 is the encoder, which Windows1252ToUtf8 feeds with a code from its table or with the
 * byte itself.
 */
#include "base/Utf8.h"

void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 11 bits; for example, 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// How far the sequence at the start of s stays valid: its length when whole (code set), else the
// number of bytes that still could have begun a valid sequence (at least 1), negated.
int ScanSequence(std::string_view s, uint32_t &code) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  int len = 0;
  // The range the second byte must lie in rules out overlong forms, surrogates and codes past
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF, and lone continuation bytes 0x80 to 0xBF, fall through
  // to return -1.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    code = b0 & 0x0F;
    // E0 followed by a byte below A0 would be overlong, and ED followed by a byte above 9F would
    // be a surrogate; for example, ED A0 80 fails at i = 1 and returns -1.
    if (b0 == 0xE0)
      lo = 0xA0;
    else if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    code = b0 & 0x07;
    if (b0 == 0xF0)
      lo = 0x90;
    else if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    // A sequence cut off by the end of s, such as E2 82, returns -2, so ValidUtf8 replaces both
    // bytes with one U+FFFD.
    if (static_cast<size_t>(i) >= s.size())
      return -i;
    const auto b = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
    // A bad byte is not counted, so it is scanned again as the start of the next character; for
    // example, E2 41 returns -1 and 0x41 stays.
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF))
      return -i;
    code = (code << 6) | (b & 0x3F);
  }
  return len;
}

} // namespace

size_t Utf8SequenceAt(std::string_view s, uint32_t &code) {
  const int n = ScanSequence(s, code);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

bool IsValidUtf8(std::string_view s) {
  uint32_t code = 0;
  for (size_t i = 0; i < s.size();) {
    // ASCII is skipped here without building a substring for ScanSequence.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const int n = ScanSequence(s.substr(i), code);
    if (n < 0)
      return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

size_t AppendValidCharacter(std::string &out, std::string_view s, uint32_t &code) {
  const int n = ScanSequence(s, code);
  if (n > 0) {
    out.append(s.substr(0, static_cast<size_t>(n)));
    return static_cast<size_t>(n);
  }
  // A failed scan may leave a partial value in code, so it is overwritten.
  code = 0xFFFD;
  out += "\xEF\xBF\xBD";
  // -n is at least 1, so the loop in ValidUtf8 always advances.
  return static_cast<size_t>(-n);
}

std::string ValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  uint32_t code = 0;
  for (size_t i = 0; i < s.size();)
    i += AppendValidCharacter(out, s.substr(i), code);
  return out;
}

std::string Windows1252ToUtf8(std::string_view s) {
  // 0x80 to 0x9F; 0xA0 to 0xFF are the Latin-1 characters of the same code.
  static constexpr uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  // Bytes 0x80 and up grow to two or three bytes, hence the extra room.
  out.reserve(s.size() + s.size() / 8);
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      AppendUtf8(out, b < 0xA0 ? kHigh[b - 0x80] : b);
  }
  return out;
}
