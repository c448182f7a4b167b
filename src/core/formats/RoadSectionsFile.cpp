/*
 * Writes road sections in two forms: a tab-separated table whose header gives each column a
 * database type, and a KML document of styled lines. Both build their text in chunks through the
 * Executor, and an ordered callback appends each chunk to an AtomicTextWriter, which Commit then
 * puts in place. The KML writer first emits one style per canal name, then placemarks whose nodes
 * are looked up in the ways' vertex list and converted from Lambert to WGS84 longitude/latitude.
 */
#include "formats/RoadSectionsFile.h"

#include "base/Colours.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "io/TextFile.h"
#include "xml/XmlText.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The system in which the vertices' X and Y are taken to be, passed to every node conversion.
const std::string kSystemeLambert = "LT93";

} // namespace

void WriteRoadSectionsCsv(const std::string &path, const TOSMStructureWays &ways, const Executor &executor) {
  AtomicTextWriter f(path);
  f.WriteLine("Tronçon (CHAR(40))\tLibCanal (CHAR(20))\tStation (CHAR(20)\tNbPts (INT)\tLongueur (DOUBLE)\tVmax "
              "(DOUBLE)\tTemps (DOUBLE)");
  // Rows are made in blocks of 4096 ways, possibly on several threads; the second callback
  // receives the text in way order, so the table keeps the ways' order whichever thread made a
  // row.
  executor.ForEachItemInOrder(
      static_cast<size_t>(ways.GetNbWays()), 4096,
      [&ways](size_t i, std::string &Text) {
        const TOsmWay &w = ways.GetWay(static_cast<int32_t>(i));
        // Length, speed and time are rounded by %.0f, so a length of 1234.6 is written as 1235.
        FormatTo(Text, "%s\t%s\t%s\t%d\t%.0f\t%.0f\t%.0f\r\n",
                 {OneLine(w.GetNameWay()), OneLine(w.GetNomCanal()), OneLine(w.GetStation()), w.GetNbVertex(),
                  w.GetLongueurTroncon(), w.GetMaxSpeed(), TravelTimeSeconds(w)});
      },
      [&f](std::string_view text) { f.Write(text); });
  // Until this call the file that was there stays in place, so an exception thrown earlier leaves
  // it untouched.
  f.Commit();
}

void WriteRoadSectionsKml(const std::string &path, const TOSMStructureWays &ways, TConversionSysteme &conversion,
                          double lineWidth, const Executor &executor) {
  AfficherMessage(Format("%s.ExportToKML(%s)", {TOSMStructureWays::ClassName, path}));
  AtomicTextWriter f(path);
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
  for (int32_t i = 0; i < ways.GetNbWays(); ++i) {
    const TOsmWay &w = ways.GetWay(i);
    // This name must match the styleUrl that each placemark builds from the same canal name, or
    // the placemark's line loses its colour.
    const std::string style = "Style_" + ReplaceByUnderscores(w.GetNomCanal());
    // A name already seen is skipped: two sections on canal "A" share Style_A and take the colour
    // of the first of them.
    if (!styles.insert(style).second)
      continue;
    line(4, Format("<Style id=\"%s\">", {XmlText::MarkupAttribute(style)}));
    line(6, "<LineStyle>");
    element(8, "color", ColorToKML(w.GetCouleurTroncon()));
    element(8, "width", Format("%.1f", {lineWidth}));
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
  const size_t NbWays = static_cast<size_t>(ways.GetNbWays());
  struct ChunkNodes {
    std::vector<std::pair<double, double>> LonLat; // the nodes found in the file, way after way
    std::vector<uint32_t> Count;                   // how many for each way
  };
  // Ceiling division: 2500 ways give (2500 + 1023) / 1024 = 3 chunks, the last holding 452 ways.
  std::vector<ChunkNodes> Nodes((NbWays + kPerChunk - 1) / kPerChunk);
  // The lookups are prepared once here, before any chunk calls FindVertexPosition, possibly from
  // several threads.
  ways.PrepareLookups();
  const auto gather = [&](size_t c) {
    ChunkNodes &N = Nodes[c];
    for (size_t i = c * kPerChunk; i < std::min(NbWays, (c + 1) * kPerChunk); ++i) {
      const TOsmWay &w = ways.GetWay(static_cast<int32_t>(i));
      uint32_t found = 0;
      for (int32_t k = 0; k < w.GetNbVertex(); ++k) {
        // A node that is not in the file is left out of the line.
        const int64_t p = ways.FindVertexPosition(w.GetVertexIndex(k));
        if (p < 0)
          continue;
        const TVertexOrvane &v = ways.VertexAt(static_cast<int32_t>(p));
        double lon, lat;
        if (!conversion.ConversionLambertVersWGS84(kSystemeLambert, v.X, v.Y, lon, lat)) {
          lon = v.X;
          lat = v.Y;
        }
        N.LonLat.emplace_back(lon, lat);
        ++found;
      }
      // There is one entry per way, even when it is 0, so the writing loop can index Count by the
      // way's offset within the chunk.
      N.Count.push_back(found);
    }
  };
  // sideBySide decides where gather runs: inside each chunk's own callback, or as the callback
  // passed ahead of the chunks.
  const bool sideBySide = TConversionSysteme::ConversionsSimultanees();
  executor.ForEachChunkInOrder(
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
        // at walks LonLat through the chunk and advances by each way's Count. A way with 3 found
        // nodes that follows one with 2 reads entries 2 to 4.
        size_t at = 0;
        for (size_t i = c * kPerChunk; i < std::min(NbWays, (c + 1) * kPerChunk); ++i) {
          const TOsmWay &w = ways.GetWay(static_cast<int32_t>(i));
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
          // The '#' makes this a reference to a style defined in this same document.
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
        // The chunk's nodes are released once they are written, so memory holds only the chunks
        // not yet written.
        N = {};
      },
      [&f](std::string_view text) { f.Write(text); });
  line(4, "</Folder>");
  line(2, "</Document>");
  line(0, "</kml>");
  f.Commit();
}
