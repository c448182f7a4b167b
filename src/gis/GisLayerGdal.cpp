// The GIS module: GIS layers in and out through GDAL, loaded by formats/GisLayer.cpp the first time
// a layer is read or written (see formats/GisModule.h).
#include "formats/GisLayer.h"
#include "formats/GisModule.h"

#include "base/Colours.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/PendingEvents.h"
#include "base/Utf8.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "io/TextFile.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Text shown in the message when a layer without a system is taken as Lambert-93; the system
// object itself comes from Lambert93().
constexpr const char *LAMBERT93 = "EPSG:2154";

// EPSG's area of use of Lambert-93 (France, Corsica and their waters, 9.86°W to 10.38°E,
// 41.15°N to 51.56°N) in its own metres: coordinates of a layer without a system that all lie in
// it are taken as Lambert-93.
constexpr double LAMBERT93_MIN_X = -378306.0, LAMBERT93_MAX_X = 1320650.0;
constexpr double LAMBERT93_MIN_Y = 6005281.0, LAMBERT93_MAX_Y = 7235613.0;

// Every entry point below that opens or creates a dataset calls this first. call_once makes
// concurrent first calls wait until registration is done.
void RegisterGdal() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// GDAL's messages while an operation runs are kept, not printed: the first failure is the reason
// our error gives.
class GdalMessages {
public:
  // Handlers form a stack, so while an inner GdalMessages is alive (in OpenForReading or
  // Transformation), it catches the reports and the outer one sees none. CPLErrorReset drops an
  // error left from an earlier call.
  GdalMessages() {
    CPLPushErrorHandlerEx(&GdalMessages::Handler, this);
    CPLErrorReset();
  }
  // Pops whichever handler is on top, so instances must end in the reverse order of their
  // creation, as scoped locals do.
  ~GdalMessages() { CPLPopErrorHandler(); }
  // A copy would hold a second object that the pushed handler never points at, and it would pop
  // the stack a second time on destruction.
  GdalMessages(const GdalMessages &) = delete;
  GdalMessages &operator=(const GdalMessages &) = delete;

  bool Failed() const { return FFailed; }
  std::string Reason(const char *fallback) const { return FReason.empty() ? fallback : FReason; }
  // Lets a caller drop failures seen so far. Import calls it before reading features so that only
  // reading errors end the import.
  void Forget() {
    FFailed = false;
    FReason.clear();
  }

private:
  // Only the first failure or fatal error is kept. Warnings and any later failure are ignored, so
  // Reason gives the earliest cause. A null message is stored as empty, and Reason then returns
  // the fallback.
  static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum, const char *message) {
    auto *self = static_cast<GdalMessages *>(CPLGetErrorHandlerUserData());
    if ((level == CE_Failure || level == CE_Fatal) && !self->FFailed) {
      self->FFailed = true;
      self->FReason = message ? message : "";
    }
  }
  bool FFailed = false;
  std::string FReason;
};

