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
