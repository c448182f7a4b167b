#include "formats/PolygoneKML.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/KmlCoordinates.h"
#include "conversion/ConversionsCoordonnees.h"
#include "io/TextFile.h"
#include "xml/XmlDocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// An element's name without the "kml:" prefix that some writers give every KML element.
const char *ElementName(pugi::xml_node n) {
  const char *name = n.name();
  return std::strncmp(name, "kml:", 4) == 0 ? name + 4 : name;
}

bool IsFolder(pugi::xml_node n) { return n.type() == pugi::node_element && std::strcmp(ElementName(n), "Folder") == 0; }

// Names as a DOM gives them: text nodes have names of their own.
std::string NodeName(pugi::xml_node n) {
  switch (n.type()) {
  case pugi::node_pcdata:
    return "#text";
  case pugi::node_cdata:
    return "#cdata-section";
  default:
    return ElementName(n);
  }
}

bool IsText(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The concatenation of all text below the node (its own value for a text node), in document
// order. Once more than `limit` characters are gathered the rest is left out. Walked without
// recursion, so that no nesting depth can exhaust the stack.
std::string TextOf(pugi::xml_node n, size_t limit = std::string::npos) {
  if (IsText(n))
    return n.value();
  std::string out;
  pugi::xml_node c = n.first_child();
  while (c && out.size() <= limit) {
    if (IsText(c))
      out += c.value();
    if (c.first_child()) {
      c = c.first_child();
      continue;
    }
    while (!c.next_sibling()) {
      c = c.parent();
      if (c == n)
        return out;
    }
    c = c.next_sibling();
  }
  return out;
}

// The walk recurses once per level of elements; real files nest a few levels, and a file nested
// deeper than this stops the import instead of exhausting the stack.
constexpr int NIVEAUX_MAX = 1000;

int ChildCount(pugi::xml_node n) {
  int count = 0;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    ++count;
  return count;
}

class KmlReader {
public:
  KmlReader(TListePolygonesSHP &Liste, TConversionSysteme &Conv, const std::string &SystemeGeo,
            const std::string &FileName, std::string_view Source, Progress &progress)
      : FListe(Liste), FConv(Conv), FSystemeGeo(SystemeGeo), FFileName(FileName), FSource(Source), FProgress(progress) {
  }

  void DevelopperNoeuds(pugi::xml_node Node);
  // Longitudes and latitudes that did not read (the marker 361 in their place).
  const UnreadNumbers &Unread() const { return FUnread; }

private:
  void LireDossierTraces(pugi::xml_node E);

  // The child at position i; a missing one stops the import.
  pugi::xml_node Child(pugi::xml_node Parent, int i, const std::string &Contour) const {
    pugi::xml_node c = Parent.first_child();
    for (int k = 0; c && k < i; ++k)
      c = c.next_sibling();
    if (!c)
      Stop(Parent, Format("contour \"%s\" incomplet, l'élément <%s> n'a pas d'enfant en position %d",
                          {Contour, NodeName(Parent), i}));
    return c;
  }

  // Line of a node in the file, for messages (0 when unknown).
  int64_t LineOf(pugi::xml_node n) const {
    const ptrdiff_t offset = n.offset_debug();
    if (offset < 0 || static_cast<size_t>(offset) > FSource.size())
      return 0;
    return PositionOf(FSource, static_cast<size_t>(offset)).line;
  }

  // The import stops at node n: "ligne L : <what>".
  [[noreturn]] void Stop(pugi::xml_node n, const std::string &What) const {
    const int64_t Line = LineOf(n);
    throw ParseError(FFileName, Line, 0, Format("ligne %d : %s", {Line, What}));
  }

  std::string Equals() const { return std::string(static_cast<size_t>(std::max(FDepth, 0)), '='); }
  void LogBalise(int i, pugi::xml_node n) const {
    AfficherMessage(Format("---> %s> %d: Balise: \"%s\"", {Equals(), i, NodeName(n)}));
  }
  void LogContenu(int i, pugi::xml_node n) const {
    AfficherMessage(Format("---> %s> %d: Balise: \"%s\" - Contenu:\"%s\"", {Equals(), i, NodeName(n), TextOf(n)}));
  }
  void LogValeur(int i, pugi::xml_node n, const std::string &Text) const {
    AfficherMessage(Format("---> %s> %d: Balise: \"%s\" - Valeur=\"%s\"", {Equals(), i, NodeName(n), Text}));
  }

  TListePolygonesSHP &FListe;
  TConversionSysteme &FConv;
  const std::string &FSystemeGeo;
  const std::string &FFileName;
  std::string_view FSource;
  Progress &FProgress;
  UnreadNumbers FUnread;
  // One counter for every level of the walk.
  int FDepth = 0;
  // Levels of DevelopperNoeuds under way.
  int FNiveaux = 0;
};

void KmlReader::DevelopperNoeuds(pugi::xml_node Node) {
  if (!Node)
    return;
  if (FNiveaux >= NIVEAUX_MAX)
    Stop(Node, Format("éléments imbriqués sur plus de %d niveaux", {NIVEAUX_MAX}));
  ++FNiveaux;
  ++FDepth;
  int i = 0;
  for (pugi::xml_node E = Node.first_child(); E; E = E.next_sibling(), ++i) {
    if (!IsFolder(E)) {
      DevelopperNoeuds(E);
      continue;
    }
    LogBalise(i, E);
    pugi::xml_node First = E.first_child();
    if (!First)
      Stop(E, Format("élément <%s> sans enfant", {NodeName(E)}));
    // Enough of the text to tell the two titles, blanks around them aside, from anything else.
    const std::string Text = TextOf(First, 256);
    const std::string_view Title = Trim(Text);
    if (Title == "Waypoints") {
      ++FDepth;
      AfficherMessage("============= POINTS  =====================");
      AfficherMessage(Format("%d points", {ChildCount(E)}));
      int j = 0;
      for (pugi::xml_node P = E.first_child(); P; P = P.next_sibling(), ++j) {
        LogBalise(j, P);
        ++FDepth;
        int k = 0;
        for (pugi::xml_node C = P.first_child(); C; C = C.next_sibling(), ++k)
          LogContenu(k, C);
        --FDepth;
      }
      --FDepth;
    }
    if (Title != "Tracks") {
      DevelopperNoeuds(E);
      continue;
    }
    // Only the first tracks folder of a parent is read: the parent's later children are not visited.
    LireDossierTraces(E);
    break;
  }
  --FDepth;
  --FNiveaux;
}

void KmlReader::LireDossierTraces(pugi::xml_node E) {
  ++FDepth;
  AfficherMessage("============= POLYGONES =====================");
  // The folder's child count, its name element included.
  AfficherMessage(Format("%d polygones", {ChildCount(E)}));
  // A point whose conversion fails keeps the coordinates of the point converted before it.
  double X = 0.0, Y = 0.0;
  int j = 0;
  for (pugi::xml_node F = E.first_child(); F; F = F.next_sibling(), ++j) {
    if (!IsFolder(F))
      continue;
    FProgress.CheckCancelled();
    ++FDepth;
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(FListe.GetNbPolygones());
    const std::string Position = Format("n° %d", {j});
    pugi::xml_node NameNode = Child(F, 0, Position);
    // Blanks around the name (a name spread over lines) are not part of it.
    const std::string Nom(Trim(TextOf(NameNode)));
    P->SetNom(Nom);
    LogValeur(j, NameNode, Nom);
    pugi::xml_node A = Child(F, 1, Nom);
    LogValeur(j, A, TextOf(A));
    ++FDepth;
    pugi::xml_node A0 = Child(A, 0, Nom);
    LogValeur(j, A0, TextOf(A0));
    pugi::xml_node B = Child(A, 1, Nom);
    LogValeur(j, B, TextOf(B));
    pugi::xml_node B0 = Child(B, 0, Nom);
    LogValeur(j, B0, TextOf(B0));
    pugi::xml_node B1 = Child(B, 1, Nom);
    const std::string Coordonnees = TextOf(B1);
    LogValeur(j, B1, Coordonnees);

    const TArrayPts3Df Points = ExtractKMLCoordinatesSet(Coordonnees);
    for (size_t k = 0; k + 1 < Points.size(); ++k)
      for (const double V : {Points[k].X, Points[k].Y})
        if (V == 361.0)
          FUnread.Note("");
    // Every point but the last: a closed ring keeps its shape, an open line is closed on its first point.
    P->ReserveSommets(Points.size());
    for (size_t k = 0; k + 1 < Points.size(); ++k) {
      FConv.ConversionWGS84VersLambert(FSystemeGeo, Points[k].X, Points[k].Y, X, Y);
      P->AddSommetByXY(X, Y);
    }
    FDepth -= 2;
    if (P->GetNbSommets() == 0)
      Stop(B1, Format("contour \"%s\" : moins de deux points de coordonnées", {Nom}));
    P->ClosePolygone();
    FListe.AddPolygone(std::move(P));
  }
  --FDepth;
}

} // namespace

