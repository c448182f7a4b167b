#include "gis/GisRead.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "gis/GdalSetup.h"
#include "gis/GisModuleTable.h"
#include "gis/GisSystems.h"
#include "io/TextFile.h"

#include <ogr_geometry.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The attribute table of a Shapefile (its .dbf) whose header does not hold: GDAL would read the
// layer without fields, numbers and names lost without a word.
void CheckAttributeTable(const std::string &fileName, const fs::path &dbf) {
  std::string head;
  uint64_t size = 0;
  {
    std::error_code ec;
    size = fs::file_size(dbf, ec);
    if (ec)
      ThrowCannotOpen(fileName, ec.value());
    FILE *f = std::fopen(dbf.c_str(), "rb");
    if (!f)
      ThrowCannotOpen(fileName, errno);
    head.resize(32);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
  }
  const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(head[i])); };
  std::string why;
  if (head.size() < 32) {
    why = Format("%d octets, moins que son en-tête", {static_cast<int64_t>(size)});
  } else {
    const uint64_t records = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const uint64_t headerLength = byte(8) | byte(9) << 8, recordLength = byte(10) | byte(11) << 8;
    if (headerLength < 33 || headerLength > size)
      why = Format("en-tête de %d octets annoncé, le fichier en a %d",
                   {static_cast<int64_t>(headerLength), static_cast<int64_t>(size)});
    else if (records > 0 && recordLength == 0)
      why = "enregistrements de 0 octet annoncés";
    else if (headerLength + records * recordLength > size)
      why = Format("%d enregistrements de %d octets annoncés, le fichier n'en a que %d octets",
                   {static_cast<int64_t>(records), static_cast<int64_t>(recordLength), static_cast<int64_t>(size)});
  }
  if (!why.empty())
    throw FileError(fileName, Format("Impossible de lire le fichier \"%s\" : sa table attributaire \"%s\" est "
                                     "endommagée (%s)",
                                     {fileName, dbf.string(), why}));
}

