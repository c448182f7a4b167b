// The check of a zone structure: what merging left wrong. Zones collapsed or with a vertex
// repeated, rings that cross themselves, zones that overlap, vertices that nearly touch another
// zone without being shared, and zones joined to none of their near neighbours.
#pragma once

#include "base/MyTypes.h"
#include "base/Progress.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

class TStructureZonesOrvane;

enum class CheckKind : uint8_t {
  Collapsed,      // fewer than 3 distinct vertices; value: their count
  RepeatedVertex, // the point list repeats a vertex right after itself; value: how many times
  SelfCrossing,   // the ring crosses or touches itself; value: the points where it does
  Overlap,        // two zones overlap by more than 1 m²; value: the area, m²
  NearMiss,       // a vertex within the distance of another zone's outline; value: the distance, m
  Island,         // a zone sharing no vertex, within the distance of another; value: the distance, m
  Interstice,     // a hole in the union of the zones, small enough to be a gap; value: its area, m²
};
constexpr int kCheckKindCount = 7;

// The name of a kind, as the journal, the window and the report write it.
const char *CheckKindName(CheckKind Kind);

// One zone of a finding: its position in the zone list, its number and its name.
struct CheckZone {
  int32_t Index = -1;
  int32_t IDZone = 0;
  std::string NomZone;
};

struct CheckFinding {
  CheckKind Kind = CheckKind::Collapsed;
  CheckZone Zone1;
  CheckZone Zone2; // Index -1 for the kinds about one zone
  // Where it is: the repeated vertex, the crossing, a point inside the overlap, the vertex that
  // nearly touches, the point of the island nearest to its neighbour.
  double X = 0.0;
  double Y = 0.0;
  double Value = 0.0;
  // What to show around it: the zone, the overlap, or the gap.
  TPoint2Df BoxMin;
  TPoint2Df BoxMax;
};

struct StructureCheckResult {
  double Near = 0.0;
  std::vector<CheckFinding> Findings; // by kind, then by zone
  std::array<int64_t, kCheckKindCount> CountByKind{};
  // Pairs of zones the index gave (boxes within reach of each other), each looked at once.
  int64_t Pairs = 0;
  // Pairs whose overlap GEOS measured: those the plain look at their outlines could not clear.
  int64_t Overlays = 0;
  // The box of the vertices the zones use (none when no zone has a point: min above max).
  TPoint2Df BoxMin{1.0E12, 1.0E12};
  TPoint2Df BoxMax{-1.0E12, -1.0E12};
};

// Areas of overlap, or of a hole between zones, up to this are taken as the noise of shared outlines.
constexpr double kOverlapMinArea = 1.0;
// The largest hole between zones that counts as an interstice, by default: this many times the
// square of the distance Near (with Near twice the tolerance, 1,000 times the tolerance's square: a
// sliver as wide as the tolerance and 1,000 times as long).
constexpr double kIntersticeAreaPerNear2 = 250.0;
inline double IntersticeAreaDefault(double Near) { return kIntersticeAreaPerNear2 * Near * Near; }

// The largest reach the check takes, in metres. Every pair of zones within the reach of each other
// is looked at, and every vertex within it of another zone's outline is a finding: a reach of
// kilometres pairs most zones of a structure with most others, and the findings then grow with
// the square of the zones. The reach is about corners that a merge left apart, a few times the
// merge's tolerance.
constexpr double kMostNear = 1000.0;

// Checks the zones of the structure; Near is the distance, in metres, under which an unshared
// vertex or a zone counts as touching its neighbour; a hole in the union of the zones of more than
// kOverlapMinArea and less than IntersticeArea square metres is an interstice. Logs one journal
// line per finding and a summary by kind. A point list entry outside the vertex list throws
// TessarelError; a GEOS failure too, and so does a Near above kMostNear (or not a
// number), before anything is looked at.
StructureCheckResult CheckStructure(const TStructureZonesOrvane &Structure, double Near, double IntersticeArea,
                                    Progress &progress = Progress::None());
// The same with the default largest interstice, IntersticeAreaDefault(Near).
StructureCheckResult CheckStructure(const TStructureZonesOrvane &Structure, double Near,
                                    Progress &progress = Progress::None());

// A box as the check computes it (of a zone's points, of an edge), with its own arithmetic: shared
// with what counts the check's findings without a whole check (geometry/ToleranceScan.h).
struct CheckBox {
  double X1 = std::numeric_limits<double>::infinity();
  double Y1 = std::numeric_limits<double>::infinity();
  double X2 = -std::numeric_limits<double>::infinity();
  double Y2 = -std::numeric_limits<double>::infinity();

  void Add(const TPoint2Df &p) {
    X1 = std::min(X1, p.X);
    Y1 = std::min(Y1, p.Y);
    X2 = std::max(X2, p.X);
    Y2 = std::max(Y2, p.Y);
  }
  bool Empty() const { return !(X1 <= X2 && Y1 <= Y2); }
  CheckBox Grown(double d) const { return {X1 - d, Y1 - d, X2 + d, Y2 + d}; }
  bool Meets(const CheckBox &o) const { return X1 <= o.X2 && o.X1 <= X2 && Y1 <= o.Y2 && o.Y1 <= Y2; }
  bool Holds(const TPoint2Df &p) const { return X1 <= p.X && p.X <= X2 && Y1 <= p.Y && p.Y <= Y2; }
  bool Contains(const CheckBox &o) const { return X1 <= o.X1 && o.X2 <= X2 && Y1 <= o.Y1 && o.Y2 <= Y2; }
  CheckBox Meet(const CheckBox &o) const {
    return {std::max(X1, o.X1), std::max(Y1, o.Y1), std::min(X2, o.X2), std::min(Y2, o.Y2)};
  }
};

inline CheckBox CheckSegmentBox(const TPoint2Df &a, const TPoint2Df &b) {
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// The check's measure of how near a point lies to a zone's outline, shared with what counts near
// misses without a whole check (geometry/ToleranceScan.h), so that both count alike.
// The distance from p to the segment [a, b], measured from a, and the point of the segment nearest
// to p.
double SegmentDistance(const TPoint2Df &p, const TPoint2Df &a, const TPoint2Df &b, TPoint2Df &nearest);
// Whether the check turns a zone's outline around before it measures distances to it. Ring is the
// outline as the check reads it: the zone's points, each one repeated in a row kept once, closed on
// the first one. The check turns an outline of three distinct points or more that does not cross or
// touch itself and turns clockwise.
bool CheckTurnsRing(std::span<const TPoint2Df> Ring);

// The journal line of a finding.
std::string FindingLine(const CheckFinding &F);
// The value of a finding with its unit, as the journal line and the window show it.
std::string FindingValueText(const CheckFinding &F);
// The zone numbers of a finding, as the report writes them ("12" or "12 15").
std::string FindingZonesText(const CheckFinding &F);

// The findings as a CSV point layer: kind, zones, x, y, value. Replaces the file atomically;
// throws FileError when it cannot be written.
void WriteFindingsCSV(const std::string &FileName, const std::vector<CheckFinding> &Findings);