TListePolygonesSHP ReadKml(const std::string &FichierKML, TConversionSysteme &Conv, const std::string &SystemeGeo,
                           Progress &progress) {
  using Classe = TListePolygonesSHP;
  AfficherMessage(Format("%s.LoadFromKML(%s - %s)", {Classe::ClassName, FichierKML, SystemeGeo}));
  std::error_code ec;
  if (!std::filesystem::exists(FichierKML, ec) || std::filesystem::is_directory(FichierKML, ec))
    ThrowCannotOpen(FichierKML, std::filesystem::is_directory(FichierKML, ec) ? EISDIR : ENOENT);
  // The import stops: the journal says so, and the error goes on to the caller.
  auto Stop = [&](const std::string &Reason) {
    AfficherMessage(Format("%s.LoadFromKML(%s) : import interrompu - %s", {Classe::ClassName, FichierKML, Reason}));
  };
  // Without the conversion library every corner would be made up: nothing is imported.
  if (!Conv.Initialiser()) {
    const ServiceError Error("la bibliothèque de conversion de coordonnées n'a pas démarré");
    Stop(Error.what());
    throw Error;
  }
  try {
    TListePolygonesSHP Liste;
    Liste.ClearListePolygones();
    const FileContent Source(FichierKML);
    progress.CheckCancelled();
    pugi::xml_document Doc;
    ParseXmlDocument(Doc, Source.text(), FichierKML);
    progress.CheckCancelled();
    KmlReader Reader(Liste, Conv, SystemeGeo, FichierKML, Source.text(), progress);
    Reader.DevelopperNoeuds(Doc);
    Reader.Unread().Warn(FichierKML);
    Liste.SetMiniMaxi(false, 0.0);
    for (int32_t p = 0; p < Liste.GetNbPolygones(); ++p) {
      const TPolygoneSHP &P = Liste.GetPolygone(p);
      AfficherMessage(Format("Polygone: %d: %s (%d sommets)", {P.GetNumero(), P.GetNom(), P.GetNbSommets()}));
    }
    return Liste;
  } catch (const Cancelled &) {
    throw;
  } catch (const std::exception &e) {
    Stop(e.what());
    throw;
  }
}

