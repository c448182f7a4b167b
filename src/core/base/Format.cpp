#include "base/Format.h"

#include <charconv>
#include <cmath>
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

std::string FloatToStrFixed(double v, int decimals) {
  if (std::isnan(v))
    return "Nan";
  if (std::isinf(v))
    return v > 0 ? "+Inf" : "-Inf";
  char buf[400];
  // A value exactly half-way between two results (its binary expansion stops one decimal past
  // the last one kept) rounds away from zero, as the file formats expect; to_chars would round it
  // to even. Its text with one more decimal is then exact and ends in 5: drop the 5, add one
  // unit in the last place kept.
  const double scaled = std::ldexp(v, decimals + 1);
  if (decimals < 300 && std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0.0) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals + 1);
    std::string s(buf, r.ptr - 1);
    if (decimals == 0)
      s.pop_back(); // the period
    size_t i = s.size();
    while (i > 0) {
      char &c = s[--i];
      if (c == '.')
        continue;
      if (c == '-') {
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(i) + 1, '1');
        return s;
      }
      if (c != '9') {
        ++c;
        return s;
      }
      c = '0';
    }
    s.insert(s.begin(), '1');
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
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

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  auto next = args.begin();
  auto take = [&]() -> const FormatArg & {
    if (next == args.end())
      throw std::invalid_argument("Format: too few arguments for \"" + std::string(fmt) + "\"");
    return *next++;
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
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
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    std::string field;
    switch (type) {
    case 'd': {
      int64_t v = take().asInteger();
      std::string digits = v < 0 ? std::to_string(-static_cast<uint64_t>(v)) : std::to_string(v);
      if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, precision - digits.size(), '0');
      field = (v < 0 ? "-" : "") + digits;
      break;
    }
    case 'u':
      field = std::to_string(static_cast<uint64_t>(take().asInteger()));
      break;
    case 'x': {
      std::string digits = hexText(static_cast<uint64_t>(take().asInteger()));
      if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, precision - digits.size(), '0');
      field = digits;
      break;
    }
    case 'f':
    case 'n':
      field = FloatToStrFixed(take().asFloat(), precision < 0 ? 2 : precision);
      break;
    case 'e':
      field = scientific(take().asFloat(), precision < 0 ? 15 : precision);
      break;
    case 'g':
      field = FloatToStrShortest(take().asFloat());
      break;
    case 's': {
      const FormatArg &a = take();
      if (a.kind() == FormatArg::Kind::Text)
        field = std::string(a.asText());
      else if (a.kind() == FormatArg::Kind::Integer)
        field = std::to_string(a.asInteger());
      else
        field = FloatToStrShortest(a.asFloat());
      if (precision >= 0 && static_cast<int>(field.size()) > precision)
        field.resize(precision);
      break;
    }
    default:
      throw std::invalid_argument("Format: unknown conversion in \"" + std::string(fmt) + "\"");
    }
    if (width > static_cast<int>(field.size())) {
      if (left)
        field.append(width - field.size(), ' ');
      else
        field.insert(0, width - field.size(), ' ');
    }
    out += field;
  }
  return out;
}
