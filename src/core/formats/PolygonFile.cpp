#include "formats/PolygonFile.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/PendingEvents.h"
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

int32_t TListePolygonesSHP::LoadFromFichier(const std::string &FileName) {
  AfficherMessage(Format("%s.LoadFromFichier(%s)", {ClassName, FileName}));
  ClearListePolygones();
  // Read by blocks: a large file is never held whole.
  LineReader f(FileName);
  std::string Line;
  // The window follows the reading by bytes and stays live: every few thousand lines.
  int64_t Lines = 0;
  const auto Next = [&f, &Lines](std::string &L) {
    if (++Lines % 4096 == 0)
      ProcessPendingEvents(static_cast<int64_t>(f.Position()), static_cast<int64_t>(f.Size()));
    return f.Next(L);
  };
  // The corners of the block being read: each polygon then takes exactly the room it needs.
  std::vector<TPointSHP2F> Sommets;
  UnreadNumbers Unread;
  const auto Coordinate = [&Unread](std::string_view Field) {
    double v = 0.0;
    if (TryStrToFloat(Field, v))
      return v;
    if (!Field.empty())
      Unread.Note(Field);
    return 0.0;
  };
  // A name that is not UTF-8 (a file saved on Windows) makes the whole file Windows-1252, the
  // names read before it as well.
  bool Windows1252 = false;
  while (Next(Line)) {
    const PolygonLineFields Header(Line);
    if (Header.F[0] != "polygone")
      continue;
    if (!Windows1252 && !IsValidUtf8(Line)) {
      Windows1252 = true;
      AfficherMessage(Format("Fichier \"%s\" : pas en UTF-8, lu en Windows-1252", {FileName}));
      for (const auto &Before : FPolygones)
        Before->SetNom(Windows1252ToUtf8(Before->GetNom()));
    }
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(StrToIntDef(Header.F[1], 0));
    P->SetNom(Windows1252 ? Windows1252ToUtf8(Header.F[2]) : std::string(Header.F[2]));
    // Only the low 8 bits of each component count.
    P->SetCouleur(static_cast<uint8_t>(StrToIntDef(Header.F[3], 0)), static_cast<uint8_t>(StrToIntDef(Header.F[4], 0)),
                  static_cast<uint8_t>(StrToIntDef(Header.F[5], 0)));
    AfficherMessage(Format("   --> Polygone ajouté: %d = %s", {P->GetNumero(), P->GetNom()}));
    bool Closed = false;
    Sommets.clear();
    while (Next(Line)) {
      const PolygonLineFields Corner(Line);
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
    // A file cut inside a block keeps the corners read so far.
    if (!Closed)
      AfficherMessage(Format("   >> Fin de fichier avant endpolygone: %d = %s", {P->GetNumero(), P->GetNom()}));
    AfficherMessage("---------");
    AddPolygone(std::move(P));
  }
  Unread.Warn(FileName);
  if (GetNbPolygones() == 0 && f.Position() > 0)
    WarnNothingRead(FileName, "aucun polygone lu");
  AfficherMessage("LISTE DES POLYGONES");
  AfficherMessage("===================");
  if (GetNbPolygones() == 0)
    return -1;
  for (const auto &P : FPolygones) {
    ProcessPendingEvents();
    const TGraphicsColor C = P->GetCouleur();
    AfficherMessage(Format("   --> Polygone: %d = %s (%d, %d, %d)",
                           {P->GetNumero(), P->GetNom(), C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF}));
    for (int32_t i = 0; i < P->GetNbSommets(); ++i) {
      const TPointSHP2F &S = P->SommetAt(i);
      AfficherMessage(Format("      %d = %f, %f", {S.Numero, S.X, S.Y}));
    }
  }
  SetMiniMaxi(false, 20.0);
  return -1;
}

// --- Writer ---

bool TStructureZonesOrvane::ExportToSHP(const std::string &FichierZones) const {
  AfficherMessage(Format("%s.ExportToSHP(%s)", {ClassName, FichierZones}));
  AtomicTextWriter f(FichierZones);
  for (const TUneZone &Z : FListeDesZones) {
    f.WriteLine(Format("polygone\t%d\t%s\t%d\t%d\t%d", {Z.IDZone, OneLine(Z.NomZone), Z.Couleur & 0xFF,
                                                        (Z.Couleur >> 8) & 0xFF, (Z.Couleur >> 16) & 0xFF}));
    for (int i = 0; i <= MAX_SIZE_PARAM_ARRAY && Z.ListePointsZone[i] != -1; ++i) {
      const TVertexOrvane V = GetVertexOrvane(Z.ListePointsZone[i]);
      f.WriteLine(Format("    %d\t%.0f\t%.0f", {V.Numero, V.X, V.Y}));
    }
    f.WriteLine("endpolygone");
  }
  f.Commit();
  return true;
}
