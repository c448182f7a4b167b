// GIS exports under failures and odd targets: a full disk, devices and pipes, drivers that write no
// file, long names, concurrent writers and writers killed half-way.
#include "formats/GisLayer.h"

#include "base/Errors.h"
#include "base/Utf8.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "io/TextFile.h"
#include "support/TestSupport.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// `count` squares in a row, numbered from `first`.
TListePolygonesSHP Squares(int32_t count, int32_t first = 1) {
  TListePolygonesSHP l;
  for (int32_t i = 0; i < count; ++i) {
    auto P = std::make_unique<TPolygoneSHP>();
    P->SetNumero(first + i);
    P->SetNom("Carré " + std::to_string(first + i));
    const double x = 600000 + 1000.0 * i;
    for (const auto &[dx, dy] : {std::pair{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}})
      P->AddSommetByXY(x + dx, 6700000 + dy);
    P->ClosePolygone();
    l.AddPolygone(std::move(P));
  }
  l.SetMiniMaxi(false, 0);
  return l;
}

const TStructureZonesOrvane &NoZones() {
  static TStructureZonesOrvane s = [] {
    TStructureZonesOrvane z;
    z.Initialise();
    return z;
  }();
  return s;
}

// Every file of the folder with its content.
std::map<std::string, std::string> Tree(const fs::path &dir) {
  std::map<std::string, std::string> t;
  for (const auto &e : fs::directory_iterator(dir))
    t[e.path().filename().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "<not a file>";
  return t;
}

const char *const kFormats[] = {"z.geojson", "z.kml", "z.fgb", "z.mif", "z.shp", "z.gpkg", "z.csv", "z.tab"};

} // namespace

// A disk that fills up while the parts are written: the export fails naming the file and the
// system's reason, and the older output stays whole, in every format.
TEST(GisLayerWrite, FullDiskKeepsTheOlderOutput) {
  const TListePolygonesSHP small = Squares(3), large = Squares(400);
  for (const char *name : kFormats) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string file = dir.file(name);
    WriteGisLayer(file, {}, small, NoZones());
    const auto before = Tree(dir.path());
    {
      FileSizeLimit limit(4000);
      ASSERT_TRUE(limit.set());
      try {
        WriteGisLayer(file, {}, large, NoZones());
        ADD_FAILURE() << "no error";
      } catch (const FileError &e) {
        EXPECT_EQ(e.fileName(), file);
        const std::string m = e.what();
        EXPECT_NE(m.find("\"" + file + "\""), std::string::npos) << m;
        EXPECT_NE(m.find("File too large"), std::string::npos) << m;
      }
    }
    EXPECT_EQ(Tree(dir.path()), before);
    EXPECT_EQ(ReadGisLayer(file, {}).GetNbPolygones(), 3);
  }
}

