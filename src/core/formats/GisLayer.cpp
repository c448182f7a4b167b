// The GIS layer functions on this side of the GIS module: what needs no GDAL (the polygon list made
// from the outlines read, the outlines to write read from the list or the structure), and the
// loading of the module for the rest.
#include "formats/GisLayer.h"

#include "base/Colours.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "base/SharedLibrary.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/GisModule.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"
#include "xml/XmlText.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Hands the module the program's journal functions for its messages and warnings; it is passed to
// the module's entry in LoadGisModule.
const GisHost kHost{&AfficherMessage, &AfficherAvertissement};

// The module of the program's own folder (never from anywhere else), loaded once; nullptr, with
// the reason, when it cannot be.
const GisModule *ProgramModule(std::string &reason) {
  static std::once_flag once;
  static const GisModule *module = nullptr;
  static std::string why;
  // Only the first caller loads the module. A ServiceError is kept in why, so later calls return
  // the same reason without trying again. Any other exception leaves the flag unset, so a later
  // call runs the lambda again.
  std::call_once(once, [] {
    const std::string folder = TConversionSysteme::DossierProgramme();
    if (folder.empty()) {
      why = "dossier du programme inconnu";
      return;
    }
    try {
      module = &LoadGisModule(folder); // stays loaded for the rest of the run
    } catch (const ServiceError &e) {
      why = e.what();
    }
  });
  reason = why;
  return module;
}

// Every reader and writer goes through this, so a module that could not load becomes a
// ServiceError naming the file being handled.
const GisModule &Module(const std::string &fileName) {
  std::string reason;
  const GisModule *m = ProgramModule(reason);
  if (!m)
    throw ServiceError(Format("Couches SIG indisponibles pour le fichier \"%s\" : %s", {fileName, reason}));
  return *m;
}

// Outline i of the polygon list.
void PolygonOutline(const TListePolygonesSHP &Liste, int32_t i, GisOutline &o) {
  const TPolygoneSHP &P = Liste.GetPolygone(i);
  o.Numero = P.GetNumero();
  o.Nom = XmlText::Characters(P.GetNom());
  o.Couleur = ColorToHTML(P.GetCouleur());
  // One vertex per point; the ring is written as the list holds it.
  o.Points.reserve(static_cast<size_t>(P.GetNbSommets()));
  for (int32_t k = 0; k < P.GetNbSommets(); ++k)
    o.Points.push_back({P.SommetAt(k).X, P.SommetAt(k).Y});
}

// Zone i's outline read from its shared vertices, so that neighbours' common edges are the same.
void ZoneOutline(const std::string &fileName, const TStructureZonesOrvane &Structure, int32_t i, GisOutline &o) {
  const TListeVertex &Vertex = Structure.ListeVertex();
  const TUneZone &Z = Structure.ZoneAt(i);
  o.Numero = Z.IDZone;
  o.Nom = XmlText::Characters(Z.NomZone);
  o.Couleur = ColorToHTML(Z.Couleur);
  // The zone holds indices into the shared vertex list, so each one is checked before VertexAt. An
  // index outside the list stops the whole export with a FileError.
  for (const int32_t v : Z.ListePointsZone.Points()) {
    if (v < 0 || v >= Vertex.GetNbVertex())
      throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : la zone %d (%s) désigne le vertex "
                                       "%d, absent de la structure",
                                       {fileName, Z.IDZone, Z.NomZone, v}));
    o.Points.push_back({Vertex.VertexAt(v).X, Vertex.VertexAt(v).Y});
  }
}

} // namespace

// Opens the library (which rejects a truncated ELF file), looks up the entry, calls it with kHost
// and checks the version it reports. The library is closed only when there is no entry, no module
// or the wrong version; on success it stays open for the rest of the run.
const GisModule &LoadGisModule(const fs::path &folder) {
  const fs::path path = folder / kGisModuleFile;
  void *library = OpenSharedLibrary(path);
  auto entry = reinterpret_cast<TGisModuleEntry>(SharedLibrarySymbol(library, kGisModuleEntry));
  const GisModule *m = entry ? entry(kHost) : nullptr;
  if (!m || m->Version != kGisModuleVersion) {
    CloseSharedLibrary(library);
    throw ServiceError(Format("%s : version inattendue", {path.string()}));
  }
  return *m;
}

// Returns the index of the first text field, or -1 when no field is text.
int GisLayerInfo::DefaultNameField() const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (Fields[i].Text)
      return static_cast<int>(i);
  return -1;
}

std::string GisDriverForFile(const std::string &fileName) {
  static const std::pair<const char *, const char *> drivers[] = {
      {".gpkg", "GPKG"},        {".shp", "ESRI Shapefile"}, {".geojson", "GeoJSON"},
      {".json", "GeoJSON"},     {".fgb", "FlatGeobuf"},     {".kml", "KML"},
      {".tab", "MapInfo File"}, {".mif", "MapInfo File"},   {".csv", "CSV"},
  };
  // The extension is compared after LowerCaseAscii; a file name with no extension, or one the
  // table does not list, gives "".
  const std::string extension = LowerCaseAscii(fs::path(fileName).extension().string());
  for (const auto &[ext, driver] : drivers)
    if (extension == ext)
      return driver;
  return "";
}