// A Shapefile keeps its positions in the .shx and its fields in the .dbf beside the .shp. GDAL
// opens one without its .dbf as a layer without fields, numbers and names lost without a word.
void CheckShapefileParts(const std::string &fileName) {
  fs::path shp(fileName);
  if (::strcasecmp(shp.extension().c_str(), ".shp") != 0)
    return;
  for (const char *part : {".shx", ".dbf"}) {
    std::error_code ec;
    fs::path lower = shp, upper = shp;
    lower.replace_extension(part);
    std::string upperPart = part;
    std::transform(upperPart.begin(), upperPart.end(), upperPart.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    upper.replace_extension(upperPart);
    const bool hasLower = fs::exists(lower, ec), hasUpper = fs::exists(upper, ec);
    if (!hasLower && !hasUpper)
      throw FileError(fileName, Format("Impossible d'ouvrir le fichier \"%s\" : le fichier \"%s\" du Shapefile manque",
                                       {fileName, lower.string()}));
    if (std::string(part) == ".dbf")
      CheckAttributeTable(fileName, hasLower ? lower : upper);
  }
}

DatasetPtr OpenVector(const std::string &fileName, const char *const *drivers, const char *const *options) {
  return DatasetPtr(GDALDataset::Open(fileName.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options));
}

// The drivers an import may use: each reads the file it is given (and its own parts beside it), and
// none reads other files the input names, fetches URLs or connects to a server (a VRT, which reads
// the sources it lists wherever they are, is not among them).
const char *const kReadingDrivers[] = {"ESRI Shapefile", "GPKG",       "GeoJSON", "GeoJSONSeq",  "ESRIJSON",
                                       "TopoJSON",       "FlatGeobuf", "KML",     "LIBKML",      "GML",
                                       "MapInfo File",   "CSV",        "GPX",     "OpenFileGDB", nullptr};

// The options that make a few drivers give the fields as written (CSV guesses field types and hides
// the WKT column, GML hides its gml_id and fid), and keep GML from fetching its schema or writing a
// .gfs beside the file.
const char *const *OpenOptions(const std::string &driver) {
  static const char *const csv[] = {"AUTODETECT_TYPE=YES", "KEEP_GEOM_COLUMNS=NO", nullptr};
  static const char *const gml[] = {"EXPOSE_GML_ID=NO", "EXPOSE_FID=NO", "DOWNLOAD_SCHEMA=NO", "WRITE_GFS=NO", nullptr};
  return driver == "CSV" ? csv : driver == "GML" ? gml : nullptr;
}

// The file as GDAL reads it, with the options of OpenOptions.
DatasetPtr OpenForReading(const std::string &fileName) {
  RegisterGdal();
  std::error_code ec;
  // Only files and folders: never a URL, a virtual file system or a database connection.
  if (fileName.starts_with("/vsi") || !fs::exists(fileName, ec))
    ThrowCannotOpen(fileName, ENOENT);
  CheckShapefileParts(fileName);
  // The system beside the file (a Shapefile's or a CSV file's .prj) may name no file of its own:
  // PROJ would read it as soon as GDAL reads the system.
  for (const char *prj : {".prj", ".PRJ"}) {
    const fs::path side = fs::path(fileName).replace_extension(prj);
    if (fs::is_regular_file(side, ec) && fs::file_size(side, ec) < (size_t(1) << 20))
      RequireOwnDataFiles(ReadTextFile(side.string()), fileName);
  }
  GdalMessages messages;
  // The format GDAL recognises among all it knows: one outside the list is named in the refusal.
  GDALDriverH identified = GDALIdentifyDriverEx(fileName.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
  const std::string name = identified ? GDALGetDriverShortName(identified) : "";
  if (!name.empty() && std::none_of(std::begin(kReadingDrivers), std::end(kReadingDrivers) - 1,
                                    [&](const char *d) { return name == d; }))
    throw FileError(fileName, Format("Impossible d'ouvrir le fichier \"%s\" : le format GDAL \"%s\" n'est pas lu "
                                     "(il peut lire d'autres fichiers ou se connecter à un serveur)",
                                     {fileName, name}));
  const char *const only[] = {name.c_str(), nullptr};
  DatasetPtr ds = OpenVector(fileName, name.empty() ? kReadingDrivers : only, OpenOptions(name));
  auto cannotOpen = [&] {
    throw FileError(fileName, Format("Impossible d'ouvrir le fichier \"%s\" : %s",
                                     {fileName, messages.Reason("GDAL n'y reconnaît aucune couche vectorielle")}));
  };
  if (!ds)
    cannotOpen();
  const std::string driver = ds->GetDriver()->GetDescription();
  if (driver != name && OpenOptions(driver)) {
    const char *const opened[] = {driver.c_str(), nullptr};
    ds.reset();
    ds = OpenVector(fileName, opened, OpenOptions(driver));
    if (!ds)
      cannotOpen();
  }
  return ds;
}

bool IsPolygonType(OGRwkbGeometryType t) {
  switch (wkbFlatten(t)) {
  case wkbPolygon:
  case wkbMultiPolygon:
  case wkbCurvePolygon:
  case wkbMultiSurface:
    return true;
  default:
    return false;
  }
}

// Layers whose features may be of any kind (KML, MapInfo, CSV, GeoJSON collections, ...).
bool IsUndeclaredType(OGRwkbGeometryType t) {
  const OGRwkbGeometryType f = wkbFlatten(t);
  return f == wkbUnknown || f == wkbGeometryCollection;
}

// The polygons of a geometry: itself, or those among its parts (multi-polygon, collection), curves
// made into lines (kept in `made`). Points and lines give none.
void CollectPolygons(const OGRGeometry *g, std::vector<const OGRPolygon *> &out,
                     std::vector<std::unique_ptr<OGRGeometry>> &made) {
  if (!g || g->IsEmpty())
    return;
  switch (wkbFlatten(g->getGeometryType())) {
  case wkbPolygon:
    out.push_back(g->toPolygon());
    break;
  case wkbCurvePolygon:
    made.emplace_back(g->getLinearGeometry());
    CollectPolygons(made.back().get(), out, made);
    break;
  case wkbMultiPolygon:
  case wkbMultiSurface:
  case wkbGeometryCollection: {
    const OGRGeometryCollection *c = g->toGeometryCollection();
    for (int i = 0; i < c->getNumGeometries(); ++i)
      CollectPolygons(c->getGeometryRef(i), out, made);
    break;
  }
  default:
    break;
  }
}

bool HoldsPolygons(OGRLayer &layer) {
  const OGRwkbGeometryType t = layer.GetGeomType();
  if (IsPolygonType(t))
    return true;
  if (!IsUndeclaredType(t))
    return false;
  // Read until a polygon shows up.
  std::vector<const OGRPolygon *> parts;
  std::vector<std::unique_ptr<OGRGeometry>> made;
  layer.ResetReading();
  bool found = false;
  for (OGRFeatureUniquePtr f(layer.GetNextFeature()); f && !found; f.reset(layer.GetNextFeature())) {
    CollectPolygons(f->GetGeometryRef(), parts, made);
    found = !parts.empty();
  }
  layer.ResetReading();
  return found;
}

// The layers of a GeoPackage or SQLite file that are SQL views: what they give is computed as they are
// read, and a view may never end (a recursive one). They are read only when named.
std::set<std::string> Views(GDALDataset &ds) {
  std::set<std::string> views;
  const std::string driver = ds.GetDriver()->GetDescription();
  if (driver != "GPKG" && driver != "SQLite")
    return views;
  OGRLayer *r = ds.ExecuteSQL("SELECT name FROM sqlite_master WHERE type = 'view'", nullptr, nullptr);
  if (!r)
    return views;
  for (OGRFeatureUniquePtr f(r->GetNextFeature()); f; f.reset(r->GetNextFeature()))
    views.insert(f->GetFieldAsString(0));
  ds.ReleaseResultSet(r);
  return views;
}

GisLayerInfo DescribeLayer(OGRLayer &layer) {
  GisLayerInfo info;
  info.Name = layer.GetName();
  info.GeometryType = OGRGeometryTypeToName(layer.GetGeomType());
  info.System = Describe(layer.GetSpatialRef());
  info.Polygons = HoldsPolygons(layer);
  const OGRFeatureDefn *defn = layer.GetLayerDefn();
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    const OGRFieldDefn *f = defn->GetFieldDefn(i);
    GisField field;
    field.Name = f->GetNameRef();
    field.Type = OGRFieldDefn::GetFieldTypeName(f->GetType());
    field.Integer = f->GetType() == OFTInteger || f->GetType() == OFTInteger64;
    field.Text = f->GetType() == OFTString;
    info.Fields.push_back(std::move(field));
  }
  return info;
}

std::string LayerNames(GDALDataset &ds) {
  std::string names;
  for (OGRLayer *l : ds.GetLayers()) {
    if (!names.empty())
      names += ", ";
    names += Format("%s (%s)", {l->GetName(), OGRGeometryTypeToName(l->GetGeomType())});
  }
  return names.empty() ? "aucune" : names;
}

std::string FieldNames(OGRLayer &layer) {
  std::string names;
  const OGRFeatureDefn *defn = layer.GetLayerDefn();
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    if (!names.empty())
      names += ", ";
    names += defn->GetFieldDefn(i)->GetNameRef();
  }
  return names.empty() ? "aucun" : names;
}

