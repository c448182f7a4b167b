/*
 * Tests the program's coordinate-conversion front end, TConversionSysteme, together with the
 * conversion library it loads at run time. Each test gets a fresh configuration folder through an
 * environment variable and a cleared journal. Start tests compare the journal, line for line, with
 * sequences built by Suite from the step constants. Failed starts are also checked for their
 * reason, for silence on standard error, for whether the store file was written, and for stopping
 * conversions in an instance that had started earlier. Conversion tests use known points, PROJ's
 * own transforms and a multi-threaded run. The Librairie fixture opens the library with dlopen to
 * call its exports directly.
 */
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The library's file name. It is used both to build paths and inside the expected journal lines
// and reasons.
const std::string LIB = CONVERSAPI;

// Journal lines of the steps, as the program writes them.
const std::vector<std::string> RECHERCHE = {" --> Recherche du fichier DLL",
                                            "TConversionSysteme.Initialiser(" + LIB + ")"};
// Lines written by one loading attempt in which every export is found. A start that has to restore
// the store writes them twice: once before the restart and once after.
const std::vector<std::string> EXPORTS = {"--> InitRegistre OK", "--> SetCleRegistre OK", "--> ChargeRegistre OK",
                                          "--> Conversion OK", LIB + " OK"};
const std::string DEMARRAGE = " --> Démarrage de la DLL";
const std::string REDEMARRAGE = " --> Redémarrage après tentative de restauration des paramètres";
const std::string PRET = "--> ConversApi prêt pour les traitements";
// In the cases below, this line is followed by RESTAURE when the store was rebuilt and by
// ECHEC_REGISTRE when it could not be. ECHEC_REGISTRE without NON_ENREGISTRE ends an attempt whose
// restored store was still rejected.
const std::string NON_ENREGISTRE = "ConversApi non enregistré - Tentative de restauration";
const std::string RESTAURE = "Restauration réussie - Redémarrage de Conversapi nécessaire";
const std::string ECHEC_REGISTRE = "Echec au chargement du registre";

