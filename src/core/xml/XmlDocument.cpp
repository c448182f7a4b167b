/*
 * Turns a pugixml parse failure into a ParseError carrying the file name, with the line and column
 * derived from the parser's byte offset.
 */
#include "xml/XmlDocument.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "io/TextFile.h"

#include <algorithm>

void ParseXmlDocument(pugi::xml_document &doc, std::string_view text, const std::string &fileName) {
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (parsed)
    return;
  // The offset is clamped into the text so that PositionOf never looks past its end.
  const auto offset = static_cast<size_t>(std::clamp<ptrdiff_t>(parsed.offset, 0, static_cast<ptrdiff_t>(text.size())));
  const TextPosition at = PositionOf(text, offset);
  throw ParseError(fileName, at.line, at.column,
                   Format("XML mal formé, ligne %d, colonne %d : %s", {at.line, at.column, parsed.description()}));
}