OGRLayer &ChooseLayer(GDALDataset &ds, const std::string &fileName, const std::string &name) {
  if (!name.empty()) {
    OGRLayer *layer = ds.GetLayerByName(name.c_str());
    if (!layer)
      throw FileError(fileName, Format("Le fichier \"%s\" n'a pas de couche \"%s\" (couches : %s)",
                                       {fileName, name, LayerNames(ds)}));
    if (!IsPolygonType(layer->GetGeomType()) && !IsUndeclaredType(layer->GetGeomType()))
      throw FileError(fileName, Format("La couche \"%s\" du fichier \"%s\" ne contient pas de polygones (%s)",
                                       {name, fileName, OGRGeometryTypeToName(layer->GetGeomType())}));
    return *layer;
  }
  const std::set<std::string> views = Views(ds);
  for (OGRLayer *layer : ds.GetLayers())
    if (!views.contains(layer->GetName()) && HoldsPolygons(*layer))
      return *layer;
  throw FileError(
      fileName, Format("Le fichier \"%s\" n'a aucune couche de polygones (couches : %s)", {fileName, LayerNames(ds)}));
}

int FieldIndex(OGRLayer &layer, const std::string &field, const std::string &fileName) {
  const int i = layer.GetLayerDefn()->GetFieldIndex(field.c_str());
  if (i < 0)
    throw FileError(fileName, Format("La couche \"%s\" du fichier \"%s\" n'a pas de champ \"%s\" (champs : %s)",
                                     {layer.GetName(), fileName, field, FieldNames(layer)}));
  return i;
}

