#include "formats/ZoneFile.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "geometry/BoundingBox.h"
#include "io/TextFile.h"

#include <cerrno>
#include <charconv>
#include <filesystem>

namespace {

// The lines of a text file read one after the other, with the 1-based number of the last one.
class ZoneFileLines {
public:
  explicit ZoneFileLines(std::string_view text) : FText(text) {}
  bool Eof() const { return FPos >= FText.size(); }
  // At end of file an empty line, as a text file read past its end gives.
  std::string_view LireLigne() {
    ++FCounter;
    return Eof() ? std::string_view() : NextLine(FText, FPos);
  }
  int64_t Counter() const { return FCounter; }
  size_t Position() const { return FPos; }

private:
  std::string_view FText;
  size_t FPos = 0;
  int64_t FCounter = 0;
};

void AtteindreSection(ZoneFileLines &f, std::string_view Title) {
  while (!f.Eof()) {
    if (f.LireLigne() == Title) {
      AfficherMessage(Format("Passe dans la section %s en ligne %d", {Title, f.Counter()}));
      return;
    }
  }
}

// The number that ends the vertex and zone lists.
constexpr int32_t kEndOfList = -1;

// Zone names are logged as they are: the system's 8-bit code page is UTF-8 here.
const std::string &NameForLog(const std::string &Name) { return Name; }

// Zones longer than older readers of the file take: written whole, and named in one warning.
void WarnLongZones(const std::string &FileName, const TStructureZonesOrvane &Structure) {
  std::string Named;
  for (int32_t z = 0; z < Structure.GetNbZones(); ++z) {
    const TUneZone &Z = Structure.ZoneAt(z);
    const int NbPoints = Z.ListePointsZone.Count();
    if (NbPoints <= kZonePointsOlderReaders)
      continue;
    Named += Format("%s%d = %s (%d points)", {Named.empty() ? "" : ", ", Z.IDZone, Z.NomZone, NbPoints});
  }
  if (!Named.empty())
    AfficherAvertissement(Format("Fichier \"%s\" : zones de plus de %d points, écrites en entier : %s ; d'anciens "
                                 "lecteurs s'arrêtent à %d points (\"Simplifier la structure\" les ramène en dessous)",
                                 {FileName, kZonePointsOlderReaders, Named, kZonePointsOlderReaders}));
}

} // namespace

TStructureZonesOrvane ReadZoneFile(const std::string &FichierZones, Progress &progress) {
  // Positions in the file's point lists are right only in a list holding just the sentinel.
  TStructureZonesOrvane Structure;
  Structure.Initialise();
  AfficherMessage(Format("%s.LoadFromFile(%s)", {TStructureZonesOrvane::ClassName, FichierZones}));
  std::error_code ec;
  if (!std::filesystem::exists(FichierZones, ec)) {
    AfficherMessage(Format(">> Fichier %s introuvable", {FichierZones}));
    ThrowCannotOpen(FichierZones, ec ? ec.value() : ENOENT);
  }
  const FileContent Text(FichierZones);
  ZoneFileLines f(Text.text());

  UnreadNumbers Unread;
  const auto Coordinate = [&Unread](const std::string &Field) {
    double v = 0.0;
    if (TryStrToFloat(Field, v))
      return v;
    if (!Trim(Field).empty())
      Unread.Note(Field);
    return 0.0;
  };
  AtteindreSection(f, "$VERTEX");
  while (!f.Eof()) {
    std::string_view Line = f.LireLigne();
    if (Trim(Line).empty()) {
      AfficherMessage(Format(">> Ligne %d vide", {f.Counter()}));
      continue;
    }
    TStringArray Fields = Split(Line, "\t");
    // An empty first field has no first character: the line is not a comment.
    if (!Fields[0].empty() && Fields[0][0] == '#')
      continue;
    TVertexOrvane V;
    if (!TryStrToInt64(Fields[0], V.Numero))
      V.Numero = 0;
    V.X = Coordinate(Fields[1]);
    V.Y = Coordinate(Fields[2]);
    if (V.Numero == -1) {
      AfficherMessage(Format("  >> Liste vertex OK (%d vertex)", {Structure.GetNbVertex()}));
      break;
    }
    Structure.AddVertexOrvane(V);
    if ((f.Counter() & 0xFFFF) == 0)
      progress.Advance(static_cast<int64_t>(f.Position()), static_cast<int64_t>(Text.text().size()));
  }

  AtteindreSection(f, "$ZONES");
  while (!f.Eof()) {
    std::string_view Header = f.LireLigne();
    std::string_view Points = f.LireLigne();
    const int64_t PointsLine = f.Counter();
    TStringArray Fields = Split(Header, "\t");
    TUneZone Zone;
    Zone.IDZone = StrToIntDef(Fields[0], 0);
    Zone.IDMassif = StrToIntDef(Fields[1], 0);
    Zone.Couleur = StrToIntDef(Fields[2], 0);
    Zone.NomZone = Fields[3];
    Zone.Drawn = true;
    if (Zone.IDZone == -1)
      break;
    Zone.ListePointsZone.Clear();
    Zone.Bounds_X1 = Zone.Bounds_Y1 = 1.0E12;
    Zone.Bounds_X2 = Zone.Bounds_Y2 = -1.0E12;
    AfficherMessage(std::string(Points));
    int32_t NbPts = 0;
    // Every item of the list, however many: an outline of any length reads back whole.
    for (std::string_view Rest = Points;;) {
      const size_t Comma = Rest.find(',');
      const std::string_view Item = Trim(Rest.substr(0, Comma));
      if (Item.empty())
        break;
      const int32_t Entry = StrToIntDef(Item, -1);
      // -1 (the point list of a zone without points, or an item that is not a number) ends the list.
      if (Entry == -1)
        break;
      if (Entry < 0 || Entry >= Structure.GetNbVertex())
        throw ParseError(FichierZones, PointsLine, 0,
                         Format("Fichier \"%s\", ligne %d : le point %s ne désigne aucun vertex (%d vertex lus)",
                                {FichierZones, PointsLine, Item, Structure.GetNbVertex() - 1}));
      Zone.ListePointsZone.Set(NbPts, Entry);
      const TVertexOrvane &V = Structure.ListeVertex().VertexAt(Entry);
      Enclose(Zone.Bounds_X1, Zone.Bounds_Y1, Zone.Bounds_X2, Zone.Bounds_Y2, V.X, V.Y);
      ++NbPts;
      if (Comma == std::string_view::npos)
        break;
      Rest.remove_prefix(Comma + 1);
    }
    Zone.NbPts = NbPts;
    AfficherMessage(Format("Zone: %d points - %s", {Zone.NbPts, NameForLog(Zone.NomZone)}));
    Structure.AddZone(std::move(Zone));
    progress.Advance(static_cast<int64_t>(f.Position()), static_cast<int64_t>(Text.text().size()));
  }
  AfficherMessage(Format(">> Liste zones OK (%d zones)", {Structure.GetNbZones()}));
  Unread.Warn(FichierZones);
  if (Structure.GetNbZones() == 0 && !Text.text().empty())
    WarnNothingRead(FichierZones, "aucune zone lue");
  Structure.TrierListeZones();
  Structure.SetMinMax();
  return Structure;
}

