#include "components/SecondTimer.h"

#include "platform/WallClockAlarm.h"

SecondTimer::SecondTimer(std::unique_ptr<WallClockAlarm> alarm, std::function<void()> onTick,
                         QObject* parent)
    : QObject(parent), alarm_(std::move(alarm)), onTick_(std::move(onTick)) {
  alarm_->setHandler([this](bool clockSet) { wake(clockSet); });
}

SecondTimer::~SecondTimer() { alarm_->setHandler(nullptr); }

void SecondTimer::start() { arm(); }

void SecondTimer::wake(bool clockSet) {
  // A clock set forward past the awaited boundary has begun a new second, which gets its tick now;
  // one set back, or within the second, gets it at its next boundary.
  const bool due = !clockSet || alarm_->nowMs() >= deadline_;
  arm();
  if (due) onTick_();
}

void SecondTimer::arm() {
  const std::int64_t now = alarm_->nowMs();
  const std::int64_t second = now >= 0 ? now / 1000 : (now - 999) / 1000;
  deadline_ = (second + 1) * 1000;
  alarm_->wakeAt(deadline_);
}
