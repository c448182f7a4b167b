#include "base/Format.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

TEST(Format, PrintfLikeConversions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Format("%f", {1.005}), "1.00"},
      {Format("%f", {2.5}), "2.50"},
      {Format("%.0f", {2.6}), "3"},
      {Format("%12.2f", {-12.0}), "      -12.00"},
      {Format("%.8f", {2.5}), "2.50000000"},
      {Format("%d", {int64_t(1) << 40}), "1099511627776"},
      {Format("%.4d", {7}), "0007"},
      {Format("%.4d", {-7}), "-0007"},
      {Format("%s;%s", {"a", std::string("b")}), "a;b"},
      {Format("%X", {255}), "FF"},
      {Format("#%.2X%.2X%.2X", {255, 128, 0}), "#FF8000"},
      {Format("100%%", {}), "100%"},
      {Format("%-5s|", {"ab"}), "ab   |"},
      {Format("%5d", {42}), "   42"},
      // Half-way values round away from zero; others to the nearest.
      {Format("%.0f", {86.5}), "87"},
      {Format("%.0f", {-86.5}), "-87"},
      {Format("%.0f", {0.5}), "1"},
      {Format("%.0f", {2.5}), "3"},
      {Format("%.0f", {99.5}), "100"},
      {Format("%.0f", {-9.5}), "-10"},
      {Format("%.2f", {0.125}), "0.13"},
      {Format("%.2f", {-0.125}), "-0.13"},
      {Format("%.2f", {9.995}), "9.99"},
      {Format("%.2f", {2.675}), "2.67"},
      {Format("%.1f", {0.25}), "0.3"},
      {Format("%.0f", {86.49999999999999}), "86"},
      {Format("%.0f", {4503599627370497.0}), "4503599627370497"},
      // A carry through every digit puts a 1 in front of them, after the sign.
      {Format("%.0f", {999.5}), "1000"},
      {Format("%.0f", {-99.5}), "-100"},
      {Format("%.0f", {-0.5}), "-1"},
      {Format("%.1f", {-9.75}), "-9.8"},
      {Format("%.2f", {-99.995}), "-100.00"},
      // Widths, truncated texts and the other kinds, each field written in place among text.
      {Format("[%-8.2f|%8.1f]", {-1.5, 2.25}), "[-1.50   |     2.3]"},
      {Format("%.3s|%6s|%-4d|%4.2X", {"abcdef", "ab", 7, 10}), "abc|    ab|7   |  0A"},
      {Format("%u %s %s %g", {uint64_t(18446744073709551615ULL), 42, 0.5, 0.1}), "18446744073709551615 42 0.5 0.1"},
      {Format("%.3e", {1500.0}), "1.50E+003"},
      {Format("%d", {INT64_MIN}), "-9223372036854775808"},
      {Format("%f %f %f", {std::nan(""), HUGE_VAL, -HUGE_VAL}), "Nan +Inf -Inf"},
  };
  for (const auto &[got, want] : cases)
    EXPECT_EQ(got, want);
}

TEST(Format, PeriodWhateverTheLocale) {
  // scripts/install-deps.sh generates this locale; its decimal separator is a comma.
  std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(Format("%f %.3f %g", {1.5, 2.25, 0.5}), "1.50 2.250 0.5");
  std::setlocale(LC_ALL, previous.c_str());
}

TEST(Format, MissingArgumentIsAnError) { EXPECT_THROW(Format("%d %d", {1}), std::invalid_argument); }

// AppendFixed's fast path against the plain routine: half-way values, their neighbours, signs and
// zeros, the limits of the fast path, and numbers of every size.
TEST(Format, FixedMatchesPlainRoutine) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.125,
                                -0.125,
                                0.375,
                                2.5,
                                -2.5,
                                0.5,
                                1.5,
                                0.0625,
                                1.005,
                                -1.005,
                                0.001,
                                -0.001,
                                0.0004,
                                -0.0004,
                                999.9995,
                                9.995,
                                -9.995,
                                99.5,
                                0.045,
                                1e-300,
                                -1e-300,
                                4.9e-324,
                                1e300,
                                NAN,
                                INFINITY,
                                -INFINITY,
                                449708.05,
                                6660274.81,
                                4503599627370495.5,
                                4503599627370496.0,
                                9007199254740993.0,
                                0.00048828125,
                                -0.00048828125};
  // Around every power of two the fast path has a limit at.
  for (int e = -14; e <= 54; ++e)
    for (double v :
         {std::ldexp(1.0, e), std::nextafter(std::ldexp(1.0, e), 0.0), std::nextafter(std::ldexp(1.0, e), 1e308)})
      values.insert(values.end(), {v, -v});
  // Exact half-way values and their neighbours at 1 to 8 decimals: odd multiples of 2^-(d + 1).
  for (int k = 0; k < 2000; ++k)
    for (double denominator : {512.0, 256.0, 128.0, 64.0, 32.0, 16.0, 8.0, 4.0, 2.0}) {
      const double v = (2 * k + 1) / denominator + k;
      values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e308)});
    }
  // Where |v| * 10^d reaches 2^63, for each number of decimals.
  for (double scale = 1; scale <= 1e8; scale *= 10) {
    const double v = std::ldexp(1.0, 63) / scale;
    values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e308)});
  }
  // Coordinates as files hold them, and numbers of every magnitude.
  uint64_t state = 88172645463325252ULL;
  const auto next = [&state] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    values.push_back(static_cast<double>(next() % 1000000000) / 100.0);
    values.push_back(static_cast<double>(next() % 7000000000000ULL) / 1e11 - 10.0); // degrees
    values.push_back(std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 140) - 120) *
                     (next() & 1 ? -1 : 1));
  }
  for (double v : values)
    for (int decimals : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
      std::string fast, plain;
      AppendFixed(fast, v, decimals);
      AppendFixedByCharConv(plain, v, decimals);
      ASSERT_EQ(fast, plain) << std::hexfloat << v << " with " << decimals << " decimals";
    }
}
