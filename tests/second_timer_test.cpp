#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <vector>

#include "components/SecondTimer.h"
#include "tests/FakeClock.h"

namespace {

long long timeOfDayMs(double dayCount) {
  return std::llround((dayCount - std::floor(dayCount)) * 86400000.0);
}

double at(int hour, int minute, int second, int ms) {
  FakeClock clock;
  clock.set(hour, minute, second, ms);
  return clock.now();
}

TEST(SecondTimer, AimsJustPastTheNextBoundary) {
  struct Case {
    int ms, delay;
  };
  for (const Case& c : {Case{0, 1003}, Case{3, 1000}, Case{500, 503}, Case{999, 4}}) {
    EXPECT_EQ(SecondTimer::delayToNextTick(at(10, 0, 0, c.ms)), c.delay) << c.ms;
  }
}

TEST(SecondTimer, WakeUpJustBeforeABoundaryIsNotATick) {
  EXPECT_FALSE(SecondTimer::isEarly(at(10, 0, 0, 3)));
  EXPECT_FALSE(SecondTimer::isEarly(at(10, 0, 0, 850)));
  EXPECT_TRUE(SecondTimer::isEarly(at(10, 0, 0, 998)));
}

// Runs the timer's arithmetic against a clock that jumps after some ticks, in simulated real
// time: the wake-up, the early check, the re-arm from the clock, then the tick.
std::vector<int> simulateTicks(const std::vector<double>& jumpsInSeconds) {
  FakeClock clock;
  clock.set(2, 59, 58, 600);
  const double start = clock.value;
  double offset = 0;  // what the jumps added, in days
  auto now = [&](int realMs) { return start + realMs / 86400000.0 + offset; };
  std::vector<int> ticks;
  int real = 0;
  int wake = SecondTimer::delayToNextTick(now(real));
  size_t next = 0;
  while (ticks.size() < jumpsInSeconds.size() + 3 && real < 60000) {
    real = wake;
    const bool early = SecondTimer::isEarly(now(real));
    wake = real + SecondTimer::delayToNextTick(now(real));
    if (early) continue;
    ticks.push_back(real);
    if (next < jumpsInSeconds.size()) offset += jumpsInSeconds[next++] / 86400;
  }
  return ticks;
}

}  // namespace

// Summer time starting and ending (an hour either way), the clock set by hand by odd amounts,
// a resume from suspend: never a gap of more than about a second, never two ticks close together.
TEST(SecondTimer, ClockJumpsNeitherStallNorBurstTheTicks) {
  const std::vector<double> jumps = {3600, -3600, -2.5, 0.95, -0.3, 7200.4, 0.02};
  const std::vector<int> ticks = simulateTicks(jumps);
  ASSERT_EQ(ticks.size(), jumps.size() + 3);
  for (size_t i = 1; i < ticks.size(); ++i) {
    const int gap = ticks[i] - ticks[i - 1];
    EXPECT_GE(gap, 100) << "tick " << i;
    EXPECT_LE(gap, 1100) << "tick " << i;
  }
}

// The local clock across the end of summer time in Berlin: real time runs on by 50 ms a step
// while the local time of day falls back an hour; the ticks stay a second apart.
TEST(SecondTimer, EndOfSummerTimeKeepsTheTicksInStep) {
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  // 02:59:58.600 summer time; the clocks go back at 03:00.
  const QDateTime start =
      QDateTime(QDate(2026, 10, 25), QTime(0, 59, 58, 600), QTimeZone::utc()).toTimeZone(berlin);
  ASSERT_TRUE(start.isDaylightTime());
  std::vector<int> ticks;
  int real = 0;
  int wake = SecondTimer::delayToNextTick(localDayCount(start));
  auto local = [&](int ms) { return localDayCount(start.addMSecs(ms).toTimeZone(berlin)); };
  while (ticks.size() < 6) {
    real = wake;
    const double now = local(real);
    wake = real + SecondTimer::delayToNextTick(now);
    if (!SecondTimer::isEarly(now)) ticks.push_back(real);
  }
  EXPECT_LT(timeOfDayMs(local(ticks.back())), timeOfDayMs(local(ticks.front())));  // fell back
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 1000) << i;
}
