// XML files read into a document tree (pugixml), the way every XML reader of the program reads
// them: the file read whole through the I/O layer, then parsed with the default options (text
// nodes that hold only whitespace dropped).
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

// Parses `text`, the content of fileName, into `doc`. A text that is not well-formed throws
// ParseError naming the file, with the line and column where the parser stopped:
// "XML mal formé, ligne L, colonne C : <the parser's description>".
void ParseXmlDocument(pugi::xml_document &doc, std::string_view text, const std::string &fileName);
