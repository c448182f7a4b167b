// The text and number helpers every reader uses: trimming, fields at fixed positions, numbers read
// with a period whatever the locale, and a few small conversions of names and lists.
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

std::string ReplaceByUnderscores(std::string_view S);
// S with the letters A to Z in lower case (file extensions, keywords); other bytes stay.
std::string LowerCaseAscii(std::string_view S);
// A text for one field of a line-based file: every run of CR, LF and TAB becomes one space, so that
// a name spread over lines reads back as the same name in the same field.
std::string OneLine(std::string_view S);
int32_t IndexOfList(std::string_view Cle, const std::vector<std::string> &AR);
void Swap(double &V1, double &V2);
double GetDistance(const TPointSHP2F &PointSHP, const TVertexOrvane &PointOrvane);
