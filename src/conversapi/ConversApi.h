// The conversion library ConversApi: its exports, their C calling convention and its codes.
//
// The program never links the library: TConversionSysteme loads it at run time and resolves the
// exports by name, so the types below are what both sides agree on.
//
// Point buffers: a projected point is (X, Y) in metres; a geographic point is (latitude,
// longitude) in decimal degrees, latitude first. The input holds two 64-bit floats, the output
// three (the third is always 0).
//
// The library keeps one process-wide state. Conversion may run on several threads at once (each
// thread makes its own transforms); the store exports must not run while another thread converts.
#pragma once

#include <cstdint>

// The exports the program resolves by name; everything else in the library stays hidden.
#define CONVERSAPI_EXPORT __attribute__((visibility("default")))

// Prime meridian codes.
constexpr int32_t GREENWICH = 1;
constexpr int32_t PARIS = 2;
// Unit codes.
constexpr int32_t DEGMINSEC = 0;
constexpr int32_t DEGMIN = 1;
constexpr int32_t DEGDEC = 2;
constexpr int32_t GRADES = 3;
constexpr int32_t RADIANS = 4;
constexpr int32_t METRES = 5;
constexpr int32_t KM = 6;

extern "C" {

// Loads the parameter store (a file named after the store in the user's configuration folder:
// $TESSAREL_CONFIG_DIR, else $XDG_CONFIG_HOME/tessarel or ~/.config/tessarel). 0 when it exists,
// is valid and every system it lists is known to PROJ; anything else leaves no system loaded.
CONVERSAPI_EXPORT int32_t ChargeRegistre(const char *store);

// Rebuilds the store from the parameter file (a relative name is taken in the library's own
// folder). 0 on success; the store must then be loaded again. Non-zero leaves the store as it was.
CONVERSAPI_EXPORT int32_t InitRegistre(const char *store, const char *parameterFile);

// Adds or replaces one system ("CC46", "EPSG:3946") in an existing valid store. 0 on success.
// Takes effect at the next ChargeRegistre.
CONVERSAPI_EXPORT int32_t SetCleRegistre(const char *store, const char *code, const char *crs);

// Converts one point. Geographic systems take DEGDEC with GREENWICH, projected systems METRES
// (their meridian code is not looked at). The option is reserved and not looked at. On failure
// (system unknown, codes not supported, no parameters loaded, point outside the systems) the three
// output elements are HUGE_VAL and the reason is kept for ConversApiDerniereErreur.
CONVERSAPI_EXPORT void Conversion(const double *input, const char *inputSystem, int32_t inputUnit,
                                  int32_t inputMeridian, double *output, const char *outputSystem, int32_t outputUnit,
                                  int32_t outputMeridian, int32_t option);

// The reason of the last failure of any export (PROJ's own messages included); "" when none yet.
CONVERSAPI_EXPORT const char *ConversApiDerniereErreur();

// 1: Conversion may be called from several threads at once. A library without this export is
// called from one thread only.
CONVERSAPI_EXPORT int32_t ConversApiMultiFils();
}

using TChargeRegistre = int32_t (*)(const char *);
using TInitRegistre = int32_t (*)(const char *, const char *);
using TSetCleRegistre = int32_t (*)(const char *, const char *, const char *);
using TConversion = void (*)(const double *, const char *, int32_t, int32_t, double *, const char *, int32_t, int32_t,
                             int32_t);
using TConversApiDerniereErreur = const char *(*)();
using TConversApiMultiFils = int32_t (*)();
