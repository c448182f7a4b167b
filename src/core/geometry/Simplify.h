// Simplification of a zone structure along its shared boundaries. Each zone's ring is cut into
// chains at junctions; each chain is simplified once (Douglas–Peucker) and every zone along it
// takes the same result, so that neighbours stay glued: no gap, no overlap.
#pragma once

#include "base/Progress.h"
#include "geometry/UnitOrvaneZones.h"

#include <cstdint>

// What a simplification did, as its journal lines tell it.
struct SimplifyReport {
  int64_t VertexBefore = 0; // the structure's vertex count, sentinel included
  int64_t VertexAfter = 0;
  int64_t CornersBefore = 0; // point-list entries of every zone
  int64_t CornersAfter = 0;
  int64_t Junctions = 0;
  int64_t Chains = 0; // distinct chains, each simplified once
  // Vertices put back because without them a ring crossed or touched itself or another ring.
  int64_t KeptAgainstCrossings = 0;
  // Vertices put back because without them a ring came to lie inside another one, or another one
  // inside it, where it lay outside before (an island swallowed by its coast).
  int64_t KeptAgainstContainment = 0;
  // Vertices put back so that a zone keeps three distinct vertices and its orientation.
  int64_t KeptForZones = 0;
};

// Simplifies every zone with `Tolerance` metres as the Douglas–Peucker distance, then compacts the
// vertex list (sentinel kept at position 0, vertices in their former order, each numbered with its
// new position) and renumbers the point lists. A junction (a vertex where the zones along the ring
// change, or used by three or more zones) is never removed; a zone with fewer than three distinct
// vertices is left as it is. No ring comes to cross or touch another one or itself, nor to lie
// inside or around another one where it did not. A ring that was closed (last entry repeating the first) stays closed,
// and keeps its first vertex when that one stays. A tolerance of 0 or less changes nothing. A
// point-list entry outside the vertex list throws TessarelError and, like Cancelled, changes
// nothing.
SimplifyReport SimplifyStructure(TStructureZonesOrvane &Structure, double Tolerance,
                                 Progress &progress = Progress::None());