// GDALClose is where drivers write what they buffered, so closing through this deleter can itself
// report failures. A DatasetPtr closes its dataset when it leaves scope, including during
// unwinding.
struct DatasetClose {
  void operator()(GDALDataset *d) const { GDALClose(GDALDataset::ToHandle(d)); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetClose>;

// A file that could not be written: GDAL's own reason when it gave one, else `fallback`.
[[noreturn]] void CannotWrite(const std::string &fileName, const GdalMessages &messages, const char *fallback) {
  throw FileError(fileName,
                  Format("Impossible d'écrire le fichier \"%s\" : %s", {fileName, messages.Reason(fallback)}));
}

// Ends the writing of a dataset: its transaction when one was started, then the file closed.
void FinishWriting(DatasetPtr &ds, bool transactions, const std::string &fileName, const GdalMessages &messages) {
  // The commit happens while the dataset is still open. If it fails, the throw leaves ds still
  // owned by the caller, whose DatasetPtr then closes it as the stack unwinds.
  if (transactions && ds->CommitTransaction() != OGRERR_NONE)
    CannotWrite(fileName, messages, "GDAL ne peut pas terminer l'écriture");
  // Closing flushes the file, so failures reported during the close appear only in messages, which
  // is checked right after.
  ds.reset();
  if (messages.Failed())
    CannotWrite(fileName, messages, "erreur d'écriture");
}

struct TransformationDelete {
  // DestroyCT frees a transformation made by OGRCreateCoordinateTransformation.
  void operator()(OGRCoordinateTransformation *t) const { OGRCoordinateTransformation::DestroyCT(t); }
};
using TransformationPtr = std::unique_ptr<OGRCoordinateTransformation, TransformationDelete>;

// Longitude before latitude, easting before northing, whatever the system's definition says.
OGRSpatialReference SystemFromEpsg(int code) {
  OGRSpatialReference s;
  s.importFromEPSG(code);
  // Without this, GDAL follows the authority's axis order, which puts latitude first for
  // EPSG:4326. The x and y arrays given to Transform would then be read swapped.
  s.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return s;
}

// Made once and never destroyed: at exit, GDAL's own state may be gone before it.
const OGRSpatialReference &Lambert93() {
  // The function-local static is initialised once, even with concurrent first calls. Callers share
  // one const object, and ExportPoints takes a copy of it.
  static const OGRSpatialReference *s = new OGRSpatialReference(SystemFromEpsg(2154));
  return *s;
}

// A system given by the user ("EPSG:2154", a WKT or PROJ text, ...). Reading a file or the network
// to find it is not allowed: the text alone says what the system is.
OGRSpatialReference SystemFromText(const std::string &text, const std::string &fileName) {
  OGRSpatialReference s;
  // An empty text and a text GDAL cannot parse under these limitations give the same
  // unknown-system error, naming the text and the file.
  if (text.empty() ||
      s.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) != OGRERR_NONE)
    throw FileError(fileName, Format("Système de coordonnées inconnu : \"%s\" (fichier \"%s\")", {text, fileName}));
  // Same axis order as SystemFromEpsg, so coordinates of a given system go x first through
  // Transform.
  s.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return s;
}

// "EPSG:2154 (RGF93 v1 / Lambert-93)", or the name alone when the system has no authority code.
std::string Describe(const OGRSpatialReference *s) {
  // A null system gives an empty string. A system with a code but no name shows "sans nom" inside
  // the parentheses.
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
  // This local object catches the reason GDAL or PROJ gives when no transformation links the two
  // systems, and that reason goes into the error. `what` names the direction for the message.
  GdalMessages messages;
  TransformationPtr t(OGRCreateCoordinateTransformation(&from, &to));
  if (!t)
    throw FileError(fileName, Format("Pas de conversion de coordonnées %s pour le fichier \"%s\" : %s",
                                     {what, fileName, messages.Reason("systèmes incompatibles")}));
  return t;
}

// --- reading ---

// A Shapefile keeps its positions in the .shx and its fields in the .dbf beside the .shp. GDAL
// opens one without its .dbf as a layer without fields, numbers and names lost without a word.
void CheckShapefileParts(const std::string &fileName) {
  fs::path shp(fileName);
  const std::string extension = shp.extension().string();
  // Only names ending in .shp, in any letter case, are checked; every other format is left to
  // GDAL.
  if (LowerCaseAscii(extension) != ".shp")
    return;
  // Each part is looked for with a lower-case and an upper-case extension. For example,
  // "roads.SHP" beside "roads.shx" and "roads.DBF" passes. A mixed case such as ".Dbf" is not
  // found, and the error names the lower-case path.
  for (const char *part : {".shx", ".dbf"}) {
    std::error_code ec;
    fs::path lower = shp, upper = shp;
    lower.replace_extension(part);
    std::string upperPart = part;
    std::transform(upperPart.begin(), upperPart.end(), upperPart.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    upper.replace_extension(upperPart);
    // fs::exists returns false when it cannot check, so a part that cannot be checked counts as
    // missing.
    if (!fs::exists(lower, ec) && !fs::exists(upper, ec))
      throw FileError(fileName, Format("Impossible d'ouvrir le fichier \"%s\" : le fichier \"%s\" du Shapefile manque",
                                       {fileName, lower.string()}));
  }
}

DatasetPtr OpenVector(const std::string &fileName, const char *const *drivers, const char *const *options) {
  // Null drivers let every registered vector driver try the file, read-only. A null result means
  // none took it.
  return DatasetPtr(GDALDataset::Open(fileName.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options));
}

// The file as GDAL reads it, with the options that make a few drivers give the fields as written:
// CSV guesses field types and hides the WKT column, GML hides its gml_id.
DatasetPtr OpenForReading(const std::string &fileName) {
  RegisterGdal();
  std::error_code ec;
  // Only files and folders: never a URL or a database connection that GDAL would also open.
  if (!fs::exists(fileName, ec))
    ThrowCannotOpen(fileName, ENOENT);
  CheckShapefileParts(fileName);
  // Catches reports from both opens, so a failure gives GDAL's own reason rather than the
  // fallback.
  GdalMessages messages;
  DatasetPtr ds = OpenVector(fileName, nullptr, nullptr);
  auto cannotOpen = [&] {
    throw FileError(fileName, Format("Impossible d'ouvrir le fichier \"%s\" : %s",
                                     {fileName, messages.Reason("GDAL n'y reconnaît aucune couche vectorielle")}));
  };
  if (!ds)
    cannotOpen();
  const std::string driver = ds->GetDriver()->GetDescription();
  static const char *const csv[] = {"AUTODETECT_TYPE=YES", "KEEP_GEOM_COLUMNS=NO", nullptr};
  static const char *const gml[] = {"EXPOSE_GML_ID=NO", nullptr};
  // Only the CSV and GML drivers are reopened; for any other driver, the first dataset is returned
  // as is.
  const char *const *options = driver == "CSV" ? csv : driver == "GML" ? gml : nullptr;
  if (options) {
    // The second open is limited to the driver that recognised the file, so the options go only to
    // the driver that understands them.
    const char *const only[] = {driver.c_str(), nullptr};
    ds.reset();
    ds = OpenVector(fileName, only, options);
    if (!ds)
      cannotOpen();
  }
  return ds;
}

bool IsPolygonType(OGRwkbGeometryType t) {
  // wkbFlatten drops Z and M, so 3D or measured polygon layers count too. Curved surfaces count
  // because CollectPolygons makes lines of them.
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
  // Such a declared type says nothing about the features. HoldsPolygons reads these layers, and
  // ChooseLayer accepts them by name without reading.
  const OGRwkbGeometryType f = wkbFlatten(t);
  return f == wkbUnknown || f == wkbGeometryCollection;
}

// The polygons of a geometry: itself, or those among its parts (multi-polygon, collection), curves
// made into lines (kept in `made`). Points and lines give none.
void CollectPolygons(const OGRGeometry *g, std::vector<const OGRPolygon *> &out,
                     std::vector<std::unique_ptr<OGRGeometry>> &made) {
  // Pointers put in `out` point into g or into `made`. They stay valid only while the feature
  // owning g and the `made` vector both live.
  if (!g || g->IsEmpty())
    return;
  switch (wkbFlatten(g->getGeometryType())) {
  case wkbPolygon:
    out.push_back(g->toPolygon());
    break;
  case wkbCurvePolygon:
    // getLinearGeometry returns a new geometry of straight segments, kept in `made` because `out`
    // holds a raw pointer into it. `made` stores unique_ptrs, so growing it does not move the
    // geometries they point to.
    made.emplace_back(g->getLinearGeometry());
    CollectPolygons(made.back().get(), out, made);
    break;
  case wkbMultiPolygon:
  case wkbMultiSurface:
  // Collections may nest. Members are searched in order, so `out` follows the order of the file.
  case wkbGeometryCollection: {
    const OGRGeometryCollection *c = g->toGeometryCollection();
    for (int i = 0; i < c->getNumGeometries(); ++i)
      CollectPolygons(c->getGeometryRef(i), out, made);
    break;
  }
  // Points, lines and their multi forms add nothing.
  default:
    break;
  }
}

bool HoldsPolygons(OGRLayer &layer) {
  const OGRwkbGeometryType t = layer.GetGeomType();
  // A declared polygon type is trusted without reading. Only undeclared layers are scanned, and
  // the scan stops after the first feature that has a polygon; that can mean reading the whole
  // layer.
  if (IsPolygonType(t))
    return true;
  if (!IsUndeclaredType(t))
    return false;
  // Read until a polygon shows up.
  std::vector<const OGRPolygon *> parts;
  std::vector<std::unique_ptr<OGRGeometry>> made;
  // Reading is reset before the scan so it starts at the first feature, and after it so the next
  // reader, such as Import, starts there too.
  layer.ResetReading();
  bool found = false;
  for (OGRFeatureUniquePtr f(layer.GetNextFeature()); f && !found; f.reset(layer.GetNextFeature())) {
    CollectPolygons(f->GetGeometryRef(), parts, made);
    found = !parts.empty();
  }
  layer.ResetReading();
  return found;
}

// The Integer and Text flags match what Import accepts: an id field must be OFTInteger or
// OFTInteger64, and the default name field is the first OFTString. HoldsPolygons may read every
// feature of the layer.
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

// Used in ChooseLayer's error messages; "aucune" stands for a dataset without layers.
std::string LayerNames(GDALDataset &ds) {
  std::string names;
  for (OGRLayer *l : ds.GetLayers()) {
    if (!names.empty())
      names += ", ";
    names += Format("%s (%s)", {l->GetName(), OGRGeometryTypeToName(l->GetGeomType())});
  }
  return names.empty() ? "aucune" : names;
}

// Used in FieldIndex's error message; "aucun" stands for a layer without fields.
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

// A named layer is accepted if its declared type is polygonal or undeclared, without reading it.
// An undeclared layer that turns out to hold no polygon is reported by Import after reading.
// Without a name, the first layer holding polygons is taken, which is the same layer ReadLayers
// reports as DefaultLayer.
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
  for (OGRLayer *layer : ds.GetLayers())
    if (HoldsPolygons(*layer))
      return *layer;
  throw FileError(
      fileName, Format("Le fichier \"%s\" n'a aucune couche de polygones (couches : %s)", {fileName, LayerNames(ds)}));
}

int FieldIndex(OGRLayer &layer, const std::string &field, const std::string &fileName) {
  // A negative index means the layer has no such field. The error then lists the layer's fields so
  // the user can choose one.
  const int i = layer.GetLayerDefn()->GetFieldIndex(field.c_str());
  if (i < 0)
    throw FileError(fileName, Format("La couche \"%s\" du fichier \"%s\" n'a pas de champ \"%s\" (champs : %s)",
                                     {layer.GetName(), fileName, field, FieldNames(layer)}));
  return i;
}

GisFileInfo ReadLayers(const std::string &fileName) {
  // Reports raised while layers are described are collected here rather than printed, and none of
  // them turns into an error.
  GdalMessages messages;
  DatasetPtr ds = OpenForReading(fileName);
  GisFileInfo info;
  info.Driver = ds->GetDriver()->GetDescription();
  for (OGRLayer *layer : ds->GetLayers()) {
    info.Layers.push_back(DescribeLayer(*layer));
    // Only the first layer with polygons is recorded. When no layer has any, DefaultLayer keeps
    // the value GisFileInfo starts with.
    if (info.DefaultLayer < 0 && info.Layers.back().Polygons)
      info.DefaultLayer = static_cast<int>(info.Layers.size()) - 1;
  }
  return info;
}

void Import(const std::string &fileName, const GisImportOptions &options, TListePolygonesSHP &Liste) {
  AfficherMessage(Format("%s.ImportCoucheSIG(%s)", {TListePolygonesSHP::ClassName, fileName}));
  // Catches reports for the whole import, outside the inner scopes of OpenForReading and
  // Transformation. Forget clears what it caught before the features are read.
  GdalMessages messages;
  DatasetPtr ds = OpenForReading(fileName);
  GDALDriver *driver = ds->GetDriver();
  const char *longName = driver->GetMetadataItem(GDAL_DMD_LONGNAME);
  AfficherMessage(Format("Fichier: %s (%s)", {fileName, longName ? longName : driver->GetDescription()}));
  OGRLayer &layer = ChooseLayer(*ds, fileName, options.Layer);
  const std::string layerName = layer.GetName();
  AfficherMessage(Format("Couche: %s (%s)", {layerName, OGRGeometryTypeToName(layer.GetGeomType())}));

  // The system, and the conversion to Lambert-93 when it is another one.
  TransformationPtr toLambert;
  // A system given in the options overrides the layer's own. With neither, the layer's extent
  // decides.
  const OGRSpatialReference *layerSystem = layer.GetSpatialRef();
  OGRSpatialReference given;
  if (!options.Srs.empty()) {
    given = SystemFromText(options.Srs, fileName);
    layerSystem = &given;
    AfficherMessage(Format("Système: %s (donné pour la couche)", {Describe(&given)}));
  } else if (layerSystem) {
    AfficherMessage(Format("Système: %s", {Describe(layerSystem)}));
  } else {
    OGREnvelope e;
    // With force set, GetExtent may read every feature. If no extent can be found, the layer is
    // taken as Lambert-93 without the range check.
    const bool known = layer.GetExtent(&e, TRUE) == OGRERR_NONE;
    // Any side outside the range is enough. For example, degrees with X 2.1 to 2.5 and Y 48.8 to
    // 48.9 fail because MinY 48.8 is below 6005281, so the user is asked for a system.
    if (known &&
        (e.MinX < LAMBERT93_MIN_X || e.MaxX > LAMBERT93_MAX_X || e.MinY < LAMBERT93_MIN_Y || e.MaxY > LAMBERT93_MAX_Y))
      throw FileError(fileName,
                      Format("La couche \"%s\" du fichier \"%s\" n'indique pas son système de coordonnées et ses "
                             "coordonnées (X %.2f à %.2f, Y %.2f à %.2f) ne sont pas en Lambert-93 : précisez son "
                             "système (--srs, ou le champ \"Système\" de l'import)",
                             {layerName, fileName, e.MinX, e.MaxX, e.MinY, e.MaxY}));
    AfficherMessage(
        Format("Système: aucun ; coordonnées dans l'étendue du Lambert-93, prises en Lambert-93 (%s)", {LAMBERT93}));
  }
  // No transformation is made when the layer is already Lambert-93, or when no system is known and
  // the coordinates passed the range check. IsSame compares definitions, so a Lambert-93 read from
  // WKT also matches.
  if (layerSystem && !layerSystem->IsSame(&Lambert93()))
    toLambert = Transformation(*layerSystem, Lambert93(), fileName,
                               Format("du système %s vers le Lambert-93", {Describe(layerSystem)}));

  // -1 means no field. Numbers then come from the feature's position, and names stay empty.
  int idIndex = -1, nameIndex = -1;
  if (!options.IdField.empty()) {
    idIndex = FieldIndex(layer, options.IdField, fileName);
    const OGRFieldType t = layer.GetLayerDefn()->GetFieldDefn(idIndex)->GetType();
    // Only integer fields can give numbers. A real or text field is refused rather than converted.
    if (t != OFTInteger && t != OFTInteger64)
      throw FileError(fileName, Format("Le champ \"%s\" de la couche \"%s\" du fichier \"%s\" n'est pas un champ "
                                       "entier (%s) : il ne peut pas donner les numéros",
                                       {options.IdField, layerName, fileName, OGRFieldDefn::GetFieldTypeName(t)}));
  }
  if (!options.NameField.empty())
    nameIndex = FieldIndex(layer, options.NameField, fileName);
  const OGRFeatureDefn *defn = layer.GetLayerDefn();
  // No name field given: the first text field.
  for (int i = 0; i < defn->GetFieldCount() && options.NameField.empty() && nameIndex < 0; ++i)
    if (defn->GetFieldDefn(i)->GetType() == OFTString)
      nameIndex = i;
  AfficherMessage(idIndex < 0 ? std::string("Numéros: position de l'entité dans la couche")
                              : Format("Numéros: champ %s", {defn->GetFieldDefn(idIndex)->GetNameRef()}));
  AfficherMessage(nameIndex < 0 ? std::string("Noms: aucun champ texte")
                                : Format("Noms: champ %s", {defn->GetFieldDefn(nameIndex)->GetNameRef()}));

  // Read into a list of our own: the working list changes only once the whole layer is read.
  std::vector<std::unique_ptr<TPolygoneSHP>> Lus;
  // Entites counts every feature read, from 1. Decoupees counts features split into several
  // outlines, Trous the holes dropped, SansGeometrie the features with no geometry or an empty
  // one, and SansPolygone those whose geometry holds no polygon.
  int64_t Entites = 0, Decoupees = 0, Trous = 0, SansGeometrie = 0, SansPolygone = 0;
  // Without force, GetFeatureCount may return -1 when counting would be costly; that is clamped to
  // 0 for the progress.
  const int64_t Total = std::max<GIntBig>(layer.GetFeatureCount(FALSE), 0);
  // These are reused for every feature so their storage is not reallocated each time. `parts`
  // points into the feature's geometry or into `made`, so both are cleared together.
  std::vector<const OGRPolygon *> parts;
  std::vector<std::unique_ptr<OGRGeometry>> made;
  std::vector<double> xs, ys;
  // Anything caught while choosing the layer and its system is dropped, so the check after the
  // loop reports reading errors only.
  messages.Forget();
  // Reading restarts at the first feature, whatever GetExtent or HoldsPolygons did to the
  // position.
  layer.ResetReading();
  for (OGRFeatureUniquePtr f(layer.GetNextFeature()); f; f.reset(layer.GetNextFeature())) {
    ++Entites;
    ProcessPendingEvents(Entites, Total);
    // Without an id field, the number is the feature's 1-based position: the third feature gets 3.
    int64_t Numero = Entites;
    if (idIndex >= 0) {
      if (!f->IsFieldSetAndNotNull(idIndex))
        throw FileError(fileName, Format("Entité %d de la couche \"%s\" du fichier \"%s\" : le champ \"%s\" est vide",
                                         {Entites, layerName, fileName, options.IdField}));
      // GetFieldAsInteger64 reads both OFTInteger and OFTInteger64 fields without loss.
      Numero = f->GetFieldAsInteger64(idIndex);
    }
    // Outline numbers are int32_t. A value outside that range, such as 3000000000, is refused
    // rather than truncated.
    if (Numero < std::numeric_limits<int32_t>::min() || Numero > std::numeric_limits<int32_t>::max())
      throw FileError(fileName, Format("Entité %d de la couche \"%s\" du fichier \"%s\" : numéro %d hors des "
                                       "entiers de 32 bits",
                                       {Entites, layerName, fileName, Numero}));
    // An unset or null name field gives an empty name.
    const std::string Nom = nameIndex >= 0 && f->IsFieldSetAndNotNull(nameIndex) ? f->GetFieldAsString(nameIndex) : "";
    const OGRGeometry *g = f->GetGeometryRef();
    parts.clear();
    made.clear();
    CollectPolygons(g, parts, made);
    if (parts.empty()) {
      // CollectPolygons gives nothing both for a missing or empty geometry and for points or
      // lines, so the geometry itself decides which counter grows.
      ++(g && !g->IsEmpty() ? SansPolygone : SansGeometrie);
      continue;
    }
    // Each polygon of a multi-polygon becomes its own outline with the same number and name, so
    // numbers may repeat in the list.
    if (parts.size() > 1) {
      ++Decoupees;
      AfficherMessage(Format("Entité %d (%s) : %d polygones, un contour par polygone", {Entites, Nom, parts.size()}));
    }
    int TrousEntite = 0;
    for (const OGRPolygon *part : parts) {
      // Holes are counted but never read: only the exterior ring becomes an outline.
      TrousEntite += part->getNumInteriorRings();
      const OGRLinearRing *ring = part->getExteriorRing();
      const int n = ring ? ring->getNumPoints() : 0;
      // An empty ring adds no outline, but its holes were already counted.
      if (n == 0)
        continue;
      xs.resize(static_cast<size_t>(n));
      ys.resize(static_cast<size_t>(n));
      // Strides of sizeof(double) fill xs and ys as two plain arrays.
      ring->getPoints(xs.data(), sizeof(double), ys.data(), sizeof(double));
      // The ring's closing point is not a corner: ClosePolygone repeats the first corner, as the
      // other imports do.
      const int corners = n > 1 && xs[0] == xs[n - 1] && ys[0] == ys[n - 1] ? n - 1 : n;
      // Only the corners are converted; the closing point is never read afterwards. A false result
      // stops the whole import, since the list has not changed yet.
      if (toLambert && !toLambert->Transform(static_cast<size_t>(corners), xs.data(), ys.data()))
        throw FileError(fileName, Format("Entité %d de la couche \"%s\" du fichier \"%s\" : coordonnées hors du "
                                         "domaine de la conversion vers le Lambert-93",
                                         {Entites, layerName, fileName}));
      auto P = std::make_unique<TPolygoneSHP>();
      P->SetNumero(static_cast<int32_t>(Numero));
      P->SetNom(Nom);
      // Colours cycle by the outline's position among those read, not by its number.
      P->SetCouleur(CycledImportColour(static_cast<int32_t>(Lus.size())));
      // Room for one more vertex than the corners, for the one ClosePolygone adds.
      P->ReserveSommets(static_cast<size_t>(corners) + 1);
      for (int i = 0; i < corners; ++i)
        P->AddSommetByXY(xs[i], ys[i]);
      P->ClosePolygone();
      Lus.push_back(std::move(P));
    }
    if (TrousEntite > 0) {
      Trous += TrousEntite;
      AfficherMessage(
          Format("Entité %d (%s) : %d trou(s) supprimé(s), un contour n'a qu'un anneau", {Entites, Nom, TrousEntite}));
    }
  }
  if (messages.Failed())
    throw FileError(fileName, Format("Impossible de lire le fichier \"%s\" (couche \"%s\") : %s",
                                     {fileName, layerName, messages.Reason("erreur de lecture")}));
  if (Lus.empty() && SansPolygone > 0)
    throw FileError(fileName, Format("La couche \"%s\" du fichier \"%s\" ne contient pas de polygones (%d entités, "
                                     "points ou lignes)",
                                     {layerName, fileName, SansPolygone}));

  if (Lus.empty() && Entites > 0)
    AfficherAvertissement(Format("Fichier \"%s\" : aucun contour lu (couche \"%s\", %d entités sans géométrie)",
                                 {fileName, layerName, SansGeometrie}));
  AfficherMessage(Format("Entités lues: %d", {Entites}));
  AfficherMessage(Format("Contours créés: %d", {Lus.size()}));
  AfficherMessage(Format("Entités découpées (multi-polygones): %d", {Decoupees}));
  AfficherMessage(Format("Trous supprimés: %d", {Trous}));
  AfficherMessage(Format("Entités sans géométrie ignorées: %d", {SansGeometrie}));
  if (SansPolygone > 0)
    AfficherMessage(Format("Entités sans polygone (points, lignes) ignorées: %d", {SansPolygone}));

  // The working list is replaced only here, after every check in this function that can throw, so
  // a failed import leaves it as it was.
  Liste.ClearListePolygones();
  for (auto &P : Lus)
    Liste.AddPolygone(std::move(P));
  Liste.SetMiniMaxi(false, 0.0);
  for (int32_t i = 0; i < Liste.GetNbPolygones(); ++i) {
    const TPolygoneSHP &P = Liste.GetPolygone(i);
    AfficherMessage(Format("Polygone: %d: %s (%d sommets)", {P.GetNumero(), P.GetNom(), P.GetNbSommets()}));
  }
}

// --- writing ---

// One outline to write, its ring in Lambert-93.
struct Outline {
  // One Outline is reused for every index, and Clear empties only the points. Each OutlineAt
  // callback must therefore set Numero, Nom and Couleur every time.
  int32_t Numero = 0;
  std::string Nom;
  TGraphicsColor Couleur = 0;
  std::vector<double> X, Y;
  void Clear() {
    X.clear();
    Y.clear();
  }
  void Add(double x, double y) {
    X.push_back(x);
    Y.push_back(y);
  }
  // The ring ends on its first point.
  void Close() {
    // An empty outline stays empty, and one already closed gets no second copy of its first point.
    if (!X.empty() && (X.front() != X.back() || Y.front() != Y.back()))
      Add(X.front(), Y.front());
  }
  // Shoelace formula over consecutive points, which relies on the closing point that Close adds;
  // the absolute value ignores winding. For example, (0,0),(2,0),(2,1),(0,1),(0,0) sums 0+2+2+0=4,
  // giving an area of 2.
  double Area() const {
    double twice = 0.0;
    for (size_t i = 0; i + 1 < X.size(); ++i)
      twice += X[i] * Y[i + 1] - X[i + 1] * Y[i];
    return std::fabs(twice) / 2.0;
  }
};

using OutlineAt = std::function<void(int32_t, Outline &)>;

// A folder beside the target for the output's parts, removed with what it still holds. The target
// is the file a symbolic link points to; the parts replace the older ones as AtomicTextWriter
// replaces a file (io/TextFile.h): permissions kept, a file the user may not write refused, data on
// the disk before the renames.
class PartsFolder {
public:
  explicit PartsFolder(const std::string &target) : FFileName(target), FTarget(FollowLinks(target)) {
    RequireReplaceable(FFileName, FTarget);
    const fs::path t(FTarget);
    // Parts end up in the target's folder, or in the current folder for a bare name such as
    // "out.gpkg".
    FDir = t.parent_path().empty() ? fs::path(".") : t.parent_path();
    std::string path;
    FLock = CreateLockedTemporaryFolder(FDir.string(), FFileName, path);
    FPath = path;
  }
  // Runs on every exit, whether something was thrown or not. Parts not yet moved are deleted with
  // the folder, so a write that fails before MoveInPlace leaves the older files untouched. FLock
  // is closed here.
  ~PartsFolder() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
    ::close(FLock);
  }
  PartsFolder(const PartsFolder &) = delete;
  PartsFolder &operator=(const PartsFolder &) = delete;

