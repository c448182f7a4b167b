// GIS imports of files that try to make the program read more than the file named, and of files
// that hold less than they seem: other files and servers, damaged attribute tables, coordinates no
// conversion can take.
#include "formats/GisLayer.h"

#include "base/Errors.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/GisReadFailure.h"
#include "support/TestSupport.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// A polygon as CSV with WKT, in Lambert-93.
const std::string kSquare = "\"POLYGON((600000 6700000,600000 6701000,601000 6701000,601000 6700000,600000 "
                            "6700000))\"";

// `count` squares, numbered from 1, named "Avant".
TListePolygonesSHP Squares(int32_t count) {
  TListePolygonesSHP l;
  for (int32_t i = 0; i < count; ++i) {
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(i + 1);
    P->SetNom("Avant");
    P->AddSommetByXY(600000 + 1000.0 * i, 6700000);
    l.AddPolygone(std::move(P));
  }
  return l;
}

std::set<std::string> Files(const fs::path &dir) {
  std::set<std::string> s;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    s.insert(fs::relative(e.path(), dir).string());
  return s;
}

// Reads the file expecting a FileError naming it and each of `named`.
void ExpectRefused(const std::string &file, const GisImportOptions &options, const std::vector<std::string> &named) {
  try {
    ReadGisLayer(file, options);
    ADD_FAILURE() << "read";
  } catch (const FileError &e) {
    EXPECT_EQ(e.fileName(), file);
    const std::string m = e.what();
    for (const std::string &n : named)
      EXPECT_NE(m.find(n), std::string::npos) << m;
  }
}

struct Feature {
  // The outer ring's corners (closed by the layer), in the layer's system; none: no geometry.
  std::vector<std::pair<double, double>> Ring;
  std::string Code; // the text field "code"
  double Mesure;    // the real field "mesure"
  std::string Nom;
};

// A GeoPackage polygon layer in `epsg` with the fields code (text), mesure (real) and nom (text).
void WriteLayer(const std::string &file, int epsg, const std::vector<Feature> &features) {
  GDALAllRegister();
  GDALDriver *d = GetGDALDriverManager()->GetDriverByName("GPKG");
  std::unique_ptr<GDALDataset> ds(d->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_NE(ds, nullptr);
  OGRSpatialReference srs;
  srs.importFromEPSG(epsg);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRLayer *layer = ds->CreateLayer("l", &srs, wkbPolygon, nullptr);
  ASSERT_NE(layer, nullptr);
  for (const auto &[name, type] : {std::pair{"code", OFTString}, {"mesure", OFTReal}, {"nom", OFTString}}) {
    OGRFieldDefn f(name, type);
    ASSERT_EQ(layer->CreateField(&f), OGRERR_NONE);
  }
  for (const Feature &f : features) {
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    feature->SetField("code", f.Code.c_str());
    feature->SetField("mesure", f.Mesure);
    feature->SetField("nom", f.Nom.c_str());
    if (!f.Ring.empty()) {
      auto *ring = new OGRLinearRing;
      for (const auto &[x, y] : f.Ring)
        ring->addPoint(x, y);
      ring->addPoint(f.Ring.front().first, f.Ring.front().second);
      OGRPolygon polygon;
      polygon.addRingDirectly(ring);
      feature->SetGeometry(&polygon);
    }
    ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
  }
}

// A square of Lambert-93 of side 1000 from (x, y).
std::vector<std::pair<double, double>> Square(double x = 600000, double y = 6700000) {
  return {{x, y}, {x, y + 1000}, {x + 1000, y + 1000}, {x + 1000, y}};
}

} // namespace

// An import reads the file named and PROJ's own data, nothing else: a VRT (which reads the sources
// it names, wherever they are) is refused, and a system that names a grid or an init file by a path
// is refused before PROJ opens it, whether it comes from the file or from the user.
TEST(GisLayerRead, OnlyTheFileNamedIsRead) {
  TempDir dir, elsewhere;
  const std::string secret = elsewhere.file("secret.csv");
  WriteFile(secret, "WKT,nom\r\n" + kSquare + ",Secret\r\n");
  const std::string vrt = dir.file("c.vrt");
  WriteFile(vrt, "<OGRVRTDataSource><OGRVRTLayer name=\"secret\"><SrcDataSource>" + secret +
                     "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n");
  ExpectRefused(vrt, {}, {"\"" + vrt + "\"", "OGR_VRT"});

  // A Shapefile's system naming a grid by its path.
  const std::string csv = dir.file("c.csv");
  WriteFile(csv, "WKT,nom\r\n" + kSquare + ",A\r\n");
  WriteFile(dir.file("c.prj"), "PROJCS[\"x\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"s\",6378137,298.257222101]],"
                               "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
                               "PROJECTION[\"Lambert_Conformal_Conic_2SP\"],UNIT[\"metre\",1],"
                               "EXTENSION[\"PROJ4\",\"+proj=lcc +lat_1=49 +lat_2=44 +lat_0=46.5 +lon_0=3 "
                               "+x_0=700000 +y_0=6600000 +ellps=GRS80 +nadgrids=" +
                                   secret + " +units=m +no_defs\"]]");
  ExpectRefused(csv, {}, {"\"" + csv + "\"", secret});
  fs::remove(dir.file("c.prj"));

  for (const std::string &srs :
       std::vector<std::string>{"+proj=longlat +ellps=GRS80 +nadgrids=@" + secret, "+init=" + secret + ":x",
                                "+proj=pipeline +step +proj=hgridshift +grids=" + secret,
                                std::string("+proj=longlat +ellps=GRS80 +nadgrids=../x.gsb")}) {
    SCOPED_TRACE(srs);
    ExpectRefused(csv, {"", "", "", srs}, {"\"" + csv + "\"", "Système de coordonnées refusé"});
  }
  // PROJ's own grids, named without a folder, serve as ever.
  EXPECT_EQ(ReadGisLayer(csv, {"", "", "", "EPSG:2154"}).GetNbPolygones(), 1);
}

