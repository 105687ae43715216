#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/WallClockAlarm.h"

/// A wall clock that the test moves, with the alarm on it: a request wakes the handler when the
/// clock reaches it (plus `latencyMs`), and setting the clock cancels it as the real one does.
class FakeWallClockAlarm : public WallClockAlarm {
 public:
  std::int64_t nowMs() const override { return now; }
  void wakeAt(std::int64_t deadlineMs) override { pending = deadlineMs; }
  void setHandler(std::function<void(bool)> handler) override { handler_ = std::move(handler); }

  /// Lets `ms` of real time pass a millisecond at a time, waking the handler when a request
  /// falls due. The handler may call run() again, as a modal box runs a loop of its own.
  void run(std::int64_t ms) {
    const std::int64_t end = real + ms;
    while (real < end) {
      if (pending && now >= *pending + latencyMs) {
        pending.reset();
        if (handler_) handler_(false);
        continue;
      }
      ++now;
      ++real;
    }
  }
  /// Sets the wall clock by `deltaMs`; a pending request is cancelled and the handler told.
  void jump(std::int64_t deltaMs) {
    now += deltaMs;
    if (!pending) return;
    pending.reset();
    if (handler_) handler_(true);
  }

  std::int64_t now = 0;   ///< the wall clock
  std::int64_t real = 0;  ///< real time passed, which no setting of the clock moves
  int latencyMs = 0;
  std::optional<std::int64_t> pending;

 private:
  std::function<void(bool)> handler_;
};
