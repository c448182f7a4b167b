/*
 * Locale-independent parsing of text to numbers, with fallbacks, plus a bounded splitter and small
 * string helpers. TryStrToInt64 underlies both integer parsers, and Split and SplitHuge share one
 * loop that differs only in where each entry is stored.
 */
#include "base/GPFunctions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

bool TryStrToFloat(std::string_view s, double &value) {
  s = Trim(s);
  if (!s.empty() && s[0] == '+')
    s.remove_prefix(1);
  if (s.empty())
    return false;
  // Only digits, one sign, a period and an exponent: no "inf", "nan" or hexadecimal.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double v;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Any text left after the number refuses the whole input, and value keeps what it held before.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    return false;
  value = v;
  return true;
}

bool TryStrToInt64(std::string_view s, int64_t &value) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // A '$' after an optional sign selects hexadecimal: "$FF" is 255 and "-$10" is -16.
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  // A sign after the prefix, as in "--5" or "$-1", is refused.
  if (s.empty() || s[0] == '-' || s[0] == '+')
    return false;
  uint64_t u;
  auto r = std::from_chars(s.data(), s.data() + s.size(), u, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    return false;
  // Only decimal text is range-checked; the negative limit is one larger, so
  // "-9223372036854775808" fits. Hexadecimal takes any 64-bit value, so "$FFFFFFFFFFFFFFFF" gives
  // -1.
  if (base == 10 && u > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX)))
    return false;
  // Negating in unsigned arithmetic gives INT64_MIN without signed overflow.
  value = negative ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
  return true;
}

bool TryStrToInt32(std::string_view s, int32_t &value) {
  int64_t v;
  if (!TryStrToInt64(s, v))
    return false;
  // Hexadecimal accepts 0 to 0xFFFFFFFF and wraps past INT32_MAX, so "$FFFFFFFF" gives -1; decimal
  // text must fit int32.
  bool hex = Trim(s).find('$') != std::string_view::npos;
  if (hex ? (v < 0 || v > 0xFFFFFFFFLL) : (v < INT32_MIN || v > INT32_MAX))
    return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

double StrToFloatDef(std::string_view s, double fallback) {
  double v;
  return TryStrToFloat(s, v) ? v : fallback;
}

int32_t StrToIntDef(std::string_view s, int32_t fallback) {
  int32_t v;
  return TryStrToInt32(s, v) ? v : fallback;
}

namespace {

// The splitting loop shared by Split and SplitHuge: `put(i, text)` stores entry i; `last` is the
// upper index.
template <typename Put> void SplitInto(std::string_view Str, std::string_view Sep, int last, Put put) {
  std::string W;
  W.reserve(Str.size() + 2);
  // With the padding, a separator that begins or ends with a space can match at the very start or
  // end of Str; Trim removes the padding from each entry.
  W += ' ';
  W += Str;
  W += ' ';
  std::string_view w(W);
  int I = 0;
  while (I <= last) {
    // An empty Sep never splits, so the whole trimmed text lands in entry 0.
    size_t P = Sep.empty() ? std::string_view::npos : w.find(Sep);
    // When no separator is left, the empty entry put here is overwritten just after the loop. For
    // "a;b" with ";", entry 0 is "a" and entry 1 ends as "b".
    if (P == std::string_view::npos) {
      put(I, std::string_view());
      ++I;
      break;
    }
    put(I, Trim(w.substr(0, P)));
    ++I;
    w.remove_prefix(P + Sep.size());
  }
  // The text after the last separator.
  put(I - 1, Trim(w));
}

} // namespace

TStringArray Split(std::string_view Str, std::string_view Sep) {
  TStringArray r;
  try {
    SplitInto(Str, Sep, 64, [&](int i, std::string_view t) { r[i].assign(t); });
  } catch (...) {
  }
  return r;
}

THugeStringArray SplitHuge(std::string_view Str, std::string_view Sep) {
  THugeStringArray r;
  try {
    SplitInto(Str, Sep, MAX_SIZE_PARAM_ARRAY, [&](int i, std::string_view t) {
      // An empty entry at or past Stored() is skipped, so at() sees only non-empty text or an
      // index already below Stored().
      if (!t.empty() || i < r.Stored())
        r.at(i).assign(t);
    });
  } catch (...) {
  }
  return r;
}

std::string OneLine(std::string_view S) {
  std::string R;
  R.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c != '\r' && c != '\n' && c != '\t') {
      R += c;
      continue;
    }
    // Each run of CR, LF and tab becomes a single space: "a\r\n\tb" gives "a b".
    R += ' ';
    while (i + 1 < S.size() && (S[i + 1] == '\r' || S[i + 1] == '\n' || S[i + 1] == '\t'))
      ++i;
  }
  return R;
}

std::string ReplaceByUnderscores(std::string_view S) {
  std::string r(S);
  for (char &c : r)
    if (c == '.' || c == ' ')
      c = '_';
  return r;
}

std::string LowerCaseAscii(std::string_view S) {
  std::string r(S);
  for (char &c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return r;
}

int32_t IndexOfList(std::string_view Cle, const std::vector<std::string> &AR) {
  // The comparison is exact and case-sensitive, the first match wins, and -1 means Cle is absent.
  for (size_t i = 0; i < AR.size(); ++i)
    if (AR[i] == Cle)
      return static_cast<int32_t>(i);
  return -1;
}

void Swap(double &V1, double &V2) { std::swap(V1, V2); }

double GetDistance(const TPointSHP2F &PointSHP, const TVertexOrvane &PointOrvane) {
  // Plain Euclidean distance in the X and Y plane.
  return std::hypot(PointSHP.X - PointOrvane.X, PointSHP.Y - PointOrvane.Y);
}
