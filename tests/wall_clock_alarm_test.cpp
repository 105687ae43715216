#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <vector>

#include "platform/WallClockAlarm.h"

namespace {

struct Wake {
  std::int64_t at;
  bool clockSet;
};

/// Runs the event loop until `count` wake-ups came or `ms` passed.
std::vector<Wake> waitForWakes(WallClockAlarm& alarm, std::size_t count, int ms) {
  std::vector<Wake> wakes;
  QEventLoop loop;
  alarm.setHandler([&](bool clockSet) {
    wakes.push_back({alarm.nowMs(), clockSet});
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
  const std::vector<Wake> wakes = waitForWakes(*alarm, 1, 10000);
  ASSERT_EQ(wakes.size(), 1u);
  EXPECT_GE(wakes[0].at, deadline);
  EXPECT_FALSE(wakes[0].clockSet);
}

TEST(WallClockAlarm, ANewRequestReplacesThePendingOne) {
  auto alarm = createWallClockAlarm();
  const std::int64_t now = alarm->nowMs();
  alarm->wakeAt(now + 200);
  alarm->wakeAt(now + 600);
  const std::vector<Wake> wakes = waitForWakes(*alarm, 2, 2000);
  ASSERT_EQ(wakes.size(), 1u);
  EXPECT_GE(wakes[0].at, now + 600);
}

TEST(WallClockAlarm, ADeadlineThatHasPassedWakesAtOnce) {
  auto alarm = createWallClockAlarm();
  alarm->wakeAt(alarm->nowMs() - 5000);
  EXPECT_EQ(waitForWakes(*alarm, 1, 10000).size(), 1u);
}
