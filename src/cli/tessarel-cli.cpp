// tessarel-cli: runs the main window's commands, in the order given, on one Workspace.
#include "app/Workspace.h"
#include "base/Errors.h"
#include "base/Journal.h"
#include "roads/OSMUtilitiesWays.h"
#include "traffic/SixMinutes.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef TESSAREL_VERSION
#define TESSAREL_VERSION "0.1.0"
#endif

namespace {

const char *const kUsage = "Usage: tessarel-cli [--tolerance M] [--journal FILE] STEP [ARGS] [STEP [ARGS]]...\n"
                           "\n"
                           "Runs the main window's commands in the order given, with no window.\n"
                           "\n"
                           "Options (before the first step):\n"
                           "  --tolerance M    merge tolerance in metres (\"Seuil de fusion des noeuds\", default 20)\n"
                           "  --journal FILE   write every journal line as logged (UTF-8, CR LF, not capped)\n"
                           "  -h, --help       show this help\n"
                           "  --version        show the version\n"
                           "\n"
                           "Steps:\n"
                           "  load-polygons FILE    read a polygon file, then merge its corners with the tolerance\n"
                           "  calculate             merge the corners again (\"Calculer\")\n"
                           "  generate              build the zone structure (\"Générer structure Orvane\")\n"
                           "  save-zones FILE       write the zone structure as a zone file\n"
                           "  save-polygons FILE    write the zone structure as a polygon file\n"
                           "  load-zones FILE       read a zone file, then rebuild the polygons from it\n"
                           "  load-kml FILE         read the outlines of a KML file\n"
                           "  load-osm FILE         read an OSM file as one outline\n"
                           "  load-osm-folder DIR   read every .osm file of DIR, in name order\n"
                           "  export-gpx FILE       write the outlines as GPX tracks\n"
                           "  import FILE [--layer NAME] [--id FIELD] [--name FIELD] [--srs CRS]\n"
                           "                        read the outlines of a polygon layer of a GIS file (GDAL):\n"
                           "                        number from the integer FIELD (default: position), name from\n"
                           "                        FIELD (default: first text field), CRS for the layer's system\n"
                           "  export FILE [--format NAME] [--what polygons|zones] [--srs CRS]\n"
                           "                        write the outlines, or the zone structure, as a GIS layer;\n"
                           "                        format from the extension (.gpkg .shp .geojson .json .fgb .kml\n"
                           "                        .tab .mif .csv) or the GDAL driver NAME; CRS default Lambert-93\n"
                           "  save-journal FILE     write the journal as the window holds it\n"
                           "  ways FILE [--csv OUT] [--kml OUT] [--line-width W]\n"
                           "                        read road sections from OSM ways, then export them (W default 4)\n"
                           "  six-minutes DIR       convert the six-minute files of DIR into DIR/PourBDD\n"
                           "\n"
                           "Exit status: 0 when every step ran, 1 when a step failed, 2 for a usage error.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[maybe_unused]] bool ParseNumber(const std::string &s, double &v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

[[maybe_unused]] void RequireFile(const std::string &path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    ThrowCannotOpen(path, ENOENT);
  if (std::filesystem::is_directory(path, ec))
    ThrowCannotOpen(path, EISDIR);
}

[[maybe_unused]] void RequireFolder(const std::string &path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec))
    throw FileError(path, "Dossier introuvable : \"" + path + "\"");
}

// Steps that take their file and nothing else.
void NoOptions(const char *step, const std::vector<std::string> &a) {
  if (a.size() > 1)
    throw UsageError(std::string(step) + " takes no option " + a[1]);
}

// Why the last KML import stopped, as its journal line says (" (reason)"), or nothing.
std::string KmlReason() {
  const Journal &j = Journal::Instance();
  if (j.Count() == 0)
    return "";
  const std::string &last = j.Line(j.Count() - 1);
  const std::string mark = "import interrompu - ";
  const size_t p = last.find(mark);
  return p == std::string::npos ? "" : " (" + last.substr(p + mark.size()) + ")";
}

// One step of the command line: its name, how many plain arguments it takes, and what it does.
struct Step {
  const char *name;
  int arity;
  std::function<void(Workspace &, const std::vector<std::string> &)> run;
};