int32_t CountKmlPlacemarks(const std::string &FichierKML) {
  pugi::xml_document Doc;
  if (!Doc.load_file(FichierKML.c_str()))
    return 0;
  // Names without their namespace prefix ("kml:Placemark", "gx:Track").
  auto LocalName = [](pugi::xml_node n) {
    const char *name = n.name();
    const char *colon = std::strrchr(name, ':');
    return std::string(colon ? colon + 1 : name);
  };
  static const char *const Geometries[] = {"Point",         "LineString", "LinearRing", "Polygon",
                                           "MultiGeometry", "Model",      "Track",      "MultiTrack"};
  int32_t Count = 0;
  // Every element in document order, without recursion; a placemark's own elements are looked at
  // by find_node.
  pugi::xml_node n = Doc.first_child();
  while (n) {
    const bool Placemark = n.type() == pugi::node_element && LocalName(n) == "Placemark";
    if (Placemark) {
      const pugi::xml_node Geometry = n.find_node([&](pugi::xml_node c) {
        const std::string Name = LocalName(c);
        return c.type() == pugi::node_element &&
               std::any_of(std::begin(Geometries), std::end(Geometries), [&](const char *g) { return Name == g; });
      });
      Count += Geometry ? 1 : 0;
    }
    if (!Placemark && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling())
      n = n.parent();
    if (n)
      n = n.next_sibling();
  }
  return Count;
}
