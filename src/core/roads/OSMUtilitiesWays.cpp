/*
 * Holds road sections and the nodes they pass through. TOsmWay keeps one section's attributes and
 * its node identifiers in order. TOSMStructureWays owns the sections and a node list with a lookup
 * index over it, kept together in one heap block so the index's reference to the list survives
 * moves. Each change to the list is passed on to the index: an append marks it, a clear or a sort
 * resets it. A section's length looks up each node by identifier and adds the straight distances
 * between consecutive nodes.
 */
#include "roads/OSMUtilitiesWays.h"

#include "base/Colours.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// Light grey, used when the colour text cannot be read.
const TGraphicsColor kCouleurDefaut = 0x00C0C0C0;

} // namespace

// ---------------------------------------------------------------------------------------------
// TOsmWay

void TOsmWay::SetCouleurTroncon(std::string_view C) { FCouleurTroncon = HTMLToColor(C, kCouleurDefaut); }

TIdxVertexOrvane TOsmWay::GetVertexIndex(int64_t Idx) const {
  const int32_t pos = static_cast<int32_t>(Idx);
  if (pos < 0 || pos >= GetNbVertex())
    throw std::out_of_range(Format("List index (%d) out of bounds", {pos}));
  return FVertexIndex[static_cast<size_t>(pos)];
}

double TravelTimeSeconds(const TOsmWay &W) {
  const double v = W.GetMaxSpeed();
  // Length times 3.6 divided by km/h gives seconds: 1000 m at 36 km/h is 1000 × 3.6 / 36 = 100 s.
  return v == 0.0 ? -1.0 : W.GetLongueurTroncon() * 3.6 / v;
}

std::string GetNomCanalByNomTroncon(std::string_view NomTroncon) {
  return std::string(Trim(Split(NomTroncon, "_")[1]));
}

// ---------------------------------------------------------------------------------------------
// TOSMStructureWays

TOSMStructureWays::TOSMStructureWays() : FNodes(std::make_unique<Nodes>()) {}

// Delegates first so that FNodes exists before the list is cleared.
TOSMStructureWays::TOSMStructureWays(const std::function<void()> &starting) : TOSMStructureWays() {
  AfficherMessage(Format("%s: Initialisation objet XML", {ClassName}));
  ClearListeVertex(true);
  if (starting)
    starting();
  ClearListeWays();
  AfficherMessage("Pret a utiliser");
  // Only this constructor sets the flag, so only a structure built here logs its end and clears
  // itself when destroyed.
  FLogsItsEnd = true;
}

TOSMStructureWays::~TOSMStructureWays() {
  if (!FLogsItsEnd)
    return;
  AfficherMessage(Format("%s.Free", {ClassName}));
  ClearListeVertex(false);
  ClearListeWays();
}

// The delegated constructor gives this structure a fresh, empty node block, which the swap then
// hands to o.
TOSMStructureWays::TOSMStructureWays(TOSMStructureWays &&o) : TOSMStructureWays() { *this = std::move(o); }

TOSMStructureWays &TOSMStructureWays::operator=(TOSMStructureWays &&o) noexcept {
  std::swap(FNodes, o.FNodes);
  std::swap(FListeWays, o.FListeWays);
  return *this;
}

void TOSMStructureWays::SetMiniMaxi(bool DoMarge, double Marge) {
  FNodes->List.SetMiniMaxi(DoMarge, Marge);
  FCoordsMini = FNodes->List.GetCoordsMini();
  FCoordsMaxi = FNodes->List.GetCoordsMaxi();
}

void TOSMStructureWays::ClearListeVertex(bool DoReInit) {
  FNodes->List.ClearListeVertex(DoReInit);
  // The index refers to the list, so every change to the list must reach it: clearing and sorting
  // reset it, and AddAVertex marks the append.
  FNodes->Lookup.Reset();
}

