#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class Clock;

/// Calls its handler once a second, a few milliseconds after each boundary of the wall-clock
/// second. Each tick re-arms a one-shot timer from the clock, so drift never skips or doubles a
/// second, and a jump of the clock never leaves a gap of more than a second or a burst of ticks.
class SecondTimer : public QObject {
 public:
  SecondTimer(const Clock& clock, std::function<void()> onTick, QObject* parent = nullptr);

  void start();

  /// Milliseconds from `now` (a day count) to just after the next second boundary.
  static int delayToNextTick(double now);
  /// True when a wake-up at `now` came just before a boundary rather than just after one.
  static bool isEarly(double now);

 private:
  void fire();
  void arm();

  const Clock& clock_;
  std::function<void()> onTick_;
  QTimer timer_;
};
