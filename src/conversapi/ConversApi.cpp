// ConversApi: point-by-point conversion between the coordinate systems its parameter store lists,
// on PROJ. Each thread that converts has a PROJ context of its own and makes its transforms in it,
// once per pair of systems; the last pair it used is checked first, so a run of conversions
// between the same two systems costs two short text compares and takes no lock.
#include "conversapi/ConversApi.h"

#include "io/TextFile.h"

#include <proj.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>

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
  std::string definition; // what each thread makes its own copy of the system from
};

struct Ligne {
  std::string code, definition;
};

// The state every thread shares, under `verrou`: the loaded systems and the last failure.
struct Etat {
  PJ_CONTEXT *ctx = nullptr;
  std::vector<Systeme> systemes;
  std::string contenuCharge; // text of the store the systems come from
  std::string erreur;
  std::string messageProj; // PROJ's last message, never printed

  ~Etat() {
    Decharger();
    if (ctx)
      proj_context_destroy(ctx);
  }

  void Decharger();
};

Etat etat;
std::mutex verrou;
// Changes whenever the loaded systems do: the threads then make their transforms again.
std::atomic<uint64_t> generationSystemes{1};

void Etat::Decharger() {
  for (auto &s : systemes)
    proj_destroy(s.crs);
  systemes.clear();
  contenuCharge.clear();
  generationSystemes.fetch_add(1, std::memory_order_release);
}

void RecevoirMessage(void *message, int, const char *texte) {
  *static_cast<std::string *>(message) = texte ? texte : "";
}

void RecevoirMessageProj(void *, int, const char *message) { RecevoirMessage(&etat.messageProj, 0, message); }

PJ_CONTEXT *Contexte() {
  if (!etat.ctx) {
    etat.ctx = proj_context_create();
    proj_log_func(etat.ctx, nullptr, RecevoirMessageProj);
    proj_log_level(etat.ctx, PJ_LOG_ERROR);
  }
  return etat.ctx;
}

// Keeps the reason of a failure, with PROJ's last message (`messageProj`, then emptied) when there
// is one. Under `verrou`.
int32_t Echouer(int32_t code, const std::string &raison, std::string &messageProj) {
  etat.erreur = raison;
  if (!messageProj.empty())
    etat.erreur += " (" + messageProj + ")";
  messageProj.clear();
  return code;
}

int32_t Echouer(int32_t code, const std::string &raison) { return Echouer(code, raison, etat.messageProj); }

fs::path DossierLibrairie() {
  Dl_info info{};
  if (dladdr(&etat, &info) && info.dli_fname)
    return fs::absolute(info.dli_fname).parent_path();
  return {};
}

// $TESSAREL_CONFIG_DIR, else $XDG_CONFIG_HOME/tessarel, else ~/.config/tessarel.
bool DossierConfiguration(fs::path &dossier) {
  auto variable = [](const char *nom) -> std::string {
    const char *v = std::getenv(nom);
    return v ? v : "";
  };
  if (auto d = variable("TESSAREL_CONFIG_DIR"); !d.empty()) {
    dossier = d;
    return true;
  }
  if (auto d = variable("XDG_CONFIG_HOME"); !d.empty() && fs::path(d).is_absolute()) {
    dossier = fs::path(d) / "tessarel";
    return true;
  }
  if (auto d = variable("HOME"); !d.empty()) {
    dossier = fs::path(d) / ".config" / "tessarel";
    return true;
  }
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
  systeme = {ligne.code, crs, type != PJ_TYPE_PROJECTED_CRS, ligne.definition};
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

// A thread's own PROJ context and the transforms it made in it.
struct Fil {
  struct Transformation {
    std::string entree, sortie;
    PJ *pj; // normalised: longitude, latitude in degrees; easting, northing in metres
    bool entreeGeo, sortieGeo;
  };
  PJ_CONTEXT *ctx = nullptr;
  std::string messageProj;
  uint64_t generation = 0; // of the systems the transforms were made from
  std::vector<Transformation> faites;
  const Transformation *derniere = nullptr;

  ~Fil() {
    Vider();
    if (ctx)
      proj_context_destroy(ctx);
  }
  void Vider() {
    for (auto &t : faites)
      proj_destroy(t.pj);
    faites.clear();
    derniere = nullptr;
  }
  PJ_CONTEXT *Contexte() {
    if (!ctx) {
      ctx = proj_context_create();
      proj_log_func(ctx, &messageProj, RecevoirMessage);
      proj_log_level(ctx, PJ_LOG_ERROR);
    }
    return ctx;
  }
  // Makes `derniere` the transform from system `entree` to system `sortie`; false, the reason
  // kept, when either is not loaded or PROJ cannot transform between them.
  bool Choisir(const char *entree, const char *sortie);
};

thread_local Fil fil;

bool Fil::Choisir(const char *entree, const char *sortie) {
  std::string definitionEntree, definitionSortie;
  bool entreeGeo, sortieGeo;
  {
    std::lock_guard<std::mutex> garde(verrou);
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
    if (generationSystemes.load(std::memory_order_acquire) != generation) {
      Vider();
      generation = generationSystemes.load(std::memory_order_acquire);
    }
    definitionEntree = etat.systemes[i].definition;
    definitionSortie = etat.systemes[j].definition;
    entreeGeo = etat.systemes[i].geographique;
    sortieGeo = etat.systemes[j].geographique;
  }
  for (const auto &t : faites)
    if (t.entree == entree && t.sortie == sortie) {
      derniere = &t;
      return true;
    }
  messageProj.clear();
  PJ *pj = nullptr;
  PJ *crsEntree = proj_create(Contexte(), definitionEntree.c_str());
  PJ *crsSortie = proj_create(Contexte(), definitionSortie.c_str());
  if (crsEntree && crsSortie)
    if (PJ *brut = proj_create_crs_to_crs_from_pj(Contexte(), crsEntree, crsSortie, nullptr, nullptr)) {
      pj = proj_normalize_for_visualization(Contexte(), brut);
      proj_destroy(brut);
    }
  proj_destroy(crsEntree);
  proj_destroy(crsSortie);
  if (!pj) {
    std::lock_guard<std::mutex> garde(verrou);
    return Echouer(INCONNU, std::string("pas de transformation de ") + entree + " vers " + sortie, messageProj), false;
  }
  faites.push_back({entree, sortie, pj, entreeGeo, sortieGeo});
  derniere = &faites.back();
  return true;
}

bool CodesAcceptes(bool geographique, int32_t unite, int32_t meridien) {
  return geographique ? unite == DEGDEC && meridien == GREENWICH : unite == METRES;
}

void SortieEnEchec(double *sortie) { sortie[0] = sortie[1] = sortie[2] = HUGE_VAL; }

} // namespace