void TOSMStructureWays::AddAVertex(const TVertexOrvane &Vtx) {
  FNodes->List.AddVertex(Vtx);
  FNodes->Lookup.Appended();
}

void TOSMStructureWays::TrierVertex() {
  FNodes->List.TrierVertex();
  FNodes->Lookup.Reset();
}

TVertexOrvane TOSMStructureWays::FindAVertexByIdx(TIdxVertexOrvane Idx) const {
  const int64_t p = FNodes->Lookup.Find(Idx);
  // A default-constructed vertex when no node has that number.
  return p >= 0 ? FNodes->List.VertexAt(static_cast<int32_t>(p)) : TVertexOrvane{};
}

TOsmWay &TOSMStructureWays::GetWay(int32_t Idx) const {
  if (Idx < 0 || Idx >= GetNbWays())
    throw std::out_of_range(Format("List index (%d) out of bounds", {Idx}));
  return *FListeWays[static_cast<size_t>(Idx)];
}

void TOSMStructureWays::ClearListeWays() {
  AfficherMessage(Format("%s.ClearListeWays", {ClassName}));
  // Each way's node identifiers are cleared before the way is freed.
  for (auto &w : FListeWays) {
    w->ClearVertex();
    w.reset();
  }
  FListeWays.clear();
}

double TOSMStructureWays::CalcLongueurTronconWay(const TOsmWay &AWay) const {
  std::optional<TIdxVertexOrvane> missing;
  const double length = Length(AWay, missing);
  // No stale coordinates: a section with a node that is not in the file has no length.
  if (missing)
    AfficherMessage(Format("%s.CalcLongueurTronconWay: noeud %d introuvable dans le tronçon \"%s\"",
                           {ClassName, *missing, AWay.GetNameWay()}));
  return length;
}

std::optional<double> TOSMStructureWays::LengthIfNodesKnown(const TOsmWay &AWay) const {
  std::optional<TIdxVertexOrvane> missing;
  const double length = Length(AWay, missing);
  if (missing)
    return std::nullopt;
  return length;
}

double TOSMStructureWays::Length(const TOsmWay &AWay, std::optional<TIdxVertexOrvane> &missing) const {
  const int32_t n = AWay.GetNbVertex();
  if (n < 2)
    return -1.0;
  const TListeVertex &list = FNodes->List;
  TVertexLookup &lookup = FNodes->Lookup;
  // Scratch kept in the node block and reused between calls, so each length does not allocate
  // anew.
  std::vector<int32_t> &positions = FNodes->Positions;
  // The nodes first, then the distances: the look-ups of one section overlap in memory.
  positions.resize(static_cast<size_t>(n));
  // The first pass only prefetches each identifier's lookup, so the memory loads for the whole
  // section are under way before any of them is waited on.
  for (int32_t k = 0; k < n; ++k)
    lookup.Prefetch(AWay.GetVertexIndex(k));
  for (int32_t k = 0; k < n; ++k) {
    const TIdxVertexOrvane id = AWay.GetVertexIndex(k);
    const int64_t p = lookup.Find(id);
    // The first unknown identifier stops the walk: a section of three nodes whose second is
    // unknown returns -1, with missing set to that identifier.
    if (p < 0) {
      missing = id;
      return -1.0;
    }
    // Also starts loading the vertex that the distance loop will read.
    __builtin_prefetch(&list.VertexAt(static_cast<int32_t>(p)));
    positions[static_cast<size_t>(k)] = static_cast<int32_t>(p);
  }
  double sum = 0.0;
  for (int32_t k = 1; k < n; ++k) {
    const TVertexOrvane &A = list.VertexAt(positions[static_cast<size_t>(k - 1)]);
    const TVertexOrvane &B = list.VertexAt(positions[static_cast<size_t>(k)]);
    // The Euclidean distance between consecutive nodes: nodes (0,0), (3,4) and (3,10) give 5 + 6 =
    // 11.
    sum += std::hypot(B.X - A.X, B.Y - A.Y);
  }
  return sum;
}
