// One line of a six-minute traffic file as a measurement record: a flow ("Débit"), a speed
// ("Vitesse") or a rate ("Taux") of one counting channel, with French date and time. Lines are
// tab-separated; field 3 is the channel, 5 the kind of measure, 6 the date dd/mm/yyyy, 7 the time
// hh:mn or hh:mn:ss, 8 the value (decimal period), 10 the holiday flag "O".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One six-minute measurement.
struct TDonnee6Minutes {
  std::string LibCanal;
  // -1 when the value is missing or not a number.
  double Mesure = 0.0;
  uint16_t Annee = 0;
  uint16_t Mois = 0;
  uint16_t Jour = 0;
  uint16_t Heure = 0;
  uint16_t Minute = 0;
  uint16_t Seconde = 0;
  // 0 other or missing, 1 "Débit", 2 "Vitesse", 3 "Taux".
  uint8_t NatureMesure = 0;
  uint8_t IsVacances = 0;
};

// One value per six-minute slot of a day (240 x 6 min = 24 h).
using TArrayDonnees6Minutes = std::array<double, 240>;

// True when D holds the measurement of line S: its channel begins with a digit (heading lines and
// lines of other kinds do not). A date or time that cannot be read gives the date-time 0
// (30 December 1899, 00:00:00). When false, only D.LibCanal is meaningful.
bool ConvertToDonnees6Min(std::string_view S, TDonnee6Minutes &D);
// The date-time (base/DateTime.h) of date D "dd/mm/yyyy" and time T "hh:mn" or "hh:mn:ss", both
// trimmed, read at fixed positions (the separators are not looked at); 0 when a position is not a
// number or the date or time is not a real one.
double GetDateTimeFromFrenchFormat(std::string_view D, std::string_view T);
// The kind of measure from the first character of S: D 1, V 2, T 3 (upper case only), else 0.
uint8_t GetNatureMesure(std::string_view S);
