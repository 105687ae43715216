#pragma once

#include <cstdint>
#include <functional>
#include <memory>

/// A one-shot wake-up at an instant of the system's wall clock (real time, UTC), so that a task
/// can run just after the boundaries of the clock's second, also when the clock is set.
class WallClockAlarm {
 public:
  WallClockAlarm() = default;
  WallClockAlarm(const WallClockAlarm&) = delete;
  WallClockAlarm& operator=(const WallClockAlarm&) = delete;
  virtual ~WallClockAlarm() = default;

  /// The wall clock now, in milliseconds since 1970-01-01 UTC. Jumps when the clock is set.
  virtual std::int64_t nowMs() const = 0;
  /// Asks for one call of the handler with `clockSet` false once the wall clock reaches
  /// `deadlineMs`, as soon after it as the system allows (at once when it has passed); replaces a
  /// request still pending. When the clock is set while a request is pending, the handler is
  /// called with `clockSet` true instead, and the request is gone.
  virtual void wakeAt(std::int64_t deadlineMs) = 0;
  /// The handler runs on the thread that made the alarm, from its event loop, also from the loop
  /// of a modal dialog; it may call wakeAt().
  virtual void setHandler(std::function<void(bool clockSet)> handler) = 0;
};

/// An alarm on the system's real-time clock (a timerfd, cancelled when the clock is set), watched
/// by the calling thread's Qt event loop.
std::unique_ptr<WallClockAlarm> createWallClockAlarm();
