/*
 * Tells outline files apart, first by a lower-cased extension and otherwise by sniffing at most
 * the first 64 KiB, and builds the reason and message shown when an import read nothing.
 * InputKindOf and NothingReadReason both treat a NUL byte in that head as binary content.
 */
#include "app/InputFiles.h"

#include "base/Format.h"
#include "base/GPFunctions.h"
#include "io/TextFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// The first lines are enough to tell the kinds apart.
constexpr size_t kSniffBytes = 64 * 1024;

// A file shorter than kSniffBytes gives a shorter string, and one that cannot be opened gives an
// empty string, since gcount is then 0.
std::string Head(const std::string &fileName) {
  std::ifstream in(fs::path(fileName), std::ios::binary);
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// Only ASCII A–Z are lowered, so other bytes of an extension compare as they are.
std::string LowerExtension(const std::string &fileName) {
  std::string ext = fs::path(fileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return ext;
}

} // namespace

TInputKind InputKindOf(const std::string &fileName) {
  // By extension first.
  const std::string ext = LowerExtension(fileName);
  if (ext == ".kml")
    return TInputKind::KML;
  if (ext == ".osm")
    return TInputKind::OSM;
  for (const char *gis : {".shp", ".gpkg", ".geojson", ".json", ".fgb", ".kmz", ".gml", ".tab", ".mif"})
    if (ext == gis)
      return TInputKind::CoucheSIG;

  // The content is read only when no extension matched, so a ".json" file is a GIS layer whatever
  // its text holds.
  const std::string head = Head(fileName);
  if (head.find('\0') != std::string::npos)
    return TInputKind::Unknown;
  for (std::string_view line : SplitLines(head)) {
    line = Trim(line);
    if (line == "$VERTEX" || line == "$ZONES" || line == "$COMMUNES")
      return TInputKind::ZonesOrvane;
    // Only the first tab-separated field counts: "polygone\t12" matches, "polygones" does not.
    if (Trim(line.substr(0, line.find('\t'))) == "polygone")
      return TInputKind::Polygones;
  }
  if (head.find("<kml") != std::string::npos)
    return TInputKind::KML;
  if (head.find("<osm") != std::string::npos)
    return TInputKind::OSM;
  return TInputKind::Unknown;
}

std::string NothingReadReason(const std::string &fileName, bool xml, const std::string &otherwise) {
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec))
    return "fichier introuvable";
  // ec is tested because file_size returns an error value rather than 0 when it fails.
  if (fs::file_size(fileName, ec) == 0 && !ec)
    return "le fichier est vide";
  if (Head(fileName).find('\0') != std::string::npos)
    return "contenu binaire, ce n'est pas un fichier texte";
  if (xml) {
    std::string text;
    try {
      text = ReadTextFile(fileName);
    } catch (const std::exception &e) {
      return e.what();
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
      const auto offset = static_cast<size_t>(std::clamp<ptrdiff_t>(parsed.offset, 0, text.size()));
      const std::string_view before(text.data(), offset);
      const size_t lineStart = before.rfind('\n');
      const size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
      const auto line = 1 + std::count(before.begin(), before.end(), '\n');
      return Format("XML mal formé, ligne %d, colonne %d : %s", {line, column, parsed.description()});
    }
  }
  return otherwise;
}

// E.g. "Import", "a.kml", "le fichier est vide" gives: Import : "a.kml" (le fichier est vide).
std::string ImportFailedMessage(const std::string &what, const std::string &fileName, const std::string &reason) {
  return what + " : \"" + fileName + "\" (" + reason + ")";
}
