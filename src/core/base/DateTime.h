// Date-times as the program counts them: days since 30 December 1899 at 00:00, the fraction being
// the time of day (before that day, the time of day counts back from the negative day number).
#pragma once

// The date-time of a calendar date (proleptic Gregorian) and time of day; nothing is checked.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
// Calendar date and time of day of a date-time (milliseconds dropped).
void DecodeDateTime(double dt, int &year, int &month, int &day, int &hour, int &minute, int &second);
// Gregorian calendar: every fourth year, but of the century years only every fourth one.
inline bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Days of month m (1..12) of year y.
inline int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}
