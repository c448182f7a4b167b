// Snapping corners to edges: where neighbouring outlines were digitised apart, a corner of one
// has no twin on the other, and merging corners cannot join them. A vertex lying within the
// tolerance of another zone's edge, between its ends, goes into that edge, so that both outlines
// share it and run along the same boundary.
#pragma once

#include "base/Progress.h"

#include <cstdint>

class TStructureZonesOrvane;

// Inserts into each edge of each zone, in their order along it, the vertices of the structure's
// other outlines that lie within Tolerance metres of the edge and strictly between its ends, and
// that the zone does not use yet. Vertices never move; the structure is built again as the zones
// then use it (vertices no zone uses leave the list, numbered again). Returns how many vertices
// went into an edge. A tolerance of 0 or less changes nothing. A point-list entry
// outside the vertex list throws TessarelError and, like Cancelled, changes nothing.
int64_t SnapToEdges(TStructureZonesOrvane &Structure, double Tolerance, Progress &progress = Progress::None());
