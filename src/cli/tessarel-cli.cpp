// tessarel-cli: runs the main window's commands, in the order given, on one Workspace.
#include "app/Workspace.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/Parallel.h"
#include "cli/CommandLine.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/GisLayer.h"
#include "formats/OsmWaysFile.h"
#include "formats/RoadSectionsFile.h"
#include "io/TextFile.h"
#include "traffic/SixMinutes.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef TESSAREL_VERSION
// Used only by --version when the build does not define it.
#define TESSAREL_VERSION "0.1.0"
#endif

namespace {

// Printed between the usage line and the options section of the help.
const char *const kAbout = "Runs the main window's commands in the order given, with no window.\n";
// These statuses match main: 2 for a parse failure, 1 when a step, the journal open or a journal
// write fails.
const char *const kFooter = "Exit status: 0 when every step ran, 1 when a step failed, 2 for a usage error.\n";
// The most tolerances one scan takes.
constexpr int kMostScanSteps = 1000;

// Errors from the filesystem queries are swallowed, so a path whose existence cannot be checked is
// reported as missing (ENOENT); a directory is reported with EISDIR.
void RequireFile(const std::string &path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    ThrowCannotOpen(path, ENOENT);
  if (std::filesystem::is_directory(path, ec))
    ThrowCannotOpen(path, EISDIR);
}

// A path that is not a directory, or cannot be queried, gives a FileError naming it.
void RequireFolder(const std::string &path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec))
    throw FileError(path, "Dossier introuvable : \"" + path + "\"");
}

// An import that stopped: "what : "file" (why)", as the window's error box says it.
template <typename Import> void Imported(const char *what, const std::string &file, Import import) {
  // Only TessarelError is rewrapped, e.g. "Fichier OSM non importé : "a.osm" (reason)"; other
  // exceptions pass through unchanged.
  try {
    import();
  } catch (const TessarelError &e) {
    throw FileError(file, Format("%s : \"%s\" (%s)", {what, file, e.what()}));
  }
}

// The command line's progress for a read that may make no progress at all (a GeoPackage's SQL view
// that computes without end): it asks to stop once no item was read for the limit, so that the run
// ends with an error instead of running forever. TESSAREL_READ_STALL_SECONDS sets the limit
// (default 60 s).
class StallWatch : public Progress {
public:
  // FLast starts at construction, so the stall limit also counts the time before the first item.
  StallWatch() : FLimit(StallLimit()), FLast(Now()) {}
  // Each progress report only refreshes the time; the counts are ignored.
  void Step(int64_t, int64_t) override { FLast.store(Now(), std::memory_order_relaxed); }
  // True once more than FLimit nanoseconds passed since the last Step; FLast is atomic so Step and
  // Cancelled can run on different threads.
  bool Cancelled() const override { return Now() - FLast.load(std::memory_order_relaxed) > FLimit; }
  // Converts the nanosecond limit back to whole seconds for the message, e.g. 60000000000 gives
  // 60.
  int64_t LimitSeconds() const { return FLimit / 1000000000; }

private:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Unset, empty, unparseable, zero or negative values keep 60 s; "120" gives 120 * 1000000000 ns.
  static int64_t StallLimit() {
    int64_t seconds = 60;
    if (const char *v = std::getenv("TESSAREL_READ_STALL_SECONDS"); v && *v) {
      int64_t given = 0;
      if (TryStrToInt64(v, given) && given > 0)
        seconds = given;
    }
    return seconds * 1000000000;
  }
  int64_t FLimit;
  std::atomic<int64_t> FLast;
};

// " (service de conversion indisponible : reason)".
std::string Unavailable(const std::string &reason) { return " (" + ConversionUnavailable(reason) + ")"; }

// The files beside a GIS layer's file that make it up (GisFileParts), as a step reads or writes them.
std::vector<FileUse> LayerParts(const std::string &file, const std::string &format, bool writes) {
  // Each part of the layer becomes one FileUse with the same read or write direction, for the
  // journal check.
  std::vector<FileUse> uses;
  for (const std::string &part : GisFileParts(file, format))
    uses.push_back({part, writes});
  return uses;
}

using enum ValueKind;

// The merge's option "Accrocher aux bords", for the steps that merge: the structure the next
// "generate" makes also takes each vertex within the tolerance of another zone's edge into it.
const ValueSpec kSnapEdges{"--snap-edges", ValueKind::Flag};

