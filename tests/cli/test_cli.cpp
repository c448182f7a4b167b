// tessarel-cli run as a program: steps chained on one workspace, exit status and messages.
#include "support/TestSupport.h"

#include "base/Errors.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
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
const std::string kWays = TESSAREL_SAMPLES "/rocade_troncons.osm";

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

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

TEST(Cli, CheckWritesItsFindings) {
  TempDir dir;
  const std::string r = dir.file("r.csv"), j = dir.file("j.txt");
  // 5 m joins too few copies of the sample's shared corners: overlaps and near misses remain.
  ASSERT_EQ(Cli("--tolerance 5 --journal " + Q(j) + " load-polygons " + Q(kPolygons) + " generate check --report " +
                Q(r) + " --near 10")
                .status,
            0);
  const std::string csv = ReadFile(r);
  EXPECT_EQ(csv.substr(0, 22), "kind,zones,x,y,value\r\n");
  EXPECT_NE(csv.find("\nChevauchement,38199 38318,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nVertex proche,"), std::string::npos) << csv;
  const std::string journal = ReadFile(j);
  EXPECT_NE(journal.find("TStructureZonesOrvane.ControlerStructure(Voisinage: 10.00 m)\r\n"), std::string::npos);
  EXPECT_NE(journal.find("Contrôle: 6 zones, "), std::string::npos);
  // With the default reach (twice 20 m) the sample's structure is clean, and no report is asked.
  ASSERT_EQ(Cli("--journal " + Q(j) + " load-polygons " + Q(kPolygons) + " generate check").status, 0);
  EXPECT_NE(ReadFile(j).find("Voisinage: 40.00 m)\r\nContrôle: 6 zones, 0 constats"), std::string::npos);
  // The same findings as a GeoPackage point layer in Lambert-93.
  const std::string g = dir.file("r.gpkg");
  ASSERT_EQ(
      Cli("--tolerance 5 load-polygons " + Q(kPolygons) + " generate check --report " + Q(g) + " --near 10").status, 0);
  GDALAllRegister();
  GDALDatasetH ds = GDALOpenEx(g.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(ds, nullptr);
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  EXPECT_EQ(OGR_L_GetFeatureCount(layer, 1), static_cast<GIntBig>(std::count(csv.begin(), csv.end(), '\n') - 1));
  EXPECT_EQ(wkbFlatten(OGR_L_GetGeomType(layer)), wkbPoint);
  EXPECT_STREQ(OSRGetAuthorityCode(OGR_L_GetSpatialRef(layer), nullptr), "2154");
  GDALClose(ds);
  for (const char *bad : {"check --near x", "check --to 1"})
    EXPECT_EQ(Cli("load-polygons " + Q(kPolygons) + " generate " + bad).status, 2) << bad;
}

// "Accrocher aux bords": two squares whose shared side each cut on its own, a metre apart at most.
// Corners merged to corners leave gaps and overlaps between them; with --snap-edges on the merge,
// the structure "generate" makes takes each cut into the other's side, and the check finds nothing.
TEST(Cli, SnapEdgesOptionOfTheMerge) {
  TempDir dir;
  const std::string p = dir.file("p.txt"), j = dir.file("j.txt");
  WriteFile(p,
            CrLf({"polygone\t1\tOuest\t255\t0\t0", "1\t0\t0", "2\t100\t0", "3\t100.3\t30", "4\t99.8\t60", "5\t100\t100",
                  "6\t0\t100", "1\t0\t0", "endpolygone", "polygone\t2\tEst\t0\t255\t0", "2\t100\t0", "7\t200\t0",
                  "8\t200\t100", "5\t100\t100", "9\t100.2\t80", "10\t99.7\t45", "2\t100\t0", "endpolygone"}));
  struct Case {
    std::string steps, summary;
  };
  for (const Case &c :
       {Case{"load-polygons " + Q(p) + " generate check", "Contrôle: 2 zones, 6 constats"},
        Case{"load-polygons " + Q(p) + " --snap-edges generate check", "Contrôle: 2 zones, 0 constats"},
        Case{"load-polygons " + Q(p) + " --snap-edges calculate generate check", "Contrôle: 2 zones, 6 constats"},
        Case{"load-polygons " + Q(p) + " calculate --snap-edges generate check", "Contrôle: 2 zones, 0 constats"}}) {
    SCOPED_TRACE(c.steps);
    ASSERT_EQ(Cli("--tolerance 1 --journal " + Q(j) + " " + c.steps).status, 0);
    const std::string journal = ReadFile(j);
    EXPECT_TRUE(Has(journal, c.summary)) << journal.substr(journal.rfind("Contrôle"));
    EXPECT_EQ(Has(journal, "Accrocher aux bords : 4 vertex pris dans les bords voisins\r\n"),
              Has(c.summary, " 0 constats"));
  }
}

TEST(Cli, SimplifyStep) {
  TempDir dir;
  const std::string z = dir.file("z.txt"), s = dir.file("s.txt");
  ASSERT_EQ(
      Cli("load-polygons " + Q(kPolygons) + " generate save-zones " + Q(z) + " simplify 50 save-zones " + Q(s)).status,
      0);
  EXPECT_LT(ReadFile(s).size(), ReadFile(z).size());
  EXPECT_EQ(Cli("load-zones " + Q(s)).status, 0);
  const CliResult r = Cli("simplify fifty");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("takes a finite number >= 0, not \"fifty\""), std::string::npos) << r.err;
}

