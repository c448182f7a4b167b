// The main window's import and export commands: KML and OSM outlines in, GPX tracks out, always
// through the Lambert-93 system; GIS layers in and out through GDAL.
#include "app/Workspace.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "base/PendingEvents.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr const char *SYSTEME = "LT93";
constexpr TGraphicsColor BLEU = 0x00FF0000;

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The end of the UTF-8 character that starts at `at`.
size_t NextCharacter(std::string_view s, size_t at) {
  ++at;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
    ++at;
  return at;
}

// A file name against a mask: '*' any run of characters, '?' one character, ASCII letters in
// either case. On a mismatch after a '*', that '*' takes one more byte and the match goes on.
bool MatchesMask(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      n = NextCharacter(name, n);
      ++m;
    } else if (m < mask.size() && FoldCase(mask[m]) == FoldCase(name[n])) {
      ++n;
      ++m;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

} // namespace

bool Workspace::LoadKML(const std::string &fileName) {
  FKmlNote.clear();
  const bool Lu = FListePolygones.LoadFromKML(fileName, SYSTEME);
  FLastError = FListePolygones.LastError();
  if (!Lu)
    return false;
  FCanRedessPolygonesSHP = true;
  // A KML file as GIS tools write it (placemarks, no tracks folder) reads as no outline here.
  if (FListePolygones.GetNbPolygones() == 0) {
    const int32_t Placemarks = TListePolygonesSHP::CountKmlPlacemarks(fileName);
    if (Placemarks > 0) {
      FKmlNote = Format("Aucun contour lu dans \"%s\" : ses %d placemark(s) avec géométrie se lisent avec "
                        "\"Importer une couche SIG...\" (étape import)",
                        {fileName, Placemarks});
      AfficherMessage(FKmlNote);
    } else {
      WarnNothingRead(fileName, "aucun contour lu");
    }
  }
  return true;
}

void Workspace::ClearPolygones() { FListePolygones.ClearListePolygones(); }

bool Workspace::ClearAndLoadOSMFile(const std::function<std::optional<std::string>()> &chooseFile) {
  ClearPolygones();
  const std::optional<std::string> fileName = chooseFile();
  return fileName && LoadOSMFile(*fileName);
}

bool Workspace::ClearAndLoadOSMFile(const std::string &fileName) {
  return ClearAndLoadOSMFile([&] { return std::optional<std::string>(fileName); });
}

bool Workspace::LoadOSMFile(const std::string &fileName) {
  auto P = std::make_unique<TPolygoneSHP>();
  P->SetCouleur(BLEU);
  // A file that could not be read still gives a polygon, named after the file, without corners.
  const bool Lu = P->LoadFromOSMFile(fileName, BLEU, SYSTEME);
  FLastError = P->LastError();
  for (int32_t i = 0; i < P->GetNbSommets(); ++i) {
    const TPointSHP2F &S = P->SommetAt(i);
    AfficherMessage(Format("%d : %d - %.8f, %.8f", {S.Numero, S.IndexOrvane, S.X, S.Y}));
  }
  FListePolygones.AddPolygone(std::move(P));
  FListePolygones.SetMiniMaxi(false, 0.0);
  FCanRedessPolygonesSHP = true;
  return Lu;
}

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
  std::sort(Fichiers.begin(), Fichiers.end());
  return Fichiers;
}

void Workspace::LoadAllOSM(const std::string &dossier, const TProcFichierOSM &onFichier) {
  LoadAllOSM(dossier, ListeFichiersOSM(dossier), onFichier);
}

void Workspace::LoadAllOSM(const std::string &dossier, const std::vector<std::string> &fichiers,
                           const TProcFichierOSM &onFichier) {
  FListePolygones.ClearListePolygones();
  const auto Nb = static_cast<int32_t>(fichiers.size());
  for (int32_t i = 0; i < Nb; ++i) {
    ProcessPendingEvents(i, Nb);
    if (onFichier)
      onFichier(i, fichiers[i]);
    auto P = std::make_unique<TPolygoneSHP>();
    // One file's failure is dropped without a message: the loop goes on with the next file.
    try {
      const std::string FileName = (fs::path(dossier) / fichiers[i]).string();
      P->ClearListeSommets();
      P->SetCouleur(BLEU);
      P->LoadFromOSMFile(FileName, BLEU, SYSTEME);
      FListePolygones.AddPolygone(std::move(P));
    } catch (...) {
    }
  }
  FListePolygones.SetMiniMaxi(false, 0.0);
  FCanRedessPolygonesSHP = true;
  for (int32_t i = 0; i < FListePolygones.GetNbPolygones(); ++i) {
    const TPolygoneSHP &P = FListePolygones.GetPolygone(i);
    AfficherMessage(
        Format("Polygone: %d - No: %d - Nom: %s - NbSommets: %d", {i, P.GetNumero(), P.GetNom(), P.GetNbSommets()}));
  }
}

void Workspace::ExportGPX(const std::string &fileName) {
  const bool Ecrit = FListePolygones.ExportToGPX(fileName, SYSTEME);
  FLastError = FListePolygones.LastError();
  if (!Ecrit)
    throw FileError(fileName, "Fichier GPX non écrit : \"" + fileName + "\" (" + ErrorMessage(FLastError) + ")");
}

void Workspace::ImportCoucheSIG(const std::string &fileName, const GisImportOptions &options, Progress &progress) {
  FListePolygones = ReadGisLayer(fileName, options, progress);
  FCanRedessPolygonesSHP = true;
}

void Workspace::ExportCoucheSIG(const std::string &fileName, const GisExportOptions &options,
                                Progress &progress) const {
  WriteGisLayer(fileName, options, FListePolygones, FStructureZonesOrvane, progress);
}
