#include "gis/GisSystems.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "gis/GdalSetup.h"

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
