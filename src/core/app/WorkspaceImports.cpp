// The main window's import and export commands: KML and OSM outlines in, GPX tracks out, always
// through the Lambert-93 system; GIS layers in and out through GDAL.
#include "app/Workspace.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "formats/OSMUtilities.h"
#include "formats/PolygoneGPX.h"
#include "formats/PolygoneKML.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Every KML, OSM and GPX reader and writer in this file gets this system name, so outlines read in
// and tracks written out share one coordinate system.
constexpr const char *SYSTEME = "LT93";
// In the 0x00BBGGRR layout this sets only the blue byte, so it is full blue with no red or green;
// ColorToHTML writes it as "#0000FF".
constexpr TGraphicsColor BLEU = 0x00FF0000;

// Only ASCII lower-case letters change; the bytes of multi-byte UTF-8 characters pass through, so
// accented letters match only in the same case.
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The end of the UTF-8 character that starts at `at`.
size_t NextCharacter(std::string_view s, size_t at) {
  // Step past the lead byte, then over any continuation bytes (10xxxxxx), so a two-byte character
  // at 0 gives 2; callers pass an `at` below s.size().
  ++at;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
    ++at;
  return at;
}

// A file name against a mask: '*' any run of characters, '?' one character, ASCII letters in
// either case. On a mismatch after a '*', that '*' takes one more byte and the match goes on.
bool MatchesMask(std::string_view name, std::string_view mask) {
  // n and m walk the name and the mask; starMask is the last '*' seen (npos before any), and
  // starName is the name position that '*' is now matched up to.
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      // The '*' first matches nothing; the name position is kept so a later mismatch can give that
      // '*' one more byte.
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      // '?' takes a whole UTF-8 character, not a single byte.
      n = NextCharacter(name, n);
      ++m;
    } else if (m < mask.size() && FoldCase(mask[m]) == FoldCase(name[n])) {
      ++n;
      ++m;
    } else if (starMask != std::string_view::npos) {
      // Backtracking example: name "ab.osm" against mask "*.osm" fails '.' against 'a' and then
      // against 'b', each time moving starName on by one, until '.' meets '.' and the rest
      // matches.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Trailing '*'s match the empty remainder, so "a" matches "a*" and an empty name matches "" or
  // "*".
  while (m < mask.size() && mask[m] == '*')
    ++m;
  // True only when the whole mask was used; leftover mask text such as "ab" against "abc.osm"'s
  // reverse case fails here.
  return m == mask.size();
}

} // namespace

// Even an empty read replaces the current outlines; the note is empty unless nothing was read and
// the file has placemarks, and it is stored in FKmlNote only after Commit returns.
void Workspace::LoadKML(const std::string &fileName, Progress &progress) {
  TConversionSysteme Conv;
  auto Liste = std::make_shared<const TListePolygonesSHP>(ReadKml(fileName, Conv, SYSTEME, progress));
  // A KML file as GIS tools write it (placemarks, no tracks folder) reads as no outline here.
  std::string Note;
  if (Liste->GetNbPolygones() == 0) {
    // The file is read a second time, and only when the first read gave no outline.
    const int32_t Placemarks = CountKmlPlacemarks(fileName);
    if (Placemarks > 0) {
      Note = Format("Aucun contour lu dans \"%s\" : ses %d placemark(s) avec géométrie se lisent avec "
                    "\"Importer une couche SIG...\" (étape import)",
                    {fileName, Placemarks});
      AfficherMessage(Note);
    } else {
      WarnNothingRead(fileName, "aucun contour lu");
    }
  }
  // The loaders here share one pattern: copy the whole state, replace the outline list, set the
  // two flags, then commit under a label.
  State Next = FState;
  Next.Polygones = std::move(Liste);
  Next.CanRedessPolygonesSHP = true;
  Next.From = Derived::No;
  Commit(std::move(Next), "Ouvrir un fichier KML");
  FKmlNote = std::move(Note);
}

void Workspace::ClearPolygones() { EditPolygones().ClearListePolygones(); }

bool Workspace::ClearAndLoadOSMFile(const std::function<std::optional<std::string>()> &chooseFile, Progress &progress) {
  // When chooseFile gives no value, nothing is read or committed and the caller gets false.
  const std::optional<std::string> fileName = chooseFile();
  if (!fileName)
    return false;
  ClearAndLoadOSMFile(*fileName, progress);
  return true;
}

namespace {

// One blue polygon from an OSM file, with its corners' journal lines.
std::unique_ptr<TPolygoneSHP> OsmPolygon(const std::string &fileName, Progress &progress) {
  TConversionSysteme Conv;
  auto P = std::make_unique<TPolygoneSHP>(ReadOsmOutline(fileName, BLEU, Conv, SYSTEME, progress));
  P->SetCouleur(BLEU);
  // One journal line per corner: its number, its index, then X and Y with 8 decimals.
  for (int32_t i = 0; i < P->GetNbSommets(); ++i) {
    const TPointSHP2F &S = P->SommetAt(i);
    AfficherMessage(Format("%d : %d - %.8f, %.8f", {S.Numero, S.IndexOrvane, S.X, S.Y}));
  }
  return P;
}

} // namespace

void Workspace::ClearAndLoadOSMFile(const std::string &fileName, Progress &progress) {
  // The list starts empty, so the OSM polygon replaces every current outline.
  auto Liste = std::make_shared<TListePolygonesSHP>();
  Liste->ClearListePolygones();
  CommitWithOsmPolygon(std::move(Liste), fileName, progress);
}

