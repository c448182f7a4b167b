#include "formats/OsmWaysFile.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OsmLineScanner.h"
#include "io/TextFile.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

bool StartConversionForWays(TConversionSysteme &conversion) {
  if (!conversion.Initialiser())
    return false;
  AfficherMessage("Convertisseur de coordonnées OK");
  return true;
}

namespace {

const std::string kSystemeLambert = "LT93";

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

// Without a conversion, or where it fails, the node keeps its longitude and latitude.
void Convert(TConversionSysteme *conversion, OsmLine &L) {
  if (!conversion || !conversion->ConversionWGS84VersLambert(kSystemeLambert, L.lon, L.lat, L.x, L.y)) {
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
      Convert(convert, L);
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
  // Bytes of the file taken by the lines returned so far, and the file's size (0 when it has none).
  virtual uint64_t Position() const = 0;
  virtual uint64_t Size() const = 0;
};

// Reads every line of a piece; `convert` converts the nodes' coordinates now.
void ReadLines(OsmPiece &piece, TConversionSysteme *convert) {
  piece.lines.clear();
  piece.decoded.clear();
  piece.lines.reserve(static_cast<size_t>(std::count(piece.text.begin(), piece.text.end(), '\n')) + 1);
  size_t pos = 0;
  while (pos < piece.text.size())
    ReadLine(NextLine(piece.text, pos), piece, convert);
}

// Line after line, on this thread.
class OsmLinesOneByOne : public OsmLines {
public:
  OsmLinesOneByOne(const std::string &path, TConversionSysteme *conversion, Progress &progress)
      : FReader(path), FConversion(conversion), FProgress(progress) {}
  OsmLine *Next() override {
    if (++FCount % 4096 == 0)
      FProgress.Advance(static_cast<int64_t>(Position()), static_cast<int64_t>(Size()));
    OsmPiece &piece = FPieces[FNext++ % 4];
    piece.lines.clear();
    piece.decoded.clear();
    if (!FReader.Next(piece.text))
      return nullptr;
    ReadLine(piece.text, piece, FConversion);
    return &piece.lines.back();
  }
  uint64_t Position() const override { return FReader.Position(); }
  uint64_t Size() const override { return FReader.Size(); }

private:
  LineReader FReader;
  TConversionSysteme *FConversion;
  Progress &FProgress;
  OsmPiece FPieces[4]; // one line each: the lines held, and the next
  size_t FNext = 0;
  uint64_t FCount = 0;
};

// Pieces of the file read side by side on the executor's threads, a few ahead of the scan, while
// the scan takes the lines of the pieces before (with one thread, each piece is read when the scan
// needs it). Node coordinates are converted there too when the conversion service converts on
// several threads; otherwise where the node is used. The threads live as long as the reading, and
// the pieces the scan is done with are used again: the memory and the conversion contexts of a
// piece or a thread are made once.
class OsmLinesByPieces : public OsmLines {
public:
  OsmLinesByPieces(const std::string &path, TConversionSysteme *conversion, const Executor &executor,
                   Progress &progress)
      : FReader(path, kPieceBytes), FSize(FReader.Size()), FThreaded(executor.Threads() > 1),
        FConversion(!FThreaded || TConversionSysteme::ConversionsSimultanees() ? conversion : nullptr),
        FProgress(progress), FWindow(2 * executor.Threads()) {
    if (FThreaded)
      FWorkers = executor.Start(executor.Threads(), [this](size_t) { Work(); });
  }
  ~OsmLinesByPieces() override {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    // FWorkers, the last member, joins the threads first.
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
  uint64_t Size() const override { return FSize; }

private:
  // The reader's buffer: a piece is the whole lines it holds.
  static constexpr size_t kPieceBytes = size_t(1) << 18;

  // A spare piece, or a new one. Under FLock.
  std::unique_ptr<OsmPiece> SparePiece() {
    if (FSpare.empty())
      return std::make_unique<OsmPiece>();
    std::unique_ptr<OsmPiece> piece = std::move(FSpare.back());
    FSpare.pop_back();
    return piece;
  }

  // A reader thread: takes the next piece of the file, reads its lines, and hands it over. Its
  // failure (a cancel among them) ends the reading: the scan learns of it from FWorkers.
  void Work() {
    std::unique_lock<std::mutex> lock(FLock);
    try {
      for (;;) {
        FChanged.wait(lock, [this] { return FStop || FEnd || FRead < FTakenPieces + FWindow; });
        if (FStop || FEnd)
          return;
        FProgress.CheckCancelled();
        std::unique_ptr<OsmPiece> piece = SparePiece();
        piece->text.clear();
        const size_t number = FRead;
        if (!FReader.NextBlock(piece->text, 1)) {
          FEnd = true;
          FChanged.notify_all();
          return;
        }
        ++FRead;
        piece->position = FReader.Position();
        lock.unlock();
        ReadLines(*piece, FConversion);
        lock.lock();
        FReady[number] = std::move(piece);
        FChanged.notify_all();
      }
    } catch (...) {
      if (!lock.owns_lock())
        lock.lock();
      FFailed = FEnd = true;
      FChanged.notify_all();
      throw;
    }
  }

  // Takes the next piece, once read; false at the end of the file.
  bool Take() {
    FProgress.Advance(static_cast<int64_t>(FPosition), static_cast<int64_t>(FSize));
    std::unique_ptr<OsmPiece> piece;
    if (FThreaded) {
      std::unique_lock<std::mutex> lock(FLock);
      FChanged.wait(lock, [this] { return FReady.count(FTakenPieces) || FFailed || (FEnd && FRead == FTakenPieces); });
      const auto found = FReady.find(FTakenPieces);
      if (found == FReady.end()) {
        // The end of the file, or a reader's failure, which Wait throws again once every reader
        // stopped.
        FStop = true;
        lock.unlock();
        FChanged.notify_all();
        FWorkers.Wait();
        return false;
      }
      piece = std::move(found->second);
      FReady.erase(found);
      ++FTakenPieces;
    } else {
      {
        std::lock_guard<std::mutex> lock(FLock);
        piece = SparePiece();
      }
      piece->text.clear();
      if (!FReader.NextBlock(piece->text, 1))
        return false;
      piece->position = FReader.Position();
      ReadLines(*piece, FConversion);
      ++FTakenPieces;
    }
    FPosition = piece->position;
    FPieces.push_back(std::move(piece));
    FChanged.notify_all();
    return true;
  }

  LineReader FReader;
  const uint64_t FSize;
  const bool FThreaded;                  // pieces read on the executor's threads
  TConversionSysteme *const FConversion; // converts the nodes of a piece as it is read
  Progress &FProgress;
  const size_t FWindow; // pieces read ahead of the scan
  std::mutex FLock;
  std::condition_variable FChanged;
  // Under FLock: the reading's progress, the pieces read and not yet taken, and the spare ones.
  bool FStop = false, FEnd = false, FFailed = false;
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
  Workers FWorkers;
};

// The scan: the lines go through a window of three, the current line, the next one and the one
// after it, which tells whether the next line is the last. A section whose nodes were all read
// before it gets its length there; the positions of the others go to `unresolved`.
UnreadNumbers ScanOsmLines(OsmLines &lines, TOSMStructureWays &ways, TConversionSysteme *conversion,
                           std::vector<int32_t> &unresolved) {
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
        Convert(conversion, *cur);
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
        if (const std::optional<double> length = ways.LengthIfNodesKnown(*way))
          way->SetLongueurTroncon(*length);
        else
          unresolved.push_back(ways.GetNbWays());
        ways.AddWay(std::move(way));
      }
    }
  }
  return unread;
}