  // The driver writes into the folder under the target's file name, so any side files it makes get
  // matching names in that same folder.
  std::string File() const { return (FPath / fs::path(FTarget).filename()).string(); }

  // Every part beside the target, in place of the older ones; a folder standing where a part
  // goes, or an older part the user may not replace, stops everything before any part is moved.
  void MoveInPlace() {
    // Every file the driver left is a part, whatever its extension. The list is sorted so all
    // three passes handle parts in the same order.
    std::vector<fs::path> parts;
    for (const fs::directory_entry &e : fs::directory_iterator(FPath))
      parts.push_back(e.path());
    std::sort(parts.begin(), parts.end());
    // First pass: every destination is checked before anything moves.
    for (const fs::path &p : parts) {
      std::error_code ec;
      if (fs::is_directory(FDir / p.filename(), ec))
        ThrowCannotCreate(FFileName, EISDIR);
      RequireReplaceable(FFileName, (FDir / p.filename()).string());
    }
    // Second pass: the new part takes the older part's permissions, and its data is forced to disk
    // before any rename.
    for (const fs::path &p : parts) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        ThrowCannotWrite(FFileName, errno);
      KeepPermissions(fd, (FDir / p.filename()).string());
      // errno is saved before close, which may change it.
      const int synced = ::fsync(fd) == 0 ? 0 : errno;
      ::close(fd);
      if (synced != 0)
        ThrowCannotWrite(FFileName, synced);
    }
    // Third pass, reached only once every part is checked and on disk.
    for (const fs::path &p : parts) {
      std::error_code ec;
      fs::rename(p, FDir / p.filename(), ec);
      if (ec)
        ThrowCannotCreate(FFileName, ec.value());
    }
    // Syncing the folder makes the renames themselves durable. A folder that cannot be opened is
    // skipped without error.
    if (const int dirFd = ::open(FDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
    RemoveLeftoverTemporaries(FDir.string());
  }

private:
  std::string FFileName;
  std::string FTarget;
  fs::path FPath;
  fs::path FDir;
  int FLock = -1;
};

// Writes `count` outlines, which outlineAt gives in Lambert-93, as one polygon layer in the chosen
// format and system. The output goes through a PartsFolder, so the target is replaced only after
// the dataset has closed without failure.
void WriteLayer(const std::string &fileName, const GisExportOptions &options, const char *className, int32_t count,
                const OutlineAt &outlineAt) {
  AfficherMessage(Format("%s.ExportCoucheSIG(%s)", {className, fileName}));
  RegisterGdal();
  GdalMessages messages;
  // An explicit format wins. Otherwise GisDriverForFile picks one from the extension, and an empty
  // answer means the extension is not known.
  const std::string driverName = options.Format.empty() ? GisDriverForFile(fileName) : options.Format;
  if (driverName.empty())
    throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : son extension ne dit pas le format de "
                                     "la couche SIG (.gpkg, .shp, .geojson, .json, .fgb, .kml, .tab, .mif, .csv), "
                                     "précisez-le (--format)",
                                     {fileName}));
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
  // A driver that is raster-only or cannot create files is refused here, before Create is called.
  if (!driver || !driver->GetMetadataItem(GDAL_DCAP_VECTOR) || !driver->GetMetadataItem(GDAL_DCAP_CREATE))
    throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : \"%s\" n'est pas un format GDAL qui "
                                     "écrit des couches vectorielles",
                                     {fileName, driverName}));
  // Without a system in the options, these formats get EPSG:4326 (WGS 84) and all others get
  // Lambert-93.
  const bool wgs84Only = driverName == "GeoJSON" || driverName == "KML" || driverName == "LIBKML";
  OGRSpatialReference target =
      !options.Srs.empty() ? SystemFromText(options.Srs, fileName) : SystemFromEpsg(wgs84Only ? 4326 : 2154);
  TransformationPtr fromLambert;
  // No transformation when the target is Lambert-93: points are written exactly as the callback
  // gives them.
  if (!target.IsSame(&Lambert93()))
    fromLambert = Transformation(Lambert93(), target, fileName, Format("du Lambert-93 vers %s", {Describe(&target)}));
  AfficherMessage(Format("Format: %s", {driverName}));
  AfficherMessage(Format("Système: %s", {Describe(&target)}));

  Outline o;
  // Fills o for index i, closes it and returns its area taken before the transform. surface_m2 is
  // therefore in Lambert-93 square metres, whatever the output system.
  auto Prepare = [&](int32_t i) {
    o.Clear();
    outlineAt(i, o);
    o.Close();
    const double area = o.Area();
    // An empty outline is not transformed. A failed transform stops the write before anything is
    // moved into place.
    if (fromLambert && !o.X.empty() && !fromLambert->Transform(o.X.size(), o.X.data(), o.Y.data()))
      throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : le contour %d (%s) est hors du "
                                       "domaine de la conversion vers %s",
                                       {fileName, o.Numero, o.Nom, Describe(&target)}));
    return area;
  };

  std::vector<std::string> datasetOptions, layerOptions;
  const std::string extension = LowerCaseAscii(fs::path(fileName).extension().string());
  if (driverName == "ESRI Shapefile") {
    // RESIZE narrows the text fields to their longest value at close, and ENCODING makes the .dbf
    // text UTF-8.
    layerOptions = {"ENCODING=UTF-8", "RESIZE=YES"};
  } else if (driverName == "CSV") {
    // Geometry goes in a WKT column, a .csvt side file gives the field types, and lines end in
    // CRLF.
    layerOptions = {"GEOMETRY=AS_WKT", "CREATE_CSVT=YES", "LINEFORMAT=CRLF"};
  } else if (driverName == "FlatGeobuf") {
    // Its spatial index reorders the features: without it they stay in the list's order.
    layerOptions = {"SPATIAL_INDEX=NO"};
  } else if (driverName == "KML") {
    // Placemarks take their names from the nom field created below.
    datasetOptions = {"NameField=nom"};
  } else if (driverName == "MapInfo File") {
    // ".mif" asks for the MIF text form; any other extension leaves the driver's default.
    if (extension == ".mif")
      datasetOptions = {"FORMAT=MIF"};
    // MapInfo stores whole numbers over the layer's bounds: the data's own bounds keep the
    // coordinates to a fraction of a millimetre, where the system's default ones round them to
    // centimetres.
    OGREnvelope e;
    // Every outline goes through the callback here and again while writing, so outlineAt must give
    // the same outline for an index each time. These bounds are in the output system, after the
    // transform.
    for (int32_t i = 0; i < count; ++i) {
      Prepare(i);
      for (size_t k = 0; k < o.X.size(); ++k)
        e.Merge(o.X[k], o.Y[k]);
    }
    if (e.IsInit()) {
      // The margin is 1% of the larger side, and at least 0.01. For example, X 650000 to 660000
      // and Y 6860000 to 6865000 give a margin of 100, so BOUNDS=649900,6859900,660100,6865100.
      const double margin = std::max({e.MaxX - e.MinX, e.MaxY - e.MinY, 1.0}) * 0.01;
      layerOptions = {
          Format("BOUNDS=%.9g,%.9g,%.9g,%.9g", {e.MinX - margin, e.MinY - margin, e.MaxX + margin, e.MaxY + margin})};
    }
  }
  // Builds the null-ended char* array GDAL takes. The pointers stay valid while the string vectors
  // live, which is until the function returns.
  auto List = [](const std::vector<std::string> &v) {
    std::vector<const char *> l;
    for (const std::string &s : v)
      l.push_back(s.c_str());
    l.push_back(nullptr);
    return l;
  };
  const auto dsOptions = List(datasetOptions);
  const auto lyOptions = List(layerOptions);

  // From here on, the output goes into the folder; the target is touched only by MoveInPlace.
  PartsFolder folder(fileName);
  int32_t written = 0;
  {
    auto cannotWrite = [&](const char *fallback) { CannotWrite(fileName, messages, fallback); };
    // Zero sizes and GDT_Unknown are what Create takes for a vector-only dataset.
    DatasetPtr ds(driver->Create(folder.File().c_str(), 0, 0, 0, GDT_Unknown, const_cast<char **>(dsOptions.data())));
    if (!ds)
      cannotWrite("GDAL ne peut pas le créer");
    // The layer is named after the file without its folder or extension: "zones.gpkg" gives
    // "zones".
    const std::string layerName = fs::path(fileName).stem().string();
    OGRLayer *layer = ds->CreateLayer(layerName.c_str(), &target, wkbPolygon, const_cast<char **>(lyOptions.data()));
    if (!layer)
      cannotWrite("GDAL ne peut pas y créer la couche");
    struct FieldSpec {
      const char *Name;
      OGRFieldType Type;
      int Width;
    };
    // A Shapefile's text fields are 80 bytes unless said otherwise; RESIZE narrows them at the end.
    const int nameWidth = driverName == "ESRI Shapefile" ? 254 : 0;
    const FieldSpec fields[] = {{"numero", OFTInteger, 0},
                                {"nom", OFTString, nameWidth},
                                {"couleur", OFTString, 7},
                                {"surface_m2", OFTReal, 0}};
    int index[4];
    for (int k = 0; k < 4; ++k) {
      OGRFieldDefn d(fields[k].Name, fields[k].Type);
      d.SetWidth(fields[k].Width);
      if (layer->CreateField(&d) != OGRERR_NONE)
        cannotWrite("GDAL ne peut pas y créer les champs");
      // Indices are read back by name rather than assumed to be 0 to 3, and a field not found
      // under its name stops the write.
      index[k] = layer->GetLayerDefn()->GetFieldIndex(fields[k].Name);
      if (index[k] < 0)
        cannotWrite("GDAL ne peut pas y créer les champs");
    }
    // A transaction, where the format offers one and it starts, groups all features into the
    // single commit made in FinishWriting.
    const bool transactions = ds->TestCapability(ODsCTransactions) && ds->StartTransaction() == OGRERR_NONE;
    // One feature and one polygon are reused for every outline. SetFID(OGRNullFID) lets the layer
    // give each one a new id.
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    OGRPolygon polygon;
    // The polygon owns the ring. `ring` points into it and is refilled by setPoints for each
    // outline.
    polygon.addRingDirectly(new OGRLinearRing);
    OGRLinearRing *ring = polygon.getExteriorRing();
    for (int32_t i = 0; i < count; ++i) {
      ProcessPendingEvents(i, count);
      const double area = Prepare(i);
      feature->SetFID(OGRNullFID);
      feature->SetField(index[0], o.Numero);
      feature->SetField(index[1], ValidUtf8(o.Nom).c_str());
      feature->SetField(index[2], ColorToHTML(o.Couleur).c_str());
      feature->SetField(index[3], area);
      // FlatGeobuf cannot store a feature without geometry, so an empty outline is skipped and not
      // counted in written.
      if (o.X.empty() && driverName == "FlatGeobuf") {
        AfficherMessage(Format("Contour %d (%s) sans sommet : non écrit, FlatGeobuf n'a pas d'entité sans géométrie",
                               {o.Numero, o.Nom}));
        continue;
      }
      if (o.X.empty()) {
        // Other formats get a feature with a null geometry. This also clears the polygon the
        // reused feature held from the previous outline.
        feature->SetGeometryDirectly(nullptr);
      } else {
        ring->setPoints(static_cast<int>(o.X.size()), o.X.data(), o.Y.data());
        // SetGeometry copies the polygon, so refilling ring later does not change features already
        // written.
        feature->SetGeometry(&polygon);
      }
      if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
        cannotWrite("GDAL ne peut pas y écrire une entité");
      ++written;
    }
    // Inside the block so the dataset is closed and checked before any part is moved.
    FinishWriting(ds, transactions, fileName, messages);
  }
  // Reached only when nothing threw; otherwise the folder's destructor deletes the parts.
  folder.MoveInPlace();
  AfficherMessage(Format("Entités écrites: %d", {written}));
}