std::vector<Step> Steps() {
  return {
      // --- polygons, shared vertices and zone files ---
      {"load-polygons", 1,
       [](Workspace &w, const auto &a) {
         RequireFile(a[0]);
         w.LoadFichierPolygone(a[0]);
       }},
      {"calculate", 0, [](Workspace &w, const auto &) { w.Calculer(); }},
      {"generate", 0, [](Workspace &w, const auto &) { w.GenererOrvaneStructure(); }},
      {"save-zones", 1, [](Workspace &w, const auto &a) { w.SaveAsZonesOrvane(a[0]); }},
      {"save-polygons", 1, [](Workspace &w, const auto &a) { w.SaveAsPolygons(a[0]); }},
      {"load-zones", 1,
       [](Workspace &w, const auto &a) {
         RequireFile(a[0]);
         if (!w.LoadOrvaneZones(a[0]))
           ThrowCannotOpen(a[0], ENOENT);
       }},
      // --- imports and exports ---
      {"save-journal", 1, [](Workspace &w, const auto &a) { w.SauverJournal(a[0]); }},
      {"load-kml", 1,
       [](Workspace &w, const auto &a) {
         NoOptions("load-kml", a);
         RequireFile(a[0]);
         if (!w.LoadKML(a[0]))
           throw FileError(a[0], "Fichier KML non importé : \"" + a[0] + "\"" + KmlReason());
         if (!w.KmlNote().empty())
           std::cerr << "tessarel-cli: load-kml: " << w.KmlNote() << "\n";
       }},
      {"load-osm", 1,
       [](Workspace &w, const auto &a) {
         NoOptions("load-osm", a);
         RequireFile(a[0]);
         w.ListePolygones().ClearListePolygones();
         w.LoadOSMFile(a[0]);
       }},
      {"load-osm-folder", 1,
       [](Workspace &w, const auto &a) {
         NoOptions("load-osm-folder", a);
         RequireFolder(a[0]);
         w.LoadAllOSM(a[0]);
       }},
      {"export-gpx", 1,
       [](Workspace &w, const auto &a) {
         NoOptions("export-gpx", a);
         if (!w.ExportGPX(a[0]))
           throw FileError(a[0], "Fichier GPX non écrit : \"" + a[0] + "\" (service de conversion indisponible)");
       }},
      {"import", 1,
       [](Workspace &w, const auto &a) {
         GisImportOptions o;
         for (size_t k = 1; k + 1 < a.size(); k += 2) {
           if (a[k] == "--layer")
             o.Layer = a[k + 1];
           else if (a[k] == "--id")
             o.IdField = a[k + 1];
           else if (a[k] == "--name")
             o.NameField = a[k + 1];
           else if (a[k] == "--srs")
             o.Srs = a[k + 1];
           else
             throw UsageError("import has no option " + a[k]);
         }
         w.ImportCoucheSIG(a[0], o);
       }},
      {"export", 1,
       [](Workspace &w, const auto &a) {
         GisExportOptions o;
         for (size_t k = 1; k + 1 < a.size(); k += 2) {
           if (a[k] == "--format")
             o.Format = a[k + 1];
           else if (a[k] == "--srs")
             o.Srs = a[k + 1];
           else if (a[k] == "--what" && (a[k + 1] == "polygons" || a[k + 1] == "zones"))
             o.What = a[k + 1] == "zones" ? GisExportWhat::Zones : GisExportWhat::Polygons;
           else if (a[k] == "--what")
             throw UsageError("--what takes polygons or zones, not \"" + a[k + 1] + "\"");
           else
             throw UsageError("export has no option " + a[k]);
         }
         w.ExportCoucheSIG(a[0], o);
       }},
      {"ways", 1,
       [](Workspace &, const auto &a) {
         std::string csv, kml;
         double width = 4.0;
         for (size_t k = 1; k + 1 < a.size(); k += 2) {
           if (a[k] == "--csv")
             csv = a[k + 1];
           else if (a[k] == "--kml")
             kml = a[k + 1];
           else if (a[k] == "--line-width") {
             if (!ParseNumber(a[k + 1], width))
               throw UsageError("--line-width takes a number, not \"" + a[k + 1] + "\"");
           } else
             throw UsageError("ways has no option " + a[k]);
         }
         RequireFile(a[0]);
         // The road-section window: open the file, then export.
         TOSMStructureWays ways;
         ways.LoadFromFichier(a[0]);
         if (!csv.empty())
           ways.ExportToCSV(csv);
         if (!kml.empty())
           ways.ExportToKML(kml, width);
       }},
      {"six-minutes", 1,
       [](Workspace &, const auto &a) {
         if (a.size() > 1)
           throw UsageError("six-minutes takes no option " + a[1]);
         RequireFolder(a[0]);
         ConvertFolder6Min(a[0]);
       }},
  };
}

