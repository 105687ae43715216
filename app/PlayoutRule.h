#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The playout clock's rule, apart from the window: which alerts and starts one tick gives.
///
/// Times are whole seconds counted from the day count's epoch (1899-12-30 00:00), converted once
/// from a date-time by wholeSeconds(). Only the second of the day is ever compared.

/// A date-time (day count) as whole seconds, rounded to the millisecond first and then cut to the
/// second toward zero, so that secondOfDay() gives what the air-time text shows.
std::int64_t wholeSeconds(double dateTime);

/// 0..86399. A count before the epoch (a day count below 0, which a large shift earlier can
/// give) reads its time of day from the epoch forward: -1 second shows 00:00:01.
int secondOfDay(std::int64_t seconds);

/// One row of the schedule, in list order.
struct PlayoutRow {
  std::int64_t airTime;  ///< whole seconds
  bool armed;
  std::string fileName;
};

/// What a tick does for one row.
struct PlayoutStep {
  enum Kind { kAlert, kStart };
  Kind kind;
  std::size_t row;       ///< the row's index in the list
  std::int64_t airTime;  ///< the row's air time, whole seconds
  std::string fileName;  ///< the clip a start puts to the main player
};

/// True when a main player in `playerState` may be given the next clip (undefined or stopped).
bool playerIsIdle(int playerState);

/// The steps of one tick at `now` (whole seconds) for the rows from `firstRow` on, in order: for
/// each armed row, its alert when `now` is its air time less `lead` seconds to the second, then
/// its start when `now` is in its air minute and the player is idle. A start can change the
/// player's state: the caller reads it again after each start and, when it changed, asks again
/// for the rows after the started one.
std::vector<PlayoutStep> playoutSteps(std::span<const PlayoutRow> rows, std::int64_t now, int lead,
                                      int playerState, std::size_t firstRow = 0);

/// How many seconds before an armed entry's minute its clip is opened and made ready in the main
/// player's standby.
constexpr int kStandbyLeadSeconds = 5;

/// The row whose clip the main player keeps ready at `now`: the first armed row, in list order,
/// whose minute has come or begins within kStandbyLeadSeconds; none when there is no such row.
std::optional<std::size_t> standbyRow(std::span<const PlayoutRow> rows, std::int64_t now);
