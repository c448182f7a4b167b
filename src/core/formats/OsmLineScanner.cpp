#include "formats/OsmLineScanner.h"

#include "base/GPFunctions.h"
#include "xml/XmlText.h"

#include <cstdint>
#include <cstring>

namespace OsmLineScanner {

namespace {

bool Contains(std::string_view line, std::string_view prefix, std::string_view B) {
  for (size_t p = line.find(prefix); p != std::string_view::npos; p = line.find(prefix, p + 1))
    if (line.substr(p + prefix.size(), B.size()) == B)
      return true;
  return false;
}

inline bool IsNameChar(char c) {
  return !IsBlank(c) && c != '=' && c != '"' && c != '\'' && c != '<' && c != '>' && c != '/';
}

// The end of an unquoted value, or of a quoted one whose closing quote is missing: the "/" and
// ">" that close the element are never part of it.
std::string_view WithoutElementEnd(std::string_view v) {
  v = Trim(v);
  if (v.ends_with('>'))
    v.remove_suffix(1);
  if (v.ends_with('/'))
    v.remove_suffix(1);
  return Trim(v);
}

// Calls visit(name, rawValue) for each attribute of the line, in order, until visit returns true.
// An attribute is a name, "=", and a value quoted with double quotes or apostrophes up to the same
// quote, so that a quote of the other kind, "/", ">", "=" or "~" inside it stays part of it (blanks
// may stand around "="). A value without its closing quote runs to the end of the line; an
// unquoted one to the next blank or the end of the element.
template <typename Visit> void ForEachAttribute(std::string_view line, Visit visit) {
  const char *p = line.data();
  const char *const end = p + line.size();
  while (p < end) {
    const char *eq = static_cast<const char *>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!eq)
      return;
    const char *nameEnd = eq;
    while (nameEnd > p && IsBlank(nameEnd[-1]))
      --nameEnd;
    const char *nameBegin = nameEnd;
    while (nameBegin > p && IsNameChar(nameBegin[-1]))
      --nameBegin;
    const std::string_view name(nameBegin, static_cast<size_t>(nameEnd - nameBegin));
    const char *v = eq + 1;
    while (v < end && IsBlank(*v))
      ++v;
    std::string_view raw;
    if (v < end && (*v == '"' || *v == '\'')) {
      const char quote = *v++;
      const char *close = static_cast<const char *>(std::memchr(v, quote, static_cast<size_t>(end - v)));
      if (close) {
        raw = Trim({v, static_cast<size_t>(close - v)});
        p = close + 1;
      } else {
        raw = WithoutElementEnd({v, static_cast<size_t>(end - v)});
        p = end;
      }
    } else {
      const char *e = v;
      while (e < end && !IsBlank(*e) && *e != '>' && !(*e == '/' && (e + 1 == end || e[1] == '>')))
        ++e;
      raw = {v, static_cast<size_t>(e - v)};
      p = e;
    }
    if (visit(name, raw))
      return;
  }
}

} // namespace

bool Opens(std::string_view line, std::string_view B) { return Contains(line, "<", B); }

bool Closes(std::string_view line, std::string_view B) { return Contains(line, "</", B); }

void AttributeValues(std::string_view line, const std::string_view *keys, size_t n, std::string_view *values,
                     std::string *scratch) {
  uint32_t pending = (1u << n) - 1;
  for (size_t j = 0; j < n; ++j)
    values[j] = {};
  // The first attribute of each name counts.
  ForEachAttribute(line, [&](std::string_view name, std::string_view raw) {
    for (size_t j = 0; j < n; ++j)
      if ((pending & (1u << j)) && name == keys[j]) {
        values[j] = XmlText::DecodeReferences(raw, scratch[j]);
        pending &= ~(1u << j);
      }
    return pending == 0;
  });
}

std::string_view AttributeValue(std::string_view line, std::string_view key, std::string &scratch) {
  std::string_view value;
  AttributeValues(line, &key, 1, &value, &scratch);
  return value;
}

void TagKeyValue(std::string_view line, std::string_view &K, std::string_view &V, std::string &scratchK,
                 std::string &scratchV) {
  K = AttributeValue(line, "k", scratchK);
  V = AttributeValue(line, "v", scratchV);
}

std::string_view ChannelOfName(std::string_view name) {
  const size_t first = name.find('_');
  if (first == std::string_view::npos)
    return {};
  std::string_view rest = name.substr(first + 1);
  return Trim(rest.substr(0, rest.find('_')));
}

} // namespace OsmLineScanner
