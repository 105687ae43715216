/*
 * Turns day-count date-times into whole seconds and decides, tick by tick, which armed rows get an
 * alert or a start, and which row the main player keeps in standby. Only the second or the minute
 * of the day is compared, so a row matches on any day.
 */
#include "app/PlayoutRule.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kDaySeconds = 86400;

int minuteOfDay(std::int64_t seconds) { return secondOfDay(seconds) / 60; }

}  // namespace

std::int64_t wholeSeconds(double dateTime) {
  // The day count times 86400000 is rounded to whole milliseconds, then integer division cuts
  // toward zero: 0.5 gives 43200000 ms, then 43200 s.
  return std::llround(dateTime * 86400000.0) / 1000;
}

int secondOfDay(std::int64_t seconds) {
  return static_cast<int>((seconds < 0 ? -seconds : seconds) % kDaySeconds);
}

bool playerIsIdle(int playerState) { return playerState < 2; }

std::vector<PlayoutStep> playoutSteps(std::span<const PlayoutRow> rows, std::int64_t now, int lead,
                                      int playerState, std::size_t firstRow) {
  std::vector<PlayoutStep> steps;
  const int second = secondOfDay(now);
  const bool idle = playerIsIdle(playerState);
  for (std::size_t i = firstRow; i < rows.size(); ++i) {
    const PlayoutRow& row = rows[i];
    if (!row.armed) continue;
    // This must match to the second. With lead 10, a row at 12:00:00 alerts only on the tick of
    // 11:59:50, and a tick that skips that second gives no alert.
    if (secondOfDay(row.airTime - lead) == second) {
      steps.push_back({PlayoutStep::kAlert, i, row.airTime, row.fileName});
    }
    if (idle && minuteOfDay(row.airTime) == second / 60) {
      steps.push_back({PlayoutStep::kStart, i, row.airTime, row.fileName});
    }
  }
  return steps;
}

std::optional<std::size_t> standbyRow(std::span<const PlayoutRow> rows, std::int64_t now) {
  const int second = secondOfDay(now);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].armed) continue;
    const int minuteStart = minuteOfDay(rows[i].airTime) * 60;
    // Seconds until the row's minute begins, wrapped into 0..86399. At 23:59:58 a row at 00:00 is
    // 2 ahead, and anything over 86340 means the minute began less than a minute ago.
    const int ahead = ((minuteStart - second) % kDaySeconds + kDaySeconds) % kDaySeconds;
    if (ahead > kDaySeconds - 60 || ahead <= kStandbyLeadSeconds) return i;
  }
  return std::nullopt;
}
