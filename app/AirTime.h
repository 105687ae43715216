#pragma once

#include <string>

/// Air times are date-times in the day count of the schedule (days since 1899-12-30, the time of
/// day as the fraction), made on the fixed date 1988-02-19. Only the time of day is ever used.

struct TimeOfDay {
  int hour, minute, second;
};

/// 1988-02-19 at the given hour and minute, seconds 0. Throws the date-time error when the hour is
/// not 0..23 or the minute not 0..59.
double encodeAirTime(int hour, int minute);

/// Hour, minute and second of a date-time, taken after rounding it to the millisecond.
TimeOfDay timeOfDay(double dateTime);

/// "hh:mm" of a date-time.
std::string airTimeText(double dateTime);

/// "hh:mm" of an hour and a minute, each at least two digits.
std::string airTimeText(int hour, int minute);
