#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <vector>

#include "platform/WallClockAlarm.h"

namespace {

/// Runs the event loop until `count` deadline wake-ups came or `ms` passed, and gives the times
/// they came at. A step of the machine's clock (a virtual machine resynchronising, say) may come
/// at any time and is reported on its own; the pending deadline stays armed through it, so such
/// a report is left out here.
std::vector<std::int64_t> waitForWakes(WallClockAlarm& alarm, std::size_t count, int ms) {
  std::vector<std::int64_t> wakes;
  QEventLoop loop;
  alarm.setHandler([&](bool clockSet) {
    if (clockSet) return;
    wakes.push_back(alarm.nowMs());
    if (wakes.size() >= count) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  alarm.setHandler(nullptr);
  return wakes;
}

}  // namespace

TEST(WallClockAlarm, WakesAtTheDeadlineAndNotBefore) {
  auto alarm = createWallClockAlarm();
  const std::int64_t deadline = (alarm->nowMs() / 1000 + 1) * 1000;
  alarm->wakeAt(deadline);
  const std::vector<std::int64_t> wakes = waitForWakes(*alarm, 1, 10000);
  ASSERT_EQ(wakes.size(), 1u);
  EXPECT_GE(wakes[0], deadline);
}

TEST(WallClockAlarm, ANewRequestReplacesThePendingOne) {
  auto alarm = createWallClockAlarm();
  const std::int64_t now = alarm->nowMs();
  alarm->wakeAt(now + 200);
  alarm->wakeAt(now + 600);
  const std::vector<std::int64_t> wakes = waitForWakes(*alarm, 2, 2000);
  ASSERT_EQ(wakes.size(), 1u);
  EXPECT_GE(wakes[0], now + 600);
}

TEST(WallClockAlarm, ADeadlineThatHasPassedWakesAtOnce) {
  auto alarm = createWallClockAlarm();
  alarm->wakeAt(alarm->nowMs() - 5000);
  EXPECT_EQ(waitForWakes(*alarm, 1, 10000).size(), 1u);
}