// The sample municipalities grouped by the sample grouping file: three zones, written as a zone file
// that reads back; a wrong grouping file stops the command with its line, the later steps not run.
TEST(Cli, DissolveStep) {
  TempDir dir;
  const std::string z = dir.file("z.txt"), j = dir.file("j.txt"), g = TESSAREL_SAMPLES "/communes_vienne_groupes.txt";
  ASSERT_EQ(Cli("--journal " + Q(j) + " load-polygons " + Q(kPolygons) + " generate dissolve " + Q(g) +
                " check save-zones " + Q(z))
                .status,
            0);
  const std::string zones = ZonesSection(z);
  EXPECT_TRUE(Has(zones, "\r\n1\t0\t$FFFF00\tVienne Sud\r\n")) << zones;
  EXPECT_TRUE(Has(zones, "\tVienne Centre\r\n")) << zones;
  EXPECT_TRUE(Has(zones, "\tVienne Nord\r\n")) << zones;
  const std::string journal = ReadFile(j);
  EXPECT_TRUE(Has(journal, "Après regroupement: 3 zones, ")) << journal;
  EXPECT_TRUE(Has(journal, "Contrôle: 3 zones, 0 constats")) << journal;
  EXPECT_EQ(Cli("load-zones " + Q(z)).status, 0);

  const std::string bad = dir.file("bad.csv"), out = dir.file("out.txt");
  WriteFile(bad, "zone;groupe\r\n38135;1\r\n38199;un\r\n");
  CliResult r = Cli("load-polygons " + Q(kPolygons) + " generate dissolve " + Q(bad) + " save-zones " + Q(out));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "tessarel-cli: dissolve: Fichier \"" + bad + "\", ligne 3 : ")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  r = Cli("dissolve " + Q(dir.file("absent.txt")));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, dir.file("absent.txt"))) << r.err;
  EXPECT_EQ(Cli("dissolve").status, 2);
  // The grouping file is read: it may not be the journal.
  EXPECT_EQ(Cli("--journal " + Q(bad) + " dissolve " + Q(bad)).status, 2);
}

// A grouping that numbers a zone -1 gives a structure the zone file cannot hold: save-zones stops
// with the zone's name and writes nothing, instead of a file that reads back as no zone.
TEST(Cli, ZoneNumberedMinusOneIsNotSaved) {
  TempDir dir;
  const std::string g = dir.file("g.csv"), z = dir.file("z.txt");
  WriteFile(g, "38135;-1;Moins un\r\n");
  const CliResult r = Cli("load-polygons " + Q(kPolygons) + " generate dissolve " + Q(g) + " save-zones " + Q(z));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "tessarel-cli: save-zones: ")) << r.err;
  EXPECT_TRUE(Has(r.err, "porte le numéro -1")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(z));
}

// The steps that read the zone structure, run before "generate": they still succeed, and say on
// standard error and in the journal that the structure is empty; after "generate" they say nothing.
TEST(Cli, StepsOnAnEmptyStructureWarn) {
  TempDir dir;
  const std::string j = dir.file("j.txt"), g = TESSAREL_SAMPLES "/communes_vienne_groupes.txt";
  const std::string warning = "structure vide : lancer Générer structure Orvane";
  const std::vector<std::string> steps = {
      "check",
      "simplify 5",
      "dissolve " + Q(g),
      "save-zones " + Q(dir.file("z.txt")),
      "save-polygons " + Q(dir.file("p.txt")),
      "export " + Q(dir.file("z.geojson")) + " --what zones",
  };
  for (const std::string &step : steps) {
    SCOPED_TRACE(step);
    const std::string name = step.substr(0, step.find(' '));
    CliResult r = Cli("--journal " + Q(j) + " load-polygons " + Q(kPolygons) + " " + step);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "tessarel-cli: " + name + ": " + warning + "\n")) << r.err;
    EXPECT_TRUE(Has(ReadFile(j), "\r\n" + warning + "\r\n"));
    r = Cli("--journal " + Q(j) + " load-polygons " + Q(kPolygons) + " generate " + step);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(r.err, warning)) << r.err;
    EXPECT_FALSE(Has(ReadFile(j), warning));
  }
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

