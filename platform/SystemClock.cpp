/*
 * Reads the local wall clock as a fractional day count from 1899-12-30, so noon on 1899-12-31
 * gives 1.5. The clock handed out is one function-local static, made on the first call.
 */
#include <QDate>
#include <QDateTime>

#include "platform/Clock.h"

namespace {

class SystemClock final : public Clock {
 public:
  double now() const override { return localDayCount(QDateTime::currentDateTime()); }
  LocalTime localTime() const override {
    const QDateTime now = QDateTime::currentDateTime();
    return {localDayCount(now), now.offsetFromUtc()};
  }
};

}  // namespace

double localDayCount(const QDateTime& dateTime) {
  static const QDate kEpoch(1899, 12, 30);
  const double days = static_cast<double>(kEpoch.daysTo(dateTime.date()));
  return days + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}
