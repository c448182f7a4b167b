#include "gis/GisWrite.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Utf8.h"
#include "gis/GdalSetup.h"
#include "gis/GisModuleTable.h"
#include "gis/GisParts.h"
#include "gis/GisSystems.h"

#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

// The driver and the system of the layer written, and the conversion to it from Lambert-93 (none
// when it is Lambert-93), told in the journal.
struct LayerTarget {
  std::string DriverName;
  GDALDriver *Driver = nullptr;
  OGRSpatialReference System;
  TransformationPtr FromLambert;
};

LayerTarget ChooseTarget(const std::string &fileName, const GisExportOptions &options) {
  LayerTarget t;
  t.DriverName = options.Format;
  t.Driver = GetGDALDriverManager()->GetDriverByName(t.DriverName.c_str());
  if (!t.Driver || !t.Driver->GetMetadataItem(GDAL_DCAP_VECTOR) || !t.Driver->GetMetadataItem(GDAL_DCAP_CREATE))
    throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : \"%s\" n'est pas un format GDAL qui "
                                     "écrit des couches vectorielles",
                                     {fileName, t.DriverName}));
  // A driver that names no file extension keeps its layer in memory or in a database.
  const char *extension = t.Driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  const char *extensions = t.Driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
  if ((!extension || !*extension) && (!extensions || !*extensions))
    throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : le format GDAL \"%s\" n'écrit pas de "
                                     "fichier",
                                     {fileName, t.DriverName}));
  const bool wgs84Only = t.DriverName == "GeoJSON" || t.DriverName == "KML" || t.DriverName == "LIBKML";
  t.System = !options.Srs.empty() ? SystemFromText(options.Srs, fileName) : SystemFromEpsg(wgs84Only ? 4326 : 2154);
  if (!t.System.IsSame(&Lambert93()))
    t.FromLambert =
        Transformation(Lambert93(), t.System, fileName, Format("du Lambert-93 vers %s", {Describe(&t.System)}));
  HostMessage(Format("Format: %s", {t.DriverName}));
  HostMessage(Format("Système: %s", {Describe(&t.System)}));
  return t;
}

// One outline asked of the program and made ready for the layer: its ring closed and in the
// layer's system.
class Ring {
public:
  Ring(const GisOutlineSource &outlineAt, const LayerTarget &target, const std::string &fileName)
      : FOutlineAt(outlineAt), FTarget(target), FFileName(fileName) {}

  // Outline i and its ring; its area in Lambert-93.
  double Prepare(int32_t i) {
    O.Points.clear();
    FOutlineAt(i, O);
    X.clear();
    Y.clear();
    for (const TPoint2Df &p : O.Points) {
      X.push_back(p.X);
      Y.push_back(p.Y);
    }
    // The ring ends on its first point.
    if (!X.empty() && (X.front() != X.back() || Y.front() != Y.back())) {
      X.push_back(X.front());
      Y.push_back(Y.front());
    }
    double twice = 0.0;
    for (size_t k = 0; k + 1 < X.size(); ++k)
      twice += X[k] * Y[k + 1] - X[k + 1] * Y[k];
    if (FTarget.FromLambert && !X.empty() && !FTarget.FromLambert->Transform(X.size(), X.data(), Y.data()))
      throw FileError(FFileName, Format("Impossible de créer le fichier \"%s\" : le contour %d (%s) est hors du "
                                        "domaine de la conversion vers %s",
                                        {FFileName, O.Numero, O.Nom, Describe(&FTarget.System)}));
    return std::fabs(twice) / 2.0;
  }

  GisOutline O;
  std::vector<double> X, Y;

private:
  const GisOutlineSource &FOutlineAt;
  const LayerTarget &FTarget;
  const std::string &FFileName;
};

// The creation options a few drivers need to write the outlines as they are.
struct CreationOptions {
  std::vector<std::string> Dataset, Layer;
};

CreationOptions DriverOptions(const std::string &fileName, const LayerTarget &target, int32_t count, Ring &ring) {
  CreationOptions c;
  const std::string &driver = target.DriverName;
  if (driver == "ESRI Shapefile") {
    c.Layer = {"ENCODING=UTF-8", "RESIZE=YES"};
  } else if (driver == "CSV") {
    c.Layer = {"GEOMETRY=AS_WKT", "CREATE_CSVT=YES", "LINEFORMAT=CRLF"};
  } else if (driver == "FlatGeobuf") {
    // Its spatial index reorders the features: without it they stay in the list's order.
    c.Layer = {"SPATIAL_INDEX=NO"};
  } else if (driver == "KML") {
    c.Dataset = {"NameField=nom"};
  } else if (driver == "MapInfo File") {
    if (::strcasecmp(fs::path(fileName).extension().c_str(), ".mif") == 0)
      c.Dataset = {"FORMAT=MIF"};
    // MapInfo stores whole numbers over the layer's bounds: the data's own bounds keep the
    // coordinates to a fraction of a millimetre, where the system's default ones round them to
    // centimetres.
    OGREnvelope e;
    for (int32_t i = 0; i < count; ++i) {
      ring.Prepare(i);
      for (size_t k = 0; k < ring.X.size(); ++k)
        e.Merge(ring.X[k], ring.Y[k]);
    }
    if (e.IsInit()) {
      const double margin = std::max({e.MaxX - e.MinX, e.MaxY - e.MinY, 1.0}) * 0.01;
      c.Layer = {
          Format("BOUNDS=%.9g,%.9g,%.9g,%.9g", {e.MinX - margin, e.MinY - margin, e.MaxX + margin, e.MaxY + margin})};
    }
  }
  return c;
}

