#include "conversion/ConversionsCoordonnees.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "base/SharedLibrary.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numbers>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The library state every instance shares. The library counts as loaded while pConversion is set.
void *hDLL = nullptr;
TInitRegistre pInitRegistre = nullptr;
TSetCleRegistre pSetCleRegistre = nullptr;
TChargeRegistre pChargeRegistre = nullptr;
TConversion pConversion = nullptr;
bool multiFils = false; // the library says Conversion may run on several threads at once

void *Adresse(const char *nom) { return SharedLibrarySymbol(hDLL, nom); }

void LibererDLL() {
  if (hDLL)
    CloseSharedLibrary(hDLL);
  hDLL = nullptr;
  pInitRegistre = nullptr;
  pSetCleRegistre = nullptr;
  pChargeRegistre = nullptr;
  pConversion = nullptr;
  multiFils = false;
}

// Resolves one export and logs the outcome; `raison` says which one is missing.
template <typename T>
bool Resoudre(const char *nom, const char *messageTrouve, const char *messageManquant, T &cible, std::string &raison) {
  void *a = Adresse(nom);
  if (!a) {
    AfficherMessage(messageManquant);
    raison = Format("%s sans la fonction %s", {CONVERSAPI, nom});
    return false;
  }
  cible = reinterpret_cast<T>(a);
  AfficherMessage(messageTrouve);
  return true;
}

// The library marks a point it could not convert with non-finite values; a point left unwritten
// stays NaN.
constexpr double NON_ECRIT = std::numeric_limits<double>::quiet_NaN();

// The library's own reason for its last failure, when it gives one.
std::string RaisonLibrairie(int32_t code) {
  auto derniereErreur = reinterpret_cast<TConversApiDerniereErreur>(Adresse("ConversApiDerniereErreur"));
  const char *texte = derniereErreur ? derniereErreur() : nullptr;
  return texte && *texte ? std::string(texte) : Format("code %d", {code});
}

// A store the library loads may still lack a system the program needs, or give it another one:
// the origin of Lambert-93 must convert right both ways, within 1 mm. "" when it does.
std::string ControlerRegistre() {
  double entree[2] = {46.5, 3.0};
  double sortie[3] = {NON_ECRIT, NON_ECRIT, NON_ECRIT};
  pConversion(entree, "WGS84", DEGDEC, GREENWICH, sortie, "LT93", METRES, 0, 0);
  if (!std::isfinite(sortie[0]) || !std::isfinite(sortie[1]))
    return "registre Convers : 3° E, 46.5° N non converti en LT93 (" + RaisonLibrairie(0) + ")";
  if (!(std::hypot(sortie[0] - 700000.0, sortie[1] - 6600000.0) <= 1.0E-3))
    return Format("registre Convers : 3° E, 46.5° N donne en LT93 %.3f, %.3f au lieu de 700000, 6600000",
                  {sortie[0], sortie[1]});
  double lambert[2] = {700000.0, 6600000.0};
  double wgs[3] = {NON_ECRIT, NON_ECRIT, NON_ECRIT};
  pConversion(lambert, "LT93", METRES, 0, wgs, "WGS84", DEGDEC, GREENWICH, 2);
  if (!std::isfinite(wgs[0]) || !std::isfinite(wgs[1]))
    return "registre Convers : 700000, 6600000 (LT93) non converti en WGS84 (" + RaisonLibrairie(0) + ")";
  // Degrees to metres on the ellipsoid's equatorial radius: far finer than the millimetre here.
  const double metresParDegre = 6378137.0 * std::numbers::pi / 180.0;
  const double nord = (wgs[0] - 46.5) * metresParDegre;
  const double est = (wgs[1] - 3.0) * metresParDegre * std::cos(46.5 * std::numbers::pi / 180.0);
  if (!(std::hypot(est, nord) <= 1.0E-3))
    return Format("registre Convers : 700000, 6600000 (LT93) donne en WGS84 %.9f° E, %.9f° N au lieu de 3° E, 46.5° N",
                  {wgs[1], wgs[0]});
  return "";
}

} // namespace

TConversionSysteme::TConversionSysteme() : FDossierLibrairie(DossierProgramme()) {}

TConversionSysteme::TConversionSysteme(std::string dossierLibrairie) : FDossierLibrairie(std::move(dossierLibrairie)) {}

std::string TConversionSysteme::DossierProgramme() {
  std::error_code ec;
  fs::path programme = fs::read_symlink("/proc/self/exe", ec);
  return ec ? "" : programme.parent_path().string();
}

