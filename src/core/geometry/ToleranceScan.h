// The merge tried at many tolerances at once, to choose "Seuil de fusion des noeuds": for each
// tolerance, what "Générer structure Orvane" with it would give, measured as "Contrôler la
// structure" with twice the tolerance as its reach would count it, and a suggested tolerance.
//
// Each row equals, number for number, what a full merge at its tolerance gives. The merge is the
// one of TListePolygonesSHP: the first polygon seeds one vertex per corner, then every corner in
// list order takes the nearest vertex within the tolerance (the lowest position among equally near
// ones), or adds a vertex at its own coordinates when there is none.
//
// The scan does once what does not depend on the tolerance: the corners in one array, sorted into
// cells; for each corner, the earlier corners within the largest tolerance, nearest first; for
// each edge of a zone's input outline, the corners of other zones within the largest reach plus
// tolerance (a merge moves a corner by its tolerance at most). A tolerance's merge then walks the
// first lists, and its near misses are looked for among the second. Tolerances between which no
// listed distance lies give the same merge and are measured together. Groups of tolerances run on
// the executor's threads, one per thread at a time. Lists that would take more room than the
// options allow (very dense outlines and large tolerances) are kept to the smaller tolerances: the
// others are merged with the merge's own vertex grid and their near misses looked for among the
// vertices sorted into cells, which is slower and gives the same rows.
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

class TListePolygonesSHP;

struct ToleranceRow {
  double Tolerance = 0.0;
  // The merge's vertices, the sentinel left out (GetNbVertex() - 1): the first polygon's corners
  // each seed one, a later corner adds one when no vertex lies within the tolerance.
  int64_t Vertex = 0;
  // Shape damage: for each outline and each vertex some of its corners end on, the distinct input
  // positions (x, y) of those corners, less one. It counts the corners the merge fused into
  // another corner of the same outline; a closing corner that repeats the first one exactly, or a
  // corner written twice, is no damage. Every corner of the outline counts.
  int64_t ShapeDamage = 0;
  // Zones that collapse: fewer than three distinct points in the zone's point list (an outline
  // without corners included), the check's count of "Zone dégénérée".
  int64_t Collapsed = 0;
  // Near misses: the check's count of "Vertex proche" with twice the tolerance as its reach. A
  // vertex of a zone lies within the reach of another zone's outline that does not use it; a
  // vertex is counted once for each such zone, by the first zone that uses it, and only for pairs
  // of zones whose boxes, the first one's grown by the reach, meet.
  int64_t NearMisses = 0;
  bool operator==(const ToleranceRow &) const = default;
};

struct ToleranceScan {
  std::vector<ToleranceRow> Rows; // in the order of the tolerances given
  int Suggested = -1;             // the row of the suggested tolerance; -1 without rows
};

// The tolerances a scan takes by default: 25 from 0.01 m to 100 m.
constexpr double kScanFrom = 0.01;
constexpr double kScanTo = 100.0;
constexpr int kScanSteps = 25;

// Steps tolerances from From to To (From > 0, To > From, Steps >= 2), evenly spaced on a log scale,
// each rounded to 4 significant digits (0.01, 0.01468, 0.02154, ..., 68.13, 100), so that the value
// shown is the one merged with.
std::vector<double> LogSpacedTolerances(double From, double To, int Steps);

// The row whose tolerance the scan suggests. Taken by increasing tolerance (rows of equal
// tolerance in their order):
// - the safe stretch: the rows from the smallest tolerance on whose shape damage and collapsed
//   zones stay what they are at the smallest one, up to the first row where either changes;
// - gaps closed: the first row of the safe stretch after which near misses no longer fall (after
//   the last fall within the stretch; its first row when they never fall): there near misses have
//   reached their floor, as the copies of shared corners have all been merged;
// - the suggestion: among the rows from "gaps closed" to the end of the safe stretch, the one
//   nearest, on a log scale, to the geometric mean of those two tolerances (the smaller one when
//   two are as near): as far as can be from both the gaps and the damage.
// -1 without rows.
int SuggestTolerance(const std::vector<ToleranceRow> &Rows);

struct ToleranceScanOptions {
  // Room, per corner, for what is found once and shared by the tolerances (6 bytes an entry): the
  // earlier corners near each corner, and the corners of other zones near each edge of a zone. So
  // that the scan takes less than one merge's memory again, the tolerances beyond the room are
  // merged each with the merge's grid, and their near misses found among the vertices sorted into
  // cells: slower, the same rows.
  double NearCornersPerCorner = 1.0;
  double EdgeCornersPerCorner = 4.0;
};

// The rows for every tolerance (each finite, >= 0 and below 1E15 m) and the suggestion. The
// polygons are only read. Throws TessarelError for a tolerance out of that range or a corner
// coordinate that is not a finite number (or corners so far apart that their distance is not
// one), Cancelled when the progress asks to stop. Progress: the tolerances done, as each merge is
// measured.
ToleranceScan ScanTolerances(const TListePolygonesSHP &Polygones, const std::vector<double> &Tolerances,
                             const ToleranceScanOptions &Options, const Executor &executor = Executor(),
                             Progress &progress = Progress::None());
ToleranceScan ScanTolerances(const TListePolygonesSHP &Polygones, const std::vector<double> &Tolerances,
                             const Executor &executor = Executor(), Progress &progress = Progress::None());

// The scan as the journal and the command line show it: a heading, one line per row and, last, the
// suggested tolerance.
std::vector<std::string> ToleranceScanLines(const ToleranceScan &Scan);

// The rows as CSV: tolerance_m, vertex, shape_damage, collapsed, near_misses, suggested (1 on the
// suggested row). Replaces the file atomically; throws FileError when it cannot be written.
void WriteToleranceScanCSV(const std::string &FileName, const ToleranceScan &Scan);