void Workspace::LoadOSMFile(const std::string &fileName, Progress &progress) {
  // The current list is copied, so the state in FState keeps its own list until Commit takes the
  // new one with the added polygon.
  CommitWithOsmPolygon(std::make_shared<TListePolygonesSHP>(*FState.Polygones), fileName, progress);
}

void Workspace::CommitWithOsmPolygon(std::shared_ptr<TListePolygonesSHP> Liste, const std::string &fileName,
                                     Progress &progress) {
  Liste->AddPolygone(OsmPolygon(fileName, progress));
  Liste->SetMiniMaxi(false, 0.0);
  State Next = FState;
  Next.Polygones = std::move(Liste);
  Next.CanRedessPolygonesSHP = true;
  Next.From = Derived::No;
  Commit(std::move(Next), "Charger un fichier OSM");
}

// Returns bare file names, not paths, of the regular files in dossier that match the mask; names
// starting with '.' are skipped. An entry whose type cannot be checked is left out rather than
// thrown, while a folder that cannot be opened throws a FileError.
std::vector<std::string> Workspace::ListeFichiersOSM(const std::string &dossier, const std::string &mask) {
  std::vector<std::string> Fichiers;
  std::error_code ec;
  fs::directory_iterator it(dossier, ec);
  if (ec)
    ThrowCannotOpen(dossier, ec.value());
  for (const fs::directory_entry &e : it) {
    const std::string Nom = e.path().filename().string();
    std::error_code ecFichier;
    if (!Nom.starts_with(".") && MatchesMask(Nom, mask) && e.is_regular_file(ecFichier))
      Fichiers.push_back(Nom);
  }
  // Sorted bytewise, so the polygon order, and the indices in the journal, do not depend on the
  // directory's own order.
  std::sort(Fichiers.begin(), Fichiers.end());
  return Fichiers;
}

void Workspace::LoadAllOSM(const std::string &dossier, const TProcFichierOSM &onFichier, Progress &progress) {
  LoadAllOSM(dossier, ListeFichiersOSM(dossier), onFichier, progress);
}

void Workspace::LoadAllOSM(const std::string &dossier, const std::vector<std::string> &fichiers,
                           const TProcFichierOSM &onFichier, Progress &progress) {
  auto Liste = std::make_shared<TListePolygonesSHP>();
  Liste->ClearListePolygones();
  const auto Nb = static_cast<int32_t>(fichiers.size());
  // Each file's reader reports to FileProgress, while this loop advances progress once per file.
  CancelOnly FileProgress(progress);
  for (int32_t i = 0; i < Nb; ++i) {
    // Called before file i is read, so the bar shows i of Nb done.
    progress.Advance(i, Nb);
    if (onFichier)
      onFichier(i, fichiers[i]);
    auto P = std::make_unique<TPolygoneSHP>();
    const std::string FileName = (fs::path(dossier) / fichiers[i]).string();
    // A file that could not be read still gives its polygon, named after it, without corners;
    // the loop goes on with the next file without a message.
    try {
      // The assignment happens only if ReadOsmOutline returns, so on an error P is still the empty
      // polygon made above.
      TConversionSysteme Conv;
      *P = ReadOsmOutline(FileName, BLEU, Conv, SYSTEME, FileProgress);
    } catch (const Cancelled &) {
      // Cancellation leaves the loop and the method, so nothing is committed; any other
      // TessarelError, such as a FileError or ParseError, only leaves that file's polygon without
      // corners.
      throw;
    } catch (const TessarelError &) {
      NameFromOsmFileName(*P, FileName);
    }
    P->SetCouleur(BLEU);
    Liste->AddPolygone(std::move(P));
  }
  Liste->SetMiniMaxi(false, 0.0);
  // Every polygon is logged, indexed from 0, including those with no corners from files that
  // failed.
  for (int32_t i = 0; i < Liste->GetNbPolygones(); ++i) {
    const TPolygoneSHP &P = std::as_const(*Liste).GetPolygone(i);
    AfficherMessage(
        Format("Polygone: %d - No: %d - Nom: %s - NbSommets: %d", {i, P.GetNumero(), P.GetNom(), P.GetNbSommets()}));
  }
  State Next = FState;
  Next.Polygones = std::move(Liste);
  Next.CanRedessPolygonesSHP = true;
  Next.From = Derived::No;
  Commit(std::move(Next), "Charger polygones");
}

void Workspace::ExportGPX(const std::string &fileName, Progress &progress) const {
  TConversionSysteme Conv;
  try {
    // Only a ServiceError is wrapped, with the file name put in front; file errors from the writer
    // pass through unchanged.
    WriteGpx(fileName, *FState.Polygones, Conv, SYSTEME, progress);
  } catch (const ServiceError &e) {
    throw ServiceError("Fichier GPX non écrit : \"" + fileName + "\" (" + e.what() + ")");
  }
}

void Workspace::ImportCoucheSIG(const std::string &fileName, const GisImportOptions &options, Progress &progress) {
  auto Liste = std::make_shared<const TListePolygonesSHP>(ReadGisLayer(fileName, options, progress));
  State Next = FState;
  Next.Polygones = std::move(Liste);
  Next.CanRedessPolygonesSHP = true;
  Next.From = Derived::No;
  Commit(std::move(Next), "Importer une couche SIG");
}

void Workspace::ExportCoucheSIG(const std::string &fileName, const GisExportOptions &options, Progress &progress) {
  // FWritten is updated only for a zone export and only if WriteGisLayer returned without
  // throwing.
  if (options.What == GisExportWhat::Zones)
    WarnIfNoZone();
  WriteGisLayer(fileName, options, *FState.Polygones, *FState.Structure, progress);
  if (options.What == GisExportWhat::Zones)
    FWritten = FState.Structure;
}
