// TConversionSysteme: the program's only way to the conversion library ConversApi, which converts
// points between Lambert-93 (system code "LT93", metres, X east, Y north) and WGS84 (decimal
// degrees) one at a time.
//
// Use:
//     TConversionSysteme conv;              // looks for the library beside the program
//     conv.Initialiser();                   // finds and starts it, logs each step to the journal
//     double lon, lat, x, y;
//     conv.ConversionLambertVersWGS84("LT93", 700000.0, 6600000.0, lon, lat);   // lon 3, lat 46.5
//     conv.ConversionWGS84VersLambert("LT93", 3.0, 46.5, x, y);                 // x 700000, y 6600000
//
// Every instance shares one process-wide library state: once a start succeeded the library stays
// loaded, and any instance converts. A conversion returns false, leaving its outputs as they were,
// when the library is not loaded or could not convert the point (unknown system code, point
// outside the systems); it logs nothing. The library itself keeps the transform of each pair of
// systems, so a conversion costs one call into it and no look-up here. Initialiser runs on one
// thread while nothing converts; conversions run on several threads at once only when
// ConversionsSimultanees() says the loaded library allows it.
#pragma once

#include "conversapi/ConversApi.h"

#include <string>

// The conversion library's file, as found in the program's folder and named in the journal.
inline constexpr const char *CONVERSAPI = "libConversApi.so";

class TConversionSysteme {
public:
  // Looks for the library in the program's own folder.
  TConversionSysteme();
  // Looks for the library in dossierLibrairie instead (tests, benchmarks).
  explicit TConversionSysteme(std::string dossierLibrairie);

  // Finds and starts the library, restoring its parameters once when they are missing or do not
  // convert a known point right. True when conversions can be made; otherwise Raison says why.
  bool Initialiser();
  // One start attempt; called by Initialiser.
  bool DemarrerDLL();

  // Lambert metres of system SystLambert to WGS84 longitude and latitude in decimal degrees.
  bool ConversionLambertVersWGS84(const std::string &SystLambert, double XL, double YL, double &Long, double &Lat);
  // WGS84 longitude and latitude in decimal degrees to Lambert metres of system SystLambert.
  bool ConversionWGS84VersLambert(const std::string &SystLambert, double Long, double Lat, double &XL, double &YL);

  // Why the last Initialiser of this instance failed (the library's own reason where it gives
  // one); "" when it succeeded.
  const std::string &Raison() const { return FRaison; }

  // True when the loaded library converts on several threads at once; false when it converts on
  // one only, or is not loaded.
  static bool ConversionsSimultanees();

  // The folder the library is looked for in.
  const std::string &DossierLibrairie() const { return FDossierLibrairie; }
  // The running program's folder ("" when it cannot be told).
  static std::string DossierProgramme();

private:
  std::string FDossierLibrairie;
  std::string FRaison;
  bool FRestaure = false; // the parameter store was rebuilt during this Initialiser
};

// "service de conversion indisponible", followed by " : " and the reason when there is one: what a
// reader or writer that needs the service says when it could not start.
std::string ConversionUnavailable(const std::string &raison);
