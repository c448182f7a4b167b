/*
 * Checks that dates are encoded as days since 30 December 1899 and decode back, and that February
 * follows the Gregorian leap rules.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DateTime, DaysSinceTheEndOf1899) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
  // 1 January 1900 is two days after the epoch, and noon adds half a day: 2 + 0.5 = 2.5.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0), 2.5);
  int y, mo, d, h, mi, s;
  DecodeDateTime(EncodeDateTime(2012, 12, 18, 19, 38, 27), y, mo, d, h, mi, s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2012, 12, 18, 19, 38, 27}));
  DecodeDateTime(EncodeDateTime(1850, 3, 1, 6, 0, 0), y, mo, d, h, mi, s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h}), std::vector<int>({1850, 3, 1, 6}));
}

TEST(DateTime, DaysOfFebruary) {
  struct Case {
    int year, days;
  };
  // 1900 and 2100 are century years not divisible by 400, so not leap; 2000 is.
  for (const Case c : {Case{2012, 29}, Case{2013, 28}, Case{1900, 28}, Case{2000, 29}, Case{2100, 28}}) {
    EXPECT_EQ(IsLeapYear(c.year), c.days == 29) << c.year;
    EXPECT_EQ(DaysInMonth(c.year, 2), c.days) << c.year;
  }
  EXPECT_EQ(DaysInMonth(2013, 12), 31);
  EXPECT_EQ(DaysInMonth(2013, 4), 30);
}
