#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class WallClockAlarm;

/// Calls its handler once a second, as soon after each boundary of the wall-clock second as the
/// system allows. It waits on an absolute instant of the wall clock and arms the next wait before
/// the handler runs, so a modal box opened in the handler still gets the next ticks, a late or
/// busy handler never doubles a second, and a clock that is set is followed at once: no ticks for
/// the seconds it skipped, no wait for the old time to come back.
class SecondTimer : public QObject {
 public:
  SecondTimer(std::unique_ptr<WallClockAlarm> alarm, std::function<void()> onTick,
              QObject* parent = nullptr);
  ~SecondTimer() override;

  void start();

 private:
  void wake(bool clockSet);
  void arm();

  std::unique_ptr<WallClockAlarm> alarm_;
  std::function<void()> onTick_;
  std::int64_t deadline_ = 0;  ///< the boundary awaited, wall-clock milliseconds
};
