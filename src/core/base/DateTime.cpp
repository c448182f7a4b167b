/*
 * Converts calendar dates and times to the program's day-count doubles and back. Both directions
 * go through an integer count of days from civil dates, offset so that kEpoch becomes day 0.
 */
#include "base/DateTime.h"

#include <cmath>
#include <cstdint>

namespace {

// Days from 1 January of year 0 (proleptic Gregorian), after Howard Hinnant's algorithm.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of a year; January and February
  // count in the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March; for 1 March the value is (153*0+2)/5 + 1 - 1 = 0.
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

// Day 0 of the count.
const int64_t kEpoch = DaysFromCivil(1899, 12, 30);

} // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // Example: 31 December 1899 at 12:00 gives date 1 and time 0.5, so the result is 1.5.
  double date = static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
  double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  // Before the epoch the time of day counts backwards from the (negative) day number.
  return date < 0 ? date - time : date + time;
}

void DecodeDateTime(double dt, int &year, int &month, int &day, int &hour, int &minute, int &second) {
  double days = std::trunc(dt);
  // The time is rounded to the nearest millisecond; a fraction like 0.9999999999 rounds to a full
  // day, which the next lines carry into the day number.
  int64_t ms = std::llround(std::fabs(dt - days) * 86400000.0);
  int64_t dayNumber = static_cast<int64_t>(days);
  if (ms >= 86400000) {
    ms -= 86400000;
    // The carry moves away from zero because before the epoch the fraction counts backwards. For
    // example, -1.25 decodes as 29 December 1899 at 06:00.
    dayNumber += dt < 0 ? -1 : 1;
  }
  CivilFromDays(dayNumber + kEpoch, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
}