// The conversion of the layer's coordinates to Lambert-93 (none when they are in it); its system
// is told in the journal.
TransformationPtr ConversionToLambert(OGRLayer &layer, const std::string &fileName, const std::string &srs) {
  const OGRSpatialReference *layerSystem = layer.GetSpatialRef();
  OGRSpatialReference given;
  if (!srs.empty()) {
    given = SystemFromText(srs, fileName);
    layerSystem = &given;
    HostMessage(Format("Système: %s (donné pour la couche)", {Describe(&given)}));
  } else if (layerSystem) {
    HostMessage(Format("Système: %s", {Describe(layerSystem)}));
  } else {
    OGREnvelope e;
    const bool known = layer.GetExtent(&e, TRUE) == OGRERR_NONE;
    if (known &&
        (e.MinX < LAMBERT93_MIN_X || e.MaxX > LAMBERT93_MAX_X || e.MinY < LAMBERT93_MIN_Y || e.MaxY > LAMBERT93_MAX_Y))
      throw FileError(fileName,
                      Format("La couche \"%s\" du fichier \"%s\" n'indique pas son système de coordonnées et ses "
                             "coordonnées (X %.2f à %.2f, Y %.2f à %.2f) ne sont pas en Lambert-93 : précisez son "
                             "système (--srs, ou le champ \"Système\" de l'import)",
                             {layer.GetName(), fileName, e.MinX, e.MaxX, e.MinY, e.MaxY}));
    HostMessage(
        Format("Système: aucun ; coordonnées dans l'étendue du Lambert-93, prises en Lambert-93 (%s)", {LAMBERT93}));
  }
  if (layerSystem)
    RequireOwnDataFiles(*layerSystem, fileName);
  if (layerSystem && !layerSystem->IsSame(&Lambert93()))
    return Transformation(*layerSystem, Lambert93(), fileName,
                          Format("du système %s vers le Lambert-93", {Describe(layerSystem)}));
  return nullptr;
}

// The fields that give the numbers and the names (-1: none), told in the journal.
struct LayerFields {
  int Id = -1;
  OGRFieldType IdType = OFTInteger;
  int Name = -1;
};

