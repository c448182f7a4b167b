// Road sections drawn as the ways of an OpenStreetMap file: each section with its name, channel,
// station, speed limit, colour and nodes, and the nodes themselves (in Lambert-93 metres once
// converted). Reading them: formats/OsmWaysFile.h; writing them as a table or a KML document:
// formats/RoadSectionsFile.h.
#pragma once

#include "base/MyTypes.h"
#include "geometry/VertexUnit.h"
#include "roads/VertexLookup.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One road section: its name, channel, station, length, speed limit, colour and the identifiers of
// its nodes, in order.
class TOsmWay {
public:
  std::string GetNameWay() const { return FNomWay; }
  void SetNameWay(std::string_view S) { FNomWay = S; }
  std::string GetNomCanal() const { return FNomCanal; }
  void SetNomCanal(std::string_view S) { FNomCanal = S; }
  std::string GetStation() const { return FNomStation; }
  void SetStation(std::string_view S) { FNomStation = S; }
  double GetLongueurTroncon() const { return FLongueurTroncon; }
  void SetLongueurTroncon(double L) { FLongueurTroncon = L; }
  double GetMaxSpeed() const { return FMaxSpeed; }
  void SetMaxSpeed(double V) { FMaxSpeed = V; }
  TGraphicsColor GetCouleurTroncon() const { return FCouleurTroncon; }
  // An HTML colour text ("#RRGGBB"); light grey 0x00C0C0C0 when it cannot be read.
  void SetCouleurTroncon(std::string_view C);

  void AddVertexIndex(TIdxVertexOrvane V) { FVertexIndex.push_back(V); }
  // Appends the identifiers in one step.
  void AddVertexIndexes(const std::vector<TIdxVertexOrvane> &V) {
    FVertexIndex.insert(FVertexIndex.end(), V.begin(), V.end());
  }
  // The identifier at position Idx (its low 32 bits); std::out_of_range outside the list.
  TIdxVertexOrvane GetVertexIndex(int64_t Idx) const;
  int32_t GetNbVertex() const { return static_cast<int32_t>(FVertexIndex.size()); }
  void ClearVertex() { FVertexIndex.clear(); }

private:
  std::string FNomWay;
  std::string FNomCanal;
  std::string FNomStation;
  double FLongueurTroncon = 0.0;
  double FMaxSpeed = 0.0;
  TGraphicsColor FCouleurTroncon = 0;
  std::vector<TIdxVertexOrvane> FVertexIndex;
};

// Travel time of a section in seconds at its speed limit (length in metres, speed in km/h); -1
// when the speed limit is 0. The CSV table, the KML balloons and the window's grid all show it.
double TravelTimeSeconds(const TOsmWay &W);

// The channel of a section named NomTroncon: the second "_"-separated field of the name, trimmed;
// "" when the name has no "_".
std::string GetNomCanalByNomTroncon(std::string_view NomTroncon);

// The sections and the nodes they pass through. The structure only holds them: the reader
// (ReadOsmWays) returns a new one, and the road-section window keeps one for its whole life.
class TOSMStructureWays {
public:
  static constexpr const char *ClassName = "TOSMStructureWays";

  // An empty structure, nothing logged: what the reader fills.
  TOSMStructureWays();
  // The structure a window keeps for its whole life, its creation and its end logged as they have
  // always been: "Initialisation objet XML", the node list emptied with its sentinel, then
  // `starting` (the owner starts the conversion service it reads with there), then the sections
  // emptied and "Pret a utiliser". Contents moved into it later do not change that.
  explicit TOSMStructureWays(const std::function<void()> &starting);
  ~TOSMStructureWays();
  TOSMStructureWays(const TOSMStructureWays &) = delete;
  TOSMStructureWays &operator=(const TOSMStructureWays &) = delete;
  // The sections and nodes of `o`, which is left empty.
  TOSMStructureWays(TOSMStructureWays &&o);
  // Takes the sections and nodes of `o`, which gets these ones. The box of the nodes stays the one
  // SetMiniMaxi last computed here, and whether this structure logs its end stays as it was.
  TOSMStructureWays &operator=(TOSMStructureWays &&o) noexcept;

  int32_t GetNbVertex() const { return FNodes->List.GetNbVertex(); }
  // A copy of the node at position Idx; std::out_of_range outside the list.
  TVertexOrvane GetAVertex(int32_t Idx) const { return FNodes->List.GetVertex(Idx); }
  // The stored node at position i, unchecked: for loops over 0 .. GetNbVertex() - 1.
  const TVertexOrvane &VertexAt(int32_t i) const { return FNodes->List.VertexAt(i); }
  void AddAVertex(const TVertexOrvane &Vtx);
  // Empties the node list; with DoReInit puts the sentinel (number 0 at (-1, -1)) in it.
  void ClearListeVertex(bool DoReInit);
  // Sorts the nodes by number, nodes of one number in their order.
  void TrierVertex();
  // The node numbered Idx; Numero 0 when there is none.
  TVertexOrvane FindAVertexByIdx(TIdxVertexOrvane Idx) const;
  // The position of that node in the list, -1 when there is none.
  int64_t FindVertexPosition(TIdxVertexOrvane Idx) const { return FNodes->Lookup.Find(Idx); }
  // Builds every table FindVertexPosition reads: until the nodes change, it then only reads, and
  // may run on several threads at once.
  void PrepareLookups() const { FNodes->Lookup.BuildAll(); }
  // The box of the nodes (TListeVertex::SetMiniMaxi), widened by Marge on each side when DoMarge;
  // (0, 0) to (0, 0) until first computed.
  void SetMiniMaxi(bool DoMarge, double Marge);
  TPoint2Df GetCoordsMini() const { return FCoordsMini; }
  TPoint2Df GetCoordsMaxi() const { return FCoordsMaxi; }

  // The structure owns W from then on.
  void AddWay(std::unique_ptr<TOsmWay> W) { FListeWays.push_back(std::move(W)); }
  // The stored way at position Idx; std::out_of_range outside the list.
  TOsmWay &GetWay(int32_t Idx) const;
  int32_t GetNbWays() const { return static_cast<int32_t>(FListeWays.size()); }
  void ClearListeWays();

  // Length of the section in the unit of the node coordinates; -1 with fewer than two nodes, or
  // when a node reference names no node (logged once, naming the section and the node).
  double CalcLongueurTronconWay(const TOsmWay &AWay) const;
  // The same, but nothing, and nothing logged, when a node reference names no node: for a reader
  // that has not read every node yet and tries again at the end.
  std::optional<double> LengthIfNodesKnown(const TOsmWay &AWay) const;

private:
  // The node list and its index, which refers to it: they stay at one address whatever moves the
  // structure.
  struct Nodes {
    TListeVertex List;
    TVertexLookup Lookup{List};     // its answers depend on the list only
    std::vector<int32_t> Positions; // scratch of CalcLongueurTronconWay
  };
  // The length, or -1 with `missing` set to the first node reference that names no node.
  double Length(const TOsmWay &AWay, std::optional<TIdxVertexOrvane> &missing) const;

  std::unique_ptr<Nodes> FNodes;
  std::vector<std::unique_ptr<TOsmWay>> FListeWays;
  TPoint2Df FCoordsMini, FCoordsMaxi;
  bool FLogsItsEnd = false;
};
