// The road sections of an OpenStreetMap file: its nodes and ways read as a TOSMStructureWays.
//
// The reader is a line scanner, not an XML parser (formats/OsmLineScanner.h): it recognises
// elements by the text at the start of their tag, which fits files written one element per line,
// as OpenStreetMap editors write them. A way's node references come first, immediately followed by
// its tags, immediately followed by its closing line; a way out of that shape is left out. Nodes
// and ways may come in any order: a section whose nodes come after it gets its length once the
// whole file is read.
//
//     TConversionSysteme conversion;
//     const bool started = StartConversionForWays(conversion);
//     TOSMStructureWays ways = ReadOsmWays(file, started ? &conversion : nullptr, executor, progress);
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"
#include "roads/OSMUtilitiesWays.h"

#include <string>

class TConversionSysteme;

// Starts the conversion service the reader and the KML writer of road sections convert with, as
// the road-section tools have always started it: true, and "Convertisseur de coordonnées OK"
// logged, when it started; otherwise conversion.Raison() says why.
bool StartConversionForWays(TConversionSysteme &conversion);

// Reads the nodes and ways of the file at `path` into a new structure: nodes sorted by number and
// converted to Lambert-93 through `conversion` (null: they keep their longitude and latitude, and
// lengths are in degrees; a point it cannot convert keeps them too). The file is read by pieces
// on the executor's threads, ahead of the scan of its lines on this thread. Progress counts the
// bytes read. A file that cannot be read throws FileError; a cancel throws Cancelled.
TOSMStructureWays ReadOsmWays(const std::string &path, TConversionSysteme *conversion,
                              const Executor &executor = Executor(), Progress &progress = Progress::None());

// The same, the file read line after line on this thread: the reference the reading by pieces is
// tested against.
TOSMStructureWays ReadOsmWaysLineByLine(const std::string &path, TConversionSysteme *conversion,
                                        Progress &progress = Progress::None());
