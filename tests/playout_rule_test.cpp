/*
 * Tests the pure rule behind each timer tick. For one clock reading in whole seconds, playoutSteps
 * lists the alerts and starts that are due, in list order, and standbyRow names the entry to hold
 * ready. Times are built on the day-count clock, a day number plus a fraction of the day, and
 * turned into whole seconds before they reach the rule. A randomized test checks playoutSteps
 * against a re-creation of the earlier day-count comparison, including air times shifted far from
 * their day.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/AirTime.h"
#include "app/PlayoutRule.h"

namespace {

constexpr double kToday = 46000;  // a day of the clock

double clockAt(int hour, int minute, int second, int ms = 0, double day = kToday) {
  // The milliseconds of the day over 86,400,000 give the fraction; 10:00:00.000 adds
  // 36,000,000/86,400,000 ≈ 0.4167 to the day.
  return day + (((hour * 60 + minute) * 60 + second) * 1000.0 + ms) / 86400000.0;
}

std::int64_t secondsAt(int hour, int minute, int second, int ms = 0) {
  // The cases expect a reading to count as the second it lies in: 09:59:59.999 is still before
  // 10:00, and 10:00:59.999 is still inside the minute.
  return wholeSeconds(clockAt(hour, minute, second, ms));
}

PlayoutRow row(int hour, int minute, bool armed = true, std::string file = "clip.ogg") {
  return {wholeSeconds(encodeAirTime(hour, minute)), armed, std::move(file)};
}

/// Steps as "alert 0", "start 1".
std::vector<std::string> names(const std::vector<PlayoutStep>& steps) {
  std::vector<std::string> result;
  for (const PlayoutStep& step : steps) {
    result.push_back((step.kind == PlayoutStep::kAlert ? "alert " : "start ") +
                     std::to_string(step.row));
  }
  return result;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(PlayoutRule, StepsOfOneTick) {
  struct Case {
    const char* what;
    std::vector<PlayoutRow> rows;
    std::int64_t now;
    int lead, state;
    Names steps;
  };
  // Only 0 and 1 count as idle, matching state < 2 in the day-count rule; 2, 3 and 10 hold a start
  // back, while alerts ignore the state.
  const int stopped = 1, undefined = 0, paused = 2, playing = 3, ready = 10;
  // In the last case, at 10:00:35, row 0's minute is past, row 1 is unarmed, row 2 starts, and row
  // 3 alerts because 10:01:00 less 25 s is 10:00:35.
  const std::vector<Case> cases = {
      {"start in the first tick of the minute", {row(10, 0)}, secondsAt(10, 0, 0, 3), 25, stopped,
       {"start 0"}},
      {"tick exactly on the boundary", {row(10, 0)}, secondsAt(10, 0, 0, 0), 25, undefined,
       {"start 0"}},
      {"a millisecond before the boundary", {row(10, 0)}, secondsAt(9, 59, 59, 999), 25, stopped,
       {}},
      {"last second of the minute", {row(10, 0)}, secondsAt(10, 0, 59, 999), 25, stopped,
       {"start 0"}},
      {"next minute", {row(10, 0)}, secondsAt(10, 1, 0), 25, stopped, {}},
      {"paused counts as busy", {row(10, 0)}, secondsAt(10, 0, 0), 25, paused, {}},
      {"playing counts as busy", {row(10, 0)}, secondsAt(10, 0, 30), 25, playing, {}},
      {"ready counts as busy", {row(10, 0)}, secondsAt(10, 0, 30), 25, ready, {}},
      {"unarmed: nothing", {row(10, 0, false)}, secondsAt(10, 0, 0), 0, stopped, {}},
      {"alert at the lead", {row(10, 0)}, secondsAt(9, 59, 35, 0), 25, playing, {"alert 0"}},
      {"alert second ends at its boundary", {row(10, 0)}, secondsAt(9, 59, 35, 999), 25, stopped,
       {"alert 0"}},
      {"no alert a second later", {row(10, 0)}, secondsAt(9, 59, 36), 25, stopped, {}},
      {"lead 0: alert first, then start", {row(10, 0)}, secondsAt(10, 0, 0), 0, stopped,
       {"alert 0", "start 0"}},
      {"lead 3600", {row(10, 0)}, secondsAt(9, 0, 0), 3600, stopped, {"alert 0"}},
      {"midnight entry alerts the evening before", {row(0, 0)}, secondsAt(23, 59, 35), 25,
       stopped, {"alert 0"}},
      {"negative lead alerts after the air time", {row(10, 0)}, secondsAt(10, 0, 30), -30,
       playing, {"alert 0"}},
      {"two entries of a minute, list order", {row(10, 0), row(10, 0)}, secondsAt(10, 0, 0), 25,
       stopped, {"start 0", "start 1"}},
      {"alerts and starts keep list order",
       {row(9, 0), row(10, 0, false), row(10, 0), row(10, 1)}, secondsAt(10, 0, 35), 25, stopped,
       {"start 2", "alert 3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(playoutSteps(c.rows, c.now, c.lead, c.state)), c.steps) << c.what;
  }
}

TEST(PlayoutRule, StepsCarryTheEntryAndItsAirTime) {
  const std::vector<PlayoutRow> rows = {row(9, 0, true, "nine.ogg"), row(10, 0, true, "ten.ogg")};
  // State 1 is idle, and only row 1's minute contains 10:00:02.
  const std::vector<PlayoutStep> steps = playoutSteps(rows, secondsAt(10, 0, 2), 25, 1);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].row, 1u);
  EXPECT_EQ(steps[0].fileName, "ten.ogg");
  EXPECT_EQ(steps[0].airTime, rows[1].airTime);
  // 10 × 3600 = 36000 seconds into the day.
  EXPECT_EQ(secondOfDay(steps[0].airTime), 10 * 3600);
}

TEST(PlayoutRule, RowsAfterAStartCanBeAskedForAgain) {
  const std::vector<PlayoutRow> rows = {row(10, 0), row(10, 0), row(10, 1)};
  // The player reports playing after the first start: the rest gets its alerts but no start.
  EXPECT_EQ(names(playoutSteps(rows, secondsAt(10, 0, 35), 25, 3, 1)), (Names{"alert 2"}));
}

TEST(PlayoutRule, StandbyIsTheNextEntryToStartWithinTheLead) {
  struct Case {
    const char* what;
    std::vector<PlayoutRow> rows;
    std::int64_t now;
    std::optional<std::size_t> standby;
  };
  // The window opens five seconds before the air time, at 09:59:55, and lasts to the end of the
  // minute. A row still due in its minute is chosen over a later one three seconds away.
  const std::vector<Case> cases = {
      {"too early", {row(10, 0)}, secondsAt(9, 59, 54, 999), std::nullopt},
      {"within the lead", {row(10, 0)}, secondsAt(9, 59, 55), 0},
      {"due", {row(10, 0)}, secondsAt(10, 0, 0), 0},
      {"still due while the player is busy", {row(10, 0)}, secondsAt(10, 0, 59, 999), 0},
      {"minute over", {row(10, 0)}, secondsAt(10, 1, 0), std::nullopt},
      {"unarmed", {row(10, 0, false)}, secondsAt(9, 59, 58), std::nullopt},
      {"first armed in list order", {row(10, 0, false), row(10, 0), row(10, 0)},
       secondsAt(9, 59, 58), 1},
      {"across midnight", {row(0, 0)}, secondsAt(23, 59, 57), 0},
      {"a due entry before the next one", {row(10, 0), row(10, 1)}, secondsAt(10, 0, 57), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(standbyRow(c.rows, c.now), c.standby) << c.what;
}

namespace {

/// The rule as the tick handler worked it out before it became a function: day counts, the alert
/// time moved in the day count, hour, minute and second compared after rounding to the millisecond.
Names stepsByDayCounts(const std::vector<double>& airTimes, const std::vector<bool>& armed,
                       double now, int lead, int state) {
  Names steps;
  const TimeOfDay clock = timeOfDay(now);
  for (std::size_t i = 0; i < airTimes.size(); ++i) {
    // The air time moved back by lead seconds, in day counts: 10:00 with lead 25 gives 09:59:35.
    const double alertTime = (airTimes[i] * 86400 - lead) / 86400;
    if (!armed[i]) continue;
    const TimeOfDay alert = timeOfDay(alertTime);
    // Alerts need hour, minute and second to match; starts need only hour and minute plus an idle
    // state below 2.
    if (clock.hour == alert.hour && clock.minute == alert.minute && clock.second == alert.second)
      steps.push_back("alert " + std::to_string(i));
    const TimeOfDay air = timeOfDay(airTimes[i]);
    if (clock.hour == air.hour && clock.minute == air.minute && state < 2)
      steps.push_back("start " + std::to_string(i));
  }
  return steps;
}

}  // namespace

// Air times as the editor, a drop and any run of bulk shifts make them (negative day counts
// included), leads of any size, clock readings near the alert and start seconds: the function
// decides exactly as the day-count rule did.
TEST(PlayoutRule, AgreesWithTheDayCountRuleForEveryShiftedAirTime) {
  // A fixed seed makes each round reproducible, and a failing round is printed with its lead and
  // reading.
  std::mt19937_64 random(20261217);
  auto pick = [&](long long low, long long high) {
    return std::uniform_int_distribution<long long>(low, high)(random);
  };
  int alerts = 0, starts = 0, negative = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<double> airTimes;
    std::vector<bool> armed;
    const int count = static_cast<int>(pick(1, 4));
    for (int r = 0; r < count; ++r) {
      double air = encodeAirTime(static_cast<int>(pick(0, 23)), static_cast<int>(pick(0, 59)));
      for (long long shifts = pick(0, 4); shifts > 0; --shifts) {
        const long long n = pick(0, 2) == 0 ? pick(INT_MIN, INT_MAX) : pick(-3000, 3000);
        // Each shift adds n minutes in day counts; with n ranging over all of int, air times land
        // far into the past and future, below zero included.
        air = (air * 1440 + static_cast<int>(n)) / 1440;
      }
      negative += air < 0;
      airTimes.push_back(air);
      armed.push_back(pick(0, 5) != 0);
    }
    const long long leadPick = pick(0, 9);
    // One lead in ten is any int, one in ten lies within ±100000 seconds, and the rest lie between
    // -90 and 3700.
    const int lead = leadPick == 0   ? static_cast<int>(pick(INT_MIN, INT_MAX))
                     : leadPick == 1 ? static_cast<int>(pick(-100000, 100000))
                                     : static_cast<int>(pick(-90, 3700));
    // A reading near this row's alert or start second, or anywhere.
    const double target = airTimes[pick(0, count - 1)];
    const long long aim = pick(0, 2);
    // aim 0 targets the alert second, 1 the air time, and 2 any millisecond of today.
    const TimeOfDay near = timeOfDay(aim == 0 ? (target * 86400 - lead) / 86400 : target);
    // Adding 86400 before the modulo keeps a step below midnight in range: -2 becomes 86398, which
    // is 23:59:58.
    const int second = (near.hour * 3600 + near.minute * 60 + near.second +
                        static_cast<int>(pick(-2, 2)) + 86400) % 86400;
    const double now = aim == 2 ? kToday + static_cast<double>(pick(0, 86399999)) / 86400000.0
                                : clockAt(0, 0, second, static_cast<int>(pick(0, 999)),
                                          kToday + static_cast<double>(pick(0, 400)));
    // States 0 and 1 are idle, 2 and 3 busy.
    const int state = static_cast<int>(pick(0, 3));

    std::vector<PlayoutRow> rows;
    for (int r = 0; r < count; ++r) rows.push_back({wholeSeconds(airTimes[r]), armed[r], ""});
    const Names expected = stepsByDayCounts(airTimes, armed, now, lead, state);
    ASSERT_EQ(names(playoutSteps(rows, wholeSeconds(now), lead, state)), expected)
        << "round " << round << " lead " << lead << " now " << now;
    // Tallies the expected steps so the checks below can show that both kinds occurred often.
    for (const std::string& step : expected) (step[0] == 'a' ? alerts : starts)++;
  }
  // The sample reaches what it claims to: alerts, starts and air times before the epoch.
  EXPECT_GT(alerts, 1000);
  EXPECT_GT(starts, 1000);
  EXPECT_GT(negative, 1000);
}
