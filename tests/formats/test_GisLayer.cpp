// GIS layers through GDAL: files written by GDAL itself in every listed format, read back;
// exported files read by GDAL; export then import; hostile inputs.
#include "formats/GisLayer.h"

#include "base/Errors.h"
#include "formats/GisModule.h"
#include "formats/PolygonFile.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/GisReadFailure.h"
#include "support/TestSupport.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// --- fixtures made with GDAL ---

struct Feature {
  // Lambert-93 WKT, converted to the layer's system; "" for a feature without geometry.
  std::string Wkt;
  int Numero;
  std::string Nom;
};

struct Layer {
  std::string Name = "communes";
  // The system of the coordinates written (a CSV file does not keep it).
  int Epsg = 2154;
  OGRwkbGeometryType Type = wkbMultiPolygon;
  std::vector<Feature> Features;
  std::vector<std::string> LayerOptions;
};

OGRSpatialReference Epsg(int code) {
  OGRSpatialReference s;
  s.importFromEPSG(code);
  s.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return s;
}

std::vector<char *> OptionList(const std::vector<std::string> &options) {
  std::vector<char *> l;
  for (const std::string &o : options)
    l.push_back(const_cast<char *>(o.c_str()));
  l.push_back(nullptr);
  return l;
}

// Writes the layers into `file` with GDAL's `driver`, fields numero (integer) and nom (text).
void WriteWithGdal(const std::string &file, const std::string &driver, const std::vector<Layer> &layers,
                   const std::vector<std::string> &datasetOptions = {}) {
  GDALAllRegister();
  GDALDriver *d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
  ASSERT_NE(d, nullptr) << driver;
  auto dsOptions = OptionList(datasetOptions);
  std::unique_ptr<GDALDataset> ds(d->Create(file.c_str(), 0, 0, 0, GDT_Unknown, dsOptions.data()));
  ASSERT_NE(ds, nullptr) << CPLGetLastErrorMsg();
  OGRSpatialReference lambert = Epsg(2154);
  for (const Layer &l : layers) {
    OGRSpatialReference srs = Epsg(l.Epsg);
    auto lyOptions = OptionList(l.LayerOptions);
    OGRLayer *layer = ds->CreateLayer(l.Name.c_str(), &srs, l.Type, lyOptions.data());
    ASSERT_NE(layer, nullptr) << CPLGetLastErrorMsg();
    OGRFieldDefn numero("numero", OFTInteger), nom("nom", OFTString);
    ASSERT_EQ(layer->CreateField(&numero), OGRERR_NONE);
    ASSERT_EQ(layer->CreateField(&nom), OGRERR_NONE);
    for (const Feature &f : l.Features) {
      OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
      feature->SetField("numero", f.Numero);
      feature->SetField("nom", f.Nom.c_str());
      if (!f.Wkt.empty()) {
        OGRGeometry *g = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkt(f.Wkt.c_str(), &lambert, &g), OGRERR_NONE) << f.Wkt;
        if (l.Epsg != 2154) {
          ASSERT_EQ(g->transformTo(&srs), OGRERR_NONE);
        }
        feature->SetGeometryDirectly(g);
      }
      ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE) << CPLGetLastErrorMsg();
    }
  }
}

// Outer rings clockwise, as a Shapefile keeps them; the hole counter-clockwise.
const std::string RING_A = "(500000.123 6600000.456,500000.123 6601000.5,501000.25 6601000.5,501000.25 6600000.456,"
                           "500000.123 6600000.456)";
const std::string HOLE_A = "(500200 6600200,500400 6600200,500400 6600400,500200 6600400,500200 6600200)";
const std::string RING_B1 = "(502000 6600000,502000 6600800,502800 6600800,502800 6600000,502000 6600000)";
const std::string RING_B2 = "(503000 6600000,503100 6600500,503500 6600000,503000 6600000)";

// A polygon with a hole, a multi-polygon of two parts, a feature without geometry.
std::vector<Feature> ThreeFeatures() {
  return {{"MULTIPOLYGON((" + RING_A + "," + HOLE_A + "))", 11, "Épinal"},
          {"MULTIPOLYGON((" + RING_B1 + "),(" + RING_B2 + "))", 12, "Deux-Parts"},
          {"", 13, "Vide"}};
}