LayerFields ChooseFields(OGRLayer &layer, const std::string &fileName, const GisImportOptions &options) {
  LayerFields fields;
  if (!options.IdField.empty()) {
    fields.Id = FieldIndex(layer, options.IdField, fileName);
    fields.IdType = layer.GetLayerDefn()->GetFieldDefn(fields.Id)->GetType();
    const OGRFieldType t = fields.IdType;
    if (t != OFTInteger && t != OFTInteger64 && t != OFTString && t != OFTReal)
      throw FileError(fileName,
                      Format("Le champ \"%s\" de la couche \"%s\" du fichier \"%s\" n'est pas un champ "
                             "entier, réel ou texte (%s) : il ne peut pas donner les numéros",
                             {options.IdField, layer.GetName(), fileName, OGRFieldDefn::GetFieldTypeName(t)}));
  }
  if (!options.NameField.empty())
    fields.Name = FieldIndex(layer, options.NameField, fileName);
  const OGRFeatureDefn *defn = layer.GetLayerDefn();
  // No name field given: the first text field.
  for (int i = 0; i < defn->GetFieldCount() && options.NameField.empty() && fields.Name < 0; ++i)
    if (defn->GetFieldDefn(i)->GetType() == OFTString)
      fields.Name = i;
  HostMessage(fields.Id < 0 ? std::string("Numéros: position de l'entité dans la couche")
                            : Format("Numéros: champ %s", {defn->GetFieldDefn(fields.Id)->GetNameRef()}));
  HostMessage(fields.Name < 0 ? std::string("Noms: aucun champ texte")
                              : Format("Noms: champ %s", {defn->GetFieldDefn(fields.Name)->GetNameRef()}));
  return fields;
}

// A whole number written in a text field (" 44109 ", "-3"), or false.
bool WholeNumber(const std::string &text, int64_t &n) {
  size_t from = 0, to = text.size();
  while (from < to && std::isspace(static_cast<unsigned char>(text[from])))
    ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])))
    --to;
  const char *begin = text.data() + from, *end = text.data() + to;
  if (begin < end && *begin == '+')
    ++begin;
  const auto r = std::from_chars(begin, end, n);
  return begin < end && r.ec == std::errc() && r.ptr == end;
}

// The outlines of a layer's features, one feature after the other, each handed to `take`, and what
// they held.
class FeatureReader {
public:
  FeatureReader(const std::string &fileName, const std::string &layerName, const std::string &idField,
                LayerFields fields, TransformationPtr toLambert, const GisOutlineSink &take, GdalMessages &messages)
      : FFileName(fileName), FLayerName(layerName), FIdField(idField), FFields(fields),
        FToLambert(std::move(toLambert)), FTake(take), FMessages(messages) {}

  // The outlines of the next feature: one per polygon, holes dropped. A feature whose coordinates
  // the conversion to Lambert-93 cannot take is skipped (counted and named in Outside).
  void Read(OGRFeature &f) {
    ++Entites;
    const int64_t Numero = Number(f);
    const std::string Nom =
        FFields.Name >= 0 && f.IsFieldSetAndNotNull(FFields.Name) ? f.GetFieldAsString(FFields.Name) : "";
    const OGRGeometry *g = f.GetGeometryRef();
    FParts.clear();
    FMade.clear();
    CollectPolygons(g, FParts, FMade);
    if (FParts.empty()) {
      ++(g && !g->IsEmpty() ? SansPolygone : SansGeometrie);
      return;
    }
    FOutlines.resize(FParts.size());
    size_t rings = 0;
    int TrousEntite = 0;
    for (const OGRPolygon *part : FParts) {
      TrousEntite += part->getNumInteriorRings();
      if (Ring(part->getExteriorRing(), static_cast<int32_t>(Numero), Nom, FOutlines[rings]))
        ++rings;
      else if (!FConverted) {
        // What the conversion said is no reading error: the feature is skipped.
        FMessages.Forget();
        ++HorsDomaine;
        if (HorsDomaine <= kNamed)
          Outside += Format("%s%d (%s)", {HorsDomaine > 1 ? ", " : "", Entites, Nom});
        return;
      }
    }
    if (FParts.size() > 1) {
      ++Decoupees;
      HostMessage(Format("Entité %d (%s) : %d polygones, un contour par polygone", {Entites, Nom, FParts.size()}));
    }
    for (size_t k = 0; k < rings; ++k) {
      FTake(FOutlines[k]);
      ++Contours;
      if (!FOutlines[k].Points.empty() && !InLambert93Area(FOutlines[k])) {
        ++HorsZone;
        if (HorsZone == 1)
          PremierHorsZone = Format("entité %d (%s)", {Entites, Nom});
      }
    }
    if (TrousEntite > 0) {
      Trous += TrousEntite;
      HostMessage(
          Format("Entité %d (%s) : %d trou(s) supprimé(s), un contour n'a qu'un anneau", {Entites, Nom, TrousEntite}));
    }
  }

