#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <vector>

#include "components/SecondTimer.h"
#include "platform/WallClockAlarm.h"
#include "tests/FakeWallClockAlarm.h"

namespace {

constexpr std::int64_t kMorning = 1797490800000;  // a whole second of the wall clock

struct Tick {
  std::int64_t real, clock;
};

/// A SecondTimer on a fake wall clock, recording when it ticks.
struct TimerOnFakeClock {
  explicit TimerOnFakeClock(std::int64_t start, int latencyMs = 1) {
    auto owned = std::make_unique<FakeWallClockAlarm>();
    alarm = owned.get();
    alarm->now = start;
    alarm->latencyMs = latencyMs;
    timer = std::make_unique<SecondTimer>(std::move(owned), [this] {
      ticks.push_back({alarm->real, alarm->now});
      if (onTick) onTick();
    });
    timer->start();
  }

  FakeWallClockAlarm* alarm;
  std::unique_ptr<SecondTimer> timer;
  std::vector<Tick> ticks;
  std::function<void()> onTick;
};

}  // namespace

TEST(SecondTimer, TicksOnceJustAfterEachBoundaryOfTheWallClock) {
  TimerOnFakeClock t(kMorning + 400, 2);
  t.alarm->run(10000);
  ASSERT_EQ(t.ticks.size(), 10u);
  for (std::size_t i = 0; i < t.ticks.size(); ++i) {
    EXPECT_EQ(t.ticks[i].clock, kMorning + 1000 * static_cast<std::int64_t>(i + 1) + 2) << i;
  }
}

TEST(SecondTimer, ALateHandlerMissesSecondsAndDoublesNone) {
  TimerOnFakeClock t(kMorning);
  // The first tick's handler holds the thread for 2.5 s without running a loop.
  t.onTick = [&] {
    if (t.ticks.size() == 1) {
      t.alarm->now += 2500;
      t.alarm->real += 2500;
    }
  };
  t.alarm->run(5000);
  std::vector<std::int64_t> seconds;
  for (const Tick& tick : t.ticks) seconds.push_back((tick.clock - kMorning) / 1000);
  // The wake-up for second 2 is read at 3.5 s: it ticks once, in second 3, and nothing makes up 2.
  EXPECT_EQ(seconds, (std::vector<std::int64_t>{1, 3, 4}));
}

TEST(SecondTimer, ModalBoxOpenedInTheHandlerStillGetsTheNextTicks) {
  TimerOnFakeClock t(kMorning + 100);
  int depth = 0;
  std::vector<int> depths;
  t.onTick = [&] {
    depths.push_back(depth);
    if (t.ticks.size() == 1) {
      ++depth;
      t.alarm->run(3050);  // the box's own loop, over three boundaries
      --depth;
    }
  };
  t.alarm->run(5000);
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 1, 0}));
  for (std::size_t i = 1; i < t.ticks.size(); ++i) {
    EXPECT_EQ(t.ticks[i].clock - t.ticks[i - 1].clock, 1000) << i;
  }
}

// Summer time does not move the wall clock; these are the clock set by hand or by a time
// service, forward and back, by whole hours and by fractions of a second, right after a tick or
// late in a second. A clock set past the awaited boundary ticks at once in its new second;
// otherwise the next boundary of the new time ticks. Never a tick for the seconds jumped over,
// never a wait for the old time to come back.
TEST(SecondTimer, ClockSetIsFollowedAtOnce) {
  struct Case {
    std::int64_t jumpMs;
    int afterTickMs;  // real time from the last tick to the jump
    bool tickAtOnce;
  };
  for (const Case& c : {Case{3600000, 5, true}, Case{-3600000, 5, false}, Case{-2500, 300, false},
                        Case{950, 5, false}, Case{-300, 5, false}, Case{7200400, 700, true},
                        Case{20, 990, true}, Case{-999, 1, false}}) {
    TimerOnFakeClock t(kMorning, 1);
    t.alarm->run(2001 + c.afterTickMs);  // ticks at 1.001 and 2.001
    ASSERT_EQ(t.ticks.size(), 2u);
    t.alarm->jump(c.jumpMs);
    const std::int64_t newTime = t.alarm->now;
    t.alarm->run(2500);
    ASSERT_GE(t.ticks.size(), 4u) << c.jumpMs;
    const std::int64_t boundary = (newTime / 1000 + 1) * 1000;
    const std::vector<std::int64_t> next = c.tickAtOnce
                                               ? std::vector<std::int64_t>{newTime, boundary + 1}
                                               : std::vector<std::int64_t>{boundary + 1, boundary + 1001};
    EXPECT_EQ(t.ticks[2].clock, next[0]) << c.jumpMs;
    EXPECT_EQ(t.ticks[3].clock, next[1]) << c.jumpMs;
    for (std::size_t i = 4; i < t.ticks.size(); ++i)
      EXPECT_EQ(t.ticks[i].clock - t.ticks[i - 1].clock, 1000) << c.jumpMs;
  }
}

// The real alarm on the system clock, with a real event loop.
TEST(SecondTimer, RealClockTicksInSuccessiveSecondsAndReachesAModalLoop) {
  auto alarm = createWallClockAlarm();
  WallClockAlarm* clock = alarm.get();
  std::vector<std::int64_t> seconds;
  std::vector<int> depths;
  int depth = 0;
  QEventLoop outer;
  SecondTimer timer(std::move(alarm), [&] {
    const std::int64_t now = clock->nowMs();
    seconds.push_back(now / 1000);
    depths.push_back(depth);
    if (seconds.size() == 1) {
      QEventLoop modal;  // as a message box does
      QTimer::singleShot(2500, &modal, &QEventLoop::quit);
      ++depth;
      modal.exec();
      --depth;
    }
    if (seconds.size() >= 4) outer.quit();
  });
  timer.start();
  QTimer::singleShot(20000, &outer, &QEventLoop::quit);
  outer.exec();
  ASSERT_GE(seconds.size(), 4u);
  EXPECT_EQ(depths[1], 1) << "no tick reached the modal loop";
  for (std::size_t i = 1; i < seconds.size(); ++i) EXPECT_GT(seconds[i], seconds[i - 1]) << i;
}