// GDAL's list of options: the texts, then a null.
std::vector<const char *> OptionList(const std::vector<std::string> &options) {
  std::vector<const char *> l;
  for (const std::string &s : options)
    l.push_back(s.c_str());
  l.push_back(nullptr);
  return l;
}

// The layer named after the file with the fields numero, nom, couleur and surface_m2; `index` gets
// their positions in that order.
OGRLayer &CreatePolygonLayer(GDALDataset &ds, const std::string &fileName, const LayerTarget &target,
                             const std::vector<std::string> &layerOptions, const GdalMessages &messages,
                             int (&index)[4]) {
  const auto options = OptionList(layerOptions);
  const std::string layerName = fs::path(fileName).stem().string();
  OGRSpatialReference system = target.System;
  OGRLayer *layer = ds.CreateLayer(layerName.c_str(), &system, wkbPolygon, const_cast<char **>(options.data()));
  if (!layer)
    CannotWrite(fileName, messages, "GDAL ne peut pas y créer la couche");
  struct FieldSpec {
    const char *Name;
    OGRFieldType Type;
    int Width;
  };
  // A Shapefile's text fields are 80 bytes unless said otherwise; RESIZE narrows them at the end.
  const int nameWidth = target.DriverName == "ESRI Shapefile" ? 254 : 0;
  const FieldSpec fields[] = {
      {"numero", OFTInteger, 0}, {"nom", OFTString, nameWidth}, {"couleur", OFTString, 7}, {"surface_m2", OFTReal, 0}};
  for (int k = 0; k < 4; ++k) {
    OGRFieldDefn d(fields[k].Name, fields[k].Type);
    d.SetWidth(fields[k].Width);
    if (layer->CreateField(&d) != OGRERR_NONE)
      CannotWrite(fileName, messages, "GDAL ne peut pas y créer les champs");
    index[k] = layer->GetLayerDefn()->GetFieldIndex(fields[k].Name);
    if (index[k] < 0)
      CannotWrite(fileName, messages, "GDAL ne peut pas y créer les champs");
  }
  return *layer;
}

} // namespace

void WriteLayer(const std::string &fileName, const GisExportOptions &options, int32_t count,
                const GisOutlineSource &outlineAt, Progress &progress) {
  RegisterGdal();
  GdalMessages messages;
  const LayerTarget target = ChooseTarget(fileName, options);
  Ring ring(outlineAt, target, fileName);
  const CreationOptions creation = DriverOptions(fileName, target, count, ring);
  const auto datasetOptions = OptionList(creation.Dataset);

  PartsFolder folder(fileName);
  int32_t written = 0;
  {
    DatasetPtr ds(
        target.Driver->Create(folder.File().c_str(), 0, 0, 0, GDT_Unknown, const_cast<char **>(datasetOptions.data())));
    if (!ds)
      CannotWrite(fileName, messages, "GDAL ne peut pas le créer");
    int index[4];
    OGRLayer &layer = CreatePolygonLayer(*ds, fileName, target, creation.Layer, messages, index);
    const bool transactions = ds->TestCapability(ODsCTransactions) && ds->StartTransaction() == OGRERR_NONE;
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer.GetLayerDefn()));
    OGRPolygon polygon;
    polygon.addRingDirectly(new OGRLinearRing);
    OGRLinearRing *exterior = polygon.getExteriorRing();
    for (int32_t i = 0; i < count; ++i) {
      progress.Advance(i, count);
      const double area = ring.Prepare(i);
      const GisOutline &o = ring.O;
      feature->SetFID(OGRNullFID);
      feature->SetField(index[0], o.Numero);
      feature->SetField(index[1], ValidUtf8(o.Nom).c_str());
      feature->SetField(index[2], o.Couleur.c_str());
      feature->SetField(index[3], area);
      if (ring.X.empty() && target.DriverName == "FlatGeobuf") {
        HostMessage(Format("Contour %d (%s) sans sommet : non écrit, FlatGeobuf n'a pas d'entité sans géométrie",
                           {o.Numero, o.Nom}));
        continue;
      }
      if (ring.X.empty()) {
        feature->SetGeometryDirectly(nullptr);
      } else {
        exterior->setPoints(static_cast<int>(ring.X.size()), ring.X.data(), ring.Y.data());
        feature->SetGeometry(&polygon);
      }
      if (layer.CreateFeature(feature.get()) != OGRERR_NONE)
        CannotWrite(fileName, messages, "GDAL ne peut pas y écrire une entité");
      ++written;
    }
    FinishWriting(ds, transactions, fileName, messages);
  }
  folder.MoveInPlace();
  HostMessage(Format("Entités écrites: %d", {written}));
}

void WritePoints(const std::string &fileName, const std::vector<GisPointFeature> &points) {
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
      OGRPoint point(p.X, p.Y);
      feature->SetGeometry(&point);
      if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
        cannotWrite("GDAL ne peut pas y écrire une entité");
    }
    FinishWriting(ds, transactions, fileName, messages);
  }
  folder.MoveInPlace();
}