  static constexpr int64_t kNamed = 10;
  int64_t Contours = 0;
  int64_t Entites = 0, Decoupees = 0, Trous = 0, SansGeometrie = 0, SansPolygone = 0;
  // Features the conversion could not take, the first kNamed of them as "position (name)".
  int64_t HorsDomaine = 0;
  std::string Outside;
  // Outlines outside Lambert-93's area of use, and the first one's feature.
  int64_t HorsZone = 0;
  std::string PremierHorsZone;

private:
  [[noreturn]] void Refuse(const std::string &why) const {
    throw FileError(FFileName, Format("Entité %d de la couche \"%s\" du fichier \"%s\" : %s",
                                      {Entites, FLayerName, FFileName, why}));
  }

  // The feature's number: its field, or its 1-based position in the layer.
  int64_t Number(OGRFeature &f) const {
    int64_t Numero = Entites;
    if (FFields.Id >= 0) {
      if (!f.IsFieldSetAndNotNull(FFields.Id))
        Refuse(Format("le champ \"%s\" est vide", {FIdField}));
      if (FFields.IdType == OFTString) {
        const std::string text = f.GetFieldAsString(FFields.Id);
        if (!WholeNumber(text, Numero))
          Refuse(Format("le champ \"%s\" vaut \"%s\", qui n'est pas un nombre entier", {FIdField, text}));
      } else if (FFields.IdType == OFTReal) {
        const double v = f.GetFieldAsDouble(FFields.Id);
        if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9.0e18)
          Refuse(Format("le champ \"%s\" vaut %s, qui n'est pas un nombre entier",
                        {FIdField, f.GetFieldAsString(FFields.Id)}));
        Numero = static_cast<int64_t>(v);
      } else {
        Numero = f.GetFieldAsInteger64(FFields.Id);
      }
    }
    if (Numero < std::numeric_limits<int32_t>::min() || Numero > std::numeric_limits<int32_t>::max())
      Refuse(Format("numéro %d hors des entiers de 32 bits", {Numero}));
    return Numero;
  }

  static bool InLambert93Area(const GisOutline &o) {
    return std::all_of(o.Points.begin(), o.Points.end(), [](const TPoint2Df &p) {
      return p.X >= LAMBERT93_MIN_X && p.X <= LAMBERT93_MAX_X && p.Y >= LAMBERT93_MIN_Y && p.Y <= LAMBERT93_MAX_Y;
    });
  }

  // One outline from a polygon's outer ring, in Lambert-93, into `out`; false for an empty ring and
  // for one the conversion cannot take (FConverted false then).
  bool Ring(const OGRLinearRing *ring, int32_t Numero, const std::string &Nom, GisOutline &out) {
    FConverted = true;
    const int n = ring ? ring->getNumPoints() : 0;
    if (n == 0)
      return false;
    FX.resize(static_cast<size_t>(n));
    FY.resize(static_cast<size_t>(n));
    ring->getPoints(FX.data(), sizeof(double), FY.data(), sizeof(double));
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(FX[static_cast<size_t>(i)]) || !std::isfinite(FY[static_cast<size_t>(i)]))
        Refuse(Format("coordonnée non finie (%g %g)", {FX[static_cast<size_t>(i)], FY[static_cast<size_t>(i)]}));
    // The ring's closing point is not a corner.
    const int corners = n > 1 && FX[0] == FX[n - 1] && FY[0] == FY[n - 1] ? n - 1 : n;
    if (FToLambert) {
      FSuccess.assign(static_cast<size_t>(corners), TRUE);
      FToLambert->Transform(static_cast<size_t>(corners), FX.data(), FY.data(), nullptr, nullptr, FSuccess.data());
      for (int i = 0; i < corners && FConverted; ++i)
        FConverted = FSuccess[static_cast<size_t>(i)] && std::isfinite(FX[static_cast<size_t>(i)]) &&
                     std::isfinite(FY[static_cast<size_t>(i)]);
      if (!FConverted)
        return false;
    }
    out.Numero = Numero;
    out.Nom = Nom;
    out.Points.resize(static_cast<size_t>(corners));
    for (int i = 0; i < corners; ++i)
      out.Points[static_cast<size_t>(i)] = {FX[static_cast<size_t>(i)], FY[static_cast<size_t>(i)]};
    return true;
  }

  const std::string &FFileName;
  const std::string &FLayerName;
  const std::string &FIdField;
  const LayerFields FFields;
  const TransformationPtr FToLambert;
  const GisOutlineSink &FTake;
  GdalMessages &FMessages;
  std::vector<GisOutline> FOutlines;
  bool FConverted = true;
  std::vector<const OGRPolygon *> FParts;
  std::vector<std::unique_ptr<OGRGeometry>> FMade;
  std::vector<double> FX, FY;
  std::vector<int> FSuccess;
};

