// Every writer, made to fail: the file that was there stays as it was, no temporary file is left,
// and the error that reaches the user names the file.
#include "base/Errors.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/GisLayer.h"
#include "formats/OsmWaysFile.h"
#include "formats/PolygonFile.h"
#include "formats/PolygoneGPX.h"
#include "formats/RoadSectionsFile.h"
#include "formats/ZoneFile.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "support/TestSupport.h"
#include "traffic/SixMinutes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Twenty squares side by side.
TListePolygonesSHP &Polygones() {
  static TListePolygonesSHP l = [] {
    TListePolygonesSHP r;
    for (int p = 0; p < 20; ++p) {
      auto P = std::make_unique<TPolygoneSHP>();
      P->SetNumero(p);
      P->SetNom("Zone " + std::to_string(p));
      const double x = 700000 + p * 1000.0;
      for (auto [dx, dy] : {std::pair{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}})
        P->AddSommetByXY(x + dx, 6600000 + dy);
      r.AddPolygone(std::move(P));
    }
    return r;
  }();
  return l;
}

const TStructureZonesOrvane &Structure() {
  static TStructureZonesOrvane s = [] {
    TStructureZonesOrvane r;
    r.Initialise();
    Polygones().GenererOrvaneStructure(r, 20.0);
    return r;
  }();
  return s;
}

// Fifty road sections of two nodes each.
const TOSMStructureWays &Ways() {
  static TempDir dir;
  static const TOSMStructureWays w = [] {
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n";
    for (int k = 0; k < 100; ++k)
      text += "  <node id='" + std::to_string(k + 1) + "' lat='47.2" + std::to_string(k) + "' lon='-1.55' />\n";
    for (int k = 0; k < 50; ++k)
      text += "  <way id='" + std::to_string(1000 + k) + "'>\n    <nd ref='" + std::to_string(2 * k + 1) +
              "' />\n    <nd ref='" + std::to_string(2 * k + 2) + "' />\n    <tag k='name' v='Troncon_" +
              std::to_string(k) + "' />\n    <tag k='maxspeed' v='50' />\n  </way>\n";
    WriteFile(dir.file("w.osm"), text + "</osm>\n");
    return ReadOsmWays(dir.file("w.osm"), &ConversionService());
  }();
  EXPECT_EQ(w.GetNbWays(), 50);
  return w;
}

// A six-minute file of one day, for the conversion's output.
const std::string &SixMinuteInput() {
  static TempDir dir;
  static std::string file = [] {
    std::string text;
    for (int m = 0; m < 24 * 60; m += 6) {
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d", m / 60, m % 60);
      text += "ROC\t1\t2\t5\tExt\tDébit\t18/12/2012\t" + std::string(time) + "\t" + std::to_string(m) + "\t%\tN\n";
    }
    WriteFile(dir.file("in.csv"), text);
    return dir.file("in.csv");
  }();
  return file;
}

struct Writer {
  const char *what;
  std::function<void(const std::string &)> write;
};

// Each writes a few kilobytes at least.
std::vector<Writer> Writers() {
  return {
      {"polygon file", [](const std::string &f) { WritePolygonFile(f, Structure()); }},
      {"zone file", [](const std::string &f) { WriteZoneFile(f, Structure()); }},
      {"GPX",
       [](const std::string &f) {
         TConversionSysteme conv;
         WriteGpx(f, Polygones(), conv, "LT93");
       }},
      {"GIS layer",
       [](const std::string &f) {
         WriteGisLayer(f, {"GPKG", GisExportWhat::Polygons, ""}, Polygones(), Structure());
       }},
      {"ways CSV", [](const std::string &f) { WriteRoadSectionsCsv(f, Ways()); }},
      {"ways KML", [](const std::string &f) { WriteRoadSectionsKml(f, Ways(), ConversionService(), 4); }},
      {"six-minute output", [](const std::string &f) { ConvertirFichierCSVToBDD6Min(SixMinuteInput(), f); }},
      {"journal", [](const std::string &f) { Journal::Instance().SaveToFile(f); }},
  };
}

