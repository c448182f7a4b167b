#include "formats/ZoneGroupFile.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "io/TextFile.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Field {
  std::string Text;
  size_t Column; // 1-based, in bytes
};

// The fields of a line cut at Sep, each trimmed; a field in double quotes is taken as written
// between them.
std::vector<Field> CutFields(std::string_view Line, char Sep) {
  std::vector<Field> fields;
  size_t i = 0;
  while (true) {
    while (i < Line.size() && Line[i] != Sep && IsBlank(Line[i]))
      ++i;
    Field f{"", i + 1};
    if (i < Line.size() && Line[i] == '"') {
      for (++i; i < Line.size(); ++i) {
        if (Line[i] == '"') {
          if (i + 1 < Line.size() && Line[i + 1] == '"')
            ++i;
          else {
            ++i;
            break;
          }
        }
        f.Text += Line[i];
      }
      while (i < Line.size() && Line[i] != Sep)
        ++i;
    } else {
      const size_t end = Line.find(Sep, i);
      f.Text = Trim(Line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? Line.size() : end;
    }
    fields.push_back(std::move(f));
    if (i >= Line.size())
      return fields;
    ++i; // past the separator
  }
}

// The line of `text` that starts at `pos`, without its end: LF, CR LF or a CR alone, as
// spreadsheets of either family save them. `pos` moves past the end.
std::string_view NextGroupLine(std::string_view text, size_t &pos) {
  const size_t begin = pos;
  const size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
  pos = end;
  if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n')
    ++pos;
  return text.substr(begin, end - begin);
}

// A whole number in form, as the numbers of the file are read (an optional sign, then decimal
// digits, or "$" and hexadecimal digits), whether or not a zone number can hold it.
bool LooksLikeNumber(std::string_view s) {
  if (s.starts_with('-') || s.starts_with('+'))
    s.remove_prefix(1);
  const bool hex = s.starts_with('$');
  if (hex)
    s.remove_prefix(1);
  return !s.empty() && s.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string_view::npos;
}

// A header names the columns: neither its zone field nor its group field is a number in form. A
// first line whose number is too large is a line of numbers, not a header.
bool IsHeader(const std::vector<Field> &fields) {
  return !LooksLikeNumber(fields[0].Text) && (fields.size() < 2 || !LooksLikeNumber(fields[1].Text));
}

} // namespace

ZoneGrouping ReadZoneGroupFile(const std::string &FileName) {
  const FileContent content(FileName);
  std::string_view text = content.text();
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  ZoneGrouping grouping;
  std::unordered_map<int32_t, int64_t> lineOfZone;
  bool first = true;
  int64_t lineNo = 0;
  for (size_t pos = 0; pos < text.size();) {
    const std::string_view line = NextGroupLine(text, pos);
    ++lineNo;
    if (Trim(line).empty())
      continue;
    const size_t at = line.find_first_of("\t;,");
    const std::vector<Field> fields = CutFields(line, at == std::string_view::npos ? '\t' : line[at]);
    int32_t zone = 0, group = 0;
    const bool zoneOk = TryStrToInt32(fields[0].Text, zone);
    const bool groupOk = fields.size() > 1 && TryStrToInt32(fields[1].Text, group);
    const bool header = first && IsHeader(fields);
    first = false;
    if (header)
      continue;
    if (!zoneOk || !groupOk) {
      const size_t column = !zoneOk ? fields[0].Column : fields.size() > 1 ? fields[1].Column : line.size() + 1;
      throw ParseError(FileName, lineNo, static_cast<int64_t>(column),
                       Format("Fichier \"%s\", ligne %d : numéro de zone et numéro de groupe attendus (\"%s\")",
                              {FileName, lineNo, line}));
    }
    const auto [it, fresh] = grouping.GroupOfZone.try_emplace(zone, group);
    if (!fresh && it->second != group)
      throw ParseError(FileName, lineNo, static_cast<int64_t>(fields[0].Column),
                       Format("Fichier \"%s\", ligne %d : la zone %d est déjà dans le groupe %d (ligne %d)",
                              {FileName, lineNo, zone, it->second, lineOfZone[zone]}));
    lineOfZone.try_emplace(zone, lineNo);
    if (fields.size() > 2 && !fields[2].Text.empty())
      grouping.NameOfGroup.try_emplace(group, fields[2].Text);
  }
  if (grouping.GroupOfZone.empty())
    throw ParseError(FileName, 0, 0, Format("Fichier \"%s\" : aucune ligne de zone et de groupe", {FileName}));
  return grouping;
}
