// The grouping file of "Regrouper les zones...": one line per zone, its number, its group's number
// and optionally the group's name, separated by a tab, a semicolon or a comma (the first of them
// on the line). A field in double quotes may hold the separator ("" stands for a quote); fields
// past the third are not read. A first line whose zone and group fields are words, not numbers, is
// a header; blank lines are skipped. A line ends at LF, CR LF or a CR alone.
#pragma once

#include "geometry/Dissolve.h"

#include <string>

// The grouping a file gives. Throws FileError when the file cannot be read, ParseError (file,
// line, column) on a line that is not numbers, on a zone given two different groups, and on a file
// that gives no zone at all. A group named twice keeps its first name.
ZoneGrouping ReadZoneGroupFile(const std::string &FileName);
