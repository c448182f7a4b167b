// Text written into XML files, in one place. Every policy drops the control characters other than
// tab, LF and CR, which XML 1.0 does not allow even as character references. The policies differ
// in what they do with the reserved characters:
//
//   EscapeAll            every reserved character as an entity (& < > " '): for text that comes
//                        from the program's own data (GPX track names). Text and attribute alike.
//   KeepingReferences    "&" escaped unless it begins a reference that XML accepts without a
//                        declaration ("&amp;", "&#233;", "&#xE9;"), as texts read from an OSM
//                        file hold them; "<" and ">" escaped; in an attribute, '"' as well
//                        (road-section KML).
//   CData                the text of a CDATA section: as it is, but "]]>", which would end the
//                        section, splits it into two sections there (road-section KML).
#pragma once

#include <string>
#include <string_view>

namespace XmlText {

std::string EscapeAll(std::string_view s);

std::string KeepingReferences(std::string_view s);
std::string KeepingReferencesAttribute(std::string_view s);

std::string CData(std::string_view s);

// Length of the character or entity reference at the start of s, 0 when s does not start with
// one that XML accepts without a declaration.
size_t ReferenceLength(std::string_view s);

} // namespace XmlText