struct Invocation {
  const Step *step;
  std::vector<std::string> args;
};

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<Step> steps = Steps();
  double tolerance = 20.0;
  std::string journalFile;
  std::vector<Invocation> plan;
  try {
    size_t i = 0;
    for (; i < args.size() && args[i].starts_with("-"); ++i) {
      const std::string &o = args[i];
      if (o == "-h" || o == "--help") {
        std::cout << kUsage;
        return 0;
      }
      if (o == "--version") {
        std::cout << "tessarel-cli " << TESSAREL_VERSION << "\n";
        return 0;
      }
      if (o == "--tolerance" || o == "--journal") {
        if (i + 1 >= args.size())
          throw UsageError(o + " needs a value");
        const std::string &v = args[++i];
        if (o == "--journal")
          journalFile = v;
        else if (!ParseNumber(v, tolerance))
          throw UsageError("--tolerance takes a number, not \"" + v + "\"");
        continue;
      }
      throw UsageError("unknown option " + o);
    }
    if (i >= args.size())
      throw UsageError("no step given");
    while (i < args.size()) {
      const std::string &name = args[i++];
      const Step *step = nullptr;
      for (const auto &s : steps)
        if (name == s.name)
          step = &s;
      if (!step)
        throw UsageError("unknown step " + name);
      Invocation inv{step, {}};
      for (int k = 0; k < step->arity; ++k) {
        if (i >= args.size())
          throw UsageError(name + " needs " + std::to_string(step->arity) + " argument(s)");
        inv.args.push_back(args[i++]);
      }
      // Options of a step follow its arguments: "--name VALUE" pairs.
      while (i < args.size() && args[i].starts_with("--")) {
        if (i + 1 >= args.size())
          throw UsageError(args[i] + " needs a value");
        inv.args.push_back(args[i]);
        inv.args.push_back(args[i + 1]);
        i += 2;
      }
      plan.push_back(std::move(inv));
    }
  } catch (const UsageError &e) {
    std::cerr << "tessarel-cli: " << e.what() << "\n"
              << "Try 'tessarel-cli --help'.\n";
    return 2;
  }

  std::unique_ptr<std::ofstream> journal;
  if (!journalFile.empty()) {
    journal = std::make_unique<std::ofstream>(journalFile, std::ios::binary | std::ios::trunc);
    if (!*journal) {
      std::cerr << "tessarel-cli: Impossible de créer le fichier \"" << journalFile << "\"\n";
      return 1;
    }
    Journal::Instance().AddListener([&journal](const std::string &line) { *journal << line << "\r\n"; });
  }

  Workspace workspace;
  workspace.Tolerance = tolerance;
  for (const auto &inv : plan) {
    try {
      inv.step->run(workspace, inv.args);
    } catch (const UsageError &e) {
      std::cerr << "tessarel-cli: " << inv.step->name << ": " << e.what() << "\n";
      return 2;
    } catch (const std::exception &e) {
      std::cerr << "tessarel-cli: " << inv.step->name << ": " << e.what() << "\n";
      if (journal)
        journal->flush();
      return 1;
    }
  }
  if (journal) {
    journal->flush();
    if (!*journal) {
      std::cerr << "tessarel-cli: Impossible d'écrire le fichier \"" << journalFile << "\"\n";
      return 1;
    }
  }
  return 0;
}