bool TConversionSysteme::Initialiser() {
  FRaison = "erreur au démarrage du service de conversion";
  FRestaure = false;
  try {
    AfficherMessage(" --> Recherche du fichier DLL");
    AfficherMessage(Format("%s.Initialiser(%s)", {"TConversionSysteme", CONVERSAPI}));
    // Only the program's folder: a library found anywhere else (the working folder, a data folder)
    // is never run.
    std::error_code ec;
    if (FDossierLibrairie.empty() || !fs::exists(fs::path(FDossierLibrairie) / CONVERSAPI, ec)) {
      AfficherMessage(Format("--> Fichier %s non trouvé", {CONVERSAPI}));
      FRaison = FDossierLibrairie.empty() ? Format("%s non trouvé (dossier du programme inconnu)", {CONVERSAPI})
                                          : Format("%s non trouvé dans %s", {CONVERSAPI, FDossierLibrairie});
      AfficherMessage(Format("--> Service de conversion indisponible : %s", {FRaison}));
      return false;
    }
    AfficherMessage(" --> Démarrage de la DLL");
    bool pret = DemarrerDLL();
    if (!pret) {
      AfficherMessage(" --> Redémarrage après tentative de restauration des paramètres");
      pret = DemarrerDLL();
    }
    if (pret)
      FRaison.clear();
    else
      AfficherMessage(Format("--> Service de conversion indisponible : %s", {FRaison}));
    return pret;
  } catch (...) {
    return false;
  }
}

bool TConversionSysteme::DemarrerDLL() {
  try {
    // By its full path, so that no search takes place.
    const fs::path chemin = fs::path(FDossierLibrairie) / CONVERSAPI;
    void *h = nullptr;
    if (FDossierLibrairie.empty())
      FRaison = Format("%s non trouvé (dossier du programme inconnu)", {CONVERSAPI});
    else
      try {
        h = OpenSharedLibrary(chemin);
      } catch (const ServiceError &e) {
        FRaison = e.what();
      }
    if (!h) {
      AfficherMessage(Format("%s: Librairie inopérante", {CONVERSAPI}));
      LibererDLL();
      return false;
    }
    if (h == hDLL)
      CloseSharedLibrary(h); // already held: one reference is enough
    else {
      LibererDLL();
      hDLL = h;
    }
    if (!Resoudre("InitRegistre", "--> InitRegistre OK", "InitRegistre inoperant", pInitRegistre, FRaison) ||
        !Resoudre("SetCleRegistre", "--> SetCleRegistre OK", "SetCleRegistre inoperant", pSetCleRegistre, FRaison) ||
        !Resoudre("ChargeRegistre", "--> ChargeRegistre OK", "ChargeRegistre inoperant", pChargeRegistre, FRaison) ||
        !Resoudre("Conversion", "--> Conversion OK", "Routine de conversion inopérante", pConversion, FRaison)) {
      LibererDLL();
      return false;
    }
    AfficherMessage(Format("%s OK", {CONVERSAPI}));
    const auto multi = reinterpret_cast<TConversApiMultiFils>(Adresse("ConversApiMultiFils"));
    multiFils = multi && multi() == 1;
    const int32_t charge = pChargeRegistre("Convers");
    const std::string defaut = charge == 0 ? ControlerRegistre() : RaisonLibrairie(charge);
    if (defaut.empty()) {
      AfficherMessage("--> ConversApi prêt pour les traitements");
      return true;
    }
    if (charge == 0 && FRestaure) {
      // Rebuilt from the parameter file during this start and still wrong: the file itself is.
      AfficherMessage("Echec au chargement du registre");
      FRaison = defaut + " après restauration depuis Convers_parameters.txt";
      LibererDLL();
      return false;
    }
    AfficherMessage("ConversApi non enregistré - Tentative de restauration");
    if (const int32_t restaure = pInitRegistre("Convers", "Convers_parameters.txt"); restaure != 0) {
      AfficherMessage("Echec au chargement du registre");
      FRaison = RaisonLibrairie(restaure);
      LibererDLL();
      return false;
    }
    // The library stays loaded; the next attempt finds the rebuilt parameters.
    AfficherMessage("Restauration réussie - Redémarrage de Conversapi nécessaire");
    FRestaure = true;
    FRaison = defaut;
    return false;
  } catch (...) {
    return false;
  }
}

bool TConversionSysteme::ConversionsSimultanees() { return pConversion && multiFils; }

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

std::string ConversionUnavailable(const std::string &raison) {
  return "service de conversion indisponible" + (raison.empty() ? std::string() : " : " + raison);
}
