// Locale-independent formatting; the directives look like printf's but follow the file formats' rules:
//   %s text, %d integer (64-bit), %.Nd at least N digits, %X / %.NX upper-case hexadecimal,
//   %f two decimals, %.Nf N decimals, %W.Nf right-aligned in W characters, %g shortest form,
//   %e scientific, %% a percent sign; a '-' after '%' aligns left within the width.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

class FormatArg {
public:
  enum class Kind { Integer, Float, Text };
  template <typename T>
  requires std::is_integral_v<T> FormatArg(T v) : FKind(Kind::Integer), FInt(static_cast<int64_t>(v)) {}
  FormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
  FormatArg(float v) : FKind(Kind::Float), FFloat(v) {}
  FormatArg(const char *v) : FKind(Kind::Text), FText(v) {}
  FormatArg(const std::string &v) : FKind(Kind::Text), FText(v) {}
  FormatArg(std::string_view v) : FKind(Kind::Text), FText(v) {}

  Kind kind() const { return FKind; }
  int64_t asInteger() const;
  double asFloat() const;
  std::string_view asText() const { return FText; }

private:
  Kind FKind;
  int64_t FInt = 0;
  double FFloat = 0.0;
  std::string_view FText;
};

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args = {});
// The same appended to `out`, each field written in place: no text is built apart.
void FormatTo(std::string &out, std::string_view fmt, std::initializer_list<FormatArg> args = {});

// Fixed-point text of a number with a period, whatever the locale ("%.Nf").
std::string FloatToStrFixed(double v, int decimals);
// The same appended to `out`: half-way values round away from zero, others to the nearest.
// Numbers with up to 8 decimals whose scaled value stays below 2^63 are written from their bits by
// integer arithmetic; the others, and the check of that fast path, by AppendFixedByCharConv.
void AppendFixed(std::string &out, double v, int decimals);
// The plain routine AppendFixed must match, for any number and any decimals.
void AppendFixedByCharConv(std::string &out, double v, int decimals);
// The decimal text of v appended to `out` ("%d").
void AppendInteger(std::string &out, int64_t v);
// Shortest text that reads back to the same number, with a period.
std::string FloatToStrShortest(double v);
