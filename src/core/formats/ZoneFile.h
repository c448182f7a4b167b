// The Orvane zone file: "$COMMUNES" (each zone's centre and name), "$VERTEX" (the shared vertices)
// and "$ZONES" (each zone's header line and its point list, as positions in the vertex list).
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"
#include "geometry/UnitOrvaneZones.h"

#include <string>

// The most points a zone may hold for older readers of the file, which stop there.
constexpr int kZonePointsOlderReaders = 10001;

// The structure a zone file holds: its vertices after the sentinel, its zones sorted by number,
// their bounds and the structure's; a zone's point list is read whole, whatever its length. Throws FileError when the
// file does not exist or cannot be read, ParseError (file and line) for a point that designates no vertex, Cancelled
// when asked to stop.
TStructureZonesOrvane ReadZoneFile(const std::string &FileName, Progress &progress = Progress::None());

// Writes the structure as a zone file, replacing the file atomically; throws FileError, also for a
// zone numbered -1 (which ends the zone list in the file), before anything is written. Every zone
// is written whole; zones longer than kZonePointsOlderReaders points are named in one warning
// (journal, and standard error on the command line) once the file is written.
void WriteZoneFile(const std::string &FileName, const TStructureZonesOrvane &Structure,
                   const Executor &executor = Executor());
