#pragma once

/// A reading of the clock: local date and time and the offset from UTC in force at that instant.
struct LocalTime {
  double day = 0;            ///< as Clock::now()
  int utcOffsetSeconds = 0;  ///< local time less UTC: 32400 for +09:00, -18000 for -05:00
};

/// Local wall-clock time, so that tests can drive the playout clock.
class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  /// The current local date and time as a day count since 1899-12-30, the time of day as the
  /// fraction, to the millisecond. May jump when the system clock is set.
  virtual double now() const = 0;

  /// The current local date and time with its UTC offset, both read at the same instant, so that
  /// a reading taken as summer time begins or ends names one instant only. Any thread may call.
  virtual LocalTime localTime() const = 0;
};

/// The system's local clock.
Clock& systemClock();

class QDateTime;
/// A date-time as the clock's day count of its local date and time of day.
double localDayCount(const QDateTime& dateTime);
