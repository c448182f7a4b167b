/*
 * Tests the workspace's import commands and the command-line tool. Each test writes its inputs
 * into a TempDir, runs either a Workspace call or the tool through RunCli, and then checks three
 * things: the polygon list, the journal lines, and, for the tool, the exit status and standard
 * error. Outline builds the small OSM files that several tests share. Logged searches the journal,
 * which is cleared just before any run whose lines are checked, so that earlier tests cannot
 * satisfy the search.
 */
#include "app/Workspace.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "conversion/ConversionsCoordonnees.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Takes (lon, lat) pairs but writes lat before lon in each node, with seven decimals. Node ids
// count down from -1, so three pairs give nodes -1, -2 and -3.
std::string Outline(std::initializer_list<std::pair<double, double>> lonLat) {
  std::string s = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='JOSM'>\n";
  int id = -1;
  for (const auto &[lon, lat] : lonLat)
    s += Format("  <node id='%d' visible='true' lat='%.7f' lon='%.7f' />\n", {id--, lat, lon});
  return s + "</osm>\n";
}

// Needs an exact match with a whole journal line, not just a part of one.
bool Logged(const std::string &line) {
  auto all = JournalLines();
  return std::find(all.begin(), all.end(), line) != all.end();
}

} // namespace

// Every .osm file of the folder in name order, each announced before it is read; a file that
// cannot be read still gives its polygon, without corners.
TEST(WorkspaceImports, LoadAllOSM) {
  TempDir dir;
  WriteFile(dir.file("ZT102-Est.osm"), Outline({{3.0, 46.5}, {3.01, 46.5}, {3.01, 46.51}, {3.0, 46.51}}));
  WriteFile(dir.file("ZT101-Ouest.osm"), Outline({{2.99, 46.5}, {3.0, 46.5}, {3.0, 46.51}}));
  WriteFile(dir.file("abime.OSM"), "<osm><node lat='1' lon='2'></osm>");
  WriteFile(dir.file(".cache.osm"), Outline({{3.0, 46.5}}));
  WriteFile(dir.file("notes.txt"), "");
  fs::create_directory(dir.file("dossier.osm"));
  // Left out: .cache.osm because its name starts with a dot, notes.txt because of its extension,
  // and dossier.osm because it is a folder. abime.OSM is kept, so the extension is matched without
  // regard to case, and it sorts after the ZT names because uppercase bytes come before lowercase
  // ones.
  const std::vector<std::string> expected = {"ZT101-Ouest.osm", "ZT102-Est.osm", "abime.OSM"};
  EXPECT_EQ(Workspace::ListeFichiersOSM(dir.path().string()), expected);

  Workspace w;
  // One polygon is already in the list before the import. The callback sees one polygon at each
  // file, yet three are left at the end, so the old list is swapped for the new one only after the
  // last file is read.
  w.EditPolygones().AddPolygone(std::make_unique<TPolygoneSHP>());
  RecordingProgress progress;
  std::vector<std::string> announced;
  ClearJournal();
  w.LoadAllOSM(
      dir.path().string(),
      [&](int32_t i, const std::string &f) {
        EXPECT_EQ(i, static_cast<int32_t>(announced.size()));
        // The list changes once, when every file was read.
        EXPECT_EQ(w.ListePolygones().GetNbPolygones(), 1);
        announced.push_back(f);
      },
      progress);
  EXPECT_EQ(announced, expected);
  // One progress step per file, each with a total of 3, and no extra step at the end.
  EXPECT_EQ(progress.Steps, (std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {1, 3}, {2, 3}}));

  const TListePolygonesSHP &l = w.ListePolygones();
  ASSERT_EQ(l.GetNbPolygones(), 3);
  EXPECT_EQ(l.GetPolygone(0).GetNbSommets(), 3);
  EXPECT_EQ(l.GetPolygone(1).GetNbSommets(), 4);
  // abime.OSM is cut off (a node left open before </osm>), so it gives a polygon with no corners
  // rather than an error.
  EXPECT_EQ(l.GetPolygone(2).GetNbSommets(), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(l.GetPolygone(i).GetCouleur(), 0x00FF0000);
  EXPECT_TRUE(w.CanRedessPolygonesSHP());
  // The westmost corner is at longitude 2.99, and its projected X must fall within 20 of 700000 -
  // 767.
  EXPECT_NEAR(l.GetCoordsMini().X, 700000 - 767, 20);
  EXPECT_TRUE(Logged("Polygone: 0 - No: 101 - Nom: Ouest.osm - NbSommets: 3"));
  EXPECT_TRUE(Logged("Polygone: 1 - No: 102 - Nom: Est.osm - NbSommets: 4"));
  EXPECT_TRUE(Logged("Polygone: 2 - No: -1 - Nom:  - NbSommets: 0"));
  // The unreadable file's entry is the last journal line, so nothing is logged after the final
  // polygon.
  EXPECT_EQ(JournalLines().back(), "Polygone: 2 - No: -1 - Nom:  - NbSommets: 0");

  EXPECT_THROW(Workspace::ListeFichiersOSM(dir.file("absent")), FileError);
}

