// ConversApi: point-by-point conversion between the coordinate systems its parameter store lists,
// on PROJ. Transforms are made once per pair of systems and kept; the last pair used is checked
// first, so a run of conversions between the same two systems costs two short text compares.
#include "conversapi/ConversApi.h"

#include "io/TextFile.h"

#include <proj.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fs = std::filesystem;

namespace {

// Results of ChargeRegistre, InitRegistre and SetCleRegistre.
constexpr int32_t OK = 0;
constexpr int32_t ABSENT = 1;       // store or parameter file missing or unreadable
constexpr int32_t MALFORME = 2;     // a line is not "code definition", a code repeats, no system
constexpr int32_t INCONNU = 3;      // PROJ does not know a system, or it is neither geographic nor projected
constexpr int32_t NOM_INVALIDE = 4; // store name or code unusable
constexpr int32_t ECRITURE = 5;     // the store could not be written
constexpr int32_t INTERNE = 9;

// First line of a store; a file without it is not a store.
constexpr const char *EN_TETE_REGISTRE = "[ConversApi 1]";

struct Systeme {
  std::string code;
  PJ *crs = nullptr;
  bool geographique = false;
};

struct Transformation {
  size_t entree, sortie;
  PJ *pj; // normalised: longitude, latitude in degrees; easting, northing in metres
};

struct Ligne {
  std::string code, definition;
};

struct Etat {
  PJ_CONTEXT *ctx = nullptr;
  std::vector<Systeme> systemes;
  std::string contenuCharge; // text of the store the systems come from
  std::vector<Transformation> transformations;
  // The last pair used.
  std::string dernierEntree, dernierSortie;
  PJ *dernierPj = nullptr;
  bool entreeGeo = false, sortieGeo = false;
  std::string erreur;
  std::string messageProj; // PROJ's last message, never printed

  ~Etat() {
    Decharger();
    if (ctx)
      proj_context_destroy(ctx);
  }

  void Decharger() {
    for (auto &t : transformations)
      proj_destroy(t.pj);
    transformations.clear();
    for (auto &s : systemes)
      proj_destroy(s.crs);
    systemes.clear();
    contenuCharge.clear();
    dernierPj = nullptr;
    dernierEntree.clear();
    dernierSortie.clear();
  }
};

Etat etat;

void RecevoirMessageProj(void *, int, const char *message) { etat.messageProj = message ? message : ""; }

PJ_CONTEXT *Contexte() {
  if (!etat.ctx) {
    etat.ctx = proj_context_create();
    proj_log_func(etat.ctx, nullptr, RecevoirMessageProj);
    proj_log_level(etat.ctx, PJ_LOG_ERROR);
  }
  return etat.ctx;
}

int32_t Echouer(int32_t code, const std::string &raison) {
  etat.erreur = raison;
  if (!etat.messageProj.empty())
    etat.erreur += " (" + etat.messageProj + ")";
  etat.messageProj.clear();
  return code;
}

fs::path DossierLibrairie() {
#if defined(_WIN32)
  HMODULE module = nullptr;
  wchar_t nom[MAX_PATH];
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&etat), &module) &&
      GetModuleFileNameW(module, nom, MAX_PATH) > 0)
    return fs::path(nom).parent_path();
#else
  Dl_info info{};
  if (dladdr(&etat, &info) && info.dli_fname)
    return fs::absolute(info.dli_fname).parent_path();
#endif
  return {};
}

// $TESSAREL_CONFIG_DIR, else the platform's configuration folder followed by "tessarel".
bool DossierConfiguration(fs::path &dossier) {
  auto variable = [](const char *nom) -> std::string {
    const char *v = std::getenv(nom);
    return v ? v : "";
  };
  if (auto d = variable("TESSAREL_CONFIG_DIR"); !d.empty()) {
    dossier = d;
    return true;
  }
#if defined(_WIN32)
  if (auto d = variable("APPDATA"); !d.empty()) {
    dossier = fs::path(d) / "tessarel";
    return true;
  }
#else
  if (auto d = variable("XDG_CONFIG_HOME"); !d.empty() && fs::path(d).is_absolute()) {
    dossier = fs::path(d) / "tessarel";
    return true;
  }
  if (auto d = variable("HOME"); !d.empty()) {
    dossier = fs::path(d) / ".config" / "tessarel";
    return true;
  }
#endif
  return false;
}