extern "C" {

CONVERSAPI_EXPORT int32_t ChargeRegistre(const char *registre) {
  std::lock_guard<std::mutex> garde(verrou);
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

CONVERSAPI_EXPORT int32_t InitRegistre(const char *registre, const char *fichierParametres) {
  std::lock_guard<std::mutex> garde(verrou);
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

CONVERSAPI_EXPORT int32_t SetCleRegistre(const char *registre, const char *code, const char *crs) {
  std::lock_guard<std::mutex> garde(verrou);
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

CONVERSAPI_EXPORT void Conversion(const double *entree, const char *systemeEntree, int32_t uniteEntree,
                                  int32_t meridienEntree, double *sortie, const char *systemeSortie,
                                  int32_t uniteSortie, int32_t meridienSortie, int32_t) {
  if (!sortie)
    return;
  const auto echouer = [sortie](int32_t code, const std::string &raison) {
    std::lock_guard<std::mutex> garde(verrou);
    Echouer(code, raison, fil.messageProj);
    SortieEnEchec(sortie);
  };
  try {
    if (!entree || !systemeEntree || !systemeSortie)
      return echouer(NOM_INVALIDE, "argument nul");
    const Fil::Transformation *t = fil.derniere;
    if (!t || fil.generation != generationSystemes.load(std::memory_order_acquire) ||
        std::strcmp(systemeEntree, t->entree.c_str()) != 0 || std::strcmp(systemeSortie, t->sortie.c_str()) != 0) {
      if (!fil.Choisir(systemeEntree, systemeSortie))
        return SortieEnEchec(sortie);
      t = fil.derniere;
    }
    if (!CodesAcceptes(t->entreeGeo, uniteEntree, meridienEntree) ||
        !CodesAcceptes(t->sortieGeo, uniteSortie, meridienSortie))
      return echouer(INCONNU, "unité ou méridien non pris en charge");
    // Geographic buffers hold latitude first; the transform takes longitude first.
    PJ_COORD c =
        t->entreeGeo ? proj_coord(entree[1], entree[0], 0, HUGE_VAL) : proj_coord(entree[0], entree[1], 0, HUGE_VAL);
    PJ_COORD r = proj_trans(t->pj, PJ_FWD, c);
    if (!std::isfinite(r.xy.x) || !std::isfinite(r.xy.y)) {
      int code = proj_errno(t->pj);
      const char *texte = code ? proj_context_errno_string(fil.Contexte(), code) : nullptr;
      const std::string raison = std::string("point non convertible") + (texte ? std::string(": ") + texte : "");
      proj_errno_reset(t->pj);
      return echouer(INCONNU, raison);
    }
    if (t->sortieGeo) {
      sortie[0] = r.xy.y;
      sortie[1] = r.xy.x;
    } else {
      sortie[0] = r.xy.x;
      sortie[1] = r.xy.y;
    }
    sortie[2] = 0.0;
  } catch (...) {
    echouer(INTERNE, "erreur interne à la conversion");
  }
}

CONVERSAPI_EXPORT const char *ConversApiDerniereErreur() {
  std::lock_guard<std::mutex> garde(verrou);
  return etat.erreur.c_str();
}

CONVERSAPI_EXPORT int32_t ConversApiMultiFils() { return 1; }
}