// While it lives, SQLite's work for the dataset (a GeoPackage or SQLite file) stops when the
// progress asks to.
class SqliteCancel {
public:
  SqliteCancel(GDALDataset &ds, Progress &progress)
      : FDb(static_cast<sqlite3 *>(ds.GetInternalHandle("SQLITE_HANDLE"))) {
    if (FDb)
      sqlite3_progress_handler(FDb, 10000, &SqliteCancel::Stop, &progress);
  }
  ~SqliteCancel() {
    if (FDb)
      sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
  }
  SqliteCancel(const SqliteCancel &) = delete;
  SqliteCancel &operator=(const SqliteCancel &) = delete;

private:
  static int Stop(void *progress) { return static_cast<Progress *>(progress)->Cancelled() ? 1 : 0; }
  sqlite3 *FDb;
};

} // namespace

GisFileInfo ReadLayers(const std::string &fileName) {
  GdalMessages messages;
  DatasetPtr ds = OpenForReading(fileName);
  GisFileInfo info;
  info.Driver = ds->GetDriver()->GetDescription();
  const std::set<std::string> views = Views(*ds);
  for (OGRLayer *layer : ds->GetLayers()) {
    if (views.contains(layer->GetName()))
      continue;
    info.Layers.push_back(DescribeLayer(*layer));
    if (info.DefaultLayer < 0 && info.Layers.back().Polygons)
      info.DefaultLayer = static_cast<int>(info.Layers.size()) - 1;
  }
  return info;
}

