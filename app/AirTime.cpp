/*
 * Converts between hour-and-minute air times and schedule date-times on one fixed date, and
 * formats them as "hh:mm". encodeAirTime builds the value, timeOfDay takes it apart, and both
 * airTimeText overloads end in the same formatter.
 */
#include "app/AirTime.h"

#include <QDate>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Exception.h"

namespace {

constexpr long long kMsPerDay = 86400000;

double scheduleDate() {
  // Static, so the day count is worked out on the first call only.
  static const double days = QDate(1899, 12, 30).daysTo(QDate(1988, 2, 19));
  return days;
}

}  // namespace

double encodeAirTime(int hour, int minute) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    char parts[64];
    std::snprintf(parts, sizeof parts, "1988-02-19 %d:%d:0.0", hour, minute);
    throw Exception("''" + std::string(parts) + "'' は日付時刻ではありません");
  }
  // For example, 6:30 adds 23400 / 86400 = 0.2708333 of a day to the date's day count.
  return scheduleDate() + (hour * 3600 + minute * 60) / 86400.0;
}

TimeOfDay timeOfDay(double dateTime) {
  // Rounding to the millisecond keeps a fraction such as 0.2708332999 from being cut down to
  // 6:29:59. The modulo then drops the whole days: 6:30 gives 23400000 ms, so 23400 s, so hour 6,
  // minute 30, second 0.
  const long long ms = std::llabs(std::llround(dateTime * kMsPerDay)) % kMsPerDay;
  const int seconds = static_cast<int>(ms / 1000);
  return {seconds / 3600, seconds / 60 % 60, seconds % 60};
}

std::string airTimeText(double dateTime) {
  const TimeOfDay t = timeOfDay(dateTime);
  return airTimeText(t.hour, t.minute);
}

std::string airTimeText(int hour, int minute) {
  char text[32];
  // A precision of 2 on %d pads with zeros, so 7 and 5 give "07:05".
  std::snprintf(text, sizeof text, "%.02d:%.02d", hour, minute);
  return text;
}
