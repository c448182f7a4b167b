#include "conversion/ConversionsCoordonnees.h"

#include "base/Format.h"
#include "base/Journal.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fs = std::filesystem;

namespace {

// The library state every instance shares. The library counts as loaded while pConversion is set.
void *hDLL = nullptr;
TInitRegistre pInitRegistre = nullptr;
TSetCleRegistre pSetCleRegistre = nullptr;
TChargeRegistre pChargeRegistre = nullptr;
TConversion pConversion = nullptr;

void *ChargerLibrairie(const fs::path &chemin) {
#if defined(_WIN32)
  // Its own dependencies are then looked for beside it.
  return LoadLibraryExW(chemin.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
#else
  return dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void FermerLibrairie(void *h) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(h));
#else
  dlclose(h);
#endif
}

void *Adresse(const char *nom) {
#if defined(_WIN32)
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(hDLL), nom));
#else
  return dlsym(hDLL, nom);
#endif
}

void LibererDLL() {
  if (hDLL)
    FermerLibrairie(hDLL);
  hDLL = nullptr;
  pInitRegistre = nullptr;
  pSetCleRegistre = nullptr;
  pChargeRegistre = nullptr;
  pConversion = nullptr;
}

// Resolves one export and logs the outcome.
template <typename T> bool Resoudre(const char *nom, const char *messageTrouve, const char *messageManquant, T &cible) {
  void *a = Adresse(nom);
  if (!a) {
    AfficherMessage(messageManquant);
    return false;
  }
  cible = reinterpret_cast<T>(a);
  AfficherMessage(messageTrouve);
  return true;
}

// The library marks a point it could not convert with non-finite values; a point left unwritten
// stays NaN.
constexpr double NON_ECRIT = std::numeric_limits<double>::quiet_NaN();

} // namespace

TConversionSysteme::TConversionSysteme() : FDossierLibrairie(DossierProgramme()) {}

TConversionSysteme::TConversionSysteme(std::string dossierLibrairie) : FDossierLibrairie(std::move(dossierLibrairie)) {}

std::string TConversionSysteme::DossierProgramme() {
#if defined(_WIN32)
  wchar_t nom[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, nom, MAX_PATH);
  if (n == 0 || n == MAX_PATH)
    return "";
  return fs::path(nom).parent_path().string();
#else
  std::error_code ec;
  fs::path programme = fs::read_symlink("/proc/self/exe", ec);
  return ec ? "" : programme.parent_path().string();
#endif
}

bool TConversionSysteme::Initialiser() {
  try {
    AfficherMessage(" --> Recherche du fichier DLL");
    AfficherMessage(Format("%s.Initialiser(%s)", {"TConversionSysteme", CONVERSAPI}));
    // Only the program's folder: a library found anywhere else (the working folder, a data folder)
    // is never run.
    std::error_code ec;
    if (FDossierLibrairie.empty() || !fs::exists(fs::path(FDossierLibrairie) / CONVERSAPI, ec)) {
      AfficherMessage(Format("--> Fichier %s non trouvé", {CONVERSAPI}));
      return false;
    }
    AfficherMessage(" --> Démarrage de la DLL");
    bool pret = DemarrerDLL();
    if (!pret) {
      AfficherMessage(" --> Redémarrage après tentative de restauration des paramètres");
      pret = DemarrerDLL();
    }
    return pret;
  } catch (...) {
    return false;
  }
}

bool TConversionSysteme::DemarrerDLL() {
  try {
    // By its full path, so that no search takes place.
    void *h = FDossierLibrairie.empty() ? nullptr : ChargerLibrairie(fs::path(FDossierLibrairie) / CONVERSAPI);
    if (!h) {
      AfficherMessage(Format("%s: Librairie inopérante", {CONVERSAPI}));
      LibererDLL();
      return false;
    }
    if (h == hDLL)
      FermerLibrairie(h); // already held: one reference is enough
    else {
      LibererDLL();
      hDLL = h;
    }
    if (!Resoudre("InitRegistre", "--> InitRegistre OK", "InitRegistre inoperant", pInitRegistre) ||
        !Resoudre("SetCleRegistre", "--> SetCleRegistre OK", "SetCleRegistre inoperant", pSetCleRegistre) ||
        !Resoudre("ChargeRegistre", "--> ChargeRegistre OK", "ChargeRegistre inoperant", pChargeRegistre) ||
        !Resoudre("Conversion", "--> Conversion OK", "Routine de conversion inopérante", pConversion)) {
      LibererDLL();
      return false;
    }
    AfficherMessage(Format("%s OK", {CONVERSAPI}));
    if (pChargeRegistre("Convers") == 0) {
      AfficherMessage("--> ConversApi prêt pour les traitements");
      return true;
    }
    AfficherMessage("ConversApi non enregistré - Tentative de restauration");
    if (pInitRegistre("Convers", "Convers_parameters.txt") != 0) {
      AfficherMessage("Echec au chargement du registre");
      LibererDLL();
      return false;
    }
    // The library stays loaded; the next attempt finds the rebuilt parameters.
    AfficherMessage("Restauration réussie - Redémarrage de Conversapi nécessaire");
    return false;
  } catch (...) {
    return false;
  }
}

bool TConversionSysteme::ConversionLambertVersWGS84(const std::string &SystLambert, double XL, double YL, double &Long,
                                                    double &Lat) {
  if (!pConversion)
    return false;
  try {
    double entree[2] = {XL, YL};
    double sortie[3] = {NON_ECRIT, NON_ECRIT, NON_ECRIT};
    pConversion(entree, SystLambert.c_str(), METRES, 0, sortie, "WGS84", DEGDEC, GREENWICH, 2);
    if (!std::isfinite(sortie[0]) || !std::isfinite(sortie[1]))
      return false;
    Long = sortie[1];
    Lat = sortie[0];
    return true;
  } catch (...) {
    return false;
  }
}

bool TConversionSysteme::ConversionWGS84VersLambert(const std::string &SystLambert, double Long, double Lat, double &XL,
                                                    double &YL) {
  if (!pConversion)
    return false;
  try {
    double entree[2] = {Lat, Long};
    double sortie[3] = {NON_ECRIT, NON_ECRIT, NON_ECRIT};
    pConversion(entree, "WGS84", DEGDEC, GREENWICH, sortie, SystLambert.c_str(), METRES, 0, 0);
    if (!std::isfinite(sortie[0]) || !std::isfinite(sortie[1]))
      return false;
    XL = sortie[0];
    YL = sortie[1];
    return true;
  } catch (...) {
    return false;
  }
}
