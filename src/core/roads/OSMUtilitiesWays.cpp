#include "roads/OSMUtilitiesWays.h"

#include "base/Colours.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Hash.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "io/TextFile.h"
#include "xml/XmlText.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_set>

namespace {

const std::string kSystemeLambert = "LT93";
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

// ---------------------------------------------------------------------------------------------
// TVertexLookup

namespace {

// Node numbers come from the file, which could choose them to collide in a fixed hash and make
// every look-up walk the table: each process mixes in a seed of its own.
const uint64_t kHashSeed = [] {
  uint64_t seed = 0;
  try {
    std::random_device device;
    seed = (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (...) {
  }
  // The clock and the stack's address differ from run to run as well, whatever the device gives.
  seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ULL;
  seed ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&seed));
  return seed;
}();

size_t HashId(TIdxVertexOrvane k) { return static_cast<size_t>(MixBits64(static_cast<uint64_t>(k) ^ kHashSeed)); }

} // namespace

void TVertexLookup::Table::Clear(size_t expected) {
  size_t capacity = 64;
  while (capacity < expected * 2)
    capacity <<= 1;
  FSlots.assign(capacity, Slot{0, -1});
  mask = capacity - 1;
  count = 0;
}

TVertexLookup::Table::Slot *TVertexLookup::Table::Locate(TIdxVertexOrvane key) {
  size_t h = HashId(key) & mask;
  while (FSlots[h].pos != -1 && FSlots[h].key != key)
    h = (h + 1) & mask;
  return &FSlots[h];
}

int64_t TVertexLookup::Table::Get(TIdxVertexOrvane key) const {
  size_t h = HashId(key) & mask;
  while (FSlots[h].pos != -1) {
    if (FSlots[h].key == key)
      return FSlots[h].pos;
    h = (h + 1) & mask;
  }
  return -1;
}

void TVertexLookup::Table::InsertFirst(TIdxVertexOrvane key, int64_t pos) {
  if ((count + 1) * 2 > FSlots.size()) {
    BigVector<Slot> old;
    old.swap(FSlots);
    Clear(old.size());
    for (const Slot &s : old)
      if (s.pos != -1) {
        *Locate(s.key) = s;
        ++count;
      }
  }
  Slot *s = Locate(key);
  if (s->pos == -1) {
    *s = Slot{key, pos};
    ++count;
  }
}

void TVertexLookup::Reset() {
  FCaughtValid = false;
  FFirstValid = false;
  FProbeWork = 0;
  FSorted = true;
  for (int32_t i = 1; i < FList.GetNbVertex() && FSorted; ++i)
    FSorted = FList.VertexAt(i - 1).Numero <= FList.VertexAt(i).Numero;
}

void TVertexLookup::Appended() {
  FCaughtValid = false;
  FProbeWork = 0;
  const int32_t pos = FList.GetNbVertex() - 1;
  const TIdxVertexOrvane id = FList.VertexAt(pos).Numero;
  if (FSorted && pos > 0)
    FSorted = FList.VertexAt(pos - 1).Numero <= id;
  if (FFirstValid)
    FFirst.InsertFirst(id, pos);
}

void TVertexLookup::BuildFirst() {
  const int32_t n = FList.GetNbVertex();
  FFirst.Clear(static_cast<size_t>(n));
  constexpr int32_t ahead = 16; // slots fetched early: the numbers land all over the table
  for (int32_t i = 0; i < n; ++i) {
    if (i + ahead < n)
      __builtin_prefetch(&FFirst.FSlots[HashId(FList.VertexAt(i + ahead).Numero) & FFirst.mask]);
    FFirst.InsertFirst(FList.VertexAt(i).Numero, i);
  }
  FFirstValid = true;
}

size_t TVertexLookup::LongestProbe() const {
  if (!FFirstValid)
    return 0;
  size_t longest = 0;
  for (size_t i = 0; i < FFirst.FSlots.size(); ++i)
    if (FFirst.FSlots[i].pos != -1)
      longest = std::max(longest, ((i - HashId(FFirst.FSlots[i].key)) & FFirst.mask) + 1);
  return longest;
}

void TVertexLookup::BuildAll() {
  if (!FSorted && !FCaughtValid && FList.GetNbVertex() > 0)
    BuildCaught();
}

void TVertexLookup::Prefetch(TIdxVertexOrvane Idx) const {
  if (!FSorted && FCaughtValid)
    __builtin_prefetch(&FFirst.FSlots[HashId(Idx) & FFirst.mask]);
}

void TVertexLookup::BuildCaught() {
  if (!FFirstValid)
    BuildFirst();
  // The binary search over positions lo..hi is a tree: the middle position, then the left half
  // for smaller numbers and the right half for greater ones. The numbers that reach a position
  // lie strictly between the bounds its ancestors set; the position answers for its own number
  // when that number lies within them. At most one position does so for each number; the
  // numbers no position answers for come from the scan, at their first position.
  FCaught.Clear(64);
  struct Frame {
    int64_t lo, hi;
    TIdxVertexOrvane above, below; // bounds: above < number < below
    bool hasAbove, hasBelow;
  };
  std::vector<Frame> stack;
  stack.push_back({0, FList.GetNbVertex() - 1, 0, 0, false, false});
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    if (f.lo > f.hi)
      continue;
    const int64_t p = (f.lo + f.hi) / 2;
    const TIdxVertexOrvane v = FList.VertexAt(static_cast<int32_t>(p)).Numero;
    if ((!f.hasAbove || f.above < v) && (!f.hasBelow || v < f.below))
      FCaught.InsertFirst(v, p);
    stack.push_back({f.lo, p - 1, f.above, f.hasBelow ? std::min(f.below, v) : v, f.hasAbove, true});
    stack.push_back({p + 1, f.hi, f.hasAbove ? std::max(f.above, v) : v, f.below, true, f.hasBelow});
  }
  FCaughtValid = true;
}

