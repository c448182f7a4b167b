#include "base/Format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

int64_t FormatArg::asInteger() const {
  if (FKind == Kind::Integer)
    return FInt;
  if (FKind == Kind::Float)
    return static_cast<int64_t>(FFloat);
  throw std::invalid_argument("Format: text given for a number");
}

double FormatArg::asFloat() const {
  if (FKind == Kind::Float)
    return FFloat;
  if (FKind == Kind::Integer)
    return static_cast<double>(FInt);
  throw std::invalid_argument("Format: text given for a number");
}

namespace {

// AppendFixed from the bits of v: |v| is m * 2^-s exactly, so |v| * 10^d is the integer part of
// m * 10^d / 2^s and a remainder that says how to round, with no rounding of its own (m * 10^d
// fits in 128 bits). False, nothing written, outside 0 <= d <= 8, 1 <= s <= 127 and
// |v| * 10^d < 2^63 (NaN, infinities, 0 excepted, go to the plain routine).
bool AppendFixedFromBits(std::string &out, double v, int decimals) {
  if (decimals < 0 || decimals > 8)
    return false;
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  static constexpr uint64_t kPowers[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  const uint64_t scale = kPowers[decimals];
  uint64_t n = 0;
  if (exponent != 0 || fraction != 0) {
    if (exponent == 0x7FF)
      return false;
    const int shift = 1075 - exponent; // |v| = (fraction + 2^52) * 2^-shift
    if (exponent == 0 || shift < 1 || shift > 127)
      return false;
    __extension__ typedef unsigned __int128 u128;
    const u128 p = static_cast<u128>((uint64_t(1) << 52) | fraction) * scale;
    const u128 q = p >> shift;
    if (q >= (u128(1) << 63))
      return false;
    n = static_cast<uint64_t>(q);
    const u128 rest = p & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
    if (rest >= half) // above half-way, or half-way: away from zero
      ++n;
  }
  char buf[32];
  char *end = buf + sizeof buf, *p = end;
  uint64_t whole = n / scale, frac = n % scale;
  for (int i = 0; i < decimals; ++i, frac /= 10)
    *--p = static_cast<char>('0' + frac % 10);
  if (decimals > 0)
    *--p = '.';
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // Negative numbers keep their sign when they round to 0, -0 included, as the plain routine does.
  if (bits >> 63)
    *--p = '-';
  out.append(p, end);
  return true;
}

} // namespace

void AppendFixed(std::string &out, double v, int decimals) {
  if (!AppendFixedFromBits(out, v, decimals))
    AppendFixedByCharConv(out, v, decimals);
}

void AppendFixedByCharConv(std::string &out, double v, int decimals) {
  if (std::isnan(v)) {
    out += "Nan";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "+Inf" : "-Inf";
    return;
  }
  // buf[0] stays free for the digit a carry may put in front.
  char buf[402];
  char *const text = buf + 1;
  // A value exactly half-way between two results (its binary expansion stops one decimal past
  // the last one kept) rounds away from zero, as the file formats expect; to_chars would round it
  // to even. Its text with one more decimal is then exact and ends in 5: drop the 5, add one
  // unit in the last place kept.
  const double scaled = std::ldexp(v, decimals + 1);
  if (decimals < 300 && std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0.0) {
    auto r = std::to_chars(text, buf + sizeof buf, v, std::chars_format::fixed, decimals + 1);
    char *end = r.ptr - 1; // without the 5
    if (decimals == 0)
      --end; // nor the period
    for (char *p = end;;) {
      if (p == text || p[-1] == '-') {
        // Every digit was a 9: a 1 goes in front of them, after the sign.
        std::memmove(p + 1, p, static_cast<size_t>(end - p));
        *p = '1';
        ++end;
        break;
      }
      char &c = *--p;
      if (c == '.')
        continue;
      if (c != '9') {
        ++c;
        break;
      }
      c = '0';
    }
    out.append(text, end);
    return;
  }
  auto r = std::to_chars(text, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  out.append(text, r.ptr);
}

std::string FloatToStrFixed(double v, int decimals) {
  std::string s;
  AppendFixed(s, v, decimals);
  return s;
}

void AppendInteger(std::string &out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string FloatToStrShortest(double v) {
  if (std::isnan(v))
    return "Nan";
  if (std::isinf(v))
    return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {

std::string hexText(uint64_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return s;
}

std::string scientific(double v, int precision) {
  if (std::isnan(v) || std::isinf(v))
    return FloatToStrShortest(v);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision - 1);
  std::string s(buf, r.ptr);
  // The exponent is written upper-case with a sign and at least three digits: 1.5E+003.
  auto e = s.find('e');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    char sign = s[e + 1];
    std::string exp = s.substr(e + 2);
    while (exp.size() < 3)
      exp.insert(exp.begin(), '0');
    s = mant + "E" + sign + exp;
  }
  return s;
}

} // namespace

void FormatTo(std::string &out, std::string_view fmt, std::initializer_list<FormatArg> args) {
  auto next = args.begin();
  auto take = [&]() -> const FormatArg & {
    if (next == args.end())
      throw std::invalid_argument("Format: too few arguments for \"" + std::string(fmt) + "\"");
    return *next++;
  };
  // Pads the field that starts at `start` with zeros in front of its digits (after a sign).
  auto zeros = [&out](size_t start, int precision) {
    const size_t digits = out.size() - start - (out[start] == '-' ? 1 : 0);
    if (precision > 0 && digits < static_cast<size_t>(precision))
      out.insert(start + (out[start] == '-' ? 1 : 0), static_cast<size_t>(precision) - digits, '0');
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    // The text up to the next directive, in one piece.
    const size_t percent = fmt.find('%', i);
    if (percent != i) {
      out.append(fmt.substr(i, percent - i));
      if (percent == std::string_view::npos)
        break;
      i = percent;
    }
    if (++i >= fmt.size())
      break;
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (fmt[i] == '-') {
      left = true;
      ++i;
    }
    int width = -1, precision = -1;
    if (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
      width = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])))
        width = width * 10 + (fmt[i++] - '0');
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      precision = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])))
        precision = precision * 10 + (fmt[i++] - '0');
    }
    if (i >= fmt.size())
      break;
    char type = fmt[i];
    if (type >= 'A' && type <= 'Z')
      type = static_cast<char>(type - 'A' + 'a');
    // Each field is written in place at the end of `out`, then padded to its width.
    const size_t start = out.size();
    switch (type) {
    case 'd':
      AppendInteger(out, take().asInteger());
      zeros(start, precision);
      break;
    case 'u': {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(take().asInteger()));
      out.append(buf, r.ptr);
      break;
    }
    case 'x':
      out += hexText(static_cast<uint64_t>(take().asInteger()));
      zeros(start, precision);
      break;
    case 'f':
    case 'n':
      AppendFixed(out, take().asFloat(), precision < 0 ? 2 : precision);
      break;
    case 'e':
      out += scientific(take().asFloat(), precision < 0 ? 15 : precision);
      break;
    case 'g':
      out += FloatToStrShortest(take().asFloat());
      break;
    case 's': {
      const FormatArg &a = take();
      if (a.kind() == FormatArg::Kind::Text)
        out.append(a.asText());
      else if (a.kind() == FormatArg::Kind::Integer)
        AppendInteger(out, a.asInteger());
      else
        out += FloatToStrShortest(a.asFloat());
      if (precision >= 0 && out.size() - start > static_cast<size_t>(precision))
        out.resize(start + static_cast<size_t>(precision));
      break;
    }
    default:
      throw std::invalid_argument("Format: unknown conversion in \"" + std::string(fmt) + "\"");
    }
    const size_t length = out.size() - start;
    if (width > static_cast<int>(length)) {
      if (left)
        out.append(static_cast<size_t>(width) - length, ' ');
      else
        out.insert(start, static_cast<size_t>(width) - length, ' ');
    }
  }
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  FormatTo(out, fmt, args);
  return out;
}
