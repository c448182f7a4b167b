#include "formats/OSMUtilities.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "geometry/UnitPolygoneSHP.h"
#include "io/TextFile.h"
#include "xml/XmlDocument.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Depth first, parents before children; pugixml's traversal keeps no recursion, so a deeply
// nested file cannot exhaust the stack. Besides the node elements, notes the identifier of each
// node and the node references of each way, which may give the outline's order.
class NodeCollector : public pugi::xml_tree_walker {
public:
  explicit NodeCollector(TListeVertex &Liste) : FListe(Liste) {}
  bool for_each(pugi::xml_node &Node) override {
    // Exact name: another letter case or a namespace prefix is not a node element.
    if (Node.type() != pugi::node_element)
      return true;
    if (std::strcmp(Node.name(), "way") == 0) {
      std::vector<std::string> &refs = FWays.emplace_back();
      for (pugi::xml_node nd = Node.child("nd"); nd; nd = nd.next_sibling("nd"))
        refs.emplace_back(nd.attribute("ref").value());
      return true;
    }
    if (std::strcmp(Node.name(), "node") != 0)
      return true;
    for (pugi::xml_attribute A : Node.attributes()) {
      if (std::strcmp(A.name(), "lon") == 0)
        FX = Coordinate(A.value());
      else if (std::strcmp(A.name(), "lat") == 0)
        FY = Coordinate(A.value());
    }
    FIds.emplace(Node.attribute("id").value(), FPoints.size());
    FPoints.push_back({FX, FY});
    return true;
  }

  // The corners: in the order of the first way with at least three references that all name
  // nodes of the file (a closed way's repeated first node once), else in the file's order. Tools
  // that sort nodes by identifier would otherwise give a ring that crosses itself.
  void Fill() {
    for (size_t w = 0; w < FWays.size(); ++w) {
      std::vector<std::string> &refs = FWays[w];
      if (refs.size() < 3)
        continue;
      std::vector<size_t> order;
      for (const std::string &ref : refs) {
        const auto it = FIds.find(ref);
        if (it == FIds.end())
          break;
        order.push_back(it->second);
      }
      if (order.size() != refs.size())
        continue;
      if (order.size() > 1 && order.front() == order.back())
        order.pop_back();
      AfficherMessage(Format("Contour dans l'ordre du chemin n° %d (%d noeuds)", {w + 1, order.size()}));
      for (size_t i : order)
        FListe.AddVertexByXY(FPoints[i].X, FPoints[i].Y);
      return;
    }
    AfficherMessage(Format("Contour dans l'ordre des noeuds du fichier (%d noeuds)", {FPoints.size()}));
    for (const TPoint2Df &p : FPoints)
      FListe.AddVertexByXY(p.X, p.Y);
  }

  const UnreadNumbers &Unread() const { return FUnread; }
  size_t Count() const { return FPoints.size(); }

private:
  double Coordinate(std::string_view Text) {
    double v = 0.0;
    if (TryStrToFloat(Text, v))
      return v;
    if (!Text.empty())
      FUnread.Note(Text);
    return 0.0;
  }

  TListeVertex &FListe;
  UnreadNumbers FUnread;
  // A node without "lon" or "lat" keeps the value of the node element before it (0 for the first).
  double FX = 0.0;
  double FY = 0.0;
  std::vector<TPoint2Df> FPoints;
  std::unordered_map<std::string, size_t> FIds;
  std::vector<std::vector<std::string>> FWays;
};

// An OpenStreetMap document read whole, and the nodes collected from it; its life is told in the
// journal.
class TOSMStructure {
public:
  static constexpr const char *ClassName = "TOSMStructure";

  TOSMStructure();
  ~TOSMStructure();
  TOSMStructure(const TOSMStructure &) = delete;
  TOSMStructure &operator=(const TOSMStructure &) = delete;