// The corners of a WKT ring as the imports write them: without the closing point, then the
// first corner again.
std::vector<TPoint2Df> Corners(const std::string &ring) {
  OGRGeometry *g = nullptr;
  EXPECT_EQ(OGRGeometryFactory::createFromWkt(("LINESTRING" + ring).c_str(), nullptr, &g), OGRERR_NONE);
  std::unique_ptr<OGRGeometry> owned(g);
  const OGRLineString *l = g->toLineString();
  std::vector<TPoint2Df> out;
  for (int i = 0; i + 1 < l->getNumPoints(); ++i)
    out.push_back({l->getX(i), l->getY(i)});
  out.push_back(out.front());
  return out;
}

std::vector<TPoint2Df> Corners(const TPolygoneSHP &P) {
  std::vector<TPoint2Df> out;
  for (int i = 0; i < P.GetNbSommets(); ++i)
    out.push_back({P.SommetAt(i).X, P.SommetAt(i).Y});
  return out;
}

// The same closed ring within `tolerance` metres, in the same order or, as a Shapefile turns a
// counter-clockwise outer ring, in the reverse order from the same first corner.
::testing::AssertionResult SameRing(const std::vector<TPoint2Df> &got, const std::vector<TPoint2Df> &want,
                                    double tolerance = 0.001) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " corners instead of " << want.size();
  auto near = [&](const TPoint2Df &a, const TPoint2Df &b) { return std::hypot(a.X - b.X, a.Y - b.Y) <= tolerance; };
  bool forward = true, backward = true;
  const size_t n = want.size();
  for (size_t i = 0; i < n; ++i) {
    forward = forward && near(got[i], want[i]);
    backward = backward && near(got[i], want[(n - 1 - i) % n]);
  }
  if (forward || backward)
    return ::testing::AssertionSuccess();
  auto text = [](const TPoint2Df &p) { return "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + ")"; };
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  for (size_t i = 0; i < n; ++i)
    if (!near(got[i], want[i]))
      return r << "corner " << i << ": " << text(got[i]) << " instead of " << text(want[i]);
  return r;
}

bool Logged(const std::string &line) {
  const auto lines = JournalLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool LoggedPart(const std::string &part) {
  const auto lines = JournalLines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string &l) { return l.find(part) != std::string::npos; });
}

// A list holding one polygon, to see that a failed import leaves it alone.
void PutOnePolygon(TListePolygonesSHP &l) {
  l.ClearListePolygones();
  auto P = std::make_unique<TPolygoneSHP>();
  P->SetNumero(99);
  P->SetNom("Avant");
  P->AddSommetByXY(1, 2);
  l.AddPolygone(std::move(P));
}

struct Format {
  const char *what;
  const char *file;
  const char *driver;
  int epsg;
  std::vector<std::string> datasetOptions, layerOptions;
  // Import options beside --id numero.
  GisImportOptions options;
  // The file keeps no system.
  bool withoutSystem = false;
  // FlatGeobuf keeps no feature without geometry.
  bool keepsFeaturesWithoutGeometry = true;
};

// Every format the import promises, as GDAL writes it.
std::vector<Format> Formats() {
  const std::string tabBounds = "BOUNDS=490000,6590000,510000,6610000";
  return {
      {"Shapefile", "c.shp", "ESRI Shapefile", 2154, {}, {"ENCODING=UTF-8"}, {}},
      {"GeoPackage", "c.gpkg", "GPKG", 2154, {}, {}, {}},
      {"GeoPackage in Web Mercator", "m.gpkg", "GPKG", 3857, {}, {}, {}},
      {"GeoJSON", "c.geojson", "GeoJSON", 4326, {}, {}, {}},
      // Without its spatial index, which would reorder the features.
      {"FlatGeobuf", "c.fgb", "FlatGeobuf", 2154, {}, {"SPATIAL_INDEX=NO"}, {}, false, false},
      {"KML", "c.kml", "KML", 4326, {"NameField=nom"}, {}, {}},
      // Names in the placemarks' data, not in their <name>.
      {"KML (libkml)", "k.kml", "LIBKML", 4326, {}, {}, {"", "", "nom", ""}},
      {"KMZ", "c.kmz", "LIBKML", 4326, {}, {}, {"", "", "nom", ""}},
      {"GML", "c.gml", "GML", 2154, {}, {}, {}},
      // Latitude before longitude in the file, as GML 3 writes EPSG:4326.
      {"GML 3 in WGS84", "w.gml", "GML", 4326, {"FORMAT=GML3"}, {}, {}},
      {"MapInfo TAB", "c.tab", "MapInfo File", 2154, {}, {tabBounds}, {}},
      {"MapInfo MIF", "c.mif", "MapInfo File", 2154, {"FORMAT=MIF"}, {}, {}},
      // A CSV file keeps its field types and its system only beside it, in a .csvt and a .prj:
      // without them, numbers are recognised, Lambert-93 coordinates taken as such, and others
      // need their system given.
      {"CSV with WKT", "c.csv", "CSV", 2154, {}, {"GEOMETRY=AS_WKT"}, {}, true},
      {"CSV with WKT, .csvt and .prj", "t.csv", "CSV", 2154, {}, {"GEOMETRY=AS_WKT", "CREATE_CSVT=YES"}, {}},
      {"CSV with WKT in Lambert II", "l2.csv", "CSV", 27572, {}, {"GEOMETRY=AS_WKT"}, {"", "", "", "EPSG:27572"}, true},
  };
}

} // namespace