// Concatenates the sequences in the order given. For example, Suite({RECHERCHE, {PRET}}) gives
// RECHERCHE's two lines followed by PRET.
std::vector<std::string> Suite(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Each test gets its own configuration folder, so the parameter store starts absent.
class Conversion : public ::testing::Test {
protected:
  // Saves any previous value so TearDown can put it back. The third argument of setenv (1)
  // overwrites an existing value, so the program and the library see this test's folder.
  void SetUp() override {
    if (const char *v = std::getenv("TESSAREL_CONFIG_DIR"))
      FAncienneConfig = v;
    setenv("TESSAREL_CONFIG_DIR", FConfig.path().c_str(), 1);
    ClearJournal();
  }
  // Puts the environment back as it was before SetUp, unsetting the variable if it was absent, so
  // later tests start from the same state.
  void TearDown() override {
    if (FAncienneConfig)
      setenv("TESSAREL_CONFIG_DIR", FAncienneConfig->c_str(), 1);
    else
      unsetenv("TESSAREL_CONFIG_DIR");
  }
  // Path of the store file named "Convers" in this test's folder. The tests read it, delete it and
  // overwrite it to drive the start sequence.
  std::string Registre() const { return FConfig.file("Convers"); }
  // A copy of the real library in a folder of its own, beside the parameter file given (none when
  // nullopt).
  static void PlanterCopie(const TempDir &dir, std::optional<std::string> parametres) {
    // copy_file with default options fails if the target exists, so each folder receives at most
    // one copy.
    fs::copy_file(fs::path(TESSAREL_BIN) / LIB, dir.path() / LIB);
    if (parametres)
      WriteFile(dir.file("Convers_parameters.txt"), *parametres);
  }

  // gtest builds a new fixture for each test, so each test gets its own empty folder.
  TempDir FConfig;
  std::optional<std::string> FAncienneConfig;
};

// Standard error as a file while it lives: proves that nothing reaches the terminal.
class CaptureErreurStandard {
public:
  // Flushes first so that text buffered earlier goes to the old target. dup saves descriptor 2,
  // dup2 points it at the freshly truncated file, and the extra descriptor is then closed.
  explicit CaptureErreurStandard(std::string fichier) : FFichier(std::move(fichier)) {
    std::fflush(stderr);
    FAncien = dup(2);
    int fd = open(FFichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  // The class has no destructor, so standard error stays redirected until Fin runs. The flush
  // pushes buffered text into the file before descriptor 2 is restored and the file is read back.
  std::string Fin() {
    std::fflush(stderr);
    dup2(FAncien, 2);
    close(FAncien);
    return ReadFile(FFichier);
  }

private:
  std::string FFichier;
  // Duplicate of the original descriptor 2, closed by Fin once it has been restored.
  int FAncien;
};

// With no store, the first start logs a restore and a restart, runs the exports twice, and leaves
// a store that begins with the 16-character header line. The second start finds that store and
// loads it once.
TEST_F(Conversion, FirstStartRestoresTheParametersLaterStartsDoNot) {
  TConversionSysteme premier(TESSAREL_BIN);
  EXPECT_TRUE(premier.Initialiser());
  EXPECT_EQ(JournalLines(),
            Suite({RECHERCHE, {DEMARRAGE}, EXPORTS, {NON_ENREGISTRE, RESTAURE, REDEMARRAGE}, EXPORTS, {PRET}}));
  EXPECT_EQ(ReadFile(Registre()).substr(0, 16), "[ConversApi 1]\r\n");

  ClearJournal();
  TConversionSysteme second(TESSAREL_BIN);
  EXPECT_TRUE(second.Initialiser());
  EXPECT_EQ(JournalLines(), Suite({RECHERCHE, {DEMARRAGE}, EXPORTS, {PRET}}));
  double lon = 0, lat = 0;
  // The first instance still converts after the second has started, so a successful later start
  // does not disable an earlier one.
  EXPECT_TRUE(premier.ConversionLambertVersWGS84("LT93", 700000, 6600000, lon, lat));
}

TEST_F(Conversion, LooksForTheLibraryInTheProgramsFolderByDefault) {
  // canonical resolves links and relative parts, so two spellings of the same folder compare
  // equal.
  EXPECT_EQ(fs::canonical(TConversionSysteme().DossierLibrairie()), fs::canonical(TESSAREL_BIN));
}

// The working folder holds a real copy of the library. A start from an empty folder, and a start
// from an empty folder name, must both fail without picking that copy up.
TEST_F(Conversion, NeverLoadsALibraryFromTheWorkingFolder) {
  TempDir travail, vide;
  PlanterCopie(travail, std::nullopt);
  fs::path ancien = fs::current_path();
  fs::current_path(travail.path());
  for (const std::string &dossier : {vide.path().string(), std::string()}) {
    ClearJournal();
    TConversionSysteme conv(dossier);
    EXPECT_FALSE(conv.Initialiser());
    const std::string raison =
        LIB + " non trouvé" + (dossier.empty() ? std::string(" (dossier du programme inconnu)") : " dans " + dossier);
    EXPECT_EQ(conv.Raison(), raison);
    EXPECT_EQ(JournalLines(),
              Suite({RECHERCHE,
                     {"--> Fichier " + LIB + " non trouvé", "--> Service de conversion indisponible : " + raison}}));
  }
  // Restores the working folder so that later tests resolve relative paths as before.
  fs::current_path(ancien);
}

// A copy of the real library cut to `octets` bytes, in a folder of its own.
void PlanterCopieCoupee(const TempDir &dir, uintmax_t octets) {
  fs::copy_file(fs::path(TESSAREL_BIN) / LIB, dir.path() / LIB);
  // Truncates the copy to the given size, leaving only its first octets bytes.
  fs::resize_file(dir.path() / LIB, octets);
}

// Each start that fails, with both attempts, and its reason as the last journal line; afterwards
// no conversion is made, even by an instance whose own start had succeeded before.
TEST_F(Conversion, FailedStartsReleaseTheLibrary) {
  // Full size of the real library. It gives the cut points and the size the untouched ELF headers
  // still claim in the first cut's reason.
  const uintmax_t taille = fs::file_size(fs::path(TESSAREL_BIN) / LIB);
  TempDir illisible, incomplete, sansParametres, parametresFaux, sansWgs, autreLambert, lambertGeo, wgsProjete;
  TempDir coupees[6];
  WriteFile(illisible.file(LIB), "not a library");
  // The library built from ConversApiSansConversion.cpp: three exports that return 0, and no
  // Conversion routine.
  fs::copy_file(fs::path(TESSAREL_BIN) / ".." / "testlibs" / "sans-conversion" / LIB, incomplete.path() / LIB);
  PlanterCopie(sansParametres, std::nullopt);
  PlanterCopie(parametresFaux, "LT93\tEPSG:2154\nXX\tEPSG:999999\n");
  // Parameter files that the library accepts but that do not give the program its two systems.
  PlanterCopie(sansWgs, "LT93\tEPSG:2154\nCC46\tEPSG:3946\n");
  PlanterCopie(autreLambert, "LT93\tEPSG:3946\nWGS84\tEPSG:4326\n");
  PlanterCopie(lambertGeo, "LT93\tEPSG:4326\nWGS84\tEPSG:4326\n");
  PlanterCopie(wgsProjete, "LT93\tEPSG:2154\nWGS84\tEPSG:2154\n");
  // Cut in its section headers (it would still load), its segments (the loader would fault on
  // them), its program headers, its ELF header, after its signature.
  const uintmax_t coupes[6] = {taille - 1, taille / 2, 5000, 100, 40, 4};
  for (int i = 0; i < 6; ++i)
    PlanterCopieCoupee(coupees[i], coupes[i]);

  // Expected lines for one attempt, written once before and once after the restart.
  const std::vector<std::string> inoperante = {LIB + ": Librairie inopérante"};
  const std::vector<std::string> sansConversion = {"--> InitRegistre OK", "--> SetCleRegistre OK",
                                                   "--> ChargeRegistre OK", "Routine de conversion inopérante"};
  const std::vector<std::string> echecRestauration = Suite({EXPORTS, {NON_ENREGISTRE, ECHEC_REGISTRE}});
  const std::vector<std::string> restauration = Suite({EXPORTS, {NON_ENREGISTRE, RESTAURE}});
  const std::vector<std::string> echecControle = Suite({EXPORTS, {ECHEC_REGISTRE}});
  const std::string endommagee = LIB + " endommagée : ";
  // dossier is a reference, which holds because every TempDir is declared above and outlives the
  // array.
  struct Cas {
    std::string nom;
    const TempDir &dossier;
    std::vector<std::string> premiere, seconde;
    std::string raison; // part of the last journal line
    bool registreEcrit; // the store was rebuilt from the parameter file
  } cas[] = {
      {"not loadable", illisible, inoperante, inoperante, illisible.file(LIB), false},
      {"conversion routine missing", incomplete, sansConversion, sansConversion, LIB + " sans la fonction Conversion",
       false},
      {"parameter file missing", sansParametres, echecRestauration, echecRestauration,
       "fichier de paramètres absent: " + sansParametres.file("Convers_parameters.txt"), false},
      {"parameter file names an unknown system", parametresFaux, echecRestauration, echecRestauration,
       "système XX inconnu: EPSG:999999", false},
      {"no WGS84", sansWgs, restauration, echecControle,
       "registre Convers : 3° E, 46.5° N non converti en LT93 (système inconnu: WGS84) après restauration", true},
      {"LT93 is another projection", autreLambert, restauration, echecControle,
       "registre Convers : 3° E, 46.5° N donne en LT93 1700000.000, 5", true},
      {"LT93 is geographic", lambertGeo, restauration, echecControle,
       "non converti en LT93 (unité ou méridien non pris en charge)", true},
      {"WGS84 is projected", wgsProjete, restauration, echecControle,
       "non converti en LT93 (unité ou méridien non pris en charge)", true},
      {"cut in its section headers", coupees[0], inoperante, inoperante,
       endommagee + std::to_string(coupes[0]) + " octets, ses en-têtes ELF en demandent " + std::to_string(taille),
       false},
      {"cut in its segments", coupees[1], inoperante, inoperante, endommagee + std::to_string(coupes[1]) + " octets",
       false},
      {"cut in its first segment", coupees[2], inoperante, inoperante, endommagee + "5000 octets", false},
      {"cut in its program headers", coupees[3], inoperante, inoperante, endommagee + "100 octets", false},
      {"cut in its ELF header", coupees[4], inoperante, inoperante,
       endommagee + "40 octets, ses en-têtes ELF en demandent 64", false},
      {"only its signature", coupees[5], inoperante, inoperante,
       endommagee + "4 octets, ses en-têtes ELF en demandent 16", false},
  };
  for (const auto &c : cas) {
    SCOPED_TRACE(c.nom);
    // A start from the real library first, whose conversions must stop once the failing start
    // below has released the library.
    TConversionSysteme pret(TESSAREL_BIN);
    ASSERT_TRUE(pret.Initialiser());
    // Removes the store written by the start above, so each failing start begins without one. That
    // is why registreEcrit can tell whether a restore wrote anything.
    fs::remove(Registre());
    ClearJournal();
    CaptureErreurStandard erreurs(FConfig.file("stderr.txt"));
    TConversionSysteme conv(c.dossier.path().string());
    EXPECT_FALSE(conv.Initialiser());
    EXPECT_EQ(erreurs.Fin(), "");
    std::vector<std::string> lignes = JournalLines();
    ASSERT_FALSE(lignes.empty());
    const std::string derniere = lignes.back();
    // The last line is taken off and checked separately against Raison(), since its full text
    // depends on the case.
    lignes.pop_back();
    EXPECT_EQ(lignes, Suite({RECHERCHE, {DEMARRAGE}, c.premiere, {REDEMARRAGE}, c.seconde}));
    EXPECT_EQ(derniere, "--> Service de conversion indisponible : " + conv.Raison());
    EXPECT_NE(conv.Raison().find(c.raison), std::string::npos) << conv.Raison();
    EXPECT_EQ(fs::exists(Registre()), c.registreEcrit); // a failed restore writes nothing
    double lon = -1, lat = -2;
    // Failure must leave the outputs as they were, so the sentinels -1 and -2 must survive.
    EXPECT_FALSE(pret.ConversionLambertVersWGS84("LT93", 700000, 6600000, lon, lat));
    EXPECT_EQ(lon, -1);
    EXPECT_EQ(lat, -2);
  }
}

// Each bad store, whether malformed or well formed but wrong for the program, must lead to a full
// restore and a successful start that writes nothing to standard error.
TEST_F(Conversion, AnInvalidStoreIsRebuilt) {
  const std::string stores[] = {
      "",
      "LT93\tEPSG:2154\r\n",                                      // no header
      "[ConversApi 1]\r\n",                                       // no system
      "[ConversApi 1]\r\nLT93\r\n",                               // no reference system
      "[ConversApi 1]\r\nLT93\tEPSG:2154\r\nLT93\tEPSG:2154\r\n", // code twice
      "[ConversApi 1]\r\nLT93\tEPSG:999999\r\n",                  // unknown to PROJ
      "[ConversApi 1]\r\nLT93\tEPSG:5714\r\n",                    // a vertical system
      // Well formed, but without the program's two systems as they must be.
      "[ConversApi 1]\r\nLT93\tEPSG:2154\r\n",                     // no WGS84
      "[ConversApi 1]\r\nWGS84\tEPSG:4326\r\nCC46\tEPSG:3946\r\n", // no LT93
      "[ConversApi 1]\r\nLT93\tEPSG:4326\r\nWGS84\tEPSG:4326\r\n", // LT93 geographic
      "[ConversApi 1]\r\nLT93\tEPSG:2154\r\nWGS84\tEPSG:2154\r\n", // WGS84 projected
      "[ConversApi 1]\r\nLT93\tEPSG:3946\r\nWGS84\tEPSG:4326\r\n", // another Lambert
  };
  for (const auto &store : stores) {
    SCOPED_TRACE(store);
    // Overwrites the store left by the previous iteration's restore, so each start begins from the
    // bad content.
    WriteFile(Registre(), store);
    ClearJournal();
    CaptureErreurStandard erreurs(FConfig.file("stderr.txt"));
    EXPECT_TRUE(TConversionSysteme(TESSAREL_BIN).Initialiser());
    EXPECT_EQ(erreurs.Fin(), "");
    EXPECT_EQ(JournalLines(),
              Suite({RECHERCHE, {DEMARRAGE}, EXPORTS, {NON_ENREGISTRE, RESTAURE, REDEMARRAGE}, EXPORTS, {PRET}}));
  }
}

TEST_F(Conversion, AFailedConversionLeavesItsOutputsAndLogsNothing) {
  TConversionSysteme conv(TESSAREL_BIN);
  ASSERT_TRUE(conv.Initialiser());
  ClearJournal();
  // Standard error stays captured for the whole loop and is checked once after it.
  CaptureErreurStandard erreurs(FConfig.file("stderr.txt"));
  struct Cas {
    const char *systeme;
    double a, b;
  } cas[] = {
      {"XX99", 700000, 6600000}, // unknown code
      {"", 700000, 6600000},     // empty code
      {"lt93", 700000, 6600000}, // codes are case-sensitive
      {"WGS84", 3, 46.5},        // a geographic system given metres
      {"LT93", 3, 95},           // latitude out of range
      {"LT93", NAN, 46.5},
  };
  for (const auto &c : cas) {
    SCOPED_TRACE(c.systeme);
    double x = -1, y = -2;
    EXPECT_FALSE(conv.ConversionWGS84VersLambert(c.systeme, c.a, c.b, x, y));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -2);
    // The LT93 rows hold values meant as degrees. They are tried only from WGS84 to Lambert,
    // whereas the other codes are also tried the other way.
    if (std::string(c.systeme) != "LT93") {
      EXPECT_FALSE(conv.ConversionLambertVersWGS84(c.systeme, c.a, c.b, x, y));
      EXPECT_EQ(x, -1);
      EXPECT_EQ(y, -2);
    }
  }
  EXPECT_EQ(erreurs.Fin(), "");
  EXPECT_TRUE(JournalLines().empty());
  // The conversions go on after failures.
  double x = 0, y = 0;
  // A successful conversion after the failed ones shows that failures leave no lasting state.
  EXPECT_TRUE(conv.ConversionWGS84VersLambert("LT93", 3, 46.5, x, y));
  EXPECT_NEAR(x, 700000, 1e-3);
}

// Known points of the projections: (system, longitude, latitude, X, Y), to 1 mm both ways.
TEST_F(Conversion, KnownPointsOfEachSystem) {
  TConversionSysteme conv(TESSAREL_BIN);
  ASSERT_TRUE(conv.Initialiser());
  struct Cas {
    const char *systeme;
    double lon, lat, x, y;
  } cas[] = {
      {"LT93", 3, 46.5, 700000, 6600000}, // origin of Lambert-93
      {"CC42", 3, 42, 1700000, 1200000},  // origins of the nine conic zones
      {"CC43", 3, 43, 1700000, 2200000},  {"CC44", 3, 44, 1700000, 3200000}, {"CC45", 3, 45, 1700000, 4200000},
      {"CC46", 3, 46, 1700000, 5200000},  {"CC47", 3, 47, 1700000, 6200000}, {"CC48", 3, 48, 1700000, 7200000},
      {"CC49", 3, 49, 1700000, 8200000},  {"CC50", 3, 50, 1700000, 9200000},
  };
  for (const auto &c : cas) {
    SCOPED_TRACE(c.systeme);
    double x = 0, y = 0, lon = 0, lat = 0;
    // Tolerances are 1e-3 metres for projected values and 1e-9 degrees for geographic ones,
    // checked in both directions from the same known point.
    ASSERT_TRUE(conv.ConversionWGS84VersLambert(c.systeme, c.lon, c.lat, x, y));
    EXPECT_NEAR(x, c.x, 1e-3);
    EXPECT_NEAR(y, c.y, 1e-3);
    ASSERT_TRUE(conv.ConversionLambertVersWGS84(c.systeme, c.x, c.y, lon, lat));
    EXPECT_NEAR(lon, c.lon, 1e-9);
    EXPECT_NEAR(lat, c.lat, 1e-9);
  }
}

// Across mainland France and Corsica: equal to PROJ's own EPSG:2154 <-> EPSG:4326, and a round
// trip comes back within 1 mm.
TEST_F(Conversion, SameAsProjAndRoundTripsWithinOneMillimetre) {
  TConversionSysteme conv(TESSAREL_BIN);
  ASSERT_TRUE(conv.Initialiser());
  // A null context uses PROJ's default one. EPSG:4326 takes latitude before longitude, hence the
  // swapped indices below.
  PJ *versWgs = proj_create_crs_to_crs(nullptr, "EPSG:2154", "EPSG:4326", nullptr);
  PJ *versLambert = proj_create_crs_to_crs(nullptr, "EPSG:4326", "EPSG:2154", nullptr);
  ASSERT_TRUE(versWgs && versLambert);
  int n = 0;
  // x takes 24 values (100000 to 1250000 by 50000) and y takes 25 (6040000 to 7120000 by 45000),
  // giving the 600 points counted in n.
  for (double x = 100000; x <= 1250000; x += 50000)
    for (double y = 6040000; y <= 7120000; y += 45000) {
      SCOPED_TRACE(testing::Message() << x << " " << y);
      double lon = 0, lat = 0, x2 = 0, y2 = 0;
      ASSERT_TRUE(conv.ConversionLambertVersWGS84("LT93", x, y, lon, lat));
      PJ_COORD oracle = proj_trans(versWgs, PJ_FWD, proj_coord(x, y, 0, HUGE_VAL)); // latitude first
      EXPECT_NEAR(lat, oracle.v[0], 1e-9);
      EXPECT_NEAR(lon, oracle.v[1], 1e-9);

      ASSERT_TRUE(conv.ConversionWGS84VersLambert("LT93", lon, lat, x2, y2));
      EXPECT_NEAR(x2, x, 1e-3);
      EXPECT_NEAR(y2, y, 1e-3);
      // Latitude goes first again, as EPSG:4326 expects, to get PROJ's own Lambert values for
      // comparison.
      PJ_COORD retour = proj_trans(versLambert, PJ_FWD, proj_coord(lat, lon, 0, HUGE_VAL));
      EXPECT_NEAR(x2, retour.v[0], 1e-6);
      EXPECT_NEAR(y2, retour.v[1], 1e-6);
      ++n;
    }
  EXPECT_EQ(n, 24 * 25);
  proj_destroy(versWgs);
  proj_destroy(versLambert);
}

// Conversions made side by side on several threads give, bit for bit, what one thread gives.
TEST_F(Conversion, SeveralThreadsConvertAsOneDoes) {
  TConversionSysteme conv(TESSAREL_BIN);
  ASSERT_TRUE(conv.Initialiser());
  // The test needs ConversionsSimultanees to report true; threads are then run against one shared
  // instance.
  ASSERT_TRUE(TConversionSysteme::ConversionsSimultanees());
  constexpr int kPoints = 20000;
  struct Resultat {
    double lon, lat, x, y;
    bool ok;
    // r{} zeroes every field, and a failed conversion leaves its outputs untouched. Refused points
    // therefore keep zeros rather than a NaN, which the defaulted == would find unequal even to
    // itself.
    bool operator==(const Resultat &) const = default;
  };
  // Points inside France and a few PROJ refuses (NaN, far outside).
  const auto convertir = [&conv](int i) {
    Resultat r{};
    // Every 97th x is NaN, and every 89th point gets latitude 1e10 on the return trip. Below 20000
    // there are 207 multiples of 97 and 225 of 89, sharing 3, so 429 points use these inputs.
    const double x = i % 97 == 0 ? std::nan("") : 100000.0 + 57.3 * i, y = 6040000.0 + 53.1 * i;
    r.ok = conv.ConversionLambertVersWGS84("LT93", x, y, r.lon, r.lat) &&
           conv.ConversionWGS84VersLambert("LT93", r.lon, i % 89 == 0 ? 1e10 : r.lat, r.x, r.y);
    return r;
  };
  std::vector<Resultat> seul(kPoints);
  for (int i = 0; i < kPoints; ++i)
    seul[static_cast<size_t>(i)] = convertir(i);
  std::vector<Resultat> ensemble(kPoints);
  std::vector<std::thread> fils;
  // Thread t handles i = t, t+4, t+8 and so on. Each slot of ensemble is written by exactly one
  // thread, and only the conversions themselves run side by side.
  for (int t = 0; t < 4; ++t)
    fils.emplace_back([&, t] {
      for (int i = t; i < kPoints; i += 4)
        ensemble[static_cast<size_t>(i)] = convertir(i);
    });
  for (auto &f : fils)
    f.join();
  EXPECT_TRUE(seul == ensemble);
  // More than 18000 of the 20000 points must succeed, and not all of them, so both paths are
  // exercised.
  EXPECT_GT(std::count_if(seul.begin(), seul.end(), [](const Resultat &r) { return r.ok; }), kPoints * 9 / 10);
  EXPECT_LT(std::count_if(seul.begin(), seul.end(), [](const Resultat &r) { return r.ok; }), kPoints);
}

// The library's own interface, for what the program never asks of it.
class Librairie : public Conversion {
protected:
  void SetUp() override {
    Conversion::SetUp();
    // RTLD_NOW resolves every symbol at load time and RTLD_LOCAL keeps the library's symbols out
    // of later lookups. An ASSERT failing here ends SetUp, and gtest then skips the test body.
    FHandle = dlopen((std::string(TESSAREL_BIN) + "/" + LIB).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FHandle, nullptr);
    Charge = reinterpret_cast<TChargeRegistre>(dlsym(FHandle, "ChargeRegistre"));
    Init = reinterpret_cast<TInitRegistre>(dlsym(FHandle, "InitRegistre"));
    SetCle = reinterpret_cast<TSetCleRegistre>(dlsym(FHandle, "SetCleRegistre"));
    Conv = reinterpret_cast<TConversion>(dlsym(FHandle, "Conversion"));
    Erreur = reinterpret_cast<TConversApiDerniereErreur>(dlsym(FHandle, "ConversApiDerniereErreur"));
    ASSERT_TRUE(Charge && Init && SetCle && Conv && Erreur);
  }
  // Closes the library only if it was opened, then lets the base class restore the environment.
  void TearDown() override {
    if (FHandle)
      dlclose(FHandle);
    Conversion::TearDown();
  }
  // Handle and the five exports, typed by the declarations in ConversApi.h. A return of 0 means
  // success, as the assertions below show.
  void *FHandle = nullptr;
  TChargeRegistre Charge = nullptr;
  TInitRegistre Init = nullptr;
  TSetCleRegistre SetCle = nullptr;
  TConversion Conv = nullptr;
  TConversApiDerniereErreur Erreur = nullptr;
};

TEST_F(Librairie, StoreLifecycle) {
  // Before any store exists, loading fails. Building a store is refused for a name with a folder
  // part and for an absent parameter file, and neither attempt leaves a file behind.
  EXPECT_NE(Charge("Convers"), 0);
  EXPECT_NE(Init("../Convers", "Convers_parameters.txt"), 0);
  EXPECT_NE(Init("Convers", "absent.txt"), 0);
  EXPECT_FALSE(fs::exists(Registre()));
  EXPECT_NE(SetCle("Convers", "CC46", "EPSG:3946"), 0); // no store yet

  // Init builds the store from the parameter file, and Charge loads it; conversions use only what
  // has been loaded.
  ASSERT_EQ(Init("Convers", "Convers_parameters.txt"), 0);
  ASSERT_EQ(Charge("Convers"), 0);
  // A system added by key: known from the next load on.
  double entree[2] = {46.5, 3}, sortie[3] = {};
  // An unloaded code yields HUGE_VAL in the output, and the last error names the code.
  Conv(entree, "WGS84", DEGDEC, GREENWICH, sortie, "UTM31", METRES, 0, 0);
  EXPECT_EQ(sortie[0], HUGE_VAL);
  EXPECT_NE(std::string(Erreur()).find("UTM31"), std::string::npos);
  // Keys are refused for a definition PROJ does not know and for a code containing a space. The
  // accepted key is used only after the next Charge.
  EXPECT_NE(SetCle("Convers", "UTM31", "EPSG:999999"), 0);
  EXPECT_NE(SetCle("Convers", "UTM 31", "EPSG:32631"), 0);
  ASSERT_EQ(SetCle("Convers", "UTM31", "EPSG:32631"), 0);
  ASSERT_EQ(Charge("Convers"), 0);
  Conv(entree, "WGS84", DEGDEC, GREENWICH, sortie, "UTM31", METRES, 0, 0);
  // 3° E is the central meridian of UTM zone 31, so the easting is that zone's false easting of
  // 500000 m.
  EXPECT_NEAR(sortie[0], 500000, 1e-3);
  EXPECT_EQ(sortie[2], 0.0);
  // A system given another definition: the transforms made from the old one are not used again.
  double lambert[3] = {};
  Conv(entree, "WGS84", DEGDEC, GREENWICH, lambert, "LT93", METRES, 0, 0);
  EXPECT_NEAR(lambert[0], 700000, 1e-3);
  // LT93 is redefined as UTM 31. After reloading, the same point yields 500000 instead of 700000,
  // so the transform built from the old definition is dropped.
  ASSERT_EQ(SetCle("Convers", "LT93", "EPSG:32631"), 0);
  ASSERT_EQ(Charge("Convers"), 0);
  Conv(entree, "WGS84", DEGDEC, GREENWICH, lambert, "LT93", METRES, 0, 0);
  EXPECT_NEAR(lambert[0], 500000, 1e-3);
  // A store gone bad unloads every system.
  WriteFile(Registre(), "garbage");
  EXPECT_NE(Charge("Convers"), 0);
  Conv(entree, "WGS84", DEGDEC, GREENWICH, sortie, "LT93", METRES, 0, 0);
  EXPECT_EQ(sortie[0], HUGE_VAL);
}

// Only decimal degrees on Greenwich in and metres out are converted; the output meridian is not
// examined. Any other code sets both outputs to HUGE_VAL over their starting values of 1 and 2.
TEST_F(Librairie, UnitAndMeridianCodes) {
  ASSERT_EQ(Init("Convers", "Convers_parameters.txt"), 0);
  ASSERT_EQ(Charge("Convers"), 0);
  struct Cas {
    const char *nom;
    int32_t uniteEntree, meridienEntree, uniteSortie, meridienSortie;
    bool convertit;
  } cas[] = {
      {"as the program calls it", DEGDEC, GREENWICH, METRES, 0, true},
      {"projected meridian not looked at", DEGDEC, GREENWICH, METRES, PARIS, true},
      {"radians", RADIANS, GREENWICH, METRES, 0, false},
      {"Paris meridian", DEGDEC, PARIS, METRES, 0, false},
      {"kilometres", DEGDEC, GREENWICH, KM, 0, false},
  };
  for (const auto &c : cas) {
    SCOPED_TRACE(c.nom);
    double entree[2] = {46.5, 3}, sortie[3] = {1, 2, 3};
    Conv(entree, "WGS84", c.uniteEntree, c.meridienEntree, sortie, "LT93", c.uniteSortie, c.meridienSortie, 0);
    if (c.convertit) {
      EXPECT_NEAR(sortie[0], 700000, 1e-3);
      EXPECT_NEAR(sortie[1], 6600000, 1e-3);
    } else {
      EXPECT_EQ(sortie[0], HUGE_VAL);
      EXPECT_EQ(sortie[1], HUGE_VAL);
    }
  }
}

} // namespace