// A device or a pipe (or a link to one) is written into, never replaced by a regular file; a format
// of several files cannot go there and is refused before anything is written.
TEST(GisLayerWrite, DevicesAndPipesAreWrittenIntoNotReplaced) {
  TempDir dir;
  const TListePolygonesSHP liste = Squares(2);
  const std::string fifo = dir.file("tube.geojson"), link = dir.file("nul.geojson"), shp = dir.file("nul.shp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", link);
  fs::create_symlink("/dev/null", shp);
  // The pipe's reader, as the user's next program would read it.
  std::string piped;
  std::thread reader([&] { piped = ReadFile(fifo); });
  WriteGisLayer(fifo, {}, liste, NoZones());
  reader.join();
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_NE(piped.find("\"FeatureCollection\""), std::string::npos) << piped;
  EXPECT_NE(piped.find("Carré 2"), std::string::npos) << piped;

  WriteGisLayer(link, {}, liste, NoZones());
  WriteGisPoints(link, {{"Vertex proche", "1 2", 600000, 6700000, 0.5}});
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const auto before = Tree(dir.path());
  try {
    WriteGisLayer(shp, {}, liste, NoZones());
    ADD_FAILURE() << "no error";
  } catch (const FileError &e) {
    EXPECT_NE(std::string(e.what()).find("n'est pas un fichier ordinaire"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Tree(dir.path()), before);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Drivers that keep their layer in memory write no file: refused, nothing said written.
TEST(GisLayerWrite, OnlyDriversThatWriteFiles) {
  TempDir dir;
  for (const char *driver : {"Memory", "MEM"}) {
    SCOPED_TRACE(driver);
    ClearJournal();
    const std::string file = dir.file("x.gpkg");
    EXPECT_THROW(WriteGisLayer(file, {driver, GisExportWhat::Polygons, ""}, Squares(2), NoZones()), FileError);
    EXPECT_FALSE(fs::exists(file));
    for (const std::string &line : JournalLines())
      EXPECT_EQ(line.find("Entités écrites"), std::string::npos) << line;
  }
}

// The longest legal name is written; a longer one fails with the system's reason.
TEST(GisLayerWrite, LongNames) {
  TempDir dir;
  for (const char *ext : {".gpkg", ".shp", ".geojson"}) {
    SCOPED_TRACE(ext);
    const std::string legal = dir.file(std::string(255 - std::string(ext).size(), 'n') + ext);
    WriteGisLayer(legal, {}, Squares(2), NoZones());
    EXPECT_EQ(ReadGisLayer(legal, {}).GetNbPolygones(), 2);
    const std::string tooLong = dir.file(std::string(300, 'n') + ext);
    try {
      WriteGisLayer(tooLong, {}, Squares(2), NoZones());
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("File name too long"), std::string::npos) << m.substr(0, 600);
      EXPECT_LT(m.size(), 1000u);
    }
  }
}

// Writers of the same Shapefile at once put their parts in place one after the other: every part
// read back comes from the same writer.
TEST(GisLayerWrite, ConcurrentWritersDoNotMixTheirParts) {
  TempDir dir;
  const std::string file = dir.file("z.shp");
  const TListePolygonesSHP a = Squares(3, 1), b = Squares(5, 101);
  for (int round = 0; round < 12; ++round) {
    std::thread other([&] { WriteGisLayer(file, {}, b, NoZones()); });
    WriteGisLayer(file, {}, a, NoZones());
    other.join();
    const TListePolygonesSHP back = ReadGisLayer(file, {"", "numero", "", ""});
    ASSERT_TRUE(back.GetNbPolygones() == 3 || back.GetNbPolygones() == 5) << back.GetNbPolygones();
    const int32_t first = back.GetNbPolygones() == 3 ? 1 : 101;
    for (int32_t i = 0; i < back.GetNbPolygones(); ++i)
      ASSERT_EQ(back.GetPolygone(i).GetNumero(), first + i) << "round " << round;
  }
}

// A writer killed while moving its complete parts in place left a new .dbf in its folder beside
// the .shp already moved: the next write in that folder moves the rest in place, even when that
// write is cancelled, so that the parts beside each other come from one writer.
TEST(GisLayerWrite, ReplacementLeftHalfDoneIsCompleted) {
  TempDir dir;
  const std::string file = dir.file("z.shp");
  WriteGisLayer(file, {}, Squares(3, 1), NoZones());
  const auto older = Tree(dir.path());
  WriteGisLayer(file, {}, Squares(5, 101), NoZones());
  const auto newer = Tree(dir.path());
  // The state the kill left: the older parts but the .shp, the newer .shx and .dbf in a marked folder.
  const fs::path left = dir.path() / ".tessarel-Kill3d";
  fs::create_directory(left);
  for (const auto &[name, content] : older)
    WriteFile(dir.file(name), name == "z.shp" ? newer.at(name) : content);
  for (const char *part : {"z.shx", "z.dbf", "z.prj", "z.cpg"})
    WriteFile((left / part).string(), newer.at(part));
  WriteFile((left / kPartsCompleteMarker).string(), "");

  RecordingProgress cancel(1);
  EXPECT_THROW(WriteGisLayer(dir.file("autre.gpkg"), {}, Squares(2), NoZones(), cancel), Cancelled);
  WriteGisLayer(dir.file("autre.gpkg"), {}, Squares(2), NoZones());
  EXPECT_FALSE(fs::exists(left));
  for (const auto &[name, content] : newer)
    EXPECT_EQ(ReadFile(dir.file(name)), content) << name;
  EXPECT_EQ(ReadGisLayer(file, {}).GetNbPolygones(), 5);
}

// Names that XML cannot hold (control characters, U+FFFE and U+FFFF, bytes that are not UTF-8) are
// repaired before GDAL gets them, as the program's own XML writers repair them: every XML output is
// well-formed UTF-8.
TEST(GisLayerWrite, NamesGiveWellFormedXml) {
  TempDir dir;
  TListePolygonesSHP liste = Squares(1);
  liste.GetPolygone(0).SetNom("A\x01"
                              "B\xEF\xBF\xBE"
                              "C\xEF\xBF\xBF"
                              "D\xE9"
                              "E\t<&>");
  const struct {
    const char *file;
    const char *format;
    const char *nameField; // read back from
  } outputs[] = {{"z.kml", "", ""}, {"l.kml", "LIBKML", "nom"}, {"z.gml", "GML", ""}, {"z.geojson", "", ""}};
  for (const auto &o : outputs) {
    SCOPED_TRACE(o.file);
    WriteGisLayer(dir.file(o.file), {o.format, GisExportWhat::Polygons, ""}, liste, NoZones());
    const std::string text = ReadFile(dir.file(o.file));
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    EXPECT_EQ(text.find("\xEF\xBF\xBE"), std::string::npos);
    EXPECT_EQ(text.find("\xEF\xBF\xBF"), std::string::npos);
    if (std::string(o.file) != "z.geojson") {
      pugi::xml_document doc;
      EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    }
    EXPECT_EQ(ReadGisLayer(dir.file(o.file), {"", "", o.nameField, ""}).GetPolygone(0).GetNom(), "AB\xEF\xBF\xBD"
                                                                                                 "C\xEF\xBF\xBD"
                                                                                                 "D\xEF\xBF\xBD"
                                                                                                 "E\t<&>");
  }
}