TEST(GisLayer, ReadsFilesGdalWritesInEveryListedFormat) {
  for (const Format &f : Formats()) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    const std::string file = dir.file(f.file);
    Layer layer;
    layer.Epsg = f.epsg;
    layer.Features = ThreeFeatures();
    layer.LayerOptions = f.layerOptions;
    WriteWithGdal(file, f.driver, {layer}, f.datasetOptions);

    ClearJournal();
    TListePolygonesSHP liste;
    PutOnePolygon(liste);
    GisImportOptions options = f.options;
    options.IdField = "numero";
    liste = ReadGisLayer(file, options);

    ASSERT_EQ(liste.GetNbPolygones(), 3);
    const struct {
      int numero;
      const char *nom;
      const std::string &ring;
    } want[] = {{11, "Épinal", RING_A}, {12, "Deux-Parts", RING_B1}, {12, "Deux-Parts", RING_B2}};
    for (int i = 0; i < 3; ++i) {
      const TPolygoneSHP &P = liste.GetPolygone(i);
      EXPECT_EQ(P.GetNumero(), want[i].numero) << i;
      EXPECT_EQ(P.GetNom(), want[i].nom) << i;
      EXPECT_EQ(P.GetCouleur(), CycledImportColour(i)) << i;
      EXPECT_TRUE(SameRing(Corners(P), Corners(want[i].ring))) << i;
      // Corners numbered as the other imports number theirs, the closing one repeating the first.
      EXPECT_EQ(P.SommetAt(1).Numero, 1);
      EXPECT_EQ(P.SommetAt(P.GetNbSommets() - 1).Numero, 0);
    }
    EXPECT_TRUE(Logged("TListePolygonesSHP.ImportCoucheSIG(" + file + ")"));
    EXPECT_TRUE(LoggedPart("Couche: "));
    EXPECT_TRUE(LoggedPart("Système: "));
    EXPECT_TRUE(Logged("Numéros: champ numero"));
    EXPECT_TRUE(Logged(f.keepsFeaturesWithoutGeometry ? "Entités lues: 3" : "Entités lues: 2"));
    EXPECT_TRUE(Logged("Contours créés: 3"));
    EXPECT_TRUE(Logged("Entités découpées (multi-polygones): 1"));
    EXPECT_TRUE(Logged("Entité 2 (Deux-Parts) : 2 polygones, un contour par polygone"));
    EXPECT_TRUE(Logged("Trous supprimés: 1"));
    EXPECT_TRUE(Logged("Entité 1 (Épinal) : 1 trou(s) supprimé(s), un contour n'a qu'un anneau"));
    EXPECT_TRUE(Logged(f.keepsFeaturesWithoutGeometry ? "Entités sans géométrie ignorées: 1"
                                                      : "Entités sans géométrie ignorées: 0"));
    if (f.withoutSystem) {
      EXPECT_TRUE(LoggedPart(f.options.Srs.empty() ? "Système: aucun ; " : "(donné pour la couche)"));
    }
    EXPECT_TRUE(Logged("Polygone: 12: Deux-Parts (4 sommets)"));
    EXPECT_NEAR(liste.GetCoordsMini().X, 500000.123, 0.001);
  }
}

