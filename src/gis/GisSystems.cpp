#include "gis/GisSystems.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "gis/GdalSetup.h"

#include <cctype>
#include <cstring>

namespace {

// The first file the definition names with a folder, or "".
std::string FileWithFolder(const std::string &definition) {
  std::string lower = definition;
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *key : {"nadgrids=", "geoidgrids=", "grids=", "init=", "file=", "parameterfile["}) {
    for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
      const size_t from = at + std::strlen(key);
      size_t to = from;
      const bool wkt = key[std::strlen(key) - 1] == '[';
      const auto ends = [&](char c) {
        return wkt ? c == ']' : std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == ']';
      };
      while (to < definition.size() && !ends(definition[to]))
        ++to;
      const std::string value = definition.substr(from, to - from);
      if (value.find('/') != std::string::npos || value.find('\\') != std::string::npos)
        return value;
    }
  }
  return "";
}

} // namespace

void RequireOwnDataFiles(const std::string &definition, const std::string &fileName) {
  const std::string named = FileWithFolder(definition);
  if (!named.empty())
    throw FileError(fileName, Format("Système de coordonnées refusé (fichier \"%s\") : il fait lire le fichier "
                                     "\"%s\", seuls les fichiers de données de PROJ sont lus",
                                     {fileName, named}));
}

void RequireOwnDataFiles(const OGRSpatialReference &system, const std::string &fileName) {
  char *proj = nullptr;
  if (system.exportToProj4(&proj) == OGRERR_NONE && proj)
    RequireOwnDataFiles(std::string(proj), fileName);
  CPLFree(proj);
  char *wkt = nullptr;
  const char *const options[] = {"FORMAT=WKT2_2019", nullptr};
  if (system.exportToWkt(&wkt, options) == OGRERR_NONE && wkt)
    RequireOwnDataFiles(std::string(wkt), fileName);
  CPLFree(wkt);
}

OGRSpatialReference SystemFromEpsg(int code) {
  OGRSpatialReference s;
  s.importFromEPSG(code);
  s.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return s;
}

const OGRSpatialReference &Lambert93() {
  static const OGRSpatialReference *s = new OGRSpatialReference(SystemFromEpsg(2154));
  return *s;
}

OGRSpatialReference SystemFromText(const std::string &text, const std::string &fileName) {
  RequireOwnDataFiles(text, fileName);
  OGRSpatialReference s;
  if (text.empty() ||
      s.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) != OGRERR_NONE)
    throw FileError(fileName, Format("Système de coordonnées inconnu : \"%s\" (fichier \"%s\")", {text, fileName}));
  s.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return s;
}

std::string Describe(const OGRSpatialReference *s) {
  if (!s)
    return "";
  const char *name = s->GetName();
  const char *authority = s->GetAuthorityName(nullptr);
  const char *code = s->GetAuthorityCode(nullptr);
  const std::string n = name ? name : "sans nom";
  if (authority && code)
    return Format("%s:%s (%s)", {authority, code, n});
  return n;
}

TransformationPtr Transformation(const OGRSpatialReference &from, const OGRSpatialReference &to,
                                 const std::string &fileName, const std::string &what) {
  GdalMessages messages;
  TransformationPtr t(OGRCreateCoordinateTransformation(&from, &to));
  if (!t)
    throw FileError(fileName, Format("Pas de conversion de coordonnées %s pour le fichier \"%s\" : %s",
                                     {what, fileName, messages.Reason("systèmes incompatibles")}));
  return t;
}