// A store is a file of its own name: no folders in it.
int32_t CheminRegistre(const char *registre, fs::path &chemin) {
  if (!registre || !*registre || std::strpbrk(registre, "/\\:") || !std::strcmp(registre, ".") ||
      !std::strcmp(registre, ".."))
    return Echouer(NOM_INVALIDE, std::string("nom de registre invalide: ") + (registre ? registre : "(nul)"));
  fs::path dossier;
  if (!DossierConfiguration(dossier))
    return Echouer(ABSENT, "dossier de configuration introuvable");
  chemin = dossier / registre;
  return OK;
}

bool LireFichier(const fs::path &chemin, std::string &texte) {
  try {
    texte = ReadTextFile(chemin.string());
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool EstBlanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Rogner(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && EstBlanc(s[a]))
    ++a;
  while (b > a && EstBlanc(s[b - 1]))
    --b;
  return std::string(s.substr(a, b - a));
}

// "code definition" lines; blank lines and lines beginning with '#' are skipped. A store must
// begin with its header line.
int32_t Analyser(const std::string &texte, bool registre, const std::string &nomFichier, std::vector<Ligne> &lignes) {
  lignes.clear();
  int numero = 0;
  for (std::string_view brute : SplitLines(texte)) {
    ++numero;
    std::string ligne = Rogner(brute);
    if (registre && numero == 1) {
      if (ligne != EN_TETE_REGISTRE)
        return Echouer(MALFORME, nomFichier + ": ce n'est pas un registre ConversApi");
      continue;
    }
    if (ligne.empty() || ligne[0] == '#')
      continue;
    size_t fin = 0;
    while (fin < ligne.size() && !EstBlanc(ligne[fin]))
      ++fin;
    Ligne l{ligne.substr(0, fin), Rogner(std::string_view(ligne).substr(fin))};
    if (l.definition.empty())
      return Echouer(MALFORME, nomFichier + ": ligne " + std::to_string(numero) + " sans système de référence");
    for (const auto &autre : lignes)
      if (autre.code == l.code)
        return Echouer(MALFORME, nomFichier + ": code " + l.code + " en double");
    lignes.push_back(std::move(l));
  }
  if (registre && numero == 0)
    return Echouer(MALFORME, nomFichier + ": registre vide");
  if (lignes.empty())
    return Echouer(MALFORME, nomFichier + ": aucun système");
  return OK;
}

int32_t CreerSysteme(const Ligne &ligne, Systeme &systeme) {
  etat.messageProj.clear();
  PJ *crs = proj_create(Contexte(), ligne.definition.c_str());
  if (!crs)
    return Echouer(INCONNU, "système " + ligne.code + " inconnu: " + ligne.definition);
  PJ_TYPE type = proj_get_type(crs);
  if (type != PJ_TYPE_GEOGRAPHIC_2D_CRS && type != PJ_TYPE_GEOGRAPHIC_3D_CRS && type != PJ_TYPE_PROJECTED_CRS) {
    proj_destroy(crs);
    return Echouer(INCONNU, "système " + ligne.code + " ni géographique ni projeté: " + ligne.definition);
  }
  systeme = {ligne.code, crs, type != PJ_TYPE_PROJECTED_CRS};
  return OK;
}

int32_t CreerSystemes(const std::vector<Ligne> &lignes, std::vector<Systeme> &systemes) {
  for (const auto &l : lignes) {
    Systeme s;
    if (int32_t r = CreerSysteme(l, s); r != OK) {
      for (auto &cree : systemes)
        proj_destroy(cree.crs);
      systemes.clear();
      return r;
    }
    systemes.push_back(std::move(s));
  }
  return OK;
}

bool CodeValide(const char *code) {
  if (!code || !*code || *code == '#' || *code == '[')
    return false;
  for (const char *c = code; *c; ++c)
    if (EstBlanc(*c))
      return false;
  return true;
}

// Replaces the store in one step: a failed write leaves the old one as it was.
int32_t EcrireRegistre(const fs::path &chemin, const std::vector<Ligne> &lignes) {
  std::string texte = std::string(EN_TETE_REGISTRE) + "\r\n";
  for (const auto &l : lignes)
    texte += l.code + "\t" + l.definition + "\r\n";
  std::error_code ec;
  fs::create_directories(chemin.parent_path(), ec);
  try {
    WriteTextFileAtomic(chemin.string(), texte);
  } catch (const std::exception &) {
    return Echouer(ECRITURE, "écriture impossible: " + chemin.string());
  }
  return OK;
}

int32_t LireRegistre(const char *registre, fs::path &chemin, std::string &texte, std::vector<Ligne> &lignes) {
  if (int32_t r = CheminRegistre(registre, chemin); r != OK)
    return r;
  if (!LireFichier(chemin, texte))
    return Echouer(ABSENT, "registre absent: " + chemin.string());
  return Analyser(texte, true, chemin.string(), lignes);
}

bool ChoisirTransformation(const char *entree, const char *sortie) {
  auto trouver = [](const char *code, size_t &i) {
    for (i = 0; i < etat.systemes.size(); ++i)
      if (etat.systemes[i].code == code)
        return true;
    return false;
  };
  size_t i, j;
  if (etat.systemes.empty())
    return Echouer(ABSENT, "aucun registre chargé"), false;
  if (!trouver(entree, i))
    return Echouer(INCONNU, std::string("système inconnu: ") + entree), false;
  if (!trouver(sortie, j))
    return Echouer(INCONNU, std::string("système inconnu: ") + sortie), false;
  PJ *pj = nullptr;
  for (const auto &t : etat.transformations)
    if (t.entree == i && t.sortie == j)
      pj = t.pj;
  if (!pj) {
    etat.messageProj.clear();
    PJ *brut = proj_create_crs_to_crs_from_pj(Contexte(), etat.systemes[i].crs, etat.systemes[j].crs, nullptr, nullptr);
    if (brut) {
      pj = proj_normalize_for_visualization(Contexte(), brut);
      proj_destroy(brut);
    }
    if (!pj)
      return Echouer(INCONNU, std::string("pas de transformation de ") + entree + " vers " + sortie), false;
    etat.transformations.push_back({i, j, pj});
  }
  etat.dernierEntree = entree;
  etat.dernierSortie = sortie;
  etat.dernierPj = pj;
  etat.entreeGeo = etat.systemes[i].geographique;
  etat.sortieGeo = etat.systemes[j].geographique;
  return true;
}

bool CodesAcceptes(bool geographique, int32_t unite, int32_t meridien) {
  return geographique ? unite == DEGDEC && meridien == GREENWICH : unite == METRES;
}

void SortieEnEchec(double *sortie) { sortie[0] = sortie[1] = sortie[2] = HUGE_VAL; }

} // namespace

