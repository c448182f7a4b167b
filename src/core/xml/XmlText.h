// Text written into XML files and references read from them, in one place. Every writing policy
// writes well-formed UTF-8 whatever it is given: it drops the control characters other than tab,
// LF and CR, which XML 1.0 does not allow even as character references, and writes U+FFFD in
// place of each invalid UTF-8 sequence (a name read in another code page) and of U+FFFE and
// U+FFFF. The policies differ in what they do with the reserved characters:
//
//   EscapeAll            every reserved character as an entity (& < > " '): for text that comes
//                        from the program's own data (GPX track names). Text and attribute alike.
//   Markup               "&", "<" and ">" escaped, quotes kept as they are (road-section KML
//                        element text); MarkupAttribute escapes '"' as well.
//   Characters           nothing escaped: for text handed to a writer that escapes it itself (the
//                        names given to GDAL).
//   CData                the text of a CDATA section: as it is, but "]]>", which would end the
//                        section, splits it into two sections there (road-section KML).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace XmlText {

std::string EscapeAll(std::string_view s);

std::string Markup(std::string_view s);
std::string MarkupAttribute(std::string_view s);

std::string CData(std::string_view s);

std::string Characters(std::string_view s);

// The character or entity reference at the start of s ("&amp;", "&#233;", "&#xE9;"): its length,
// and the character's code in `code`; 0 when s does not start with one that XML accepts without a
// declaration.
size_t ParseReference(std::string_view s, uint32_t &code);

// The text with its references decoded (UTF-8), in `scratch` when there was one to decode; a "&"
// that starts none stays as it is.
std::string_view DecodeReferences(std::string_view raw, std::string &scratch);

} // namespace XmlText
