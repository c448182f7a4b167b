/*
 * Turns one tab-separated line of a six-minute traffic file into a TDonnee6Minutes. The line is
 * split at tabs and its channel checked. The kind of measure comes from its first character. Date
 * and time are joined, read at fixed positions into one date-time, and then decoded back into the
 * record's fields.
 */
#include "traffic/SixMinuteRecord.h"

#include "base/DateTime.h"
#include "base/GPFunctions.h"

#include <cctype>

// For "01/02/2024" and "10:30", W is "01/02/2024 10:30" (16 characters): the hour is read at
// position 12, the minute at 15, and position 18 lies past the end, so the seconds read as 0.
double GetDateTimeFromFrenchFormat(std::string_view D, std::string_view T) {
  std::string W(Trim(D));
  W += ' ';
  W += Trim(T);
  // Positions are 1-based. A start past the end gives an empty view instead of throwing, so the
  // parse then fails.
  auto copy = [&](size_t pos1, size_t len) {
    return pos1 - 1 < W.size() ? std::string_view(W).substr(pos1 - 1, len) : std::string_view();
  };
  int32_t day, month, year, hour, minute, second = 0;
  if (!TryStrToInt32(copy(1, 2), day) || !TryStrToInt32(copy(4, 2), month) || !TryStrToInt32(copy(7, 4), year) ||
      !TryStrToInt32(copy(12, 2), hour) || !TryStrToInt32(copy(15, 2), minute))
    return 0.0;
  if (!TryStrToInt32(copy(18, 2), second))
    second = 0;
  // Checking the day against the month's length makes "31/02/2024" give 0.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return 0.0;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return 0.0;
  return EncodeDateTime(year, month, day, hour, minute, second);
}

uint8_t GetNatureMesure(std::string_view S) {
  if (S.empty())
    return 0;
  switch (S[0]) {
  case 'D':
    return 1;
  case 'V':
    return 2;
  case 'T':
    return 3;
  default:
    return 0;
  }
}

bool ConvertToDonnees6Min(std::string_view S, TDonnee6Minutes &D) {
  D.LibCanal.clear();
  // Any exception while the fields are read or converted gives false.
  try {
    std::string line;
    line.reserve(S.size() + 2);
    line += ' ';
    line += S;
    line += ' ';
    TStringArray f = Split(line, "\t");
    D.LibCanal = Trim(f[3]);
    if (D.LibCanal.empty() || !std::isdigit(static_cast<unsigned char>(D.LibCanal[0])))
      return false;
    D.NatureMesure = GetNatureMesure(f[5]);
    int y, mo, d, h, mi, s;
    DecodeDateTime(GetDateTimeFromFrenchFormat(f[6], f[7]), y, mo, d, h, mi, s);
    D.Annee = static_cast<uint16_t>(y);
    D.Mois = static_cast<uint16_t>(mo);
    D.Jour = static_cast<uint16_t>(d);
    D.Heure = static_cast<uint16_t>(h);
    D.Minute = static_cast<uint16_t>(mi);
    D.Seconde = static_cast<uint16_t>(s);
    D.Mesure = StrToFloatDef(f[8], -1.0);
    D.IsVacances = f[10] == "O" ? 1 : 0;
    return true;
  } catch (...) {
    return false;
  }
}
