#pragma once

#include <optional>
#include <string>

#include "platform/Clock.h"

/// Who started a play of the main player.
enum class StartedBy { kSchedule, kOperator };

/// How a play of the main player ended.
enum class EndedBy {
  kEnd,      ///< played to its end
  kStop,     ///< stopped by the operator
  kNext,     ///< replaced by another clip
  kError,    ///< failed while playing
  kExit,     ///< the program closed
  kUnknown,  ///< cut short by a crash, a kill or a power cut
};

/// One play of the main player: one row of the played log.
struct PlayedRow {
  LocalTime start;
  std::optional<LocalTime> end;
  std::optional<long long> playedMs;   ///< time playing, paused time left out
  std::optional<int> scheduledMinute;  ///< the entry's air time as minutes of the day
  std::optional<long long> lateMs;     ///< the start less the first instant of the air minute
  StartedBy startedBy = StartedBy::kOperator;
  EndedBy endedBy = EndedBy::kUnknown;
  std::string title, artist, album;
  double durationSeconds = 0;  ///< 0 when unknown
  std::string file;
};

/// The header record, CR LF at its end, that starts every day's file.
std::string playedLogHeader();

/// The row as one CSV record (RFC 4180: fields quoted where needed, CR LF at its end).
std::string playedLogRecord(const PlayedRow& row);

/// A reading as ISO 8601 local time with milliseconds and its offset: "2026-12-17T10:00:00.004+09:00".
std::string isoLocalTime(const LocalTime& time);

/// The file that holds the plays started on a reading's local day: "2026-12-17.csv".
std::string playedLogFileName(const LocalTime& time);

/// Whether `name` is a day's file name as playedLogFileName makes it.
bool isPlayedLogFileName(const std::string& name);

/// A reading's local time in whole milliseconds since 1899-12-30 00:00 local time.
long long localMilliseconds(const LocalTime& time);

/// The instant of a reading in milliseconds, the same for one instant whatever the offset.
long long instantMilliseconds(const LocalTime& time);
