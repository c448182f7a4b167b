// tessarel-cli run as a program: steps chained on one workspace, exit status and messages.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

struct CliResult {
  int status;
  std::string err;
};

// Runs tessarel-cli with `args` (already quoted as needed), standard error captured.
CliResult Cli(const std::string &args) {
  CliResult r;
  r.status = RunCli(args, r.err);
  return r;
}

std::string Q(const std::string &s) { return Quoted(s); }

const std::string kPolygons = TESSAREL_SAMPLES "/communes_vienne.txt";
const std::string kZones = TESSAREL_SAMPLES "/communes_vienne_zones.txt";

} // namespace

// The "$ZONES" section of a zone file: ids, groups, colours, names and point lists.
std::string ZonesSection(const std::string &zoneFile) {
  const std::string text = ReadFile(zoneFile);
  return text.substr(text.find("$ZONES"));
}

TEST(Cli, PolygonsZonesRoundTrip) {
  TempDir dir;
  const std::string z = dir.file("z.txt"), a = dir.file("a.txt"), b = dir.file("b.txt"), c = dir.file("c.txt"),
                    z2 = dir.file("z2.txt");
  ASSERT_EQ(Cli("load-polygons " + Q(kPolygons) + " generate save-zones " + Q(z) + " save-polygons " + Q(a)).status, 0);
  // The sample zone file was written by this very command.
  EXPECT_EQ(ReadFile(z), ReadFile(kZones));
  // The zone file read back gives the same polygons (the sample is in zone number order).
  ASSERT_EQ(Cli("load-zones " + Q(z) + " save-polygons " + Q(b)).status, 0);
  EXPECT_EQ(ReadFile(b), ReadFile(a));
  // And the merged polygons give the same zones again.
  ASSERT_EQ(Cli("load-polygons " + Q(b) + " calculate generate save-zones " + Q(z2) + " save-polygons " + Q(c)).status,
            0);
  EXPECT_EQ(ZonesSection(z2), ZonesSection(z));
  EXPECT_EQ(ReadFile(c), ReadFile(b));
  // A tolerance too small to join the neighbours' copies gives other zones.
  ASSERT_EQ(Cli("--tolerance 0.5 load-polygons " + Q(kPolygons) + " generate save-zones " + Q(z2)).status, 0);
  EXPECT_NE(ZonesSection(z2), ZonesSection(z));
}

TEST(Cli, MissingOrUnreadableInputFails) {
  TempDir dir;
  const std::string absent = dir.file("absent.txt"), out = dir.file("out.txt");
  for (std::string step : {"load-polygons", "load-zones"}) {
    SCOPED_TRACE(step);
    const CliResult r = Cli(step + " " + Q(absent) + " save-polygons " + Q(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(absent), std::string::npos) << r.err;
    // The steps after the failing one do not run.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  const std::string bad = dir.file("bad.txt");
  WriteFile(bad, "$VERTEX\r\n1\t0\t0\r\n-1\r\n$ZONES\r\n1\t0\t$FF\tA\r\n1, 2\r\n-1\r\n");
  const CliResult r = Cli("load-zones " + Q(bad));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ligne 6"), std::string::npos) << r.err;
}

// GIS layers: the sample out as a GeoPackage and back gives the same zones; GDAL's own ogrinfo
// reads the file (when gdal-bin is installed); bad options are usage errors, a bad file stops.
TEST(Cli, GisLayerExportAndImport) {
  TempDir dir;
  const std::string gpkg = dir.file("c.gpkg"), z0 = dir.file("z0.txt"), z1 = dir.file("z1.txt");
  CliResult r = Cli("load-polygons " + Q(kPolygons) + " export " + Q(gpkg) + " generate save-zones " + Q(z0));
  ASSERT_EQ(r.status, 0) << r.err;
  r = Cli("import " + Q(gpkg) + " --id numero --name nom generate save-zones " + Q(z1));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ZonesSection(z1), ZonesSection(z0));

  if (std::system("command -v ogrinfo >/dev/null 2>&1") == 0) {
    const std::string info = dir.file("info.txt");
    ASSERT_EQ(std::system(("ogrinfo -so -al " + Q(gpkg) + " >" + Q(info)).c_str()), 0);
    const std::string text = ReadFile(info);
    for (const char *part : {"Layer name: c", "Geometry: Polygon", "Feature Count: 6", "ID[\"EPSG\",2154]",
                             "numero: Integer", "nom: String", "couleur: String (7.0)", "surface_m2: Real"})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }

  // The zone structure as a Shapefile: every part beside the file.
  r = Cli("load-polygons " + Q(kPolygons) + " generate export " + Q(dir.file("z.shp")) +
          " --what zones --srs EPSG:2154");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *part : {"z.shp", "z.shx", "z.dbf", "z.prj", "z.cpg"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(part))) << part;

  for (const std::string &bad : {"export " + Q(gpkg) + " --what lines", "import " + Q(gpkg) + " --colour rouge",
                                 "export " + Q(gpkg) + " --layer c"}) {
    r = Cli(bad);
    EXPECT_EQ(r.status, 2) << bad;
  }
  const std::string absent = dir.file("absent.gpkg"), out = dir.file("out.txt");
  r = Cli("import " + Q(absent) + " save-polygons " + Q(out));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(absent), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  r = Cli("load-polygons " + Q(kPolygons) + " export " + Q(dir.file("z.txt")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--format"), std::string::npos) << r.err;
}