void WriteZoneFile(const std::string &FichierOrvane, const TStructureZonesOrvane &Structure, const Executor &executor) {
  AfficherMessage(Format("%s.ExportToZonesOrvane(%s)", {TStructureZonesOrvane::ClassName, FichierOrvane}));
  // A zone line numbered -1 is the end of the zones for the file's reader: the zones from that one
  // on would be lost. Refused before the file is touched.
  for (int32_t z = 0; z < Structure.GetNbZones(); ++z)
    if (const TUneZone &Z = Structure.ZoneAt(z); Z.IDZone == kEndOfList)
      throw FileError(FichierOrvane,
                      Format("Fichier \"%s\" non écrit : la zone \"%s\" porte le numéro %d, qui marque la fin de la "
                             "liste des zones dans un fichier de zones",
                             {FichierOrvane, Z.NomZone, Z.IDZone}));
  AtomicTextWriter f(FichierOrvane);
  // Each section's lines are made by chunks side by side, then written in their order.
  const auto write = [&f](std::string_view text) { f.Write(text); };
  constexpr size_t kPerChunk = 4096;
  const size_t NbZones = static_cast<size_t>(Structure.GetNbZones());
  f.WriteLine("$COMMUNES");
  f.WriteLine(Format("%d", {Structure.GetNbZones()}));
  executor.ForEachItemInOrder(
      NbZones, kPerChunk,
      [&Structure](size_t i, std::string &Text) {
        const TUneZone &Z = Structure.ZoneAt(static_cast<int32_t>(i));
        FormatTo(
            Text, "%d\t%d\t%.0f\t%.0f\t%s\r\n",
            {Z.IDZone, 0, (Z.Bounds_X1 + Z.Bounds_X2) * 0.5, (Z.Bounds_Y1 + Z.Bounds_Y2) * 0.5, OneLine(Z.NomZone)});
      },
      write);
  f.WriteLine(Format("%d", {-1}));
  f.WriteLine("$VERTEX");
  executor.ForEachItemInOrder(
      static_cast<size_t>(std::max(Structure.GetNbVertex() - 1, 0)), 4 * kPerChunk,
      [&Structure](size_t i, std::string &Text) {
        const TVertexOrvane &V = Structure.ListeVertex().VertexAt(static_cast<int32_t>(i) + 1);
        FormatTo(Text, "%d\t%.2f\t%.2f\t%.2f\r\n", {V.Numero, V.X, V.Y, V.Z});
      },
      write);
  f.WriteLine("-1");
  f.WriteLine("$ZONES");
  executor.ForEachItemInOrder(
      NbZones, kPerChunk,
      [&Structure](size_t z, std::string &Line) {
        const TUneZone &Z = Structure.ZoneAt(static_cast<int32_t>(z));
        FormatTo(Line, "%d\t%d\t$%X\t%s\r\n",
                 {Z.IDZone, Z.IDMassif, static_cast<uint32_t>(Z.Couleur), OneLine(Z.NomZone)});
        // "%d" for entry 0 (-1 for a zone without points), then ", %d" for each further point.
        const std::span<const int32_t> Points = Z.ListePointsZone.Points();
        AppendInteger(Line, Points.empty() ? -1 : Points[0]);
        for (size_t i = 1; i < Points.size(); ++i) {
          Line += ", ";
          AppendInteger(Line, Points[i]);
        }
        Line += "\r\n";
      },
      write);
  f.WriteLine("-1");
  f.Commit();
  WarnLongZones(FichierOrvane, Structure);
}