TEST(GisLayer, DefaultLayerFieldsAndNumbers) {
  TempDir dir;
  const std::string file = dir.file("deux.gpkg");
  Layer points;
  points.Name = "mairies";
  points.Type = wkbPoint;
  points.Features = {{"POINT(500100 6600100)", 1, "Mairie"}};
  Layer communes;
  communes.Features = ThreeFeatures();
  WriteWithGdal(file, "GPKG", {points, communes});

  const GisFileInfo info = ReadGisLayers(file);
  EXPECT_EQ(info.Driver, "GPKG");
  ASSERT_EQ(info.Layers.size(), 2u);
  EXPECT_EQ(info.DefaultLayer, 1);
  EXPECT_FALSE(info.Layers[0].Polygons);
  const GisLayerInfo &l = info.Layers[1];
  EXPECT_EQ(l.Name, "communes");
  EXPECT_EQ(l.GeometryType, "Multi Polygon");
  EXPECT_EQ(l.System, "EPSG:2154 (RGF93 v1 / Lambert-93)");
  EXPECT_TRUE(l.Polygons);
  ASSERT_EQ(l.Fields.size(), 2u);
  EXPECT_EQ(l.Fields[0].Name, "numero");
  EXPECT_TRUE(l.Fields[0].Integer);
  EXPECT_FALSE(l.Fields[0].Text);
  EXPECT_TRUE(l.Fields[1].Text);
  EXPECT_EQ(l.DefaultNameField(), 1);

  // No layer named: the polygons; no number field: the feature's position, skipped ones counted.
  ClearJournal();
  TListePolygonesSHP liste;
  liste = ReadGisLayer(file, {});
  ASSERT_EQ(liste.GetNbPolygones(), 3);
  EXPECT_EQ(liste.GetPolygone(0).GetNumero(), 1);
  EXPECT_EQ(liste.GetPolygone(2).GetNumero(), 2);
  EXPECT_EQ(liste.GetPolygone(0).GetNom(), "Épinal");
  EXPECT_TRUE(Logged("Numéros: position de l'entité dans la couche"));
  EXPECT_TRUE(Logged("Noms: champ nom"));
  EXPECT_TRUE(Logged("Couche: communes (Multi Polygon)"));
  EXPECT_TRUE(Logged("Système: EPSG:2154 (RGF93 v1 / Lambert-93)"));

  // A name from any field, read as text.
  liste = ReadGisLayer(file, {"communes", "", "numero", ""});
  EXPECT_EQ(liste.GetPolygone(1).GetNom(), "12");

  // A layer of any geometry holding points and polygons: the polygons, the points told.
  const std::string mixed = dir.file("mixte.geojson");
  Layer any;
  any.Type = wkbUnknown;
  any.Features = {{"POINT(500100 6600100)", 1, "Point"}, {"POLYGON(" + RING_B1 + ")", 2, "Carré"}};
  WriteWithGdal(mixed, "GeoJSON", {any});
  ClearJournal();
  liste = ReadGisLayer(mixed, {});
  ASSERT_EQ(liste.GetNbPolygones(), 1);
  EXPECT_EQ(liste.GetPolygone(0).GetNom(), "Carré");
  EXPECT_TRUE(Logged("Entités sans polygone (points, lignes) ignorées: 1"));

  // Without a system, coordinates in Lambert-93's range are taken as Lambert-93.
  const std::string csv = dir.file("sans.csv");
  WriteFile(csv,
            "WKT,numero,nom\r\n\"POLYGON((500000 6600000,500000 6601000,501000 6600000,500000 6600000))\",7,A\r\n");
  ClearJournal();
  liste = ReadGisLayer(csv, {"", "numero", "", ""});
  ASSERT_EQ(liste.GetNbPolygones(), 1);
  EXPECT_EQ(liste.GetPolygone(0).GetNumero(), 7);
  EXPECT_EQ(liste.GetPolygone(0).SommetAt(1).Y, 6601000.0);
  EXPECT_TRUE(Logged("Système: aucun ; coordonnées dans l'étendue du Lambert-93, prises en Lambert-93 (EPSG:2154)"));
}

// --- export ---

namespace {

// Two squares side by side sharing an edge, a triangle, and a name that needs escaping.
void ThreeOutlines(TListePolygonesSHP &l) {
  l.ClearListePolygones();
  const std::vector<std::vector<TPoint2Df>> rings = {
      {{600000, 6700000}, {600000, 6701000}, {601000, 6701000}, {601000, 6700000}},
      {{601000.004, 6700000}, {601000.004, 6701000}, {602000.5, 6701000.25}, {602000.5, 6700000}},
      {{603000, 6700000}, {603500, 6700800}, {604000, 6700000}}};
  const char *names[] = {"Saint-Étienne", "L'Île \"d'Yeu\" & <Noirmoutier>", "Trois"};
  for (size_t p = 0; p < rings.size(); ++p) {
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(static_cast<int32_t>(100 + p));
    P->SetNom(names[p]);
    P->SetCouleur(static_cast<TGraphicsColor>(0x00123456 + p));
    for (const TPoint2Df &c : rings[p])
      P->AddSommetByXY(c.X, c.Y);
    P->ClosePolygone();
    l.AddPolygone(std::move(P));
  }
  l.SetMiniMaxi(false, 0);
}

struct Written {
  const char *file;
  // The system GDAL reads back ("" for none).
  const char *system;
  // The parts beside the file.
  std::set<std::string> parts;
};

const std::vector<Written> &Exports() {
  static const std::vector<Written> w = {
      {"z.gpkg", "EPSG:2154", {"z.gpkg"}},
      {"z.shp", "EPSG:2154", {"z.shp", "z.shx", "z.dbf", "z.prj", "z.cpg"}},
      {"z.geojson", "EPSG:4326", {"z.geojson"}},
      {"z.json", "EPSG:4326", {"z.json"}},
      {"z.fgb", "EPSG:2154", {"z.fgb"}},
      {"z.kml", "EPSG:4326", {"z.kml"}},
      {"z.tab", "EPSG:2154", {"z.tab", "z.dat", "z.map", "z.id"}},
      {"z.mif", "EPSG:2154", {"z.mif", "z.mid"}},
      {"z.csv", "EPSG:2154", {"z.csv", "z.csvt", "z.prj"}},
  };
  return w;
}

// The files of a folder.
std::set<std::string> Files(const fs::path &dir) {
  std::set<std::string> s;
  for (const auto &e : fs::directory_iterator(dir))
    s.insert(e.path().filename().string());
  return s;
}

} // namespace