int64_t TVertexLookup::Find(TIdxVertexOrvane Idx) {
  const int32_t n = FList.GetNbVertex();
  if (n == 0)
    return -1;
  // On numbers in ascending order the binary search finds every number present.
  if (FSorted)
    return FList.FindDepth(0, n - 1, Idx);
  if (FCaughtValid) {
    const int64_t caught = FCaught.Get(Idx);
    return caught >= 0 ? caught : FFirst.Get(Idx);
  }
  int64_t P = FList.FindDepth(0, n - 1, Idx);
  FProbeWork += static_cast<uint64_t>(std::bit_width(static_cast<uint32_t>(n)));
  if (P < 0) {
    if (!FFirstValid)
      BuildFirst();
    P = FFirst.Get(Idx);
  }
  // Once the searches on this state of the list have cost about a pass over it, the table of
  // answers pays for itself.
  if (FProbeWork > static_cast<uint64_t>(n) / 4 + 64)
    BuildCaught();
  return P;
}

// ---------------------------------------------------------------------------------------------
// The line scanner

namespace OsmLineScanner {

namespace {

bool Contains(std::string_view line, std::string_view prefix, std::string_view B) {
  for (size_t p = line.find(prefix); p != std::string_view::npos; p = line.find(prefix, p + 1))
    if (line.substr(p + prefix.size(), B.size()) == B)
      return true;
  return false;
}

inline bool IsNameChar(char c) {
  return !IsBlank(c) && c != '=' && c != '"' && c != '\'' && c != '<' && c != '>' && c != '/';
}

// The end of an unquoted value, or of a quoted one whose closing quote is missing: the "/" and
// ">" that close the element are never part of it.
std::string_view WithoutElementEnd(std::string_view v) {
  v = Trim(v);
  if (v.ends_with('>'))
    v.remove_suffix(1);
  if (v.ends_with('/'))
    v.remove_suffix(1);
  return Trim(v);
}

// Calls visit(name, rawValue) for each attribute of the line, in order, until visit returns true.
// An attribute is a name, "=", and a value quoted with double quotes or apostrophes up to the same
// quote, so that a quote of the other kind, "/", ">", "=" or "~" inside it stays part of it (blanks
// may stand around "="). A value without its closing quote runs to the end of the line; an
// unquoted one to the next blank or the end of the element.
template <typename Visit> void ForEachAttribute(std::string_view line, Visit visit) {
  const char *p = line.data();
  const char *const end = p + line.size();
  while (p < end) {
    const char *eq = static_cast<const char *>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!eq)
      return;
    const char *nameEnd = eq;
    while (nameEnd > p && IsBlank(nameEnd[-1]))
      --nameEnd;
    const char *nameBegin = nameEnd;
    while (nameBegin > p && IsNameChar(nameBegin[-1]))
      --nameBegin;
    const std::string_view name(nameBegin, static_cast<size_t>(nameEnd - nameBegin));
    const char *v = eq + 1;
    while (v < end && IsBlank(*v))
      ++v;
    std::string_view raw;
    if (v < end && (*v == '"' || *v == '\'')) {
      const char quote = *v++;
      const char *close = static_cast<const char *>(std::memchr(v, quote, static_cast<size_t>(end - v)));
      if (close) {
        raw = Trim({v, static_cast<size_t>(close - v)});
        p = close + 1;
      } else {
        raw = WithoutElementEnd({v, static_cast<size_t>(end - v)});
        p = end;
      }
    } else {
      const char *e = v;
      while (e < end && !IsBlank(*e) && *e != '>' && !(*e == '/' && (e + 1 == end || e[1] == '>')))
        ++e;
      raw = {v, static_cast<size_t>(e - v)};
      p = e;
    }
    if (visit(name, raw))
      return;
  }
}

} // namespace

