#pragma once

#include <QDate>

#include "platform/Clock.h"

/// A clock that shows whatever local time and UTC offset the test sets.
class FakeClock : public Clock {
 public:
  double now() const override { return value; }
  LocalTime localTime() const override { return {value, utcOffsetSeconds}; }

  /// Sets the clock to a day (1899-12-30 based) and a time of day.
  void set(int hour, int minute, int second, int ms = 0, double day = 46000) {
    value = day + (((hour * 60 + minute) * 60 + second) * 1000.0 + ms) / 86400000.0;
  }

  double value = 46000;
  int utcOffsetSeconds = 0;
};