// What an export writes, read by GDAL as any GIS tool would: features, fields, system, outlines.
TEST(GisLayer, ExportedFilesReadBackByGdal) {
  TListePolygonesSHP liste;
  ThreeOutlines(liste);
  TStructureZonesOrvane structure;
  structure.Initialise();
  for (const Written &w : Exports()) {
    SCOPED_TRACE(w.file);
    TempDir dir;
    const std::string file = dir.file(w.file);
    ClearJournal();
    WriteGisLayer(file, {}, liste, structure);
    EXPECT_EQ(Files(dir.path()), w.parts);
    EXPECT_TRUE(Logged("TListePolygonesSHP.ExportCoucheSIG(" + file + ")"));
    EXPECT_TRUE(Logged("Entités écrites: 3"));

    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR));
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(ds->GetLayerCount(), 1);
    OGRLayer *layer = ds->GetLayer(0);
    EXPECT_EQ(layer->GetFeatureCount(), 3);
    const OGRSpatialReference *srs = layer->GetSpatialRef();
    if (*w.system) {
      ASSERT_NE(srs, nullptr);
      const OGRSpatialReference want = Epsg(std::stoi(std::string(w.system).substr(5)));
      EXPECT_TRUE(
          srs->IsSame(&want, std::vector<const char *>{"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr}.data()))
          << srs->GetName();
    } else {
      EXPECT_EQ(srs, nullptr);
    }
    // The fields, by name and type; a KML file keeps the name as the placemark's own.
    const bool kml = std::string(w.file).ends_with(".kml");
    const std::vector<std::pair<std::string, OGRFieldType>> fields = {
        {kml ? "Name" : "nom", OFTString}, {"numero", OFTInteger}, {"couleur", OFTString}, {"surface_m2", OFTReal}};
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    for (const auto &[name, type] : fields) {
      const int i = defn->GetFieldIndex(name.c_str());
      ASSERT_GE(i, 0) << name;
      EXPECT_EQ(defn->GetFieldDefn(i)->GetType(), type) << name;
    }
    OGRSpatialReference lambert = Epsg(2154);
    int k = 0;
    for (auto &f : *layer) {
      SCOPED_TRACE(k);
      const TPolygoneSHP &P = liste.GetPolygone(k++);
      EXPECT_EQ(f->GetFieldAsInteger("numero"), P.GetNumero());
      EXPECT_EQ(f->GetFieldAsString(kml ? "Name" : "nom"), P.GetNom());
      EXPECT_EQ(f->GetFieldAsString("couleur"), std::string("#") + (k == 1 ? "563412" : k == 2 ? "573412" : "583412"));
      const double area = k == 1 ? 1000.0 * 1000.0 : k == 2 ? 1000.496 * 1000.0 + 0.5 * 1000.496 * 0.25 : 400000.0;
      EXPECT_NEAR(f->GetFieldAsDouble("surface_m2"), area, 0.01);
      OGRGeometry *g = f->GetGeometryRef();
      ASSERT_NE(g, nullptr);
      if (srs) {
        ASSERT_EQ(g->transformTo(&lambert), OGRERR_NONE);
      }
      ASSERT_EQ(wkbFlatten(g->getGeometryType()), wkbPolygon);
      std::vector<TPoint2Df> got;
      const OGRLinearRing *ring = g->toPolygon()->getExteriorRing();
      for (int i = 0; i < ring->getNumPoints(); ++i)
        got.push_back({ring->getX(i), ring->getY(i)});
      EXPECT_TRUE(SameRing(got, Corners(P)));
    }
  }
}

// Export then import: the same outlines within a millimetre, numbers and names, in every format;
// the zone structure written from its shared vertices, so neighbours' edges are the same.
TEST(GisLayer, ExportThenImportGivesTheSameOutlines) {
  TListePolygonesSHP sample = ReadPolygonFile(TESSAREL_SAMPLES "/communes_vienne.txt");
  ASSERT_GT(sample.GetNbPolygones(), 5);
  TStructureZonesOrvane structure;
  structure.Initialise();
  sample.GenererOrvaneStructure(structure, 20.0);
  for (const Written &w : Exports()) {
    for (GisExportWhat what : {GisExportWhat::Polygons, GisExportWhat::Zones}) {
      SCOPED_TRACE(std::string(w.file) + (what == GisExportWhat::Zones ? ", zones" : ", polygons"));
      TempDir dir;
      const std::string file = dir.file(w.file);
      GisExportOptions out;
      out.What = what;
      WriteGisLayer(file, out, sample, structure);
      TListePolygonesSHP back;
      back = ReadGisLayer(file, {"", "numero", w.file == std::string("z.kml") ? "Name" : "nom", ""});
      ASSERT_EQ(back.GetNbPolygones(), sample.GetNbPolygones());
      for (int32_t i = 0; i < back.GetNbPolygones(); ++i) {
        const TPolygoneSHP &P = back.GetPolygone(i);
        const TPolygoneSHP &Q = sample.GetPolygone(i);
        EXPECT_EQ(P.GetNumero(), Q.GetNumero()) << i;
        EXPECT_EQ(P.GetNom(), Q.GetNom()) << i;
        std::vector<TPoint2Df> want = Corners(Q);
        if (what == GisExportWhat::Zones) {
          // The corners' shared vertices (the array repeats its first point after them).
          want = Q.CreerFromIndexedVertexListePtsPourPolygon2D(structure.ListeVertex());
          want.pop_back();
        }
        if (want.front() != want.back())
          want.push_back(want.front());
        EXPECT_TRUE(SameRing(Corners(P), want)) << i;
      }
    }
  }
}

// The sample GeoPackage holds the sample municipalities.
TEST(GisLayer, SampleGeoPackage) {
  const TListePolygonesSHP sample = ReadPolygonFile(TESSAREL_SAMPLES "/communes_vienne.txt");
  const TListePolygonesSHP gpkg = ReadGisLayer(TESSAREL_SAMPLES "/communes_vienne.gpkg", {"", "numero", "", ""});
  ASSERT_EQ(gpkg.GetNbPolygones(), sample.GetNbPolygones());
  for (int32_t i = 0; i < gpkg.GetNbPolygones(); ++i) {
    EXPECT_EQ(gpkg.GetPolygone(i).GetNumero(), sample.GetPolygone(i).GetNumero());
    EXPECT_EQ(gpkg.GetPolygone(i).GetNom(), sample.GetPolygone(i).GetNom());
    EXPECT_TRUE(SameRing(Corners(gpkg.GetPolygone(i)), Corners(sample.GetPolygone(i)))) << i;
  }
}

TEST(GisLayer, ExportReplacesEveryPartOfAnOlderOutput) {
  TempDir dir;
  TListePolygonesSHP liste;
  ThreeOutlines(liste);
  TStructureZonesOrvane structure;
  structure.Initialise();
  const std::string file = dir.file("z.shp");
  for (const char *part : {"z.shp", "z.shx", "z.dbf", "z.prj", "z.cpg"})
    WriteFile(dir.file(part), "ancien");
  WriteGisLayer(file, {}, liste, structure);
  EXPECT_EQ(Files(dir.path()), (std::set<std::string>{"z.shp", "z.shx", "z.dbf", "z.prj", "z.cpg"}));
  TListePolygonesSHP back;
  back = ReadGisLayer(file, {});
  EXPECT_EQ(back.GetNbPolygones(), 3);

  // A part that cannot be put in place (a folder stands where the .dbf goes) stops the export
  // before any part moves: the older output stays whole, and no temporary folder is left.
  const std::string shp = ReadFile(file);
  fs::remove(dir.file("z.dbf"));
  fs::create_directory(dir.file("z.dbf"));
  const auto before = Files(dir.path());
  ThreeOutlines(liste);
  liste.GetPolygone(0).SetNom("Autre");
  EXPECT_THROW(WriteGisLayer(file, {}, liste, structure), FileError);
  EXPECT_EQ(Files(dir.path()), before);
  EXPECT_EQ(ReadFile(file), shp);
}

// --- bad input ---

TEST(GisLayer, BadInputNamesTheFileAndChangesNothing) {
  TempDir dir;
  Layer communes;
  communes.Features = ThreeFeatures();
  WriteWithGdal(dir.file("c.shp"), "ESRI Shapefile", {communes});
  WriteWithGdal(dir.file("sans-dbf.shp"), "ESRI Shapefile", {communes});
  fs::remove(dir.file("sans-dbf.dbf"));
  WriteWithGdal(dir.file("sans-shx.shp"), "ESRI Shapefile", {communes});
  fs::remove(dir.file("sans-shx.shx"));
  Layer points;
  points.Name = "points";
  points.Type = wkbPoint;
  points.Features = {{"POINT(500100 6600100)", 1, "P"}};
  Layer lines;
  lines.Name = "lignes";
  lines.Type = wkbLineString;
  lines.Features = {{"LINESTRING(500100 6600100,500200 6600200)", 1, "L"}};
  WriteWithGdal(dir.file("sans-polygones.gpkg"), "GPKG", {points, lines});
  Layer kmlPoints = points;
  kmlPoints.Epsg = 4326;
  WriteWithGdal(dir.file("points.kml"), "KML", {kmlPoints});
  WriteFile(dir.file("texte.geojson"), "ceci n'est pas du GeoJSON");
  WriteFile(dir.file("lonlat.csv"), "WKT,nom\r\n\"POLYGON((0.3 46.5,0.3 46.6,0.4 46.5,0.3 46.5))\",A\r\n");
  WriteFile(dir.file("vide.gpkg"), "");

  const std::vector<GisReadFailure> cases = {
      {"missing file", dir.file("absent.gpkg"), {}, {}},
      {"not a GIS file", dir.file("texte.geojson"), {}, {}},
      {"empty file", dir.file("vide.gpkg"), {}, {}},
      {"points and lines only", dir.file("sans-polygones.gpkg"), {}, {"points (Point)", "lignes (Line String)"}},
      {"a line layer named", dir.file("sans-polygones.gpkg"), {"lignes", "", "", ""}, {"\"lignes\"", "Line String"}},
      {"a KML of points", dir.file("points.kml"), {}, {"points"}},
      {"unknown layer", dir.file("c.shp"), {"communes", "", "", ""}, {"\"communes\"", "c (Polygon)"}},
      {"unknown number field", dir.file("c.shp"), {"", "num", "", ""}, {"\"num\"", "numero, nom"}},
      {"unknown name field", dir.file("c.shp"), {"", "", "libelle", ""}, {"\"libelle\""}},
      {"text number field, not a number",
       dir.file("c.shp"),
       {"", "nom", "", ""},
       {"\"nom\"", "\"Épinal\"", "Entité 1 "}},
      {"unknown system", dir.file("c.shp"), {"", "", "", "EPSG:999999"}, {"\"EPSG:999999\""}},
      {"system as a file name", dir.file("c.shp"), {"", "", "", dir.file("c.prj")}, {dir.file("c.prj")}},
      {"no system, not Lambert-93", dir.file("lonlat.csv"), {}, {"--srs", "X 0.30 à 0.40"}},
      {"Shapefile without its .dbf", dir.file("sans-dbf.shp"), {}, {dir.file("sans-dbf.dbf")}},
      {"Shapefile without its .shx", dir.file("sans-shx.shp"), {}, {dir.file("sans-shx.shx")}},
  };
  for (const GisReadFailure &c : cases) {
    SCOPED_TRACE(c.what);
    TListePolygonesSHP liste;
    PutOnePolygon(liste);
    ExpectReadFails(c, liste);
    ASSERT_EQ(liste.GetNbPolygones(), 1);
    EXPECT_EQ(liste.GetPolygone(0).GetNom(), "Avant");
  }

  struct ExportCase {
    const char *what;
    std::string file;
    GisExportOptions options;
    std::string named;
  };
  const std::vector<ExportCase> exports = {
      {"unknown extension", dir.file("z.txt"), {}, "--format"},
      {"unknown format", dir.file("z.gpkg"), {"Papier", GisExportWhat::Polygons, ""}, "\"Papier\""},
      {"a driver that only reads", dir.file("z.gpkg"), {"OSM", GisExportWhat::Polygons, ""}, "\"OSM\""},
      {"unknown system", dir.file("z.gpkg"), {"", GisExportWhat::Polygons, "Lambert-99"}, "\"Lambert-99\""},
      {"folder missing", dir.file("absent/z.gpkg"), {}, ""},
  };
  TListePolygonesSHP liste;
  ThreeOutlines(liste);
  TStructureZonesOrvane structure;
  structure.Initialise();
  const auto before = Files(dir.path());
  for (const ExportCase &c : exports) {
    SCOPED_TRACE(c.what);
    try {
      WriteGisLayer(c.file, c.options, liste, structure);
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.fileName(), c.file);
      const std::string m = e.what();
      EXPECT_NE(m.find("\"" + c.file + "\""), std::string::npos) << m;
      EXPECT_NE(m.find(c.named), std::string::npos) << m;
    }
    EXPECT_EQ(Files(dir.path()), before);
  }
}