// The main window's file list goes through the same listing with its own mask.
TEST(WorkspaceImports, ListeFichiersOSMWithAMask) {
  TempDir dir;
  for (const char *f : {"ZT101-Est.osm", "zt102-Ouest.OSM", "rocade.osm", "ZT103.osm.bak", "Zé.osm", ".ZT9.osm"})
    WriteFile(dir.file(f), "");
  fs::create_directory(dir.file("ZT104.osm"));
  struct Case {
    const char *mask;
    std::vector<std::string> listed;
  };
  // Listing is in byte order ("ZT101" < "Zé" < "rocade" < "zt102"), while masks ignore case, as
  // "ZT*.osm" matching zt102-Ouest.OSM shows. "?" stands for a whole character, even the two-byte
  // é. A mask must match the entire name, so "rocade" finds nothing. The dot-file and the
  // ZT104.osm folder are never listed.
  const Case cases[] = {
      {"*.osm", {"ZT101-Est.osm", "Zé.osm", "rocade.osm", "zt102-Ouest.OSM"}},
      {"ZT*.osm", {"ZT101-Est.osm", "zt102-Ouest.OSM"}},
      {"*t*", {"ZT101-Est.osm", "ZT103.osm.bak", "zt102-Ouest.OSM"}},
      {"Z?.osm", {"Zé.osm"}},
      {"??.osm", {"Zé.osm"}},
      {"*.osm*", {"ZT101-Est.osm", "ZT103.osm.bak", "Zé.osm", "rocade.osm", "zt102-Ouest.OSM"}},
      {"rocade.osm", {"rocade.osm"}},
      {"rocade", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Workspace::ListeFichiersOSM(dir.path().string(), c.mask), c.listed) << c.mask;
}

// "Charger un fichier OSM": the list holds the file's polygon alone; no file chosen, or a file
// that cannot be read, changes nothing.
TEST(WorkspaceImports, ClearAndLoadOSMFile) {
  TempDir dir;
  WriteFile(dir.file("AB7-Zone.osm"), Outline({{3.0, 46.5}, {3.01, 46.5}, {3.01, 46.51}}));
  Workspace w;
  w.LoadOSMFile(dir.file("AB7-Zone.osm"));
  w.LoadOSMFile(dir.file("AB7-Zone.osm"));
  int asked = 0;
  // Here the chooser returns no file, so it is asked once, the call returns false, and the two
  // polygons added before stay.
  EXPECT_FALSE(w.ClearAndLoadOSMFile([&]() -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w.ListePolygones().GetNbPolygones(), 2);

  for (int i = 0; i < 2; ++i)
    w.ClearAndLoadOSMFile(dir.file("AB7-Zone.osm"));
  // Running it twice still leaves one polygon: each call clears the list first. Its number, 7,
  // comes from the "AB7-" prefix.
  ASSERT_EQ(w.ListePolygones().GetNbPolygones(), 1);
  EXPECT_EQ(w.ListePolygones().GetPolygone(0).GetNumero(), 7);
  EXPECT_THROW(w.ClearAndLoadOSMFile(dir.file("AB8-Absente.osm")), FileError);
  // When the file is missing, the call throws before the list is cleared.
  ASSERT_EQ(w.ListePolygones().GetNbPolygones(), 1);
  EXPECT_EQ(w.ListePolygones().GetPolygone(0).GetNumero(), 7);
}

TEST(WorkspaceImports, LoadOSMFileAddsToTheList) {
  TempDir dir;
  WriteFile(dir.file("AB7-Zone.osm"), Outline({{3.0, 46.5}, {3.01, 46.5}, {3.01, 46.51}}));
  Workspace w;
  ClearJournal();
  w.LoadOSMFile(dir.file("AB7-Zone.osm"));
  EXPECT_THROW(w.LoadOSMFile(dir.file("AB8-Absente.osm")), FileError);
  const TListePolygonesSHP &l = w.ListePolygones();
  ASSERT_EQ(l.GetNbPolygones(), 1);
  const TPolygoneSHP &p = l.GetPolygone(0);
  EXPECT_EQ(p.GetCouleur(), 0x00FF0000);
  for (int32_t i = 0; i < 3; ++i) {
    const TPointSHP2F s = p.GetSommet(i);
    // For corner i, the journal line has -i as its second field and the coordinates with eight
    // decimals, e.g. "2 : -2 - x, y" for the third corner.
    EXPECT_TRUE(Logged(Format("%d : %d - %.8f, %.8f", {i, -i, s.X, s.Y})));
  }
  // The list's bounds are updated on load. The third corner is the one at latitude 46.51.
  EXPECT_EQ(l.GetCoordsMaxi().Y, p.GetSommet(2).Y);
}

// The samples from the command line: outlines to zones, outlines to GPX; a missing or unreadable
// input stops with status 1 and names the file.
TEST(WorkspaceImports, CommandLine) {
  TempDir dir;
  const std::string kml = std::string(TESSAREL_SAMPLES) + "/Communes-Nantes.kml";
  std::string err;
  // RunCli returns the tool's exit status and fills err with its standard error, which is printed
  // when the assertion fails.
  ASSERT_EQ(RunCli("load-kml " + kml + " generate save-zones " + dir.file("z.txt"), err), 0) << err;
  EXPECT_NE(ReadFile(dir.file("z.txt")).find("$ZONES"), std::string::npos);

  ASSERT_EQ(RunCli("load-kml " + kml + " export-gpx " + dir.file("c.gpx"), err), 0) << err;
  pugi::xml_document gpx;
  ASSERT_TRUE(gpx.load_file(dir.file("c.gpx").c_str()));
  // The sample KML gives five tracks in the GPX.
  EXPECT_EQ(std::distance(gpx.document_element().children("trk").begin(), gpx.document_element().children("trk").end()),
            5);

  for (const char *f : {"ZT101-Beaulieu.osm", "ZT102-Malakoff.osm", "ZT103-Trentemoult.osm"})
    fs::copy_file(std::string(TESSAREL_SAMPLES) + "/" + f, dir.file(f));
  // --journal sends the journal to j.txt, where the third polygon of the folder shows up with its
  // number and name.
  ASSERT_EQ(RunCli("--journal " + dir.file("j.txt") + " load-osm-folder " + dir.path().string() + " export-gpx " +
                       dir.file("o.gpx"),
                   err),
            0)
      << err;
  EXPECT_NE(ReadFile(dir.file("j.txt")).find("Polygone: 2 - No: 103 - Nom: Trentemoult.osm - NbSommets: 5"),
            std::string::npos);
  ASSERT_EQ(RunCli("load-osm " + dir.file("ZT102-Malakoff.osm") + " export-gpx " + dir.file("m.gpx"), err), 0) << err;
  EXPECT_NE(ReadFile(dir.file("m.gpx")).find("<name>Malakoff.osm</name>"), std::string::npos);

  WriteFile(dir.file("vide.kml"), "<kml><Document><Folder/></Document></kml>");
  struct Case {
    std::string args, named, reason;
  };
  const std::vector<Case> cases = {
      {"load-kml " + dir.file("absent.kml"), dir.file("absent.kml"), ""},
      {"load-kml " + dir.file("vide.kml"), dir.file("vide.kml"), "élément <Folder> sans enfant"},
      {"load-osm " + dir.file("absent.osm"), dir.file("absent.osm"), ""},
      {"load-osm-folder " + dir.file("absent"), dir.file("absent"), ""},
  };
  for (const auto &c : cases) {
    // Every case fails before export-gpx runs, so jamais.gpx must not exist afterwards. An empty
    // reason is always found, so it checks nothing beyond the file name.
    EXPECT_EQ(RunCli(c.args + " export-gpx " + dir.file("jamais.gpx"), err), 1) << c.args;
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(dir.file("jamais.gpx")));
}

// Without its conversion library beside it, export-gpx writes nothing and says so.
TEST(WorkspaceImports, ExportGpxWithoutTheLibraryFails) {
  TempDir dir;
  // Only the executable is copied, without its conversion library. export-gpx runs with nothing
  // loaded, and standard error goes to err.txt.
  fs::copy_file(std::string(TESSAREL_BIN) + "/tessarel-cli", dir.file("tessarel-cli"));
  const std::string cmd = dir.file("tessarel-cli") + " export-gpx " + dir.file("z.gpx") + " 2>" + dir.file("err.txt");
  int rc = std::system(cmd.c_str());
  // WIFEXITED fails the test if the tool was ended by a signal instead of exiting.
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  EXPECT_NE(ReadFile(dir.file("err.txt")).find(dir.file("z.gpx")), std::string::npos);
  EXPECT_NE(ReadFile(dir.file("err.txt"))
                .find("Fichier GPX non écrit : \"" + dir.file("z.gpx") +
                      "\" (service de conversion indisponible : " + CONVERSAPI + " non trouvé dans "),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("z.gpx")));
}

// A KML file as GIS tools write it (placemarks, no tracks folder) gives no outline to "Ouvrir un
// fichier KML": the journal and the command line's standard error point to the GIS import, which
// reads it.
TEST(WorkspaceImports, KmlOfPlacemarksPointsToTheGisImport) {
  TempDir dir;
  const std::string kml = dir.file("communes.kml");
  WriteFile(kml, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                 "<Document><Folder><name>communes</name>\n"
                 "  <Placemark><name>Nord</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
                 "0.3,46.5 0.3,46.6 0.4,46.6 0.3,46.5</coordinates></LinearRing></outerBoundaryIs></Polygon>"
                 "</Placemark>\n"
                 "  <Placemark><name>Sud</name><MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>"
                 "0.3,46.4 0.3,46.45 0.4,46.45 0.3,46.4</coordinates></LinearRing></outerBoundaryIs></Polygon>"
                 "</MultiGeometry></Placemark>\n"
                 "  <Placemark><name>Sans géométrie</name></Placemark>\n"
                 "</Folder></Document></kml>\n");
  // The count is 2 because the third placemark has no geometry.
  const std::string note = "Aucun contour lu dans \"" + kml +
                           "\" : ses 2 placemark(s) avec géométrie se lisent avec \"Importer une couche SIG...\" "
                           "(étape import)";
  Workspace w;
  ClearJournal();
  w.LoadKML(kml);
  EXPECT_EQ(w.ListePolygones().GetNbPolygones(), 0);
  EXPECT_EQ(w.KmlNote(), note);
  EXPECT_TRUE(Logged(note));
  std::string err;
  // Quoted wraps the path for the command line. The tool exits with 0 and still prints the note on
  // standard error.
  EXPECT_EQ(RunCli("load-kml " + Quoted(kml), err), 0);
  EXPECT_NE(err.find(note), std::string::npos) << err;

  w.ImportCoucheSIG(kml, {});
  ASSERT_EQ(w.ListePolygones().GetNbPolygones(), 2);
  // The placemark whose polygon sits inside a MultiGeometry is read too, under its own name.
  EXPECT_EQ(w.ListePolygones().GetPolygone(1).GetNom(), "Sud");
  EXPECT_TRUE(w.CanRedessPolygonesSHP());

  // A file of tracks reads as before, without a word more.
  w.LoadKML(std::string(TESSAREL_SAMPLES) + "/Communes-Nantes.kml");
  EXPECT_GT(w.ListePolygones().GetNbPolygones(), 0);
  // Loading a file of tracks clears the earlier note.
  EXPECT_EQ(w.KmlNote(), "");
  EXPECT_EQ(RunCli("load-kml " + Quoted(std::string(TESSAREL_SAMPLES) + "/Communes-Nantes.kml"), err), 0);
  EXPECT_EQ(err, "");
}