void ReadLayer(const std::string &fileName, const GisImportOptions &options, const GisOutlineSink &take,
               Progress &progress) {
  GdalMessages messages;
  DatasetPtr ds = OpenForReading(fileName);
  // A GeoPackage's SQL view computes its rows as they are read, and may take long before the next
  // one (or before the first, which GDAL reads to learn the layer's system): the cancel is looked
  // at while SQLite works.
  const SqliteCancel cancel(*ds, progress);
  GDALDriver *driver = ds->GetDriver();
  const char *longName = driver->GetMetadataItem(GDAL_DMD_LONGNAME);
  HostMessage(Format("Fichier: %s (%s)", {fileName, longName ? longName : driver->GetDescription()}));
  OGRLayer &layer = ChooseLayer(*ds, fileName, options.Layer);
  // Learning the system may read a view's first row: a cancel there stops here, not as a layer
  // without a system.
  layer.GetSpatialRef();
  progress.CheckCancelled();
  const std::string layerName = layer.GetName();
  HostMessage(Format("Couche: %s (%s)", {layerName, OGRGeometryTypeToName(layer.GetGeomType())}));
  TransformationPtr toLambert = ConversionToLambert(layer, fileName, options.Srs);
  const LayerFields fields = ChooseFields(layer, fileName, options);

  FeatureReader reader(fileName, layerName, options.IdField, fields, std::move(toLambert), take, messages);
  const int64_t Total = std::max<GIntBig>(layer.GetFeatureCount(FALSE), 0);
  messages.Forget();
  layer.ResetReading();
  for (OGRFeatureUniquePtr f(layer.GetNextFeature()); f; f.reset(layer.GetNextFeature())) {
    reader.Read(*f);
    progress.CheckCancelled();
    // A feature GDAL could not read whole (a damaged attribute table) stops the import here.
    if (messages.Failed())
      throw FileError(fileName, Format("Impossible de lire le fichier \"%s\" (couche \"%s\", entité %d) : %s",
                                       {fileName, layerName, reader.Entites, messages.Reason("erreur de lecture")}));
    progress.Advance(reader.Entites, Total);
  }
  progress.CheckCancelled();
  if (messages.Failed())
    throw FileError(fileName, Format("Impossible de lire le fichier \"%s\" (couche \"%s\") : %s",
                                     {fileName, layerName, messages.Reason("erreur de lecture")}));
  if (reader.Contours == 0 && reader.SansPolygone > 0)
    throw FileError(fileName, Format("La couche \"%s\" du fichier \"%s\" ne contient pas de polygones (%d entités, "
                                     "points ou lignes)",
                                     {layerName, fileName, reader.SansPolygone}));
  if (reader.HorsDomaine > 0)
    HostWarning(Format(
        "Fichier \"%s\" : %d entité(s) hors du domaine de la conversion vers le Lambert-93, "
        "ignorée(s) : %s%s",
        {fileName, reader.HorsDomaine, reader.Outside, reader.HorsDomaine > FeatureReader::kNamed ? ", ..." : ""}));
  // Nothing to import is no import: the caller keeps what it had.
  if (reader.Contours == 0)
    throw FileError(fileName, Format("La couche \"%s\" du fichier \"%s\" ne donne aucun contour (%d entités, %d sans "
                                     "géométrie, %d hors du domaine de la conversion)",
                                     {layerName, fileName, reader.Entites, reader.SansGeometrie, reader.HorsDomaine}));
  if (reader.HorsZone > 0)
    HostWarning(Format("Fichier \"%s\" : %d contour(s) hors de la zone d'emploi du Lambert-93 (X %.0f à %.0f, Y %.0f "
                       "à %.0f), le premier de l'%s",
                       {fileName, reader.HorsZone, LAMBERT93_MIN_X, LAMBERT93_MAX_X, LAMBERT93_MIN_Y, LAMBERT93_MAX_Y,
                        reader.PremierHorsZone}));
  HostMessage(Format("Entités lues: %d", {reader.Entites}));
  HostMessage(Format("Contours créés: %d", {reader.Contours}));
  HostMessage(Format("Entités découpées (multi-polygones): %d", {reader.Decoupees}));
  HostMessage(Format("Trous supprimés: %d", {reader.Trous}));
  HostMessage(Format("Entités sans géométrie ignorées: %d", {reader.SansGeometrie}));
  if (reader.SansPolygone > 0)
    HostMessage(Format("Entités sans polygone (points, lignes) ignorées: %d", {reader.SansPolygone}));
}
