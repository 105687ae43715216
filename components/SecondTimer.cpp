#include "components/SecondTimer.h"

#include <cmath>

#include "platform/Clock.h"

namespace {

constexpr int kMarginMs = 3;       // land safely past the boundary
constexpr int kEarlyFromMs = 900;  // a wake-up this late in a second belongs to the next one

int msIntoSecond(double now) {
  const long long ms = std::llround(now * 86400000.0);
  return static_cast<int>(((ms % 1000) + 1000) % 1000);
}

}  // namespace

SecondTimer::SecondTimer(const Clock& clock, std::function<void()> onTick, QObject* parent)
    : QObject(parent), clock_(clock), onTick_(std::move(onTick)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &SecondTimer::fire);
}

void SecondTimer::start() { arm(); }

int SecondTimer::delayToNextTick(double now) { return 1000 - msIntoSecond(now) + kMarginMs; }

bool SecondTimer::isEarly(double now) { return msIntoSecond(now) >= kEarlyFromMs; }

void SecondTimer::fire() {
  const bool early = isEarly(clock_.now());
  // Re-arm before the handler: a modal box opened inside it must still get the next ticks.
  arm();
  if (!early) onTick_();
}

void SecondTimer::arm() { timer_.start(delayToNextTick(clock_.now())); }