// --- progress and cancel ---

namespace {

// Records the steps; asks to stop once `cancelAt` steps were told (0: never).
class StepsProgress : public Progress {
public:
  explicit StepsProgress(size_t cancelAt = 0) : FCancelAt(cancelAt) {}
  void Step(int64_t done, int64_t total) override { Steps.emplace_back(done, total); }
  bool Cancelled() const override { return FCancelAt > 0 && Steps.size() >= FCancelAt; }
  std::vector<std::pair<int64_t, int64_t>> Steps;

private:
  size_t FCancelAt;
};

} // namespace

// The module tells its steps through the caller's progress, and a cancel asked there stops it: a
// read gives nothing, a write leaves the older file as it was and nothing beside it.
TEST(GisLayer, ProgressAndCancel) {
  TempDir dir;
  const std::string file = dir.file("c.gpkg");
  Layer communes;
  communes.Features = ThreeFeatures();
  WriteWithGdal(file, "GPKG", {communes});

  StepsProgress steps;
  TListePolygonesSHP read = ReadGisLayer(file, {}, steps);
  EXPECT_EQ(read.GetNbPolygones(), 3);
  EXPECT_EQ(steps.Steps, (std::vector<std::pair<int64_t, int64_t>>{{1, 3}, {2, 3}, {3, 3}}));

  StepsProgress stop(1);
  EXPECT_THROW(ReadGisLayer(file, {}, stop), Cancelled);

  const std::string out = dir.file("z.gpkg");
  TStructureZonesOrvane structure;
  structure.Initialise();
  read.GenererOrvaneStructure(structure, 1.0);
  WriteGisLayer(out, {}, read, structure);
  const std::string before = ReadFile(out);
  const auto files = Files(dir.path());
  for (GisExportWhat what : {GisExportWhat::Polygons, GisExportWhat::Zones}) {
    SCOPED_TRACE(what == GisExportWhat::Zones ? "zones" : "polygons");
    StepsProgress stopWriting(1);
    GisExportOptions options;
    options.What = what;
    EXPECT_THROW(WriteGisLayer(out, options, read, structure, stopWriting), Cancelled);
    EXPECT_EQ(ReadFile(out), before);
    EXPECT_EQ(Files(dir.path()), files);
  }
}