bool Opens(std::string_view line, std::string_view B) { return Contains(line, "<", B); }

bool Closes(std::string_view line, std::string_view B) { return Contains(line, "</", B); }

void AttributeValues(std::string_view line, const std::string_view *keys, size_t n, std::string_view *values,
                     std::string *scratch) {
  uint32_t pending = (1u << n) - 1;
  for (size_t j = 0; j < n; ++j)
    values[j] = {};
  // The first attribute of each name counts.
  ForEachAttribute(line, [&](std::string_view name, std::string_view raw) {
    for (size_t j = 0; j < n; ++j)
      if ((pending & (1u << j)) && name == keys[j]) {
        values[j] = XmlText::DecodeReferences(raw, scratch[j]);
        pending &= ~(1u << j);
      }
    return pending == 0;
  });
}

std::string_view AttributeValue(std::string_view line, std::string_view key, std::string &scratch) {
  std::string_view value;
  AttributeValues(line, &key, 1, &value, &scratch);
  return value;
}

void TagKeyValue(std::string_view line, std::string_view &K, std::string_view &V, std::string &scratchK,
                 std::string &scratchV) {
  K = AttributeValue(line, "k", scratchK);
  V = AttributeValue(line, "v", scratchV);
}

std::string_view ChannelOfName(std::string_view name) {
  const size_t first = name.find('_');
  if (first == std::string_view::npos)
    return {};
  std::string_view rest = name.substr(first + 1);
  return Trim(rest.substr(0, rest.find('_')));
}

} // namespace OsmLineScanner

// ---------------------------------------------------------------------------------------------
// TOSMStructureWays

TOSMStructureWays::TOSMStructureWays() { Init(TConversionSysteme::DossierProgramme()); }

TOSMStructureWays::TOSMStructureWays(const std::string &dossierLibrairie) { Init(dossierLibrairie); }

void TOSMStructureWays::Init(const std::string &dossierLibrairie) {
  AfficherMessage(Format("%s: Initialisation objet XML", {ClassName}));
  ClearVertices(true);
  FConvertisseur = std::make_unique<TConversionSysteme>(dossierLibrairie);
  // Without the library the structure still works: nodes then keep their degrees.
  if (FConvertisseur->Initialiser())
    AfficherMessage("Convertisseur de coordonnées OK");
  ClearListeWays();
  AfficherMessage("Pret a utiliser");
}

TOSMStructureWays::~TOSMStructureWays() {
  AfficherMessage(Format("%s.Free", {ClassName}));
  ClearVertices(false);
  ClearListeWays();
  FConvertisseur.reset();
}

void TOSMStructureWays::ClearVertices(bool DoReInit) {
  FListeVertex.ClearListeVertex(DoReInit);
  FLookup.Reset();
}

void TOSMStructureWays::AddAVertex(const TVertexOrvane &Vtx) {
  FListeVertex.AddVertex(Vtx);
  FLookup.Appended();
}

TVertexOrvane TOSMStructureWays::FindAVertexByIdx(TIdxVertexOrvane Idx) const {
  const int64_t p = FLookup.Find(Idx);
  return p >= 0 ? FListeVertex.VertexAt(static_cast<int32_t>(p)) : TVertexOrvane{};
}

TOsmWay &TOSMStructureWays::GetWay(int32_t Idx) const {
  if (Idx < 0 || Idx >= GetNbWays())
    throw std::out_of_range(Format("List index (%d) out of bounds", {Idx}));
  return *FListeWays[static_cast<size_t>(Idx)];
}

void TOSMStructureWays::ClearListeWays() {
  AfficherMessage(Format("%s.ClearListeWays", {ClassName}));
  for (auto &w : FListeWays) {
    w->ClearVertex();
    w.reset();
  }
  FListeWays.clear();
}

