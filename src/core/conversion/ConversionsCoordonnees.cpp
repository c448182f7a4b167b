#include "conversion/ConversionsCoordonnees.h"

#include "base/Format.h"
#include "base/Journal.h"
#include "base/SharedLibrary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <elf.h>
#endif

namespace fs = std::filesystem;

namespace {

// The library state every instance shares. The library counts as loaded while pConversion is set.
void *hDLL = nullptr;
TInitRegistre pInitRegistre = nullptr;
TSetCleRegistre pSetCleRegistre = nullptr;
TChargeRegistre pChargeRegistre = nullptr;
TConversion pConversion = nullptr;
bool multiFils = false; // the library says Conversion may run on several threads at once

#if !defined(_WIN32)
// The length an ELF file must have by its own headers: the end of its program header table, of
// its section header table and of every segment's bytes in the file. UINT64_MAX when the headers
// add up to no length at all.
template <typename Ehdr, typename Phdr, typename Shdr> uint64_t LongueurElf(std::ifstream &f, uint64_t taille) {
  Ehdr e{};
  if (taille < sizeof e || !f.seekg(0) || !f.read(reinterpret_cast<char *>(&e), sizeof e))
    return sizeof e;
  constexpr uint64_t kIncoherent = std::numeric_limits<uint64_t>::max();
  auto fin = [&](uint64_t debut, uint64_t nombre, uint64_t taillePiece) {
    uint64_t octets, bout;
    if (__builtin_mul_overflow(nombre, taillePiece, &octets) || __builtin_add_overflow(debut, octets, &bout))
      return kIncoherent;
    return bout;
  };
  uint64_t longueur = sizeof e;
  // With very many entries the real counts stand in the first section header.
  uint64_t nbProgramme = e.e_phnum, nbSections = e.e_shnum;
  if (e.e_shoff != 0) {
    Shdr premiere{};
    const uint64_t finPremiere = fin(e.e_shoff, 1, e.e_shentsize);
    longueur = std::max(longueur, finPremiere);
    if (finPremiere <= taille && e.e_shentsize >= sizeof premiere && f.seekg(static_cast<std::streamoff>(e.e_shoff)) &&
        f.read(reinterpret_cast<char *>(&premiere), sizeof premiere)) {
      if (nbSections == 0)
        nbSections = premiere.sh_size;
      if (nbProgramme == PN_XNUM)
        nbProgramme = premiere.sh_info;
    }
    longueur = std::max(longueur, fin(e.e_shoff, nbSections, e.e_shentsize));
  }
  if (nbProgramme != 0) {
    const uint64_t finTable = fin(e.e_phoff, nbProgramme, e.e_phentsize);
    longueur = std::max(longueur, finTable);
    if (finTable <= taille && e.e_phentsize >= sizeof(Phdr))
      for (uint64_t i = 0; i < nbProgramme; ++i) {
        Phdr p{};
        if (!f.seekg(static_cast<std::streamoff>(e.e_phoff + i * e.e_phentsize)) ||
            !f.read(reinterpret_cast<char *>(&p), sizeof p))
          return kIncoherent;
        if (p.p_filesz != 0)
          longueur = std::max(longueur, fin(p.p_offset, 1, p.p_filesz));
      }
  }
  return longueur;
}

// A cut library file would still be mapped, and reading past its end inside the loader kills the
// program (SIGBUS): its length is checked against its own headers first. "" when the file is as
// long as they say, or is no ELF file of this machine's byte order (the loader refuses those
// without mapping them); otherwise why it is damaged.
std::string DefautElf(const fs::path &chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f || !f.seekg(0, std::ios::end))
    return "";
  const auto fin = f.tellg();
  if (fin < 0)
    return "";
  const uint64_t taille = static_cast<uint64_t>(fin);
  unsigned char ident[EI_NIDENT] = {};
  f.seekg(0);
  f.read(reinterpret_cast<char *>(ident), EI_NIDENT);
  if (taille < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
    return "";
  const unsigned char ordre = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  uint64_t longueur = EI_NIDENT;
  if (taille >= EI_NIDENT) {
    if (ident[EI_DATA] != ordre)
      return "";
    f.clear();
    if (ident[EI_CLASS] == ELFCLASS64)
      longueur = LongueurElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(f, taille);
    else if (ident[EI_CLASS] == ELFCLASS32)
      longueur = LongueurElf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(f, taille);
    else
      return "";
  }
  if (longueur == std::numeric_limits<uint64_t>::max())
    return Format("%s endommagée : ses en-têtes ELF sont incohérents", {CONVERSAPI});
  if (longueur > taille)
    return Format("%s endommagée : %d octets, ses en-têtes ELF en demandent %d",
                  {CONVERSAPI, static_cast<int64_t>(taille), static_cast<int64_t>(longueur)});
  return "";
}
#endif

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
#if !defined(_WIN32)
    else if (std::string defaut = DefautElf(chemin); !defaut.empty())
      FRaison = defaut;
#endif
    else if (h = OpenSharedLibrary(chemin); !h)
      FRaison = SharedLibraryError();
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