void Export(const std::string &fileName, const GisExportOptions &options, const TListePolygonesSHP &Liste,
            const TStructureZonesOrvane &Structure) {
  // Polygons writes the outline list; any other value writes the zones of the structure.
  if (options.What == GisExportWhat::Polygons) {
    WriteLayer(fileName, options, TListePolygonesSHP::ClassName, Liste.GetNbPolygones(), [&](int32_t i, Outline &o) {
      const TPolygoneSHP &P = Liste.GetPolygone(i);
      o.Numero = P.GetNumero();
      o.Nom = P.GetNom();
      o.Couleur = P.GetCouleur();
      for (int32_t k = 0; k < P.GetNbSommets(); ++k)
        o.Add(P.SommetAt(k).X, P.SommetAt(k).Y);
    });
    return;
  }
  const TListeVertex &Vertex = Structure.ListeVertex();
  // Zones give their corners as indices into the structure's vertex list.
  WriteLayer(fileName, options, TStructureZonesOrvane::ClassName, Structure.GetNbZones(), [&](int32_t i, Outline &o) {
    const TUneZone &Z = Structure.ZoneAt(i);
    o.Numero = Z.IDZone;
    o.Nom = Z.NomZone;
    o.Couleur = Z.Couleur;
    // The corner list ends at the first -1 or after TListePointsZone::Size entries. Any other
    // index outside the vertex list stops the export.
    for (int k = 0; k < TListePointsZone::Size && Z.ListePointsZone[k] != -1; ++k) {
      const int32_t v = Z.ListePointsZone[k];
      if (v < 0 || v >= Vertex.GetNbVertex())
        throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : la zone %d (%s) désigne le vertex "
                                         "%d, absent de la structure",
                                         {fileName, Z.IDZone, Z.NomZone, v}));
      o.Add(Vertex.VertexAt(v).X, Vertex.VertexAt(v).Y);
    }
  });
}