double TOSMStructureWays::CalcLongueurTronconWay(const TOsmWay &AWay) const {
  const int32_t n = AWay.GetNbVertex();
  if (n < 2)
    return -1.0;
  try {
    // The nodes first, then the distances: the look-ups of one section overlap in memory.
    FPositions.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
      FLookup.Prefetch(AWay.GetVertexIndex(k));
    for (int32_t k = 0; k < n; ++k) {
      const TIdxVertexOrvane id = AWay.GetVertexIndex(k);
      const int64_t p = FLookup.Find(id);
      if (p < 0) {
        // No stale coordinates: a section with a node that is not in the file has no length.
        AfficherMessage(Format("%s.CalcLongueurTronconWay: noeud %d introuvable dans le tronçon \"%s\"",
                               {ClassName, id, AWay.GetNameWay()}));
        return -1.0;
      }
      __builtin_prefetch(&FListeVertex.VertexAt(static_cast<int32_t>(p)));
      FPositions[static_cast<size_t>(k)] = static_cast<int32_t>(p);
    }
    double sum = 0.0;
    for (int32_t k = 1; k < n; ++k) {
      const TVertexOrvane &A = FListeVertex.VertexAt(FPositions[static_cast<size_t>(k - 1)]);
      const TVertexOrvane &B = FListeVertex.VertexAt(FPositions[static_cast<size_t>(k)]);
      sum += std::hypot(B.X - A.X, B.Y - A.Y);
    }
    return sum;
  } catch (...) {
    return -1.0;
  }
}

namespace {

enum : uint8_t { kNode = 1, kWay = 2, kNd = 4, kTag = 8, kEndWay = 16 };

// One line of the file, read ahead of the scan: the elements it opens or closes, and the values
// the scan takes from it for each of them. Reading a line depends on nothing else in the file.
struct OsmLine {
  std::string_view text;
  uint8_t marks = 0;
  // A node's: its number, its longitude and latitude (0 when unreadable; `unread` when such a
  // value was not empty) and, once converted, its Lambert-93 coordinates (its degrees when the
  // conversion failed).
  bool unread = false, converted = false;
  int64_t id = 0;
  double lon = 0.0, lat = 0.0, x = 0.0, y = 0.0;
  int64_t ref = 0;       // an "nd" line's
  std::string_view k, v; // a "tag" line's
};

// The lines of one piece of the file: their text, what was read from them, and the values that
// needed references decoded.
struct OsmPiece {
  std::string text;
  uint64_t position = 0; // of the file's reading after the piece
  std::vector<OsmLine> lines;
  std::deque<std::string> decoded;
};

int64_t Int64Of(std::string_view s) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : 0;
}

// A value read into `scratch` is kept in the piece, so that the line's view stays valid.
std::string_view Kept(std::string_view value, const std::string &scratch, OsmPiece &piece) {
  if (!value.empty() && value.data() == scratch.data())
    return piece.decoded.emplace_back(value);
  return value;
}

constexpr std::string_view kNodeKeys[3] = {"id", "lon", "lat"};

// Reads the numbers of a node line: `unread` counts the coordinates that are not numbers.
void ReadNode(std::string_view text, OsmLine &L, UnreadNumbers *unread) {
  std::string scratch[3];
  std::string_view values[3];
  OsmLineScanner::AttributeValues(text, kNodeKeys, 3, values, scratch);
  L.id = Int64Of(values[0]);
  double *coordinate[2] = {&L.lon, &L.lat};
  for (int c = 0; c < 2; ++c)
    if (!TryStrToFloat(values[1 + c], *coordinate[c])) {
      *coordinate[c] = 0.0;
      if (!values[1 + c].empty()) {
        L.unread = true;
        if (unread)
          unread->Note(values[1 + c]);
      }
    }
}

void Convert(TConversionSysteme &Convertisseur, OsmLine &L) {
  if (!Convertisseur.ConversionWGS84VersLambert(kSystemeLambert, L.lon, L.lat, L.x, L.y)) {
    L.x = L.lon;
    L.y = L.lat;
  }
  L.converted = true;
}

