#include "xml/XmlText.h"

#include <cstdint>

namespace XmlText {

namespace {

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsDroppedControl(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

std::string Markup(std::string_view s, bool attribute) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s) {
    if (IsDroppedControl(c))
      continue;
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
  }
  return r;
}

void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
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

} // namespace

std::string EscapeAll(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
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
      if (IsDroppedControl(c))
        break;
      out += c;
    }
  }
  return out;
}

std::string Markup(std::string_view s) { return Markup(s, false); }

std::string MarkupAttribute(std::string_view s) { return Markup(s, true); }

std::string CData(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsDroppedControl(s[i]))
      continue;
    if (s.substr(i, 3) == "]]>") {
      r += "]]]]><![CDATA[>";
      i += 2;
      continue;
    }
    r += s[i];
  }
  return r;
}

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
  const bool hex = s.size() > 2 && s[2] == 'x';
  size_t i = hex ? 3 : 2;
  uint32_t value = 0;
  const size_t digitsStart = i;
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
  if (i == digitsStart || i >= s.size() || s[i] != ';' || !IsXmlChar(value))
    return 0;
  code = value;
  return i + 1;
}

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