// The lengths of the sections that named nodes not read yet when they were read (files that list
// their ways before their nodes), now that every node is read and the nodes are sorted: a number
// held by several nodes designates the first of them in the file. A reference to a node the whole
// file lacks still gives no length, with its journal line.
struct MissingNodes {
  int64_t sections = 0, references = 0;
  // One warning for the whole file, nothing when every reference was found.
  void Warn(const std::string &path) const {
    if (sections == 0)
      return;
    const char *s = sections > 1 ? "s" : "", *r = references > 1 ? "s" : "";
    AfficherAvertissement(Format("Fichier \"%s\" : %d tronçon%s sans longueur, %d référence%s à des noeuds absents "
                                 "du fichier",
                                 {path, sections, s, references, r}));
  }
};

MissingNodes ResolveLater(TOSMStructureWays &ways, const std::vector<int32_t> &unresolved, Progress &progress) {
  MissingNodes missing;
  for (size_t i = 0; i < unresolved.size(); ++i) {
    if ((i & 4095) == 4095)
      progress.CheckCancelled();
    TOsmWay &way = ways.GetWay(unresolved[i]);
    if (const std::optional<double> length = ways.LengthIfNodesKnown(way)) {
      way.SetLongueurTroncon(*length);
      continue;
    }
    way.SetLongueurTroncon(ways.CalcLongueurTronconWay(way)); // -1, and its journal line
    ++missing.sections;
    for (int32_t k = 0; k < way.GetNbVertex(); ++k)
      missing.references += ways.FindVertexPosition(way.GetVertexIndex(k)) < 0;
  }
  return missing;
}

// The reading, whichever way the lines come: a new structure, emptied as the journal has always
// said, filled by the scan, its nodes sorted.
template <typename MakeLines>
TOSMStructureWays Read(const std::string &path, TConversionSysteme *conversion, Progress &progress,
                       MakeLines makeLines) {
  AfficherMessage(Format("--> LoadFromFile(%s)", {path}));
  TOSMStructureWays ways;
  ways.ClearListeWays();
  ways.ClearListeVertex(false);
  const std::unique_ptr<OsmLines> lines = makeLines();
  std::vector<int32_t> unresolved;
  const UnreadNumbers unread = ScanOsmLines(*lines, ways, conversion, unresolved);
  progress.Advance(static_cast<int64_t>(lines->Position()), static_cast<int64_t>(lines->Size()));
  ways.TrierVertex();
  const MissingNodes missing = ResolveLater(ways, unresolved, progress);
  unread.Warn(path);
  missing.Warn(path);
  if (ways.GetNbWays() == 0 && lines->Position() > 0)
    WarnNothingRead(path, "aucun tronçon lu");
  return ways;
}

} // namespace

TOSMStructureWays ReadOsmWays(const std::string &path, TConversionSysteme *conversion, const Executor &executor,
                              Progress &progress) {
  return Read(path, conversion, progress, [&]() -> std::unique_ptr<OsmLines> {
    return std::make_unique<OsmLinesByPieces>(path, conversion, executor, progress);
  });
}

TOSMStructureWays ReadOsmWaysLineByLine(const std::string &path, TConversionSysteme *conversion, Progress &progress) {
  return Read(path, conversion, progress, [&]() -> std::unique_ptr<OsmLines> {
    return std::make_unique<OsmLinesOneByOne>(path, conversion, progress);
  });
}
