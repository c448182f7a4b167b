// Line splitting, key/value extraction, colours, KML coordinate lists and six-minute records.
#pragma once

#include "base/MyTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A blank, as Trim sees it: a character of code 32 or less.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Every leading and trailing blank removed. Inline: the readers' fast paths call it a few times
// per field.
inline std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b]))
    ++b;
  while (e > b && IsBlank(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

// Numbers as the program reads them: a period for decimals whatever the locale, blanks around
// allowed, nothing else. False (value untouched) when the text is not a number.
bool TryStrToFloat(std::string_view s, double &value);
// A whole number, decimal or "$" followed by hexadecimal digits.
bool TryStrToInt64(std::string_view s, int64_t &value);
bool TryStrToInt32(std::string_view s, int32_t &value);
// The number, or `fallback` when the text is not one.
double StrToFloatDef(std::string_view s, double fallback);
int32_t StrToIntDef(std::string_view s, int32_t fallback);

// Fields separated by one character, each trimmed, at fixed positions 0..64.
TStringArray Split(std::string_view Str, std::string_view Sep);
// The same with positions 0..10000.
THugeStringArray SplitHuge(std::string_view Str, std::string_view Sep);

TCleValeur ExtractCleValeur(std::string_view S);
TCleValeurArray SplitClesValeurs(std::string_view S);
std::string FindValueByCle(const TCleValeurArray &aKV, std::string_view qK);
TCleValeur ExtractKVTag(std::string_view T);
bool ExtractTagValueByKey(const TCleValeur &KV, std::string_view Cle, std::string &Value);
std::string ReplaceByUnderscores(std::string_view S);
// S with the letters A to Z in lower case (file extensions, keywords); other bytes stay.
std::string LowerCaseAscii(std::string_view S);
// A text for one field of a line-based file: every run of CR, LF and TAB becomes one space, so that
// a name spread over lines reads back as the same name in the same field.
std::string OneLine(std::string_view S);
int32_t IndexOfList(std::string_view Cle, const std::vector<std::string> &AR);
int32_t IIF(bool Condition, int32_t V1, int32_t V2);
void Swap(double &V1, double &V2);
double GetDistance(const TPointSHP2F &PointSHP, const TVertexOrvane &PointOrvane);

// Colours 0x00BBGGRR and their text forms.
std::string ColorToHTML(TGraphicsColor C);
TGraphicsColor HTMLToColor(std::string_view C, TGraphicsColor Default);
std::string ColorToKML(TGraphicsColor C);
TArrayPts3Df ExtractKMLCoordinatesSet(std::string_view Str);

// Date-times are days since 30 December 1899, the fraction being the time of day.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
// Calendar date and time of day of a date-time (milliseconds dropped).
void DecodeDateTime(double dt, int &year, int &month, int &day, int &hour, int &minute, int &second);
// Gregorian calendar: every fourth year, but of the century years only every fourth one.
inline bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Days of month m (1..12) of year y.
inline int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool ConvertToDonnees6Min(std::string_view S, TDonnee6Minutes &D);
double GetDateTimeFromFrenchFormat(std::string_view D, std::string_view T);
uint8_t GetNatureMesure(std::string_view S);