extern "C" {

CONVERSAPI_EXPORT int32_t CONVERSAPI_CALL ChargeRegistre(const char *registre) {
  try {
    etat.messageProj.clear();
    fs::path chemin;
    std::string texte;
    std::vector<Ligne> lignes;
    int32_t r = LireRegistre(registre, chemin, texte, lignes);
    // The same store loaded again keeps its systems and the transforms already made.
    if (r == OK && texte == etat.contenuCharge && !etat.systemes.empty())
      return OK;
    etat.Decharger();
    if (r != OK)
      return r;
    std::vector<Systeme> systemes;
    if (r = CreerSystemes(lignes, systemes); r != OK)
      return r;
    etat.systemes = std::move(systemes);
    etat.contenuCharge = std::move(texte);
    return OK;
  } catch (...) {
    etat.Decharger();
    return Echouer(INTERNE, "erreur interne au chargement du registre");
  }
}

CONVERSAPI_EXPORT int32_t CONVERSAPI_CALL InitRegistre(const char *registre, const char *fichierParametres) {
  try {
    etat.messageProj.clear();
    fs::path chemin;
    if (int32_t r = CheminRegistre(registre, chemin); r != OK)
      return r;
    if (!fichierParametres || !*fichierParametres)
      return Echouer(NOM_INVALIDE, "fichier de paramètres sans nom");
    fs::path parametres = fichierParametres;
    if (parametres.is_relative())
      parametres = DossierLibrairie() / parametres;
    std::string texte;
    if (!LireFichier(parametres, texte))
      return Echouer(ABSENT, "fichier de paramètres absent: " + parametres.string());
    std::vector<Ligne> lignes;
    if (int32_t r = Analyser(texte, false, parametres.string(), lignes); r != OK)
      return r;
    // Every system is checked now, so that a rebuilt store always loads.
    std::vector<Systeme> systemes;
    if (int32_t r = CreerSystemes(lignes, systemes); r != OK)
      return r;
    for (auto &s : systemes)
      proj_destroy(s.crs);
    return EcrireRegistre(chemin, lignes);
  } catch (...) {
    return Echouer(INTERNE, "erreur interne à la restauration du registre");
  }
}

CONVERSAPI_EXPORT int32_t CONVERSAPI_CALL SetCleRegistre(const char *registre, const char *code, const char *crs) {
  try {
    etat.messageProj.clear();
    fs::path chemin;
    std::string texte;
    std::vector<Ligne> lignes;
    if (int32_t r = LireRegistre(registre, chemin, texte, lignes); r != OK)
      return r;
    if (!CodeValide(code))
      return Echouer(NOM_INVALIDE, std::string("code invalide: ") + (code ? code : "(nul)"));
    Ligne nouvelle{code, crs ? Rogner(crs) : ""};
    Systeme s;
    if (int32_t r = CreerSysteme(nouvelle, s); r != OK)
      return r;
    proj_destroy(s.crs);
    bool remplace = false;
    for (auto &l : lignes)
      if (l.code == nouvelle.code) {
        l.definition = nouvelle.definition;
        remplace = true;
      }
    if (!remplace)
      lignes.push_back(nouvelle);
    return EcrireRegistre(chemin, lignes);
  } catch (...) {
    return Echouer(INTERNE, "erreur interne à l'écriture du registre");
  }
}

CONVERSAPI_EXPORT void CONVERSAPI_CALL Conversion(const double *entree, const char *systemeEntree, int32_t uniteEntree,
                                                  int32_t meridienEntree, double *sortie, const char *systemeSortie,
                                                  int32_t uniteSortie, int32_t meridienSortie, int32_t) {
  if (!sortie)
    return;
  try {
    if (!entree || !systemeEntree || !systemeSortie) {
      Echouer(NOM_INVALIDE, "argument nul");
      return SortieEnEchec(sortie);
    }
    if (!etat.dernierPj || std::strcmp(systemeEntree, etat.dernierEntree.c_str()) != 0 ||
        std::strcmp(systemeSortie, etat.dernierSortie.c_str()) != 0) {
      if (!ChoisirTransformation(systemeEntree, systemeSortie))
        return SortieEnEchec(sortie);
    }
    if (!CodesAcceptes(etat.entreeGeo, uniteEntree, meridienEntree) ||
        !CodesAcceptes(etat.sortieGeo, uniteSortie, meridienSortie)) {
      Echouer(INCONNU, "unité ou méridien non pris en charge");
      return SortieEnEchec(sortie);
    }
    // Geographic buffers hold latitude first; the transform takes longitude first.
    PJ_COORD c =
        etat.entreeGeo ? proj_coord(entree[1], entree[0], 0, HUGE_VAL) : proj_coord(entree[0], entree[1], 0, HUGE_VAL);
    PJ_COORD r = proj_trans(etat.dernierPj, PJ_FWD, c);
    if (!std::isfinite(r.xy.x) || !std::isfinite(r.xy.y)) {
      int code = proj_errno(etat.dernierPj);
      const char *texte = code ? proj_context_errno_string(Contexte(), code) : nullptr;
      Echouer(INCONNU, std::string("point non convertible") + (texte ? std::string(": ") + texte : ""));
      proj_errno_reset(etat.dernierPj);
      return SortieEnEchec(sortie);
    }
    if (etat.sortieGeo) {
      sortie[0] = r.xy.y;
      sortie[1] = r.xy.x;
    } else {
      sortie[0] = r.xy.x;
      sortie[1] = r.xy.y;
    }
    sortie[2] = 0.0;
  } catch (...) {
    Echouer(INTERNE, "erreur interne à la conversion");
    SortieEnEchec(sortie);
  }
}

CONVERSAPI_EXPORT const char *CONVERSAPI_CALL ConversApiDerniereErreur() { return etat.erreur.c_str(); }
}
