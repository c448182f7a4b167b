// Road sections read from the ways of an OpenStreetMap file, their nodes in Lambert-93, and their
// export to a tab-separated table and to a KML document.
//
// The reader is a line scanner, not an XML parser: it recognises elements by the text at the
// start of their tag, which fits files written one element per line, as OpenStreetMap editors
// write them.
#pragma once

#include "base/MyTypes.h"
#include "conversion/ConversionsCoordonnees.h"
#include "geometry/VertexUnit.h"
#include "io/BigBuffer.h"

#include <memory>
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

// Finds vertices by number exactly as TListeVertex::FindVertexByIdx does (binary search, then the
// first vertex of that number in position order), including on unsorted lists and with repeated
// numbers, but through hash tables, so that a file read does not turn quadratic. Its owner tells
// it of every change of the list.
class TVertexLookup {
public:
  explicit TVertexLookup(const TListeVertex &list) : FList(list) {}
  // The list was emptied, refilled or reordered.
  void Reset();
  // One vertex was appended to the list.
  void Appended();
  // The position FindVertexByIdx takes its result from, or -1 when no vertex has that number.
  int64_t Find(TIdxVertexOrvane Idx);
  // Builds every table Find reads: until the list changes, Find then only reads, and may run on
  // several threads at once.
  void BuildAll();
  // Starts fetching what Find(Idx) will read.
  void Prefetch(TIdxVertexOrvane Idx) const;
  // The most slots a look-up reads in the table of first positions (0 before it is built): how
  // well the hash spreads the numbers.
  size_t LongestProbe() const;

private:
  // Open addressing, number -> position.
  struct Table {
    struct Slot {
      TIdxVertexOrvane key;
      int64_t pos; // -1: free
    };
    BigVector<Slot> FSlots;
    size_t mask = 0;
    size_t count = 0;
    void Clear(size_t expected);
    // Sets the position of `key` unless it has one already; grows as needed.
    void InsertFirst(TIdxVertexOrvane key, int64_t pos);
    int64_t Get(TIdxVertexOrvane key) const;
    Slot *Locate(TIdxVertexOrvane key);
  };
  void BuildFirst();
  void BuildCaught();

  const TListeVertex &FList;
  bool FSorted = true; // numbers in ascending order: the binary search alone answers
  Table FFirst;        // the first position of each number, kept up to date on append
  bool FFirstValid = false;
  Table FCaught; // numbers the binary search finds, and where; valid for one state of the list
  bool FCaughtValid = false;
  uint64_t FProbeWork = 0; // binary-search steps spent since the list last changed
};

class TOSMStructureWays {
public:
  static constexpr const char *ClassName = "TOSMStructureWays";

  // The conversion library is looked for in the program's folder ...
  TOSMStructureWays();
  // ... or in dossierLibrairie (tests, benchmarks).
  explicit TOSMStructureWays(const std::string &dossierLibrairie);
  ~TOSMStructureWays();
  TOSMStructureWays(const TOSMStructureWays &) = delete;
  TOSMStructureWays &operator=(const TOSMStructureWays &) = delete;

  // Reads the nodes and ways of an OpenStreetMap file, replacing the whole content. True when the
  // scan ran to its end; a file that cannot be read throws FileError (the content is then empty).
  // The file is read by pieces on every core; ByPieces false reads it line after line on this
  // thread instead, with the same result: the reference the reading by pieces is tested against.
  bool LoadFromFichier(const std::string &FileName, bool ByPieces = true);
  // The sections as a tab-separated table.
  void ExportToCSV(const std::string &FileCSV) const;
  // The sections as a KML document of coloured lines with description balloons.
  void ExportToKML(const std::string &FichierKML, double QLineWidth) const;

  // Why the conversion service did not start ("" when it did): the nodes then keep their degrees.
  const std::string &RaisonConvertisseur() const { return FConvertisseur->Raison(); }

  int32_t GetNombreVertex() const { return FListeVertex.GetNbVertex(); }
  TVertexOrvane GetAVertex(int32_t Idx) const { return FListeVertex.GetVertex(Idx); }
  void AddAVertex(const TVertexOrvane &Vtx);
  // The node numbered Idx; Numero 0 when there is none.
  TVertexOrvane FindAVertexByIdx(TIdxVertexOrvane Idx) const;
  void SetMiniMaxi(bool DoMarge, double Marge) { FListeVertex.SetMiniMaxi(DoMarge, Marge); }
  TPoint2Df GetCoinMini() const { return FListeVertex.GetCoordsMini(); }
  TPoint2Df GetCoinMaxi() const { return FListeVertex.GetCoordsMaxi(); }

  // The structure owns W from then on.
  void AddWay(std::unique_ptr<TOsmWay> W) { FListeWays.push_back(std::move(W)); }
  // The stored way at position Idx; std::out_of_range outside the list.
  TOsmWay &GetWay(int32_t Idx) const;
  int32_t GetNbWays() const { return static_cast<int32_t>(FListeWays.size()); }
  void ClearListeWays();

  // Length of the section in the unit of the node coordinates; -1 with fewer than two nodes, or
  // when a node reference names no node (logged once, naming the section and the node).
  double CalcLongueurTronconWay(const TOsmWay &AWay) const;

private:
  void Init(const std::string &dossierLibrairie);
  void ClearVertices(bool DoReInit);

  std::vector<std::unique_ptr<TOsmWay>> FListeWays;
  TListeVertex FListeVertex;
  mutable TVertexLookup FLookup{FListeVertex}; // answers depend on the list only
  mutable std::vector<int32_t> FPositions;     // scratch of CalcLongueurTronconWay
  std::unique_ptr<TConversionSysteme> FConvertisseur;
};

// The line scanner's pieces. Attributes are read as XML writes them, whatever tool wrote the file:
// by name, in any order, quoted with double quotes or apostrophes, references decoded, and the
// "/>" that ends an empty element never part of a value. `scratch` holds a value when it cannot be
// a view into the line.
namespace OsmLineScanner {
// The line contains "<" immediately followed by B.
bool Opens(std::string_view line, std::string_view B);
// The line contains "</" immediately followed by B.
bool Closes(std::string_view line, std::string_view B);
// The value of the line's first attribute named `key` (trimmed, references decoded), empty when
// it has none.
std::string_view AttributeValue(std::string_view line, std::string_view key, std::string &scratch);
// The same for n keys (n <= 8) at once, each with its own scratch.
void AttributeValues(std::string_view line, const std::string_view *keys, size_t n, std::string_view *values,
                     std::string *scratch);
// A tag line: the values of its attributes "k" and "v".
void TagKeyValue(std::string_view line, std::string_view &K, std::string_view &V, std::string &scratchK,
                 std::string &scratchV);
// GetNomCanalByNomTroncon(name).
std::string_view ChannelOfName(std::string_view name);
} // namespace OsmLineScanner
