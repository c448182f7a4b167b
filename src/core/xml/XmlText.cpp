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

std::string KeepingReferences(std::string_view s, bool attribute) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDroppedControl(c))
      continue;
    if (c == '&') {
      const size_t n = ReferenceLength(s.substr(i));
      if (n > 0) {
        r.append(s.substr(i, n));
        i += n - 1;
      } else {
        r += "&amp;";
      }
    } else if (c == '<') {
      r += "&lt;";
    } else if (c == '>') {
      r += "&gt;";
    } else if (c == '"' && attribute) {
      r += "&quot;";
    } else {
      r += c;
    }
  }
  return r;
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

std::string KeepingReferences(std::string_view s) { return KeepingReferences(s, false); }

std::string KeepingReferencesAttribute(std::string_view s) { return KeepingReferences(s, true); }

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

size_t ReferenceLength(std::string_view s) {
  for (std::string_view name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (s.starts_with(name))
      return name.size();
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
  return i + 1;
}

} // namespace XmlText
