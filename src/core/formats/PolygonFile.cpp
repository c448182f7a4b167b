#include "formats/PolygonFile.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "base/Progress.h"
#include "base/Utf8.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "io/TextFile.h"

// --- One line ---

// Without building the 65 strings of Split for every line of a large file.
PolygonLineFields::PolygonLineFields(std::string_view Line) {
  Line = Trim(Line);
  for (int i = 0; i < Count; ++i) {
    const size_t tab = Line.find('\t');
    F[i] = Trim(Line.substr(0, tab));
    if (tab == std::string_view::npos)
      break;
    Line.remove_prefix(tab + 1);
  }
}

std::array<std::string, PolygonLineFields::Count> PolygonLineFieldsBySplit(std::string_view Line) {
  const TStringArray Fields = Split(Trim(Line), "\t");
  std::array<std::string, PolygonLineFields::Count> r;
  for (int i = 0; i < PolygonLineFields::Count; ++i)
    r[i] = Fields[i];
  return r;
}

// --- Reader ---

namespace {

// The polygons of a piece of the file that starts outside any polygon, whether each one was
// closed by its "endpolygone" line, the first whose "polygone" line is not UTF-8, and the
// coordinates that could not be read.
struct ParsedPiece {
  std::vector<std::unique_ptr<TPolygoneSHP>> Polygones;
  std::vector<char> Closed;
  size_t FirstNotUtf8 = std::string::npos;
  UnreadNumbers Unread;
};

// Reads whole lines of a polygon file: a "polygone" line opens a polygon, whose corners follow up
// to its "endpolygone" line; other lines outside a polygon are passed over. Names stay as read.
void ParsePiece(std::string_view Text, ParsedPiece &Out) {
  // The corners of the polygon being read: each polygon then takes exactly the room it needs.
  std::vector<TPointSHP2F> Sommets;
  const auto Coordinate = [&Out](std::string_view Field) {
    double v = 0.0;
    if (TryStrToFloat(Field, v))
      return v;
    if (!Field.empty())
      Out.Unread.Note(Field);
    return 0.0;
  };
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const std::string_view Line = NextLine(Text, Pos);
    const PolygonLineFields Header(Line);
    if (Header.F[0] != "polygone")
      continue;
    if (Out.FirstNotUtf8 == std::string::npos && !IsValidUtf8(Line))
      Out.FirstNotUtf8 = Out.Polygones.size();
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(StrToIntDef(Header.F[1], 0));
    P->SetNom(std::string(Header.F[2]));
    // Only the low 8 bits of each component count.
    P->SetCouleur(static_cast<uint8_t>(StrToIntDef(Header.F[3], 0)), static_cast<uint8_t>(StrToIntDef(Header.F[4], 0)),
                  static_cast<uint8_t>(StrToIntDef(Header.F[5], 0)));
    bool Closed = false;
    Sommets.clear();
    while (Pos < Text.size()) {
      const PolygonLineFields Corner(NextLine(Text, Pos));
      if (Corner.F[0] == "endpolygone") {
        Closed = true;
        break;
      }
      const double X = Coordinate(Corner.F[1]);
      Sommets.push_back(TPointSHP2F{StrToIntDef(Corner.F[0], 0), X, Coordinate(Corner.F[2]), 0, -1});
    }
    P->ReserveSommets(Sommets.size());
    for (const TPointSHP2F &S : Sommets)
      P->AddSommet(S);
    Out.Polygones.push_back(std::move(P));
    Out.Closed.push_back(Closed);
  }
}

// Where a piece of whole lines may end: just after the last line whose first field is
// "endpolygone" (after it, the reading is outside any polygon whatever came before); npos when
// there is none. Only lines that end after `From` are looked at: those before were, as the block
// grew.
size_t EndOfLastClosedLine(std::string_view Text, size_t From) {
  size_t End = Text.size(); // the end of a line, its line end included
  while (End > From) {
    const size_t Prev = End >= 2 ? Text.rfind('\n', End - 2) : std::string_view::npos;
    const size_t Start = Prev == std::string_view::npos ? 0 : Prev + 1;
    size_t Pos = Start;
    if (PolygonLineFields(NextLine(Text, Pos)).F[0] == "endpolygone")
      return End;
    End = Start;
  }
  return std::string_view::npos;
}

} // namespace

