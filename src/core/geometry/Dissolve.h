// Grouping of zones into larger zones along their shared boundaries. Neighbours already share their
// vertices, so a group's outline is the chain of edges that only one of its members uses, followed
// through those vertices: no new vertex, no sliver, and neighbouring groups still share their
// boundary vertices.
#pragma once

#include "base/Progress.h"
#include "geometry/UnitOrvaneZones.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// Which group each zone goes to, by zone number, and the names given to groups.
struct ZoneGrouping {
  std::unordered_map<int32_t, int32_t> GroupOfZone;
  std::unordered_map<int32_t, std::string> NameOfGroup; // only the groups given a name
};

// What a grouping did, as its journal lines tell it.
struct DissolveReport {
  int32_t ZonesBefore = 0;
  int32_t ZonesAfter = 0;
  int64_t VertexBefore = 0; // sentinel included
  int64_t VertexAfter = 0;
  int64_t CornersBefore = 0; // point-list entries of every zone
  int64_t CornersAfter = 0;
  int32_t Groups = 0;         // groups with at least one zone of the structure
  int32_t ZonesLeft = 0;      // zones the grouping does not name, kept as they are
  int32_t UnknownZones = 0;   // zone numbers of the grouping that no zone of the structure has
  int32_t NumbersTaken = 0;   // group numbers that a zone left out of the grouping has too
  int32_t GroupsInPieces = 0; // groups whose members make several pieces: one zone per piece
  int32_t HolesDropped = 0;   // rings of holes left out: a zone has one ring
};

// Replaces the zones of each group by the outline of their union, then compacts the vertex list
// (sentinel kept at position 0, vertices in their former order, each numbered with its new
// position) and renumbers the point lists.
//
// A group's zone takes the group's number, the group's name (else the first member's), and the
// rest of its header (colour, massif, ...) from its first member: the member that comes first in
// the structure's zone order, and the zone takes that member's place in the zone list. Its outline
// runs through the edges used by one member only (an edge a member uses back and forth encloses
// nothing and goes too), starts at its lowest vertex position, turns as the first member turns, and
// repeats its first vertex at the end when the first member's ring did.
//
// Members that touch only at a vertex, or not at all, make separate pieces: one zone per piece,
// same number and name, in the order of their lowest vertex. Holes are left out, the outer ring
// alone is kept. A group of one zone keeps that zone's point list as it is; zones the grouping
// does not name stay as they are (a warning names the group numbers one of them has too). Members
// that enclose no area add nothing (a group made only of such members keeps its first member's
// point list).
//
// A group's outline is kept whole, whatever its length. A point-list entry outside the vertex list
// throws TessarelError and, like Cancelled, changes nothing.
DissolveReport DissolveStructure(TStructureZonesOrvane &Structure, const ZoneGrouping &Grouping,
                                 Progress &progress = Progress::None());
