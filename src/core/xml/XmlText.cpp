/*
 * Each writing policy runs its text through Written, which walks it byte by byte. ASCII bytes go
 * to a policy lambda unless they are dropped controls. Each non-ASCII sequence is appended whole,
 * or replaced by U+FFFD when its code is not an XML character. Reading goes the other way:
 * DecodeReferences finds each '&' and lets ParseReference decode the five predefined entities and
 * numeric references.
 */
#include "xml/XmlText.h"

#include "base/Utf8.h"

#include <cstdint>

namespace XmlText {

namespace {

// Surrogates fall in the gap between 0xD7FF and 0xE000. U+FFFE and U+FFFF fall outside every
// range.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Only ever asked about ASCII bytes; DEL (0x7F) is not dropped.
bool IsDroppedControl(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The text character by character: ASCII through `ascii` (which appends what stands for it),
// the rest as valid UTF-8 that XML accepts, U+FFFD in place of anything else.
template <typename Ascii> std::string Written(std::string_view s, Ascii ascii) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (!IsDroppedControl(c))
        ascii(r, s, i);
      ++i;
      continue;
    }
    uint32_t code = 0;
    // `start` lets the appended bytes be rolled back, so that a decoded U+FFFE leaves only EF BF
    // BD in the output.
    const size_t start = r.size();
    i += AppendValidCharacter(r, s.substr(i), code);
    if (!IsXmlChar(code)) {
      r.resize(start);
      r += "\xEF\xBF\xBD";
    }
  }
  return r;
}

std::string Markup(std::string_view s, bool attribute) {
  return Written(s, [attribute](std::string &r, std::string_view t, size_t i) {
    const char c = t[i];
    if (c == '&')
      r += "&amp;";
    else if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else if (c == '"' && attribute)
      r += "&quot;";
    else
      r += c;
  });
}

} // namespace

std::string Characters(std::string_view s) {
  return Written(s, [](std::string &out, std::string_view t, size_t i) { out += t[i]; });
}

std::string EscapeAll(std::string_view s) {
  return Written(s, [](std::string &out, std::string_view t, size_t i) {
    switch (t[i]) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      out += t[i];
    }
  });
}

std::string Markup(std::string_view s) { return Markup(s, false); }

std::string MarkupAttribute(std::string_view s) { return Markup(s, true); }

// Example: "a]]>b" gives "a]]]]><![CDATA[>b", because the test looks at what has already been
// written.
std::string CData(std::string_view s) {
  return Written(s, [](std::string &r, std::string_view t, size_t i) {
    // "]]>" would end the section: it ends there and a new one starts with the ">".
    if (t[i] == '>' && r.ends_with("]]"))
      r += "]]><![CDATA[>";
    else
      r += t[i];
  });
}

// Named entities are tried first, and only in their exact lowercase form. Example: "&#xE9;" is
// hex, reads E and 9 into 233, finds ';' at 5, and returns 6.
size_t ParseReference(std::string_view s, uint32_t &code) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto &[name, c] : kNamed)
    if (s.starts_with(name)) {
      code = static_cast<unsigned char>(c);
      return name.size();
    }
  if (!s.starts_with("&#"))
    return 0;
  // Only a lowercase 'x' marks hex: in "&#X41;" the 'X' is no decimal digit, so no digit is read
  // and 0 is returned.
  const bool hex = s.size() > 2 && s[2] == 'x';
  size_t i = hex ? 3 : 2;
  uint32_t value = 0;
  const size_t digitsStart = i;
  // At most 8 digits are read, so value never overflows uint32_t. A ninth digit stands where ';'
  // is required, so the reference is rejected.
  for (; i < s.size() && i < digitsStart + 8; ++i) {
    const char c = s[i];
    int d = c >= '0' && c <= '9'          ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0)
      break;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  // Rejects a reference with no digits, one without ';', and codes XML forbids, such as "&#0;".
  if (i == digitsStart || i >= s.size() || s[i] != ';' || !IsXmlChar(value))
    return 0;
  code = value;
  return i + 1;
}

// With no '&' at all, raw itself comes back and scratch is not touched. Otherwise the result lives
// in scratch and is valid only while scratch is unchanged.
std::string_view DecodeReferences(std::string_view raw, std::string &scratch) {
  size_t amp = raw.find('&');
  if (amp == std::string_view::npos)
    return raw;
  scratch.clear();
  while (amp != std::string_view::npos) {
    scratch.append(raw.substr(0, amp));
    raw.remove_prefix(amp);
    uint32_t code = 0;
    const size_t n = ParseReference(raw, code);
    // A '&' that starts no reference is copied and the scan resumes after it. Example: "a&b&lt;"
    // gives "a&b<".
    if (n == 0) {
      scratch += '&';
      raw.remove_prefix(1);
    } else {
      AppendUtf8(scratch, code);
      raw.remove_prefix(n);
    }
    amp = raw.find('&');
  }
  scratch.append(raw);
  return scratch;
}

} // namespace XmlText
