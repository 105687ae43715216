#include <QDate>
#include <QDateTime>

#include "platform/Clock.h"

namespace {

class SystemClock final : public Clock {
 public:
  double now() const override {
    const QDateTime local = QDateTime::currentDateTime();
    static const QDate kEpoch(1899, 12, 30);
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    return days + local.time().msecsSinceStartOfDay() / 86400000.0;
  }
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}