// Every step, its plain arguments and options: the command line is checked against this table
// before any step runs.
ProgramSpec Program() {
  // Fields in ProgramSpec order: name, about, footer, options (filled below), the journal option's
  // name and steps (filled below).
  ProgramSpec p{"tessarel-cli", kAbout, kFooter, {}, "--journal", {}};
  // --tolerance is applied once, before the first step; --journal is an Output so the journal
  // check sees it as a written file.
  p.options = {
      {"--tolerance", Distance, "M", "merge tolerance in metres (\"Seuil de fusion des noeuds\", default 20)"},
      {"--journal", Output, "FILE", "write every journal line as logged (UTF-8, CR LF, not capped)"},
  };
  // The steps are listed in the help in this order; the order of steps run comes from the command
  // line, not from this table.
  p.steps = {
      // --- polygons, shared vertices and zone files ---
      {"load-polygons",
       {{"FILE", Input}},
       {kSnapEdges},
       "read a polygon file, then merge its corners with the tolerance",
       [](Workspace &w, const StepArgs &a) {
         // Checked first, so a missing file or a folder gives a cannot-open error instead of a
         // reader failure.
         RequireFile(a.plain[0]);
         // Set on every merging step, so leaving --snap-edges off turns snapping off again after
         // an earlier step set it.
         w.SetSnapEdges(a.Has("--snap-edges"));
         w.LoadFichierPolygone(a.plain[0]);
       }},
      {"calculate",
       {},
       {kSnapEdges},
       "merge the corners again (\"Calculer\")",
       [](Workspace &w, const StepArgs &a) {
         // As in load-polygons, the flag is reset on each call rather than inherited.
         w.SetSnapEdges(a.Has("--snap-edges"));
         w.Calculer();
       }},
      {"generate",
       {},
       {},
       "build the zone structure (\"Générer structure Orvane\")",
       [](Workspace &w, const StepArgs &) { w.GenererOrvaneStructure(); }},
      {"save-zones",
       {{"FILE", Output}},
       {},
       "write the zone structure as a zone file",
       [](Workspace &w, const StepArgs &a) { w.SaveAsZonesOrvane(a.plain[0]); }},
      {"save-polygons",
       {{"FILE", Output}},
       {},
       "write the zone structure as a polygon file",
       [](Workspace &w, const StepArgs &a) { w.SaveAsPolygons(a.plain[0]); }},
      {"load-zones",
       {{"FILE", Input}},
       {},
       "read a zone file, then rebuild the polygons from it",
       [](Workspace &w, const StepArgs &a) {
         // The file is required here, so the false return for a missing file is never reached
         // through this step.
         RequireFile(a.plain[0]);
         w.LoadOrvaneZones(a.plain[0]);
       }},
      {"check",
       {},
       {{"--report", Output, "FILE"}, {"--near", Distance, "M"}},
       "check the zone structure (\"Contrôler la structure\"); FILE gets the findings (GeoPackage for .gpkg, else "
       "CSV); M: reach of near misses (default twice the tolerance, at most 1000)",
       [](Workspace &w, const StepArgs &a) {
         // Without --near the workspace's default reach is used; the check below caps a given
         // value.
         w.ControlerStructure(a.Number("--near", w.NearDefault()));
         const std::string report = a.Option("--report");
         if (!report.empty())
           w.SaveControle(report);
       },
       [](const StepArgs &a) {
         // Only a .gpkg report writes extra files beside itself; a CSV report is already covered
         // by the --report Output value.
         const std::string report = a.Option("--report");
         return LowerCaseAscii(std::filesystem::path(report).extension().string()) == ".gpkg"
                    ? LayerParts(report, "GPKG", true)
                    : std::vector<FileUse>{};
       },
       [](const StepArgs &a) {
         // An absent --near reads as 0, which always passes the cap.
         if (a.Number("--near", 0) > kMostNear)
           throw UsageError(Format("--near takes at most %g (metres), not \"%s\"", {kMostNear, a.Option("--near")}));
       }},
      {"scan-tolerance",
       {},
       {{"--from", Positive, "M"}, {"--to", Positive, "M"}, {"--steps", Whole, "N"}, {"--report", Output, "FILE"}},
       "merge with N tolerances from M to M evenly spaced on a log scale (default 25 from 0.01 to 100) and measure "
       "each: vertices, corners fused within their outline, collapsed zones, near misses within twice the "
       "tolerance; the table and, last, the suggested tolerance on standard output and in the journal; FILE "
       "gets the table as CSV",
       [](Workspace &w, const StepArgs &a) {
         // Absent options fall back to kScanFrom, kScanTo and kScanSteps; the count arrives as a
         // double and is cast to int after the check below limited it.
         const ToleranceScan scan =
             w.ScanTolerances(LogSpacedTolerances(a.Number("--from", kScanFrom), a.Number("--to", kScanTo),
                                                  static_cast<int>(a.Number("--steps", kScanSteps))));
         for (const std::string &line : ToleranceScanLines(scan))
           std::cout << line << "\n";
         std::cout.flush();
         // The CSV is written after the table is printed, so a report write error still leaves the
         // table on standard output.
         if (const std::string report = a.Option("--report"); !report.empty())
           WriteToleranceScanCSV(report, scan);
       },
       {},
       [](const StepArgs &a) {
         // --steps is already a whole number >= 0; this keeps it between 2 and 1000, e.g. "1" or
         // "1001" is a usage error.
         const double steps = a.Number("--steps", kScanSteps);
         if (steps < 2 || steps > kMostScanSteps)
           throw UsageError(
               Format("--steps takes a whole number from 2 to %d, not \"%s\"", {kMostScanSteps, a.Option("--steps")}));
         // Both bounds are positive by kind; an equal or reversed pair such as 5 and 5 is rejected
         // here.
         const double from = a.Number("--from", kScanFrom), to = a.Number("--to", kScanTo);
         if (!(from < to))
           throw UsageError(Format("scan-tolerance: --from (%g) must be below --to (%g)", {from, to}));
         if (to >= 1.0E15)
           throw UsageError(Format("--to takes a number below 1E15, not \"%s\"", {a.Option("--to")}));
         const std::string report = a.Option("--report");
         // A .gpkg name is refused because the scan writes CSV only, so no layer parts need
         // listing for this step.
         if (LowerCaseAscii(std::filesystem::path(report).extension().string()) == ".gpkg")
           throw UsageError("scan-tolerance --report \"" + report + "\": the table is written as CSV only");
       }},
      {"simplify",
       {{"TOLERANCE", Distance}},
       {},
       "simplify the zone structure's shared boundaries (metres)",
       [](Workspace &w, const StepArgs &a) { w.SimplifierStructure(NumberOf(a.plain[0])); }},
      {"dissolve",
       {{"MAPPING", Input}},
       {},
       "group the zones into larger zones along their shared boundaries; MAPPING: one line per zone, its "
       "number, its group's number and optionally the group's name (tab, semicolon or comma)",
       [](Workspace &w, const StepArgs &a) {
         // The mapping file is required before regrouping starts.
         RequireFile(a.plain[0]);
         w.RegrouperZones(a.plain[0]);
       }},
      // --- imports and exports ---
      {"load-kml",
       {{"FILE", Input}},
       {},
       "read the outlines of a KML file",
       [](Workspace &w, const StepArgs &a) {
         // Imported rewraps the reader's error with the file name, as the window words it.
         RequireFile(a.plain[0]);
         Imported("Fichier KML non importé", a.plain[0], [&] { w.LoadKML(a.plain[0]); });
         // A non-empty note from the KML read goes to standard error without stopping the step.
         if (!w.KmlNote().empty())
           std::cerr << "tessarel-cli: load-kml: " << w.KmlNote() << "\n";
       }},
      {"load-osm",
       {{"FILE", Input}},
       {},
       "read an OSM file as one outline",
       [](Workspace &w, const StepArgs &a) {
         RequireFile(a.plain[0]);
         Imported("Fichier OSM non importé", a.plain[0], [&] { w.ClearAndLoadOSMFile(a.plain[0]); });
       }},
      {"load-osm-folder",
       {{"DIR", Folder}},
       {},
       "read every .osm file of DIR, in name order",
       [](Workspace &w, const StepArgs &a) {
         // The folder is required first, so the listing below only happens on a folder that
         // exists.
         RequireFolder(a.plain[0]);
         w.LoadAllOSM(a.plain[0]);
       },
       [](const StepArgs &a) {
         // Lists the same .osm names the step reads, joined to DIR, so the journal cannot be one
         // of them.
         std::vector<FileUse> files;
         for (const auto &name : Workspace::ListeFichiersOSM(a.plain[0]))
           files.push_back({(std::filesystem::path(a.plain[0]) / name).string(), false});
         return files;
       }},
      {"export-gpx",
       {{"FILE", Output}},
       {},
       "write the outlines as GPX tracks",
       [](Workspace &w, const StepArgs &a) { w.ExportGPX(a.plain[0]); }},
      {"save-journal",
       {{"FILE", Output}},
       {},
       "write the journal as the window holds it",
       [](Workspace &w, const StepArgs &a) { w.SauverJournal(a.plain[0]); }},
      {"import",
       {{"FILE", Input}},
       {{"--layer", Text, "NAME"},
        {"--id", Text, "FIELD"},
        {"--name", Text, "FIELD"},
        {"--srs", Text, "CRS"},
        kSnapEdges},
       "read the outlines of a polygon layer of a GIS file (GDAL): number from the integer FIELD (default: "
       "position), name from FIELD (default: first text field), CRS for the layer's system",
       [](Workspace &w, const StepArgs &a) {
         // Options not given stay "", which leaves the import's own defaults (position numbers,
         // first text field).
         GisImportOptions o;
         o.Layer = a.Option("--layer");
         o.IdField = a.Option("--id");
         o.NameField = a.Option("--name");
         o.Srs = a.Option("--srs");
         w.SetSnapEdges(a.Has("--snap-edges"));
         // A fresh watch per import, so the stall limit starts from this step.
         StallWatch watch;
         try {
           w.ImportCoucheSIG(a.plain[0], o, watch);
         } catch (const Cancelled &) {
           // A stalled read turns into a FileError naming the file and the limit in seconds, e.g.
           // 60.
           throw FileError(a.plain[0], Format("Lecture du fichier \"%s\" arrêtée : aucune entité lue en %d s (une vue "
                                              "SQL qui ne finit pas ?)",
                                              {a.plain[0], watch.LimitSeconds()}));
         }
       },
       [](const StepArgs &a) { return LayerParts(a.plain[0], "", false); }},
      {"export",
       {{"FILE", Output}},
       {{"--format", Text, "NAME"},
        {"--what", Text, "polygons|zones", "", {"polygons", "zones"}},
        {"--srs", Text, "CRS"}},
       "write the outlines, or the zone structure, as a GIS layer; format from the extension (.gpkg .shp "
       ".geojson .json .fgb .kml .tab .mif .csv) or the GDAL driver NAME; CRS default Lambert-93",
       [](Workspace &w, const StepArgs &a) {
         // --format and --srs stay "" when absent, so the format comes from the extension.
         GisExportOptions o;
         o.Format = a.Option("--format");
         o.Srs = a.Option("--srs");
         // Any value but "zones", including none, exports the polygons; --what accepts only the
         // two declared choices.
         o.What = a.Option("--what") == "zones" ? GisExportWhat::Zones : GisExportWhat::Polygons;
         w.ExportCoucheSIG(a.plain[0], o);
       },
       [](const StepArgs &a) { return LayerParts(a.plain[0], a.Option("--format"), true); }},
      // --- tool windows ---
      {"ways",
       {{"FILE", Input}},
       {{"--csv", Output, "OUT"}, {"--kml", Output, "OUT"}, {"--line-width", Positive, "W"}},
       "read road sections from OSM ways, then export them (W default 4)",
       [](Workspace &w, const StepArgs &a) {
         // The input must exist before the conversion service is started.
         RequireFile(a.plain[0]);
         // The road-section window: open the file, then export. Without conversion, lengths would
         // be in degrees: the window still opens, the step stops.
         TConversionSysteme conversion;
         // started becomes true only when the callback passed to TOSMStructureWays runs and
         // StartConversionForWays succeeds; otherwise the step stops with the service's reason.
         bool started = false;
         TOSMStructureWays ways([&] { started = StartConversionForWays(conversion); });
         if (!started)
           throw ServiceError("Tronçons non lus : \"" + a.plain[0] + "\"" + Unavailable(conversion.Raison()));
         // The workspace's threads serve the read and both exports.
         const Executor &executor = w.Threads();
         // The read result replaces the empty structure built above.
         ways = ReadOsmWays(a.plain[0], &conversion, executor);
         // Each export runs only when its option was given; with neither, the step only reads.
         if (const std::string csv = a.Option("--csv"); !csv.empty())
           WriteRoadSectionsCsv(csv, ways, executor);
         if (const std::string kml = a.Option("--kml"); !kml.empty())
           WriteRoadSectionsKml(kml, ways, conversion, a.Number("--line-width", 4.0), executor);
       }},
      {"six-minutes",
       {{"DIR", Folder}},
       {},
       "convert the six-minute files of DIR into DIR/PourBDD",
       [](Workspace &w, const StepArgs &a) {
         // The folder is required before converting its files into DIR/PourBDD.
         RequireFolder(a.plain[0]);
         ConvertFolder6Min(a.plain[0], w.Threads());
       },
       [](const StepArgs &a) {
         // Each CSV of DIR is listed as read, and its output file as written, for the journal
         // check.
         std::vector<FileUse> files;
         for (const auto &name : ListCsvFiles(a.plain[0])) {
           files.push_back({(std::filesystem::path(a.plain[0]) / name).string(), false});
           files.push_back({OutputFile6Min(a.plain[0], name), true});
         }
         return files;
       }},
  };
  return p;
}

} // namespace