// Always writes a GeoPackage in Lambert-93, whatever the extension, with one point per entry. It
// uses the same folder, transaction and closing steps as WriteLayer.
void ExportPoints(const std::string &fileName, const std::vector<GisPointFeature> &points) {
  RegisterGdal();
  GdalMessages messages;
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  auto cannotWrite = [&](const char *fallback) { CannotWrite(fileName, messages, fallback); };
  if (!driver)
    cannotWrite("GDAL n'a pas le format GeoPackage");
  PartsFolder folder(fileName);
  {
    DatasetPtr ds(driver->Create(folder.File().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds)
      cannotWrite("GDAL ne peut pas le créer");
    OGRSpatialReference lambert = Lambert93();
    OGRLayer *layer = ds->CreateLayer(fs::path(fileName).stem().string().c_str(), &lambert, wkbPoint, nullptr);
    if (!layer)
      cannotWrite("GDAL ne peut pas y créer la couche");
    // x and y repeat the point's coordinates as plain fields.
    const std::pair<const char *, OGRFieldType> fields[] = {
        {"kind", OFTString}, {"zones", OFTString}, {"x", OFTReal}, {"y", OFTReal}, {"value", OFTReal}};
    for (const auto &[name, type] : fields) {
      OGRFieldDefn d(name, type);
      if (layer->CreateField(&d) != OGRERR_NONE)
        cannotWrite("GDAL ne peut pas y créer les champs");
    }
    const bool transactions = ds->TestCapability(ODsCTransactions) && ds->StartTransaction() == OGRERR_NONE;
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    for (const GisPointFeature &p : points) {
      feature->SetFID(OGRNullFID);
      feature->SetField("kind", p.Kind.c_str());
      feature->SetField("zones", ValidUtf8(p.Zones).c_str());
      feature->SetField("x", p.X);
      feature->SetField("y", p.Y);
      feature->SetField("value", p.Value);
      // Coordinates are written as given, without any transform, so they must already be in
      // Lambert-93.
      OGRPoint point(p.X, p.Y);
      feature->SetGeometry(&point);
      if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
        cannotWrite("GDAL ne peut pas y écrire une entité");
    }
    FinishWriting(ds, transactions, fileName, messages);
  }
  folder.MoveInPlace();
}

} // namespace

// extern "C" with default visibility keeps this name unmangled and visible in the shared object.
// The static module lives for the whole run, so the returned pointer stays valid.
extern "C" __attribute__((visibility("default"))) const GisModule *TessarelGisModule() {
  static const GisModule module{kGisModuleVersion, &ReadLayers, &Import, &Export, &ExportPoints};
  return &module;
}