// --- the module ---

// The module is looked for in the program's folder; a damaged copy (cut short: the loader would
// map it and fault on the missing part) is refused with its reason, and the program goes on.
TEST(GisLayer, DamagedModuleIsRefused) {
  const fs::path module = fs::path(TESSAREL_BIN) / kGisModuleFile;
  const uintmax_t size = fs::file_size(module);
  struct Case {
    const char *what;
    std::function<void(const fs::path &)> plant;
    std::string reason;
  };
  const auto cut = [&](uintmax_t bytes) {
    return [&module, bytes](const fs::path &dir) {
      fs::copy_file(module, dir / kGisModuleFile);
      fs::resize_file(dir / kGisModuleFile, bytes);
    };
  };
  const std::string damaged = std::string(kGisModuleFile) + " endommagée : ";
  const std::vector<Case> cases = {
      {"cut in its segments", cut(size / 2), damaged + std::to_string(size / 2) + " octets"},
      {"cut in its section headers", cut(size - 1),
       damaged + std::to_string(size - 1) + " octets, ses en-têtes ELF en demandent " + std::to_string(size)},
      {"cut in its ELF header", cut(40), damaged + "40 octets, ses en-têtes ELF en demandent 64"},
      {"not a library", [](const fs::path &dir) { WriteFile((dir / kGisModuleFile).string(), "pas une librairie"); },
       kGisModuleFile},
      {"missing", [](const fs::path &) {}, kGisModuleFile},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.plant(dir.path());
    try {
      LoadGisModule(dir.path());
      ADD_FAILURE() << "loaded";
    } catch (const ServiceError &e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // The program's own module still serves.
  EXPECT_EQ(LoadGisModule(TESSAREL_BIN).Version, kGisModuleVersion);
}
