/*
 * Tests how input files are recognised and how a failed read is explained. InputKindOf picks a
 * file's kind from its extension, else from its first lines; NothingReadReason says why a file
 * gave nothing, and ImportFailedMessage wraps that reason. Each table row is written to a
 * temporary folder and then checked, with the row's name printed on failure.
 */
#include "app/InputFiles.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The explicit length of 16 keeps the embedded zero bytes; without it the string would stop at the
// first one.
const std::string kBinary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

} // namespace

TEST(InputFiles, KindByExtensionThenByFirstLines) {
  TempDir dir;
  struct Row {
    const char *name;
    std::string content;
    TInputKind kind;
  };
  // A known extension wins over the content (see "b.KML"). Other files are judged by their first
  // lines: blank lines, spaces and "#" lines come before the keyword. Binary content gives Unknown
  // even when a polygon line follows.
  const Row rows[] = {
      {"a.kml", "", TInputKind::KML},
      {"b.KML", "polygone\t1\tA\t0\t0\t0\r\n", TInputKind::KML}, // the extension decides
      {"ZT101-Nord.osm", "", TInputKind::OSM},
      {"c.Osm", "", TInputKind::OSM},
      {"communes.gpkg", "", TInputKind::CoucheSIG},
      {"zones.SHP", "", TInputKind::CoucheSIG},
      {"zones.geojson", "{}", TInputKind::CoucheSIG},
      {"communes.txt", "polygone\t1\tA\t0\t0\t0\r\n    1\t0\t0\r\nendpolygone\r\n", TInputKind::Polygones},
      {"d.txt", "\r\n  polygone  \t2\tB\r\n", TInputKind::Polygones},
      {"zones.txt", "$COMMUNES\r\n1\r\n", TInputKind::ZonesOrvane},
      {"e.txt", "# notes\n$VERTEX\n1\t0\t0\t0\n", TInputKind::ZonesOrvane},
      {"f.dat", "$ZONES\n-1\n", TInputKind::ZonesOrvane},
      {"g.xml", "<?xml version='1.0'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'>", TInputKind::KML},
      {"h", "<?xml version='1.0'?>\n<osm version='0.6'>", TInputKind::OSM},
      {"i.txt", "", TInputKind::Unknown},
      {"j.txt", "polygones et zones\n", TInputKind::Unknown},
      {"k.txt", kBinary + "polygone\t1\n", TInputKind::Unknown},
  };
  for (const Row &r : rows) {
    WriteFile(dir.file(r.name), r.content);
    EXPECT_EQ(InputKindOf(dir.file(r.name)), r.kind) << r.name;
  }
  // A missing file gives Unknown rather than an error.
  EXPECT_EQ(InputKindOf(dir.file("absent.txt")), TInputKind::Unknown);
}

TEST(InputFiles, WhyNothingWasRead) {
  TempDir dir;
  struct Row {
    const char *name;
    std::string content;
    bool xml;
    std::string reason;
  };
  // The line and column of malformed XML are checked only for rows read as XML. A readable file,
  // or well-formed XML, gets the caller's fallback reason back.
  const Row rows[] = {
      {"vide.txt", "", false, "le fichier est vide"},
      {"binaire.txt", kBinary, false, "contenu binaire, ce n'est pas un fichier texte"},
      {"binaire.osm", kBinary, true, "contenu binaire, ce n'est pas un fichier texte"},
      {"texte.txt", "rien\r\n", false, "autre raison"},
      {"tronque.osm", "<?xml version='1.0'?>\n<osm>\n  <node id='1' lat='47.2' lon='-1.5'/>\n  <no", true,
       "XML mal formé, ligne 4, colonne 5 : Error parsing start element tag"},
      {"casse.kml", "<kml>\r\n<Document></kml>", true, "XML mal formé, ligne 2, colonne 13 : Start-end tags mismatch"},
      {"bon.osm", "<osm><node id='1' lat='1' lon='2'/></osm>", true, "autre raison"},
  };
  for (const Row &r : rows) {
    WriteFile(dir.file(r.name), r.content);
    EXPECT_EQ(NothingReadReason(dir.file(r.name), r.xml, "autre raison"), r.reason) << r.name;
  }
  EXPECT_EQ(NothingReadReason(dir.file("absent.osm"), true, "autre raison"), "fichier introuvable");
  // A folder path is reported the same way as a missing file.
  EXPECT_EQ(NothingReadReason(dir.path().string(), false, "autre raison"), "fichier introuvable");

  EXPECT_EQ(ImportFailedMessage("Fichier OSM non importé", "/d/a.osm", "le fichier est vide"),
            "Fichier OSM non importé : \"/d/a.osm\" (le fichier est vide)");
}