// Reads one line of a piece; `convert` converts a node's coordinates now.
void ReadLine(std::string_view text, OsmPiece &piece, TConversionSysteme *convert) {
  OsmLine &L = piece.lines.emplace_back();
  L.text = text;
  for (size_t p = text.find('<'); p != std::string_view::npos; p = text.find('<', p + 1)) {
    const std::string_view rest = text.substr(p + 1);
    if (rest.starts_with("node"))
      L.marks |= kNode;
    else if (rest.starts_with("way"))
      L.marks |= kWay;
    else if (rest.starts_with("nd"))
      L.marks |= kNd;
    else if (rest.starts_with("tag"))
      L.marks |= kTag;
    else if (rest.starts_with("/way"))
      L.marks |= kEndWay;
  }
  std::string scratch, scratchV;
  if (L.marks & kNode) {
    ReadNode(text, L, nullptr);
    if (convert)
      Convert(*convert, L);
  }
  if (L.marks & kNd)
    L.ref = Int64Of(OsmLineScanner::AttributeValue(text, "ref", scratch));
  if (L.marks & kTag) {
    OsmLineScanner::TagKeyValue(text, L.k, L.v, scratch, scratchV);
    L.k = Kept(L.k, scratch, piece);
    L.v = Kept(L.v, scratchV, piece);
  }
}

// The lines of a file one after the other, each read as ReadLine reads it. A line taken stays
// valid until the third line after it is taken.
class OsmLines {
public:
  virtual ~OsmLines() = default;
  // The next line; nullptr at the end of the file.
  virtual OsmLine *Next() = 0;
  // Bytes of the file taken by the lines returned so far.
  virtual uint64_t Position() const = 0;
};

// Line after line, on this thread.
class OsmLinesOneByOne : public OsmLines {
public:
  OsmLinesOneByOne(const std::string &FileName, TConversionSysteme &Convertisseur)
      : FReader(FileName), FConvertisseur(Convertisseur) {}
  OsmLine *Next() override {
    OsmPiece &piece = FPieces[FNext++ % 4];
    piece.lines.clear();
    piece.decoded.clear();
    if (!FReader.Next(piece.text))
      return nullptr;
    ReadLine(piece.text, piece, &FConvertisseur);
    return &piece.lines.back();
  }
  uint64_t Position() const override { return FReader.Position(); }

private:
  LineReader FReader;
  TConversionSysteme &FConvertisseur;
  OsmPiece FPieces[4]; // one line each: the lines held, and the next
  size_t FNext = 0;
};

// Pieces of the file read side by side on other threads, a few ahead of the scan, while the scan
// takes the lines of the pieces before. Node coordinates are converted there too when the
// conversion service converts on several threads; otherwise where the node is used. The threads
// live as long as the reading, and the pieces the scan is done with are used again: the memory
// and the conversion contexts of a piece or a thread are made once.
class OsmLinesByPieces : public OsmLines {
public:
  OsmLinesByPieces(const std::string &FileName, TConversionSysteme &Convertisseur)
      : FReader(FileName, kPieceBytes),
        FConvertisseur(TConversionSysteme::ConversionsSimultanees() ? &Convertisseur : nullptr),
        FWindow(2 * WorkingThreads()) {
    for (size_t t = 0; t < WorkingThreads(); ++t)
      FThreads.emplace_back([this] { Work(); });
  }
  ~OsmLinesByPieces() override {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    for (auto &t : FThreads)
      t.join();
  }
  OsmLine *Next() override {
    while (FCurrent == FPieces.size() || FLine == FPieces[FCurrent]->lines.size()) {
      if (FCurrent < FPieces.size()) {
        ++FCurrent;
        FLine = 0;
      } else if (!Take())
        return nullptr;
    }
    // The pieces no held line is in go back to the readers.
    FHeld[FTaken++ % 3] = FFirst + FCurrent;
    const size_t oldest = std::min({FHeld[0], FHeld[1], FHeld[2]});
    if (FFirst < oldest) {
      {
        std::lock_guard<std::mutex> lock(FLock);
        for (; FFirst < oldest; ++FFirst, --FCurrent) {
          FSpare.push_back(std::move(FPieces.front()));
          FPieces.pop_front();
        }
      }
      FChanged.notify_all();
    }
    return &FPieces[FCurrent]->lines[FLine++];
  }
  uint64_t Position() const override { return FPosition; }

private:
  // The reader's buffer: a piece is the whole lines it holds.
  static constexpr size_t kPieceBytes = size_t(1) << 18;

