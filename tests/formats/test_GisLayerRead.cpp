// GIS imports of files that try to make the program read more than the file named, and of files
// that hold less than they seem: other files and servers, damaged attribute tables, coordinates no
// conversion can take.
#include "formats/GisLayer.h"

#include "base/Errors.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// A polygon as CSV with WKT, in Lambert-93.
const std::string kSquare = "\"POLYGON((600000 6700000,600000 6701000,601000 6701000,601000 6700000,600000 "
                            "6700000))\"";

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
