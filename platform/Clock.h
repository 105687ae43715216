#pragma once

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
};

/// The system's local clock.
Clock& systemClock();

class QDateTime;
/// A date-time as the clock's day count of its local date and time of day.
double localDayCount(const QDateTime& dateTime);