  // A reader: takes the next piece of the file, reads its lines, and hands it over.
  void Work() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      FChanged.wait(lock, [this] { return FStop || FEnd || FRead < FTakenPieces + FWindow; });
      if (FStop || FEnd)
        return;
      std::unique_ptr<OsmPiece> piece;
      if (!FSpare.empty()) {
        piece = std::move(FSpare.back());
        FSpare.pop_back();
      } else
        piece = std::make_unique<OsmPiece>();
      piece->text.clear();
      const size_t number = FRead;
      try {
        if (!FReader.NextBlock(piece->text, 1)) {
          FEnd = true;
          FChanged.notify_all();
          return;
        }
        ++FRead;
        piece->position = FReader.Position();
        lock.unlock();
        piece->lines.clear();
        piece->decoded.clear();
        piece->lines.reserve(static_cast<size_t>(std::count(piece->text.begin(), piece->text.end(), '\n')) + 1);
        size_t pos = 0;
        while (pos < piece->text.size())
          ReadLine(NextLine(piece->text, pos), *piece, FConvertisseur);
        lock.lock();
      } catch (...) {
        if (!lock.owns_lock())
          lock.lock();
        if (!FFailure)
          FFailure = std::current_exception();
        FEnd = true;
        FChanged.notify_all();
        return;
      }
      FReady[number] = std::move(piece);
      FChanged.notify_all();
    }
  }
  // Takes the next piece, once read; false at the end of the file.
  bool Take() {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FReady.count(FTakenPieces) || FFailure || (FEnd && FRead == FTakenPieces); });
    if (FFailure)
      std::rethrow_exception(FFailure);
    auto found = FReady.find(FTakenPieces);
    if (found == FReady.end())
      return false;
    FPosition = found->second->position;
    FPieces.push_back(std::move(found->second));
    FReady.erase(found);
    ++FTakenPieces;
    lock.unlock();
    FChanged.notify_all();
    return true;
  }

  LineReader FReader;
  TConversionSysteme *FConvertisseur;
  const size_t FWindow; // pieces read ahead of the scan
  std::vector<std::thread> FThreads;
  std::mutex FLock;
  std::condition_variable FChanged;
  // Under FLock: the reading's progress, the pieces read and not yet taken, and the spare ones.
  bool FStop = false, FEnd = false;
  std::exception_ptr FFailure;
  size_t FRead = 0;        // pieces taken from the file
  size_t FTakenPieces = 0; // pieces taken by the scan
  std::map<size_t, std::unique_ptr<OsmPiece>> FReady;
  std::vector<std::unique_ptr<OsmPiece>> FSpare;
  // The scan's own.
  std::deque<std::unique_ptr<OsmPiece>> FPieces;
  size_t FFirst = 0;           // the number of FPieces.front() among all the pieces of the file
  size_t FCurrent = 0;         // the piece of the next line, in FPieces
  size_t FLine = 0;            // the next line in it
  size_t FHeld[3] = {0, 0, 0}; // the pieces of the last three lines taken
  size_t FTaken = 0;
  uint64_t FPosition = 0;
};

// The scan: the lines go through a window of three, the current line, the next one and the one
// after it, which tells whether the next line is the last.
UnreadNumbers ScanOsmLines(OsmLines &lines, TOSMStructureWays &ways, TConversionSysteme &Convertisseur) {
  OsmLine *cur = nullptr, *next = lines.Next(), *after = next ? lines.Next() : nullptr;
  bool hasAfter = after != nullptr;
  auto advance = [&] {
    cur = next;
    next = after;
    if (hasAfter) {
      after = lines.Next();
      hasAfter = after != nullptr;
    }
  };
  // A run of "nd" or "tag" lines ends before the last line, which is never the current line.
  auto nextOpens = [&](uint8_t element) { return hasAfter && (next->marks & element); };

  std::string s1;
  std::string name;
  std::vector<TIdxVertexOrvane> refs;
  UnreadNumbers unread;
  while (hasAfter) {
    advance();
    if (cur->marks & kNode) {
      TVertexOrvane v;
      v.Numero = cur->id;
      if (cur->unread) {
        OsmLine again;
        ReadNode(cur->text, again, &unread);
      }
      if (!cur->converted)
        Convert(Convertisseur, *cur);
      v.X = cur->x;
      v.Y = cur->y;
      v.Z = 0.0;
      while (nextOpens(kTag)) {
        advance();
        if (cur->k == "name")
          v.Nom = cur->v;
      }
      ways.AddAVertex(v);
    }
    if (cur->marks & kWay) {
      auto way = std::make_unique<TOsmWay>();
      way->SetNameWay("");
      way->SetNomCanal("");
      way->SetMaxSpeed(-1.0);
      AfficherMessage(Format("Way: ID = %d", {Int64Of(OsmLineScanner::AttributeValue(cur->text, "id", s1))}));
      refs.clear();
      while (nextOpens(kNd)) {
        advance();
        refs.push_back(cur->ref);
      }
      way->AddVertexIndexes(refs);
      name.clear();
      way->SetNameWay(name);
      while (nextOpens(kTag)) {
        advance();
        const std::string_view tagK = cur->k, tagV = cur->v;
        if (tagK == "name") {
          name.assign(tagV);
          way->SetNameWay(name);
        }
        // Recomputed at every tag line: a name given after the station still gives the channel.
        way->SetNomCanal(OsmLineScanner::ChannelOfName(name));
        if (tagK == "station")
          way->SetStation(tagV);
        if (tagK == "maxspeed")
          way->SetMaxSpeed(StrToFloatDef(tagV, -1.0));
        if (tagK == "colour")
          way->SetCouleurTroncon(tagV);
      }
      if (next->marks & kEndWay) {
        way->SetLongueurTroncon(ways.CalcLongueurTronconWay(*way));
        ways.AddWay(std::move(way));
      }
    }
  }
  return unread;
}

} // namespace