TListePolygonesSHP ReadPolygonFile(const std::string &FileName, const Executor &executor, Progress &progress) {
  AfficherMessage(Format("%s.LoadFromFichier(%s)", {TListePolygonesSHP::ClassName, FileName}));
  TListePolygonesSHP Liste;
  Liste.ClearListePolygones();
  // Read by blocks of lines: a large file is never held whole. The blocks are cut just after an
  // "endpolygone" line and read side by side, a few at a time, the next ones read from the file
  // meanwhile; their polygons and journal lines then come in the file's order.
  // The reader holds 1 MB of the file, and a block takes at least half of it: blocks of about
  // 1 MB, whose buffers keep the room they once took.
  constexpr size_t kBuffer = size_t(1) << 20, kBlock = kBuffer / 2;
  LineReader f(FileName, kBuffer);
  const size_t Batch = 2 * executor.Threads();
  std::string Carry; // the lines after the last cut, for the next block
  bool End = false;
  // The buffers of the blocks already read, for the next ones: their memory is not cleared again.
  std::vector<std::string> Spare;
  UnreadNumbers Unread;
  // A name that is not UTF-8 (a file saved on Windows) makes the whole file Windows-1252, the
  // names read before it as well.
  bool Windows1252 = false;
  // The journal lines of polygons First .. Last - 1 of a piece: its line, the end of file when it
  // was not closed, and a rule.
  const auto Log = [](const ParsedPiece &Piece, size_t First, size_t Last) {
    std::vector<int64_t> Start{0};
    for (size_t p = First; p < Last; ++p)
      Start.push_back(Start.back() + (Piece.Closed[p] ? 2 : 3));
    size_t Poly = 0;
    Journal::Instance().AppendMany(Start.back(), [&](int64_t i, std::string &L) {
      while (Start[Poly + 1] <= i)
        ++Poly;
      const TPolygoneSHP &P = *Piece.Polygones[First + Poly];
      const int64_t k = i - Start[Poly];
      if (k == 0)
        FormatTo(L, "   --> Polygone ajouté: %d = %s", {P.GetNumero(), P.GetNom()});
      else if (k == 1 && !Piece.Closed[First + Poly]) // a file cut inside a block keeps the corners read
        FormatTo(L, "   >> Fin de fichier avant endpolygone: %d = %s", {P.GetNumero(), P.GetNom()});
      else
        L = "---------";
    });
  };
  // The next block, the carry first, into Block (empty after the end of the file).
  const auto ReadBlock = [&](std::string &Block) {
    Block.clear();
    if (End)
      return;
    Block.reserve(2 * kBuffer); // room only: its pages are taken as they are written
    Block.append(Carry);
    Carry.clear();
    size_t Looked = 0;
    End = !f.NextBlock(Block, kBlock);
    while (!End) {
      const size_t Cut = EndOfLastClosedLine(Block, Looked);
      if (Cut != std::string::npos) {
        Carry.assign(Block, Cut);
        Block.resize(Cut);
        break;
      }
      Looked = Block.size();
      End = !f.NextBlock(Block, kBlock); // no cut yet: the block grows
    }
  };
  while (!End) {
    // Every block but the last takes kBlock bytes of the file or more: this many cover what is
    // left of it. A file that grew meanwhile, or a pipe, takes another round.
    const uint64_t Left = f.Size() > f.Position() ? f.Size() - f.Position() : 0;
    const size_t Count = std::max<size_t>(static_cast<size_t>(Left / kBlock) + 1, Batch);
    std::vector<std::string> Blocks(Count);
    std::vector<ParsedPiece> Pieces(Count);
    size_t Taken = 0;
    executor.ForEachChunkInOrder(
        Count,
        [&](size_t i) {
          if (!Spare.empty()) {
            Blocks[i].swap(Spare.back());
            Spare.pop_back();
          }
          ReadBlock(Blocks[i]);
        },
        [&](size_t i, std::string &) {
          progress.CheckCancelled();
          ParsePiece(Blocks[i], Pieces[i]);
        },
        [&](std::string_view) {
          ParsedPiece &Piece = Pieces[Taken];
          Spare.push_back(std::move(Blocks[Taken++]));
          // The polygons before the first name that is not UTF-8 are logged as read, then said.
          size_t Logged = 0;
          if (!Windows1252 && Piece.FirstNotUtf8 != std::string::npos) {
            Log(Piece, 0, Piece.FirstNotUtf8);
            Logged = Piece.FirstNotUtf8;
            Windows1252 = true;
            AfficherMessage(Format("Fichier \"%s\" : pas en UTF-8, lu en Windows-1252", {FileName}));
            for (int32_t p = 0; p < Liste.GetNbPolygones(); ++p)
              Liste.GetPolygone(p).SetNom(Windows1252ToUtf8(Liste.GetPolygone(p).GetNom()));
          }
          if (Windows1252)
            for (auto &P : Piece.Polygones)
              P->SetNom(Windows1252ToUtf8(P->GetNom()));
          Log(Piece, Logged, Piece.Polygones.size());
          Unread.Add(Piece.Unread);
          for (auto &P : Piece.Polygones)
            Liste.AddPolygone(std::move(P));
          Piece = {};
          // Progress by bytes: the window follows the reading from the first block.
          progress.Advance(static_cast<int64_t>(f.Position()), static_cast<int64_t>(f.Size()));
        });
  }
  Unread.Warn(FileName);
  if (Liste.GetNbPolygones() == 0 && f.Position() > 0)
    WarnNothingRead(FileName, "aucun polygone lu");
  AfficherMessage("LISTE DES POLYGONES");
  AfficherMessage("===================");
  if (Liste.GetNbPolygones() == 0)
    return Liste;
  // One line per polygon, then one per corner: 1 + corners lines for each, made only where the
  // journal keeps or passes them on.
  int64_t Count = 0;
  for (int32_t p = 0; p < Liste.GetNbPolygones(); ++p)
    Count += 1 + Liste.GetPolygone(p).GetNbSommets();
  size_t Poly = 0;
  int64_t Corner = -1; // -1: the polygon's own line
  bool Placed = false;
  Journal::Instance().AppendMany(Count, [&](int64_t i, std::string &L) {
    if (!Placed) { // the first line made: find its polygon
      int64_t Start = 0;
      while (Start + 1 + Liste.GetPolygone(Poly).GetNbSommets() <= i)
        Start += 1 + Liste.GetPolygone(Poly++).GetNbSommets();
      Corner = i - Start - 1;
      Placed = true;
    } else if (++Corner == Liste.GetPolygone(Poly).GetNbSommets()) {
      ++Poly;
      Corner = -1;
    }
    const TPolygoneSHP &P = Liste.GetPolygone(Poly);
    if (Corner < 0) {
      const TGraphicsColor C = P.GetCouleur();
      FormatTo(L, "   --> Polygone: %d = %s (%d, %d, %d)",
               {P.GetNumero(), P.GetNom(), C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF});
    } else {
      const TPointSHP2F &S = P.SommetAt(static_cast<int32_t>(Corner));
      FormatTo(L, "      %d = %f, %f", {S.Numero, S.X, S.Y});
    }
  });
  Liste.SetMiniMaxi(false, 20.0);
  return Liste;
}

// --- Writer ---

void WritePolygonFile(const std::string &FichierZones, const TStructureZonesOrvane &Structure) {
  AfficherMessage(Format("%s.ExportToSHP(%s)", {TStructureZonesOrvane::ClassName, FichierZones}));
  AtomicTextWriter f(FichierZones);
  for (int32_t z = 0; z < Structure.GetNbZones(); ++z) {
    const TUneZone &Z = Structure.ZoneAt(z);
    f.WriteLine(Format("polygone\t%d\t%s\t%d\t%d\t%d", {Z.IDZone, OneLine(Z.NomZone), Z.Couleur & 0xFF,
                                                        (Z.Couleur >> 8) & 0xFF, (Z.Couleur >> 16) & 0xFF}));
    for (const int32_t Position : Z.ListePointsZone.Points()) {
      const TVertexOrvane V = Structure.GetVertexOrvane(Position);
      f.WriteLine(Format("    %d\t%.0f\t%.0f", {V.Numero, V.X, V.Y}));
    }
    f.WriteLine("endpolygone");
  }
  f.Commit();
}