  // Empties the vertex list, then reads the file (FileError, ParseError).
  void LoadFromFile(const std::string &FileName);
  // Collects the node elements of the document read, at any depth.
  void ListerArbre();
  TListeVertex &GetOSMListeVertex() { return FListeVertex; }

private:
  pugi::xml_document FDocXML;
  // The file read last, and whether it held anything: the warnings of ListerArbre name it.
  std::string FFileName;
  bool FEmpty = true;
  TListeVertex FListeVertex;
};

TOSMStructure::TOSMStructure() {
  AfficherMessage(Format("%s: Initialisation objet XML", {ClassName}));
  FListeVertex.ClearListeVertex(true);
}

TOSMStructure::~TOSMStructure() {
  AfficherMessage(Format("%s: Destruction objet XML", {ClassName}));
  FListeVertex.ClearListeVertex(false);
}

void TOSMStructure::LoadFromFile(const std::string &FileName) {
  AfficherMessage(Format("--> LoadFromFile(%s)", {FileName}));
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec) || std::filesystem::is_directory(FileName, ec))
    ThrowCannotOpen(FileName, std::filesystem::is_directory(FileName, ec) ? EISDIR : ENOENT);
  FListeVertex.ClearListeVertex(false);
  FFileName = FileName;
  const FileContent Text(FileName);
  FEmpty = Text.text().empty();
  ParseXmlDocument(FDocXML, Text.text(), FileName);
}

void TOSMStructure::ListerArbre() {
  AfficherMessage(" --> ListerArbre");
  NodeCollector Collector(FListeVertex);
  FDocXML.traverse(Collector);
  Collector.Fill();
  Collector.Unread().Warn(FFileName);
  if (Collector.Count() == 0 && !FEmpty)
    WarnNothingRead(FFileName, "aucun noeud lu");
}

} // namespace

TListeVertex ReadOsmNodes(const std::string &FileName) {
  TOSMStructure Reader;
  Reader.LoadFromFile(FileName);
  Reader.ListerArbre();
  return Reader.GetOSMListeVertex();
}

void NameFromOsmFileName(TPolygoneSHP &Polygone, const std::string &FileName) {
  const TStringArray Champs = Split(std::filesystem::path(FileName).filename().string(), "-");
  Polygone.SetNumero(
      StrToIntDef(Champs[0].size() > 2 ? std::string_view(Champs[0]).substr(2) : std::string_view(), -1));
  Polygone.SetNom(std::string(Trim(Champs[1])));
}

TPolygoneSHP ReadOsmOutline(const std::string &FileName, TGraphicsColor Couleur, TConversionSysteme &Conv,
                            const std::string &Systeme, Progress &progress) {
  TPolygoneSHP Polygone;
  NameFromOsmFileName(Polygone, FileName);
  // The document's life spans the conversion: its journal lines frame the whole import.
  TOSMStructure Reader;
  Reader.LoadFromFile(FileName);
  Reader.ListerArbre();
  const TListeVertex &Noeuds = Reader.GetOSMListeVertex();
  if (Noeuds.GetNbVertex() == 0)
    return Polygone;
  if (!Conv.Initialiser())
    throw ServiceError(ConversionUnavailable(Conv.Raison()));
  Polygone.ReserveSommets(static_cast<size_t>(Noeuds.GetNbVertex()));
  // A point whose conversion fails keeps the coordinates of the corner before it.
  double X = 0.0, Y = 0.0;
  for (int32_t i = 0; i < Noeuds.GetNbVertex(); ++i) {
    if ((i & 0xFFF) == 0)
      progress.Advance(i, Noeuds.GetNbVertex());
    const TVertexOrvane &V = Noeuds.VertexAt(i);
    Conv.ConversionWGS84VersLambert(Systeme, V.X, V.Y, X, Y);
    Polygone.AddSommet(TPointSHP2F{Polygone.GetNbSommets(), X, Y, Couleur, -i});
  }
  return Polygone;
}