// A GML file without its schema is read without a .gfs written beside it, its names taken from its
// first text field and not from the fid GML 2 gives each feature.
TEST(GisLayerRead, GmlWritesNothingBesideAndKeepsItsFields) {
  TempDir dir;
  const std::string gml = dir.file("c.gml");
  WriteFile(gml, R"(<?xml version="1.0" encoding="utf-8" ?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
  <gml:featureMember>
    <ogr:communes fid="communes.0">
      <ogr:geometryProperty><gml:Polygon srsName="EPSG:2154"><gml:outerBoundaryIs><gml:LinearRing>
        <gml:coordinates>600000,6700000 600000,6701000 601000,6701000 601000,6700000 600000,6700000</gml:coordinates>
      </gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></ogr:geometryProperty>
      <ogr:numero>7</ogr:numero>
      <ogr:nom>Sept</ogr:nom>
    </ogr:communes>
  </gml:featureMember>
</ogr:FeatureCollection>
)");
  const auto before = Files(dir.path());
  const TListePolygonesSHP l = ReadGisLayer(gml, {"", "numero", "", ""});
  ASSERT_EQ(l.GetNbPolygones(), 1);
  EXPECT_EQ(l.GetPolygone(0).GetNom(), "Sept");
  EXPECT_EQ(l.GetPolygone(0).GetNumero(), 7);
  EXPECT_EQ(Files(dir.path()), before);
  ReadGisLayers(gml);
  EXPECT_EQ(Files(dir.path()), before);
}

// An import that cannot give a sound outline stops, naming the file, the feature and what is wrong,
// and leaves the caller's list as it was: coordinates that are no numbers, numbers that are not
// whole, a damaged attribute table, a layer that gives no outline at all.
TEST(GisLayerRead, WhatCannotBeReadIsAnError) {
  TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  auto layer = [&](const std::string &name, const std::vector<Feature> &features) {
    WriteLayer(dir.file(name), 2154, features);
    return dir.file(name);
  };
  // A Shapefile and its attribute table, damaged in two ways.
  const std::string shp = dir.file("c.shp");
  {
    TListePolygonesSHP l;
    auto P = std::make_unique<TPolygoneSHP>();
    for (const auto &[x, y] : Square())
      P->AddSommetByXY(x, y);
    P->ClosePolygone();
    l.AddPolygone(std::move(P));
    TStructureZonesOrvane z;
    z.Initialise();
    WriteGisLayer(shp, {}, l, z);
  }
  const std::string table = ReadFile(dir.file("c.dbf"));
  fs::copy_file(shp, dir.file("d.shp"));
  fs::copy_file(dir.file("c.shx"), dir.file("d.shx"));
  std::string badHeader = table;
  badHeader[8] = '\xFF';
  badHeader[9] = '\x7F';
  WriteFile(dir.file("d.dbf"), badHeader);
  WriteFile(dir.file("c.dbf"), "");

  const std::vector<GisReadFailure> cases = {
      {"a NaN coordinate",
       layer("nan.gpkg",
             {{Square(), "1", 1, "A"}, {{{600000, 6700000}, {nan, 6701000}, {601000, 6700000}}, "2", 2, "B"}}),
       {},
       {"Entité 2 ", "non finie"}},
      {"an infinite coordinate",
       layer("inf.gpkg", {{{{600000, 6700000}, {600000, inf}, {601000, 6700000}}, "1", 1, "A"}}),
       {},
       {"Entité 1 ", "non finie"}},
      {"a text number that is not whole",
       layer("code.gpkg", {{Square(), "44109", 1, "A"}, {Square(), "2A004", 2, "B"}}),
       {"", "code", "", ""},
       {"Entité 2 ", "\"code\"", "\"2A004\""}},
      {"a real number that is not whole",
       layer("mesure.gpkg", {{Square(), "1", 3.5, "A"}}),
       {"", "mesure", "", ""},
       {"Entité 1 ", "\"mesure\"", "3.5"}},
      {"an empty attribute table", shp, {}, {dir.file("c.dbf"), "endommagée"}},
      {"an attribute table with a bad header length", dir.file("d.shp"), {}, {dir.file("d.dbf"), "endommagée"}},
      {"an empty layer", layer("vide.gpkg", {}), {}, {"aucun contour", "0 entités"}},
      {"features without geometry",
       layer("sans.gpkg", {{{}, "1", 1, "A"}, {{}, "2", 2, "B"}}),
       {},
       {"aucun contour", "2 sans géométrie"}},
  };
  for (const GisReadFailure &c : cases) {
    SCOPED_TRACE(c.what);
    TListePolygonesSHP liste = Squares(1);
    ExpectReadFails(c, liste);
    ASSERT_EQ(liste.GetNbPolygones(), 1);
  }
}