bool TOSMStructureWays::LoadFromFichier(const std::string &FileName, bool ByPieces) {
  AfficherMessage(Format("--> LoadFromFile(%s)", {FileName}));
  ClearListeWays();
  ClearVertices(false);
  std::unique_ptr<OsmLines> lines;
  if (ByPieces)
    lines = std::make_unique<OsmLinesByPieces>(FileName, *FConvertisseur);
  else
    lines = std::make_unique<OsmLinesOneByOne>(FileName, *FConvertisseur);
  const UnreadNumbers unread = ScanOsmLines(*lines, *this, *FConvertisseur);
  FListeVertex.TrierVertex();
  FLookup.Reset();
  unread.Warn(FileName);
  if (GetNbWays() == 0 && lines->Position() > 0)
    WarnNothingRead(FileName, "aucun tronçon lu");
  return true;
}

// ---------------------------------------------------------------------------------------------
// Exports

double TravelTimeSeconds(const TOsmWay &W) {
  const double v = W.GetMaxSpeed();
  return v == 0.0 ? -1.0 : W.GetLongueurTroncon() * 3.6 / v;
}

void TOSMStructureWays::ExportToCSV(const std::string &FileCSV) const {
  AtomicTextWriter f(FileCSV);
  f.WriteLine("Tronçon (CHAR(40))\tLibCanal (CHAR(20))\tStation (CHAR(20)\tNbPts (INT)\tLongueur (DOUBLE)\tVmax "
              "(DOUBLE)\tTemps (DOUBLE)");
  ForEachItemInOrder(
      FListeWays.size(), 4096,
      [this](size_t i, std::string &Text) {
        const TOsmWay &w = *FListeWays[i];
        FormatTo(Text, "%s\t%s\t%s\t%d\t%.0f\t%.0f\t%.0f\r\n",
                 {OneLine(w.GetNameWay()), OneLine(w.GetNomCanal()), OneLine(w.GetStation()), w.GetNbVertex(),
                  w.GetLongueurTroncon(), w.GetMaxSpeed(), TravelTimeSeconds(w)});
      },
      [&f](std::string_view text) { f.Write(text); });
  f.Commit();
}