// Every option is checked against the step it follows, before any step runs: the steps that come
// first write nothing.
TEST(Cli, RejectsMisusedOptions) {
  TempDir dir;
  const std::string out = dir.file("out.txt");
  const std::string first = "load-polygons " + Q(kPolygons) + " save-polygons " + Q(out) + " ";
  struct Case {
    std::string args, named;
  };
  const std::vector<Case> cases = {
      {first + "--tolerance 5000", "--tolerance goes before the first step"},
      {first + "calculate --journal j.txt", "--journal goes before the first step"},
      {first + "calculate --help", "--help goes before the first step"},
      {first + "--csv " + Q(out), "save-polygons has no option --csv"},
      {first + "--svg x", "save-polygons has no option --svg"},
      {first + "-x", "save-polygons has no option -x"},
      {"--csv x " + first, "unknown option --csv"},
      {"--bogus " + first, "unknown option --bogus"},
      {"--tolerance nan " + first, "nan"},
      {"--tolerance inf " + first, "inf"},
      {"--tolerance -5 " + first, "-5"},
      {"--tolerance 1e999 " + first, "1e999"},
      {"--tolerance 20m " + first, "20m"},
      {"--tolerance", "--tolerance needs a value"},
      {"--tolerance " + first, "--tolerance takes a finite number >= 0"},
      {"--journal --tolerance 5 " + first, "--journal needs a value"},
      {"--journal '' " + first, "--journal needs a value"},
      {first + "ways " + Q(kWays) + " --csv", "--csv needs a value"},
      {first + "ways " + Q(kWays) + " --csv --kml k.kml", "--csv needs a value"},
      {first + "ways " + Q(kWays) + " --line-width 0", "--line-width takes a finite number > 0"},
      {first + "ways " + Q(kWays) + " --line-width -1", "--line-width takes a finite number > 0"},
      {first + "ways " + Q(kWays) + " --line-width nan", "--line-width takes a finite number > 0"},
      {first + "ways --csv " + Q(out), "ways needs FILE"},
      {first + "load-zones", "load-zones needs FILE"},
      {first + "frobnicate", "unknown step frobnicate"},
      {first + "generate --snap-edges", "generate has no option --snap-edges (an option of load-polygons)"},
      {first + "scan-tolerance --steps 1", "--steps takes a whole number from 2 to 1000, not \"1\""},
      {first + "scan-tolerance --steps 1001", "--steps takes a whole number from 2 to 1000, not \"1001\""},
      {first + "scan-tolerance --steps 2.5", "--steps takes a whole number, not \"2.5\""},
      {first + "scan-tolerance --steps -3", "--steps takes a whole number, not \"-3\""},
      {first + "scan-tolerance --from 0", "--from takes a finite number > 0, not \"0\""},
      {first + "scan-tolerance --from 1 --to 0.5", "scan-tolerance: --from (1) must be below --to (0.5)"},
      {first + "scan-tolerance --from 200", "scan-tolerance: --from (200) must be below --to (100)"},
      {first + "scan-tolerance --to 1e15", "--to takes a number below 1E15, not \"1e15\""},
      {first + "scan-tolerance --report r.gpkg", "the table is written as CSV only"},
      {first + "scan-tolerance --report", "--report needs a value"},
      {"--tolerance 5", "no step given"},
      // An empty value is no value, for every option and argument.
      {first + "import " + Q(kPolygons) + " --layer ''", "--layer needs a value"},
      {first + "import " + Q(kPolygons) + " --id ''", "--id needs a value"},
      {first + "import " + Q(kPolygons) + " --name ''", "--name needs a value"},
      {first + "import " + Q(kPolygons) + " --srs ''", "--srs needs a value"},
      {first + "export x.gpkg --format ''", "--format needs a value"},
      {first + "export x.gpkg --what ''", "--what needs a value"},
      {first + "export x.gpkg --srs ''", "--srs needs a value"},
      {first + "check --near ''", "--near needs a value"},
      {first + "check --near 1e308", "--near takes at most 1000 (metres), not \"1e308\""},
      {first + "check --near 1000.5", "--near takes at most 1000 (metres), not \"1000.5\""},
      {first + "load-zones ''", "load-zones FILE needs a value"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const CliResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, c.named)) << r.err;
    EXPECT_TRUE(Has(r.err, "Try 'tessarel-cli --help'.")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(Cli, AcceptsEveryWellPlacedOption) {
  TempDir dir;
  const std::string p = Q(kPolygons), out = Q(dir.file("out.txt")), journal = Q(dir.file("j.txt"));
  for (const std::string &args : std::vector<std::string>{
           "--help",
           "--version",
           "--tolerance 5 --help load-polygons",
           "--tolerance 0 load-polygons " + p + " save-polygons " + out,
           "--tolerance 1e1 --journal " + journal + " --tolerance 2.5 load-polygons " + p + " generate",
           "load-polygons " + p + " calculate generate save-zones " + out + " save-journal " + journal,
           "ways " + Q(kWays) + " --kml " + out + " --line-width 0.5 --csv " + Q(dir.file("t.csv")),
           "ways " + Q(kWays) + " --line-width 1e-3",
           "load-polygons " + p + " scan-tolerance --steps 3 --to 50 --from 0.5 --report " + Q(dir.file("s.csv")),
       }) {
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
  }
}

// The tolerance scan: the table on standard output and in the journal, the suggestion last, the
// rows as CSV; each row as "generate" then "check" with twice the tolerance find it.
TEST(Cli, ScanToleranceStep) {
  TempDir dir;
  const std::string polygons = dir.file("p.txt"), report = dir.file("s.csv"), journal = dir.file("j.txt"),
                    out = dir.file("out.txt"), err = dir.file("err.txt");
  WriteFile(polygons, GridPolygonText(3, 4, 4, 8, 5.0, 0));
  const std::string cmd = Q(std::string(TESSAREL_BIN) + "/tessarel-cli") + " --journal " + Q(journal) +
                          " load-polygons " + Q(polygons) + " scan-tolerance --from 0.5 --to 50 --steps 5 --report " +
                          Q(report) + " >" + Q(out) + " 2>" + Q(err);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(err);
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(out));
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u) << ReadFile(out);
  EXPECT_EQ(lines[0], "  Seuil (m)     Vertex  Fusions internes  Zones dégénérées  Vertex proches");
  EXPECT_TRUE(lines[6].starts_with("Seuil conseillé : ")) << lines[6];
  for (const std::string &line : lines)
    EXPECT_TRUE(Has(ReadFile(journal), line + "\r\n")) << line;
  const std::string csv = ReadFile(report);
  EXPECT_TRUE(csv.starts_with("tolerance_m,vertex,shape_damage,collapsed,near_misses,suggested\r\n")) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);
  // The suggested row is marked, once.
  const std::string suggested = lines[6].substr(std::string("Seuil conseillé : ").size());
  std::istringstream rows(csv);
  int marked = 0;
  for (std::string row; std::getline(rows, row);)
    if (row.ends_with(",1\r")) {
      ++marked;
      EXPECT_EQ(row.substr(0, row.find(',')) + " m", suggested);
    }
  EXPECT_EQ(marked, 1);
  // Each row: the vertices, collapsed zones and near misses of "generate" then "check".
  const std::vector<std::string> tolerances = {"0.5", "1.581", "5", "15.81", "50"};
  for (size_t i = 0; i < tolerances.size(); ++i) {
    SCOPED_TRACE(tolerances[i]);
    std::istringstream row(lines[i + 1]);
    std::string tolerance;
    int64_t vertex, damage, collapsed, nearMisses;
    row >> tolerance >> vertex >> damage >> collapsed >> nearMisses;
    EXPECT_EQ(tolerance, tolerances[i]);
    ASSERT_EQ(Cli("--tolerance " + tolerances[i] + " --journal " + Q(journal) + " load-polygons " + Q(polygons) +
                  " generate check")
                  .status,
              0);
    const std::string logged = ReadFile(journal);
    const size_t last = logged.rfind(" vertex\r\n"), from = logged.rfind("-> ", last) + 3;
    EXPECT_EQ(logged.substr(from, last - from), std::to_string(vertex + 1)); // the sentinel too
    const std::string summary = logged.substr(logged.rfind("Contrôle: "));
    EXPECT_TRUE(Has(summary, "Zone dégénérée: " + std::to_string(collapsed) + " ;")) << summary;
    EXPECT_TRUE(Has(summary, "Vertex proche: " + std::to_string(nearMisses) + " ;")) << summary;
  }
}

