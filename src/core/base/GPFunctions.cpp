#include "base/GPFunctions.h"

#include "base/Format.h"
#include "base/Journal.h"

#include <charconv>
#include <cmath>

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
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '-' || s[0] == '+')
    return false;
  uint64_t u;
  auto r = std::from_chars(s.data(), s.data() + s.size(), u, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    return false;
  if (base == 10 && u > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX)))
    return false;
  value = negative ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
  return true;
}

bool TryStrToInt32(std::string_view s, int32_t &value) {
  int64_t v;
  if (!TryStrToInt64(s, v))
    return false;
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
  W += ' ';
  W += Str;
  W += ' ';
  std::string_view w(W);
  int I = 0;
  while (I <= last) {
    size_t P = Sep.empty() ? std::string_view::npos : w.find(Sep);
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
      if (!t.empty() || i < r.Stored())
        r.at(i).assign(t);
    });
  } catch (...) {
  }
  return r;
}

TCleValeur ExtractCleValeur(std::string_view S) {
  TCleValeur r;
  std::string W;
  W.reserve(S.size() + 2);
  W += ' ';
  W += S;
  W += ' ';
  size_t P = W.find('=');
  if (P == std::string::npos)
    return r;
  std::string_view KeyPart = std::string_view(W).substr(0, P);
  std::string ValPart = W.substr(P + 1);
  // Drops the first word of the key part: "<tag k" becomes " k". Q counts on the trimmed text
  // but cuts the untrimmed one, which starts with the added space.
  std::string_view trimmedKey = Trim(KeyPart);
  size_t Q = trimmedKey.find(' ');
  if (Q != std::string_view::npos)
    KeyPart.remove_prefix(std::min(KeyPart.size(), Q + 1));
  for (char &c : ValPart)
    if (c == '"' || c == '>')
      c = ' ';
  r.K = Trim(KeyPart);
  r.V = Trim(ValPart);
  return r;
}

TCleValeurArray SplitClesValeurs(std::string_view S) {
  std::string replaced;
  replaced.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '"' && i + 1 < S.size() && S[i + 1] == ' ') {
      replaced += '~';
      ++i;
    } else {
      replaced += S[i];
    }
  }
  TStringArray fields = Split(replaced, "~");
  TCleValeurArray r;
  for (int i = 0; i <= 64; ++i)
    r[i] = ExtractCleValeur(fields[i]);
  return r;
}

std::string FindValueByCle(const TCleValeurArray &aKV, std::string_view qK) {
  std::string_view key = Trim(qK);
  for (const auto &kv : aKV)
    if (Trim(kv.K) == key)
      return kv.V;
  return "";
}

TCleValeur ExtractKVTag(std::string_view T) {
  TCleValeurArray kv = SplitClesValeurs(T);
  return {kv[0].V, kv[1].V};
}

bool ExtractTagValueByKey(const TCleValeur &KV, std::string_view Cle, std::string &Value) {
  Value.clear();
  if (Trim(KV.K) != Trim(Cle))
    return false;
  Value = KV.V;
  return true;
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
  for (size_t i = 0; i < AR.size(); ++i)
    if (AR[i] == Cle)
      return static_cast<int32_t>(i);
  return -1;
}

int32_t IIF(bool Condition, int32_t V1, int32_t V2) { return Condition ? V1 : V2; }

void Swap(double &V1, double &V2) { std::swap(V1, V2); }

double GetDistance(const TPointSHP2F &PointSHP, const TVertexOrvane &PointOrvane) {
  return std::hypot(PointSHP.X - PointOrvane.X, PointSHP.Y - PointOrvane.Y);
}

std::string ColorToHTML(TGraphicsColor C) {
  return Format("#%.2X%.2X%.2X", {C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF});
}

TGraphicsColor HTMLToColor(std::string_view C, TGraphicsColor Default) {
  AfficherMessage(std::string(C));
  TGraphicsColor result = Default;
  // 1-based positions 6-7, 4-5, 2-3; a range past the end gives what is there.
  auto copy = [&](size_t pos1) { return pos1 - 1 < C.size() ? C.substr(pos1 - 1, 2) : std::string_view(); };
  std::string text = "$";
  text += copy(6);
  text += copy(4);
  text += copy(2);
  int64_t v;
  std::string_view digits = std::string_view(text).substr(1);
  bool hex = !digits.empty();
  for (char c : digits)
    hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (hex && TryStrToInt64(text, v))
    result = static_cast<TGraphicsColor>(v);
  return result;
}

std::string ColorToKML(TGraphicsColor C) {
  return Format("%.2X%.2X%.2X%.2X", {255, (C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF});
}

TArrayPts3Df ExtractKMLCoordinatesSet(std::string_view Str) {
  std::vector<std::string_view> lines;
  std::string W;
  try {
    W = " ";
    W += Trim(Str);
    W += ' ';
    std::string_view w(W);
    size_t P;
    do {
      P = w.find('\n');
      if (P != std::string_view::npos) {
        std::string_view line = Trim(w.substr(0, P));
        if (!line.empty())
          lines.push_back(line);
        w.remove_prefix(P + 1);
      }
    } while (P != std::string_view::npos);
    lines.push_back(Trim(w));
  } catch (...) {
  }
  TArrayPts3Df result;
  result.reserve(lines.size());
  for (std::string_view line : lines) {
    TStringArray f = Split(line, ",");
    result.push_back({StrToFloatDef(f[0], 361.0), StrToFloatDef(f[1], 361.0), StrToFloatDef(f[2], -12000.0)});
  }
  return result;
}

namespace {

// Days from 1 January of year 0 (proleptic Gregorian), after Howard Hinnant's algorithm.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int &y, int &m, int &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

const int64_t kDelphiEpoch = DaysFromCivil(1899, 12, 30);

} // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  double date = static_cast<double>(DaysFromCivil(year, month, day) - kDelphiEpoch);
  double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  // Before the epoch the time of day counts backwards from the (negative) day number.
  return date < 0 ? date - time : date + time;
}

void DecodeDateTime(double dt, int &year, int &month, int &day, int &hour, int &minute, int &second) {
  double days = std::trunc(dt);
  int64_t ms = std::llround(std::fabs(dt - days) * 86400000.0);
  int64_t dayNumber = static_cast<int64_t>(days);
  if (ms >= 86400000) {
    ms -= 86400000;
    dayNumber += dt < 0 ? -1 : 1;
  }
  CivilFromDays(dayNumber + kDelphiEpoch, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
}

double GetDateTimeFromFrenchFormat(std::string_view D, std::string_view T) {
  std::string W(Trim(D));
  W += ' ';
  W += Trim(T);
  auto copy = [&](size_t pos1, size_t len) {
    return pos1 - 1 < W.size() ? std::string_view(W).substr(pos1 - 1, len) : std::string_view();
  };
  int32_t day, month, year, hour, minute, second = 0;
  if (!TryStrToInt32(copy(1, 2), day) || !TryStrToInt32(copy(4, 2), month) || !TryStrToInt32(copy(7, 4), year) ||
      !TryStrToInt32(copy(12, 2), hour) || !TryStrToInt32(copy(15, 2), minute))
    return 0.0;
  if (!TryStrToInt32(copy(18, 2), second))
    second = 0;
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