// Numbers from a text or a real field holding whole numbers; an outline far outside Lambert-93's
// area is read and warned about; a feature the conversion cannot take (the South Pole) is skipped
// with one warning naming it, the rest is read.
TEST(GisLayerRead, NumbersFromTextAndRealFieldsAndFeaturesOutsideTheConversion) {
  TempDir dir;
  const std::string numbers = dir.file("n.gpkg");
  WriteLayer(
      numbers, 2154,
      {{Square(), " 44109 ", 7.0, "A"}, {Square(601000), "-3", -12.0, "B"}, {Square(1e308, 1e308), "5", 5, "C"}});
  ClearJournal();
  TListePolygonesSHP l = ReadGisLayer(numbers, {"", "code", "", ""});
  ASSERT_EQ(l.GetNbPolygones(), 3);
  EXPECT_EQ(l.GetPolygone(0).GetNumero(), 44109);
  EXPECT_EQ(l.GetPolygone(1).GetNumero(), -3);
  const std::string area = "Fichier \"" + numbers + "\" : 1 contour(s) hors de la zone d'emploi du Lambert-93";
  const std::vector<std::string> read = JournalLines();
  EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const std::string &line) { return line.starts_with(area); }));
  l = ReadGisLayer(numbers, {"", "mesure", "", ""});
  EXPECT_EQ(l.GetPolygone(0).GetNumero(), 7);
  EXPECT_EQ(l.GetPolygone(1).GetNumero(), -12);

  const std::string world = dir.file("w.gpkg");
  WriteLayer(world, 4326,
             {{{{0.3, 46.5}, {0.3, 46.6}, {0.4, 46.6}, {0.4, 46.5}}, "1", 1, "Vienne"},
              {{{-180, -90}, {180, -90}, {180, -85}, {-180, -85}}, "2", 2, "Antarctique"}});
  ClearJournal();
  l = ReadGisLayer(world, {"", "", "nom", ""});
  ASSERT_EQ(l.GetNbPolygones(), 1);
  EXPECT_EQ(l.GetPolygone(0).GetNom(), "Vienne");
  const std::vector<std::string> lines = JournalLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Fichier \"" + world +
                           "\" : 1 entité(s) hors du domaine de la conversion vers le Lambert-93, ignorée(s) : 2 "
                           "(Antarctique)"),
            1);
}

// A GeoPackage's SQL views are neither listed nor chosen as the default layer (a recursive one would
// never end); one named is read.
TEST(GisLayerRead, ViewsOnlyWhenNamed) {
  TempDir dir;
  const std::string file = dir.file("v.gpkg");
  WriteLayer(file, 2154, {{Square(), "1", 1, "A"}});
  {
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_NE(ds, nullptr);
    for (const char *sql :
         {"CREATE VIEW a_sans_fin AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
          "SELECT n AS fid, NULL AS geom FROM r",
          "CREATE VIEW b_copie AS SELECT fid, geom, nom FROM l",
          "INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES ('a_sans_fin', 'features', "
          "'a_sans_fin', 2154), ('b_copie', 'features', 'b_copie', 2154)",
          "INSERT INTO gpkg_geometry_columns VALUES ('a_sans_fin', 'geom', 'GEOMETRY', 2154, 0, 0), ('b_copie', "
          "'geom', 'GEOMETRY', 2154, 0, 0)"})
      ds->ExecuteSQL(sql, nullptr, nullptr);
  }
  const GisFileInfo info = ReadGisLayers(file);
  ASSERT_EQ(info.Layers.size(), 1u);
  EXPECT_EQ(info.Layers[0].Name, "l");
  EXPECT_EQ(ReadGisLayer(file, {}).GetNbPolygones(), 1);
  EXPECT_EQ(ReadGisLayer(file, {"b_copie", "", "nom", ""}).GetPolygone(0).GetNom(), "A");
  // A view that never gives its next row still honours the cancel.
  RecordingProgress stop(0);
  EXPECT_THROW(ReadGisLayer(file, {"a_sans_fin", "", "", ""}, stop), Cancelled);
}