// The journal may be none of the files a step reads or writes, however it is spelled: the command
// line is refused and every file stays as it was.
TEST(Cli, JournalThatIsAStepsFileIsRefused) {
  TempDir dir;
  const std::string v = dir.file("v.txt"), polygons = ReadFile(kPolygons);
  WriteFile(v, polygons);
  std::filesystem::create_symlink(v, dir.file("link.txt"));
  std::filesystem::create_directories(dir.file("osm"));
  std::filesystem::copy_file(TESSAREL_SAMPLES "/ZT101-Beaulieu.osm", dir.file("osm/ZT101-Beaulieu.osm"));
  WriteFile(dir.file("6min.csv"), "1;21/12/2012;00:06;1;5\r\n");
  const std::string here = dir.path().string() + "/./";
  struct Case {
    std::string journal, steps, named;
  };
  const std::vector<Case> cases = {
      {here + "v.txt", "load-polygons " + Q(v), "load-polygons reads that file"},
      {dir.file("link.txt"), "load-polygons " + Q(v), "load-polygons reads that file"},
      {v, "load-polygons " + Q(kPolygons) + " save-zones " + Q(here + "v.txt"), "save-zones writes that file"},
      {dir.file("z.txt"), "load-polygons " + Q(kPolygons) + " save-polygons " + Q(here + "z.txt"),
       "save-polygons writes that file"},
      {dir.file("z.txt"), "load-polygons " + Q(kPolygons) + " save-journal " + Q(dir.file("z.txt")),
       "save-journal writes that file"},
      {dir.file("z.txt"), "ways " + Q(kWays) + " --kml " + Q(dir.file("z.txt")), "ways writes that file"},
      {here + "osm/ZT101-Beaulieu.osm", "load-osm-folder " + Q(dir.file("osm")), "load-osm-folder reads that file"},
      {dir.file("6min.csv"), "six-minutes " + Q(here), "six-minutes reads that file"},
      {dir.file("PourBDD/0_Out_6min.csv"), "six-minutes " + Q(dir.path().string()), "six-minutes writes that file"},
      {dir.path().string(), "six-minutes " + Q(here), "six-minutes works in that folder"},
      // Every part of a GIS layer counts as its step's file.
      {dir.file("out.dbf"), "load-polygons " + Q(v) + " export " + Q(dir.file("out.shp")), "export writes that file"},
      {dir.file("OUT.PRJ"), "load-polygons " + Q(v) + " export " + Q(dir.file("OUT.SHP")), "export writes that file"},
      {dir.file("out.dat"), "load-polygons " + Q(v) + " export " + Q(dir.file("out.x")) + " --format 'MapInfo File'",
       "export writes that file"},
      {dir.file("out.gpkg-wal"), "load-polygons " + Q(v) + " export " + Q(dir.file("out.gpkg")),
       "export writes that file"},
      {dir.file("r.gpkg-journal"), "load-polygons " + Q(v) + " generate check --report " + Q(dir.file("r.gpkg")),
       "check writes that file"},
      {dir.file("c.dbf"), "import " + Q(dir.file("c.shp")), "import reads that file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.journal + " " + c.steps);
    const CliResult r = Cli("--journal " + Q(c.journal) + " " + c.steps);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, c.named)) << r.err;
    EXPECT_EQ(ReadFile(v), polygons);
    EXPECT_FALSE(std::filesystem::exists(dir.file("z.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("PourBDD")));
  }
  // Paths of which nothing exists yet, one relative and one spelled with "./", are the same file.
  const std::string err = dir.file("err.txt");
  const int rc = std::system(("cd " + Q(dir.path().string()) + " && " + Q(std::string(TESSAREL_BIN) + "/tessarel-cli") +
                              " --journal z.txt load-polygons " + Q(v) + " generate save-zones ./z.txt 2>" + Q(err))
                                 .c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2);
  EXPECT_TRUE(Has(ReadFile(err), "save-zones writes that file")) << ReadFile(err);
  EXPECT_FALSE(std::filesystem::exists(dir.file("z.txt")));
  // A journal beside a folder's inputs is no input of it.
  EXPECT_EQ(Cli("--journal " + Q(dir.file("osm/j.osm")) + " load-osm-folder " + Q(dir.file("osm"))).status, 0);
  EXPECT_TRUE(Has(ReadFile(dir.file("osm/j.osm")), "Beaulieu.osm"));
}

// The journal replaces its file once the steps are over, also after a failed step; until then the
// file stays as it was, and no temporary file is left.
TEST(Cli, JournalIsWrittenAtTheEnd) {
  TempDir dir;
  const std::string journal = dir.file("j.txt");
  struct Case {
    std::string steps;
    int status;
  };
  const std::vector<Case> cases = {
      {"load-polygons " + Q(kPolygons) + " generate", 0},
      {"load-polygons " + Q(kPolygons) + " save-zones " + Q(dir.file("absent/z.txt")) + " calculate", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.steps);
    WriteFile(journal, "old\r\n");
    const CliResult r = Cli("--journal " + Q(journal) + " " + c.steps);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string text = ReadFile(journal);
    EXPECT_FALSE(Has(text, "old"));
    EXPECT_TRUE(Has(text, "Polygone traité: 5 (44 sommets) -> 191 vertex\r\n")) << text;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The error that stopped the steps is the journal's last line, as standard error's last line
    // gives it.
    if (c.status != 0) {
      ASSERT_TRUE(r.err.ends_with("\n")) << r.err;
      const size_t from = r.err.rfind('\n', r.err.size() - 2) + 1; // 0 for the first line
      std::string error = r.err.substr(from, r.err.size() - 1 - from);
      ASSERT_TRUE(error.starts_with("tessarel-cli: save-zones: ")) << error;
      error = "save-zones : " + error.substr(std::string("tessarel-cli: save-zones: ").size());
      EXPECT_TRUE(text.ends_with("\r\n" + error + "\r\n")) << text;
    }
  }
  // A journal that cannot be created stops everything before the first step, with the reason.
  const std::string out = dir.file("out.txt");
  const CliResult r =
      Cli("--journal " + Q(dir.file("absent/j.txt")) + " load-polygons " + Q(kPolygons) + " save-polygons " + Q(out));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, dir.file("absent/j.txt") + "\" : " + SystemReason(ENOENT))) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A copy of the program beside a conversion service that cannot start: the steps that need it
// stop with status 1, its reason on standard error and in the journal, and write nothing.
TEST(Cli, StepsThatNeedTheConversionServiceStopWithoutIt) {
  namespace fs = std::filesystem;
  const fs::path bin = TESSAREL_BIN;
  const std::string lib = "libConversApi.so", parameters = "Convers_parameters.txt";
  struct Service {
    std::string name;
    std::function<void(const TempDir &)> plant;
    std::string reason; // "" for a service that starts
  };
  const std::vector<Service> services = {
      {"working",
       [&](const TempDir &d) {
         fs::copy_file(bin / lib, d.path() / lib);
         fs::copy_file(bin / parameters, d.path() / parameters);
       },
       ""},
      {"no library", [](const TempDir &) {}, lib + " non trouvé dans "},
      {"no parameter file", [&](const TempDir &d) { fs::copy_file(bin / lib, d.path() / lib); },
       "fichier de paramètres absent: "},
      {"unknown system",
       [&](const TempDir &d) {
         fs::copy_file(bin / lib, d.path() / lib);
         WriteFile(d.file(parameters), "LT93\tEPSG:2154\nXX\tEPSG:999999\n");
       },
       "système XX inconnu: EPSG:999999"},
      {"no WGS84",
       [&](const TempDir &d) {
         fs::copy_file(bin / lib, d.path() / lib);
         WriteFile(d.file(parameters), "LT93\tEPSG:2154\n");
       },
       "(système inconnu: WGS84)"},
      {"damaged library",
       [&](const TempDir &d) {
         fs::copy_file(bin / lib, d.path() / lib);
         fs::resize_file(d.path() / lib, fs::file_size(bin / lib) / 2);
         fs::copy_file(bin / parameters, d.path() / parameters);
       },
       lib + " endommagée : "},
  };
  for (const Service &service : services) {
    SCOPED_TRACE(service.name);
    TempDir program, config, out;
    fs::copy_file(bin / "tessarel-cli", program.path() / "tessarel-cli");
    service.plant(program);
    const std::string csv = out.file("t.csv"), kml = out.file("t.kml"), gpx = out.file("t.gpx");
    const std::string journal = out.file("j.txt");
    for (const std::string &steps :
         {"load-osm " + Q(TESSAREL_SAMPLES "/ZT101-Beaulieu.osm"),
          "ways " + Q(kWays) + " --csv " + Q(csv) + " --kml " + Q(kml), "export-gpx " + Q(gpx)}) {
      SCOPED_TRACE(steps);
      const std::string err = out.file("err.txt");
      const int rc =
          std::system(("TESSAREL_CONFIG_DIR=" + Q(config.path().string()) + " " + Q(program.file("tessarel-cli")) +
                       " --journal " + Q(journal) + " " + steps + " >/dev/null 2>" + Q(err))
                          .c_str());
      ASSERT_TRUE(WIFEXITED(rc));
      const std::string messages = ReadFile(err), lines = ReadFile(journal);
      if (service.reason.empty()) {
        EXPECT_EQ(WEXITSTATUS(rc), 0) << messages;
        EXPECT_FALSE(Has(lines, "Service de conversion indisponible")) << lines;
        continue;
      }
      EXPECT_EQ(WEXITSTATUS(rc), 1);
      EXPECT_TRUE(Has(messages, "(service de conversion indisponible : ")) << messages;
      if (steps.starts_with("ways ")) {
        EXPECT_TRUE(messages.starts_with("tessarel-cli: ways: Tronçons non lus : \"" + kWays +
                                         "\" (service de conversion indisponible : "))
            << messages;
      }
      EXPECT_TRUE(Has(messages, service.reason)) << messages;
      EXPECT_TRUE(Has(lines, "--> Service de conversion indisponible : ")) << lines;
      EXPECT_TRUE(Has(lines, service.reason)) << lines;
      EXPECT_FALSE(fs::exists(csv));
      EXPECT_FALSE(fs::exists(kml));
      EXPECT_FALSE(fs::exists(gpx));
    }
    for (const std::string &f : {csv, kml, gpx})
      fs::remove(f);
  }
}

// GDAL comes with the GIS module, loaded only for a layer: a program without the module beside it
// does everything else, and a layer step fails naming the file and the module.
TEST(Cli, GisModuleLoadedOnlyForLayers) {
  TempDir dir;
  const std::string cli = dir.file("tessarel-cli");
  std::filesystem::copy_file(std::string(TESSAREL_BIN) + "/tessarel-cli", cli);
  const std::string err = dir.file("err.txt"), zones = dir.file("z.txt"), gpkg = dir.file("z.gpkg");
  const auto run = [&](const std::string &args) {
    const int rc = std::system((Q(cli) + " " + args + " >/dev/null 2>" + Q(err)).c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  EXPECT_EQ(run("load-polygons " + Q(kPolygons) + " generate save-zones " + Q(zones)), 0) << ReadFile(err);
  EXPECT_TRUE(std::filesystem::exists(zones));
  EXPECT_EQ(run("load-polygons " + Q(kPolygons) + " export " + Q(gpkg)), 1);
  const std::string message = ReadFile(err);
  EXPECT_TRUE(Has(message, "Couches SIG indisponibles pour le fichier \"" + gpkg + "\"")) << message;
  EXPECT_TRUE(Has(message, "libtessarel_gis.so")) << message;
  EXPECT_FALSE(std::filesystem::exists(gpkg));

  // A module cut short beside the program is refused with its reason: no bus error.
  const std::string module = dir.file("libtessarel_gis.so");
  std::filesystem::copy_file(std::string(TESSAREL_BIN) + "/libtessarel_gis.so", module);
  std::filesystem::resize_file(module, std::filesystem::file_size(module) / 2);
  EXPECT_EQ(run("load-polygons " + Q(kPolygons) + " export " + Q(gpkg)), 1);
  EXPECT_TRUE(Has(ReadFile(err), "libtessarel_gis.so endommagée : ")) << ReadFile(err);
  EXPECT_FALSE(std::filesystem::exists(gpkg));
}

// A GeoPackage view that computes without end, named with --layer: the run stops once no feature
// came for the limit, with an error naming the file, instead of running forever.
TEST(Cli, ReadThatMakesNoProgressEnds) {
  TempDir dir;
  const std::string gpkg = dir.file("v.gpkg");
  std::string message;
  ASSERT_EQ(RunCli("load-polygons " + Q(kPolygons) + " export " + Q(gpkg), message), 0) << message;
  GDALAllRegister();
  GDALDatasetH ds = GDALOpenEx(gpkg.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
  ASSERT_NE(ds, nullptr);
  for (const char *sql :
       {"CREATE VIEW sans_fin AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        "SELECT n AS fid, NULL AS geom FROM r WHERE n < 0",
        "INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES ('sans_fin', 'features', "
        "'sans_fin', 2154)",
        "INSERT INTO gpkg_geometry_columns VALUES ('sans_fin', 'geom', 'GEOMETRY', 2154, 0, 0)"})
    GDALDatasetReleaseResultSet(ds, GDALDatasetExecuteSQL(ds, sql, nullptr, nullptr));
  GDALClose(ds);
  setenv("TESSAREL_READ_STALL_SECONDS", "1", 1);
  const int rc = RunCli("load-polygons " + Q(kPolygons) + " import " + Q(gpkg) + " --layer sans_fin", message);
  unsetenv("TESSAREL_READ_STALL_SECONDS");
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(Has(message, "Lecture du fichier \"" + gpkg + "\" arrêtée : aucune entité lue en 1 s")) << message;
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

// A reader that finds nothing in a file that is not empty, or numbers it cannot read, says so on
// standard error and in the journal, naming the file; the step still runs.
TEST(Cli, ReadersWarnAboutWhatTheyCouldNotRead) {
  const std::string osmNode = "<osm version='0.6'>\n  <node id='1' lat='47,21' lon='-1,55' />\n"
                              "  <node id='2' lat='47.22' lon='-1.56' />\n";
  const struct {
    const char *step;
    const char *name;
    std::string content;
    std::string warning; // after "Fichier "<file>" : "
  } cases[] = {
      {"load-polygons", "p.txt",
       "polygone\t1\tA\t0\t0\t0\n  1\t100,5\t200,5\n  2\t300,5\t200\n  3\t300\t\nendpolygone\n",
       "3 coordonnées illisibles (virgule décimale ?)"},
      {"load-polygons", "p.txt", "POLYGONE 1\n", "aucun polygone lu"},
      {"load-zones", "z.txt", "$COMMUNES\n1\n-1\n$VERTEX\n1\t838000,98\t6487002\t0\n-1\n$ZONES\n1\t0\t$FF\tZ\n1\n-1\n",
       "1 coordonnée illisible (virgule décimale ?)"},
      {"load-zones", "z.txt", "$COMMUNES\n0\n-1\n$VERTEX\n-1\n$ZONES\n-1\n", "aucune zone lue"},
      {"load-kml", "k.kml", "<?xml version='1.0'?>\n<kml><Document><name>vide</name></Document></kml>\n",
       "aucun contour lu"},
      {"load-osm", "ZT1-o.osm", osmNode + "</osm>\n", "2 coordonnées illisibles (virgule décimale ?)"},
      {"load-osm", "ZT1-o.osm", "<osm version='0.6'>\n</osm>\n", "aucun noeud lu"},
      {"ways", "w.osm",
       osmNode + "  <way id='10'>\n    <nd ref='1' />\n    <nd ref='2' />\n    <tag k='name' v='R' />\n  </way>\n"
                 "</osm>\n",
       "2 coordonnées illisibles (virgule décimale ?)"},
      {"ways", "w.osm", "<osm version='0.6'>\n</osm>\n", "aucun tronçon lu"},
      {"six-minutes", "mesures.csv", "Station\tVoie\nROC\t1\n", "aucune ligne de mesure lue"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.warning);
    TempDir dir;
    const std::string file = dir.file(c.name);
    WriteFile(file, c.content);
    const bool folder = std::string(c.step) == "six-minutes";
    const std::string journal = dir.file("journal.txt");
    const CliResult r = Cli("--journal " + Q(journal) + " " + c.step + " " + Q(folder ? dir.path().string() : file));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = "Fichier \"" + file + "\" : " + c.warning;
    EXPECT_EQ(r.err, "tessarel-cli: " + std::string(c.step) + ": " + line + "\n");
    EXPECT_TRUE(Has(ReadFile(journal), line + "\r\n")) << ReadFile(journal);
  }
}

// A file read from a pipe (standard input) gives what the same file gives.
TEST(Cli, InputsReadFromAPipe) {
  const struct {
    const char *sample;
    const char *steps; // IN: the input, OUT: the output
  } cases[] = {
      {"ZT101-Beaulieu.osm", "load-osm IN export-gpx OUT"},
      {"communes_vienne.txt", "load-polygons IN generate save-zones OUT"},
      {"Communes-Nantes.kml", "load-kml IN export-gpx OUT"},
      {"rocade_troncons.osm", "ways IN --csv OUT"},
      {"communes_vienne_zones.txt", "load-zones IN save-polygons OUT"},
  };
  auto Steps = [](std::string steps, const std::string &in, const std::string &out) {
    steps.replace(steps.find("IN"), 2, Q(in));
    steps.replace(steps.find("OUT"), 3, Q(out));
    return steps;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.steps);
    TempDir dir;
    const std::string sample = std::string(TESSAREL_SAMPLES) + "/" + c.sample;
    const std::string fromFile = dir.file("fichier.out"), fromPipe = dir.file("tube.out");
    ASSERT_EQ(Cli(Steps(c.steps, sample, fromFile)).status, 0);
    const std::string cmd = "cat " + Q(sample) + " | " + Q(std::string(TESSAREL_BIN) + "/tessarel-cli") + " " +
                            Steps(c.steps, "/dev/stdin", fromPipe) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string expected = ReadFile(fromFile), got = ReadFile(fromPipe);
    // An OSM outline is named after its file.
    if (Has(c.steps, "load-osm"))
      expected.replace(expected.find("<name>Beaulieu.osm</name>"), 25, "<name></name>");
    EXPECT_EQ(got, expected);
  }
}

// A polygon file saved on Windows (names in Windows-1252) reads as such, said once in the
// journal; invalid UTF-8 in names never reaches an XML file: the GPX and the road-section KML are
// well-formed UTF-8.
TEST(Cli, NamesInAnotherCodePageGiveWellFormedXml) {
  TempDir dir;
  const std::string polygons = dir.file("communes.txt");
  WriteFile(polygons, "polygone\t1\tPont-\xC9v\xEAque\t0\t0\t255\n  1\t700000\t6600000\n  2\t701000\t6600000\n"
                      "  3\t701000\t6601000\nendpolygone\npolygone\t2\tCh\xE2teau\t0\t0\t255\n  1\t700000\t6600000\n"
                      "  2\t701000\t6600000\n  3\t701000\t6601000\nendpolygone\n");
  const std::string gpx = dir.file("communes.gpx"), journal = dir.file("journal.txt");
  ASSERT_EQ(Cli("--journal " + Q(journal) + " load-polygons " + Q(polygons) + " export-gpx " + Q(gpx)).status, 0);
  const std::string written = ReadFile(gpx);
  EXPECT_TRUE(Has(written, "<name>Pont-Évêque</name>")) << written;
  EXPECT_TRUE(Has(written, "<name>Château</name>")) << written;
  const std::string log = ReadFile(journal);
  const std::string said = "Fichier \"" + polygons + "\" : pas en UTF-8, lu en Windows-1252\r\n";
  EXPECT_EQ(log.find(said), log.rfind(said));
  EXPECT_TRUE(Has(log, said));

  // Road sections whose names hold bytes that are not UTF-8.
  const std::string ways = dir.file("w.osm"), kml = dir.file("w.kml");
  WriteFile(ways, "<osm version='0.6'>\n  <node id='1' lat='47.2' lon='-1.55' />\n"
                  "  <node id='2' lat='47.21' lon='-1.55' />\n  <way id='10'>\n    <nd ref='1' />\n"
                  "    <nd ref='2' />\n    <tag k='name' v='Rocade \xE9t\xE9 ]]\x01> C12' />\n"
                  "    <tag k='maxspeed' v='50' />\n  </way>\n</osm>\n");
  ASSERT_EQ(Cli("ways " + Q(ways) + " --kml " + Q(kml)).status, 0);
  const std::string roads = ReadFile(kml);
  EXPECT_TRUE(Has(roads, "<name>Rocade \xEF\xBF\xBDt\xEF\xBF\xBD ]]&gt; C12</name>")) << roads;
  EXPECT_TRUE(IsValidUtf8(roads));
  EXPECT_EQ(roads.find('\x01'), std::string::npos);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(roads.c_str()));

  // A zone file keeps its names' bytes: every output written from them is UTF-8 all the same.
  const std::string zones = dir.file("z.txt");
  WriteFile(zones, "$COMMUNES\n1\n-1\n$VERTEX\n1\t700000\t6600000\t0\n2\t701000\t6600000\t0\n"
                   "3\t701000\t6601000\t0\n-1\n$ZONES\n1\t0\t$FF\tCh\xE2teau\n1, 2, 3\n-1\n");
  const std::vector<std::string> outputs = {dir.file("z.gpx"), dir.file("z.kml"), dir.file("z.geojson"),
                                            dir.file("z.gml")};
  const CliResult r = Cli("load-zones " + Q(zones) + " export-gpx " + Q(outputs[0]) + " export " + Q(outputs[1]) +
                          " export " + Q(outputs[2]) + " export " + Q(outputs[3]) + " --format GML");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string &out : outputs) {
    SCOPED_TRACE(out);
    const std::string text = ReadFile(out);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_TRUE(Has(text, "Ch\xEF\xBF\xBDteau")) << text;
  }
}