void TOSMStructureWays::ExportToKML(const std::string &FichierKML, double QLineWidth) const {
  AfficherMessage(Format("%s.ExportToKML(%s)", {ClassName, FichierKML}));
  AtomicTextWriter f(FichierKML);
  auto line = [&](int indent, std::string_view text) {
    f.Write(std::string(static_cast<size_t>(indent), ' '));
    f.WriteLine(text);
  };
  auto element = [&](int indent, std::string_view name, std::string_view value) {
    line(indent, Format("<%s>%s</%s>", {name, value, name}));
  };

  line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  line(0, "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
          "xmlns:kml=\"http://www.opengis.net/kml/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\">");
  line(2, "<Document>");
  // One style per style name, in the order of first use, with that section's colour: an id names
  // one element only.
  std::unordered_set<std::string> styles;
  for (const auto &w : FListeWays) {
    const std::string style = "Style_" + ReplaceByUnderscores(w->GetNomCanal());
    if (!styles.insert(style).second)
      continue;
    line(4, Format("<Style id=\"%s\">", {XmlText::MarkupAttribute(style)}));
    line(6, "<LineStyle>");
    element(8, "color", ColorToKML(w->GetCouleurTroncon()));
    element(8, "width", Format("%.1f", {QLineWidth}));
    line(6, "</LineStyle>");
    line(4, "</Style>");
  }
  line(4, "<Folder>");
  element(4, "name", "Vertex");
  line(4, "</Folder>");
  line(4, "<Folder>");
  element(4, "name", "Troncons");
  // The placemarks by chunks of ways, made side by side. A chunk's nodes are looked up and
  // converted with it when the conversion service converts on several threads; otherwise on this
  // thread, ahead of the chunks being made. Unconverted, a node's coordinates stay as they are:
  // the degrees of a node that the reader could not convert either, never those of another point.
  constexpr size_t kPerChunk = 1024;
  const size_t NbWays = FListeWays.size();
  struct ChunkNodes {
    std::vector<std::pair<double, double>> LonLat; // the nodes found in the file, way after way
    std::vector<uint32_t> Count;                   // how many for each way
  };
  std::vector<ChunkNodes> Nodes((NbWays + kPerChunk - 1) / kPerChunk);
  FLookup.BuildAll();
  const auto gather = [&](size_t c) {
    ChunkNodes &N = Nodes[c];
    for (size_t i = c * kPerChunk; i < std::min(NbWays, (c + 1) * kPerChunk); ++i) {
      const TOsmWay &w = *FListeWays[i];
      uint32_t found = 0;
      for (int32_t k = 0; k < w.GetNbVertex(); ++k) {
        // A node that is not in the file is left out of the line.
        const int64_t p = FLookup.Find(w.GetVertexIndex(k));
        if (p < 0)
          continue;
        const TVertexOrvane &v = FListeVertex.VertexAt(static_cast<int32_t>(p));
        double lon, lat;
        if (!FConvertisseur->ConversionLambertVersWGS84(kSystemeLambert, v.X, v.Y, lon, lat)) {
          lon = v.X;
          lat = v.Y;
        }
        N.LonLat.emplace_back(lon, lat);
        ++found;
      }
      N.Count.push_back(found);
    }
  };
  const bool sideBySide = TConversionSysteme::ConversionsSimultanees();
  ForEachChunkInOrder(
      Nodes.size(), sideBySide ? std::function<void(size_t)>() : gather,
      [&](size_t c, std::string &Text) {
        const auto put = [&Text](int indent, std::string_view fmt, std::initializer_list<FormatArg> args = {}) {
          Text.append(static_cast<size_t>(indent), ' ');
          FormatTo(Text, fmt, args);
          Text += "\r\n";
        };
        if (sideBySide)
          gather(c);
        ChunkNodes &N = Nodes[c];
        size_t at = 0;
        for (size_t i = c * kPerChunk; i < std::min(NbWays, (c + 1) * kPerChunk); ++i) {
          const TOsmWay &w = *FListeWays[i];
          const std::string nom = w.GetNameWay(), canal = w.GetNomCanal();
          put(8, "<Placemark>");
          put(10, "<name>%s</name>", {XmlText::Markup(nom)});
          put(10, "<description>");
          put(12, "<![CDATA[");
          put(14, "<h1>%s</h1>", {XmlText::CData(nom)});
          put(14, "<p>Boucle: %s<br>", {XmlText::CData(canal)});
          put(14, "Longueur: %.0f m<br>", {w.GetLongueurTroncon()});
          put(14, "Vitesse consigne: %.0f km/h<br>", {w.GetMaxSpeed()});
          put(14, "Temps de parcours: %.0f sec", {TravelTimeSeconds(w)});
          put(12, "]]>");
          put(10, "</description>");
          put(10, "<styleUrl>%s</styleUrl>", {XmlText::Markup("#Style_" + ReplaceByUnderscores(canal))});
          put(10, "<LineString>");
          put(12, "<tessellate>1</tessellate>");
          put(12, "<coordinates>");
          for (uint32_t k = 0; k < N.Count[i - c * kPerChunk]; ++k, ++at)
            put(12, "%.8f,%.8f,%.2f", {N.LonLat[at].first, N.LonLat[at].second, 1000.0});
          put(12, "</coordinates>");
          put(10, "</LineString>");
          put(8, "</Placemark>");
        }
        N = {};
      },
      [&f](std::string_view text) { f.Write(text); });
  line(4, "</Folder>");
  line(2, "</Document>");
  line(0, "</kml>");
  f.Commit();
}