int main(int argc, char **argv) {
  // Built once; the parsed calls keep pointers into its steps, so it must outlive them.
  const ProgramSpec program = Program();
  CommandLine cl;
  try {
    // argv[0] is the program name and is skipped.
    cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), program);
  } catch (const UsageError &e) {
    std::cerr << "tessarel-cli: " << e.what() << "\n"
              << "Try 'tessarel-cli --help'.\n";
    // A usage error exits with 2 before any file is opened.
    return 2;
  }
  // Help is checked before version; the parser returns at whichever appears first anyway.
  if (cl.help) {
    std::cout << UsageText(program);
    return 0;
  }
  if (cl.version) {
    std::cout << "tessarel-cli " << TESSAREL_VERSION << "\n";
    return 0;
  }

  // The journal replaces its file at the end, whether the steps ran or one failed; a write error
  // stops the journal, not the steps.
  std::unique_ptr<AtomicTextWriter> journal;
  std::string journalError;
  int listener = 0;
  // Without --journal no writer and no listener are set up.
  if (const std::string journalFile = cl.options.Option(program.journalOption); !journalFile.empty()) {
    try {
      // A journal that cannot be opened ends the run with 1 before any step runs.
      journal = std::make_unique<AtomicTextWriter>(journalFile);
    } catch (const std::exception &e) {
      std::cerr << "tessarel-cli: " << e.what() << "\n";
      return 1;
    }
    // After the first write error later lines are dropped, so the error kept is the first one.
    listener = Journal::Instance().AddListener([&](const std::string &line) {
      if (!journalError.empty())
        return;
      try {
        journal->WriteLine(line);
      } catch (const std::exception &e) {
        journalError = e.what();
      }
    });
  }

  // What a reader warns about (a file that gave nothing, numbers it could not read) goes to
  // standard error too, under the step's name.
  std::string stepName;
  // stepName is captured by reference, so each warning carries the step running at that moment.
  Journal::Instance().AddWarningListener(
      [&stepName](const std::string &line) { std::cerr << "tessarel-cli: " << stepName << ": " << line << "\n"; });

  // Stays 0 unless a step or the journal fails.
  int status = 0;
  // The one place the thread count is read: every step's parallel work runs on these threads.
  Workspace workspace{Executor(ThreadsFromEnvironment())};
  // The default of 20 applies when --tolerance is absent.
  workspace.SetTolerance(cl.options.Number("--tolerance", 20.0));
  // The first failing step ends the loop; later steps never run.
  for (const auto &call : cl.calls) {
    stepName = call.step->name;
    try {
      call.step->run(workspace, call.args);
    } catch (const std::exception &e) {
      // The failure goes to standard error under the step's name.
      std::cerr << "tessarel-cli: " << call.step->name << ": " << e.what() << "\n";
      // In the journal as the window writes a command's failure, so that the journal file tells
      // why the steps stopped.
      AfficherMessage(call.step->name + " : " + e.what());
      // Any failed step makes the exit status 1.
      status = 1;
      break;
    }
  }
  // The listener is removed first, so nothing is written while or after committing.
  if (journal) {
    Journal::Instance().RemoveListener(listener);
    try {
      // A journal that lost a line is not committed.
      if (journalError.empty())
        journal->Commit();
    } catch (const std::exception &e) {
      journalError = e.what();
    }
    // A journal error sets status 1 even when every step ran.
    if (!journalError.empty()) {
      std::cerr << "tessarel-cli: " << journalError << "\n";
      status = 1;
    }
  }
  // 0 when every step ran and the journal, if any, was committed; 1 otherwise.
  return status;
}