std::vector<std::string> GisFileParts(const std::string &fileName, const std::string &format) {
  const std::string driver = format.empty() ? GisDriverForFile(fileName) : format;
  std::vector<std::string> parts{fileName};
  const fs::path path(fileName);
  const std::string extension = path.extension().string();
  // The side files take the case of the file's own extension; for example, "a.SHP" gives "a.SHX"
  // and "a.DBF". The file's own name is skipped because it is already first.
  const bool upper = !extension.empty() && extension != LowerCaseAscii(extension);
  const auto beside = [&](std::initializer_list<const char *> extensions) {
    for (const char *e : extensions) {
      std::string ext = e;
      if (upper)
        for (char &c : ext)
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      fs::path part = path;
      part.replace_extension(ext);
      if (part.string() != fileName)
        parts.push_back(part.string());
    }
  };
  if (driver == "ESRI Shapefile")
    beside({".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qpj"});
  else if (driver == "MapInfo File")
    beside({".tab", ".dat", ".id", ".map", ".ind", ".mif", ".mid"});
  else if (driver == "CSV")
    beside({".csvt", ".prj"});
  else if (driver == "GML")
    beside({".xsd", ".gfs"});
  else if (driver == "GPKG" || driver == "SQLite")
    for (const char *suffix : {"-wal", "-journal", "-shm"})
      parts.push_back(fileName + suffix);
  return parts;
}

GisFileInfo ReadGisLayers(const std::string &fileName) { return Module(fileName).ReadLayers(fileName); }

TListePolygonesSHP ReadGisLayer(const std::string &fileName, const GisImportOptions &options, Progress &progress) {
  const GisModule &module = Module(fileName);
  AfficherMessage(Format("%s.ImportCoucheSIG(%s)", {TListePolygonesSHP::ClassName, fileName}));
  std::vector<std::unique_ptr<TPolygoneSHP>> Lus;
  // The module calls back once per outline read; the polygons are collected in Lus and put in the
  // list only after the whole layer has been read.
  module.ReadLayer(
      fileName, options,
      [&](GisOutline &o) {
        auto P = std::make_unique<TPolygoneSHP>();
        P->SetNumero(o.Numero);
        P->SetNom(o.Nom);
        // The colour depends on the polygon's position in read order, through Lus.size() before
        // the push.
        P->SetCouleur(CycledImportColour(static_cast<int32_t>(Lus.size())));
        // The ring's closing point is not a corner: ClosePolygone repeats the first corner, as the
        // other imports do.
        P->ReserveSommets(o.Points.size() + 1);
        for (const TPoint2Df &c : o.Points)
          P->AddSommetByXY(c.X, c.Y);
        P->ClosePolygone();
        Lus.push_back(std::move(P));
      },
      progress);

  TListePolygonesSHP Liste;
  Liste.ClearListePolygones(); // its journal line, as every import into the list logs it
  for (auto &P : Lus)
    Liste.AddPolygone(std::move(P));
  Liste.SetMiniMaxi(false, 0.0);
  for (int32_t i = 0; i < Liste.GetNbPolygones(); ++i) {
    const TPolygoneSHP &P = Liste.GetPolygone(i);
    // Each polygon's line is logged after AddPolygone, so it shows the numbering and vertex count
    // the list holds.
    AfficherMessage(Format("Polygone: %d: %s (%d sommets)", {P.GetNumero(), P.GetNom(), P.GetNbSommets()}));
  }
  return Liste;
}

void WriteGisLayer(const std::string &fileName, const GisExportOptions &options, const TListePolygonesSHP &Liste,
                   const TStructureZonesOrvane &Structure, Progress &progress) {
  const GisModule &module = Module(fileName);
  const bool zones = options.What == GisExportWhat::Zones;
  AfficherMessage(Format("%s.ExportCoucheSIG(%s)",
                         {zones ? TStructureZonesOrvane::ClassName : TListePolygonesSHP::ClassName, fileName}));
  // Works on a copy so the caller's options stay as given; the extension decides the format only
  // when none was set.
  GisExportOptions driven = options;
  if (driven.Format.empty())
    driven.Format = GisDriverForFile(fileName);
  if (driven.Format.empty())
    throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : son extension ne dit pas le format de "
                                     "la couche SIG (.gpkg, .shp, .geojson, .json, .fgb, .kml, .tab, .mif, .csv), "
                                     "précisez-le (--format)",
                                     {fileName}));
  // Only one source is written: the zones of Structure, or otherwise the polygons of Liste.
  if (zones)
    module.WriteLayer(
        fileName, driven, Structure.GetNbZones(),
        [&](int32_t i, GisOutline &o) { ZoneOutline(fileName, Structure, i, o); }, progress);
  else
    module.WriteLayer(
        fileName, driven, Liste.GetNbPolygones(), [&](int32_t i, GisOutline &o) { PolygonOutline(Liste, i, o); },
        progress);
}

void WriteGisPoints(const std::string &fileName, const std::vector<GisPointFeature> &points) {
  Module(fileName).WritePoints(fileName, points);
}