// Every file of the folder and below, with its content ("<dir>" for a folder).
std::map<std::string, std::string> Tree(const fs::path &dir) {
  std::map<std::string, std::string> t;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    t[fs::relative(e.path(), dir).string()] = e.is_directory() ? "<dir>" : ReadFile(e.path().string());
  return t;
}

} // namespace

TEST(WritersFail, TheOldFileStaysAndTheErrorNamesTheFile) {
  // Tests run as root, where permission bits stop no write: the failures are made otherwise.
  struct Failure {
    const char *what;
    // Sets the folder up and gives the file to write.
    std::function<std::string(const TempDir &)> setUp;
    rlim_t sizeLimit; // 0: none
  };
  const std::vector<Failure> failures = {
      {"a regular file in place of the folder",
       [](const TempDir &d) {
         WriteFile(d.file("dossier"), "un fichier");
         return d.file("dossier") + "/sortie.txt";
       },
       0},
      {"a folder in place of the file",
       [](const TempDir &d) {
         fs::create_directory(d.file("sortie.txt"));
         WriteFile(d.file("sortie.txt") + "/dedans.txt", "dedans");
         return d.file("sortie.txt");
       },
       0},
      {"the disk full half-way",
       [](const TempDir &d) {
         WriteFile(d.file("sortie.txt"), "ancien contenu");
         return d.file("sortie.txt");
       },
       1000},
  };
  // Enough journal lines for the journal's file to pass the size limit.
  for (int i = 0; i < 100; ++i)
    AfficherMessage("Ligne de journal " + std::to_string(i));
  for (const Writer &w : Writers()) {
    for (const Failure &f : failures) {
      SCOPED_TRACE(std::string(w.what) + ", " + f.what);
      TempDir dir;
      const std::string file = f.setUp(dir);
      const auto before = Tree(dir.path());
      {
        std::optional<FileSizeLimit> limit;
        if (f.sizeLimit > 0) {
          ASSERT_TRUE(limit.emplace(f.sizeLimit).set());
        }
        try {
          w.write(file);
          ADD_FAILURE() << "no error";
        } catch (const FileError &e) {
          EXPECT_EQ(e.fileName(), file);
          EXPECT_NE(std::string(e.what()).find("\"" + file + "\""), std::string::npos) << e.what();
        }
      }
      EXPECT_EQ(Tree(dir.path()), before);
    }
    // The same writer with room enough writes its file.
    TempDir dir;
    w.write(dir.file("sortie.txt"));
    EXPECT_GT(fs::file_size(dir.file("sortie.txt")), 1000u);
  }
  ClearJournal();
}

// Every writer replaces the file a symbolic link points to (the link stays) with the old file's
// permissions, and refuses a file the user may not write (as root too: one without any write bit),
// leaving it as it was.
TEST(WritersFail, ReplacementFollowsLinksAndKeepsPermissions) {
  for (int i = 0; i < 100; ++i)
    AfficherMessage("Ligne de journal " + std::to_string(i));
  for (const Writer &w : Writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    fs::create_directory(dir.file("vrai"));
    const std::string real = dir.file("vrai/sortie.txt");
    WriteFile(real, "ancien contenu");
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink("vrai/sortie.txt", dir.file("lien.txt"));
    w.write(dir.file("lien.txt"));
    EXPECT_TRUE(fs::is_symlink(dir.file("lien.txt")));
    EXPECT_GT(fs::file_size(real), 1000u);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));

    const std::string ro = dir.file("lecture-seule.txt");
    WriteFile(ro, "protégé");
    fs::permissions(ro, fs::perms(0444));
    const auto before = Tree(dir.path());
    try {
      w.write(ro);
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.fileName(), ro);
      EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Tree(dir.path()), before);
  }
  ClearJournal();
}
