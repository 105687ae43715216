/*
 * Formats played-log rows as CSV with numbers that do not depend on the locale. It also turns a
 * LocalTime, whose day counts fractional days since 1899-12-30 local time, into milliseconds, ISO
 * 8601 text and a file name for each day. Dates come from floor division, so readings before the
 * epoch still land on the right day.
 */
#include "app/PlayedLogFormat.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

constexpr long long kDayMs = 86400000;
constexpr int kUnixEpochDay = 25569;  // 1970-01-01 in days since 1899-12-30

// Rounds toward negative infinity: floorDiv(-1, 86400000) is -1, where plain division gives 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

const char* startedByText(StartedBy by) { return by == StartedBy::kSchedule ? "schedule" : "operator"; }

const char* endedByText(EndedBy by) {
  switch (by) {
    case EndedBy::kEnd: return "end";
    case EndedBy::kStop: return "stop";
    case EndedBy::kNext: return "next";
    case EndedBy::kError: return "error";
    case EndedBy::kExit: return "exit";
    case EndedBy::kUnknown: break;
  }
  return "unknown";
}

/// Tenths with one decimal, by integer arithmetic: the C library's "%.1f" follows the desktop's
/// locale once Qt has set it, and a decimal comma would split the field.
std::string oneDecimal(long long tenths) {
  const char* sign = tenths < 0 ? "-" : "";
  tenths = std::llabs(tenths);
  // The sign is split off first: -15 gives "-1.5", and 7 gives "0.7".
  return sign + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string field(const std::string& text) {
  // Quotes the field only when a comma, quote, CR or LF is present, doubling each quote, so a"b
  // becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::chrono::year_month_day localDate(const LocalTime& time) {
  const long long day = floorDiv(localMilliseconds(time), kDayMs);
  // Subtracting 25569 moves day zero from 1899-12-30 to the Unix epoch that sys_days counts from.
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day - kUnixEpochDay}}};
}

}  // namespace

long long localMilliseconds(const LocalTime& time) { return std::llround(time.day * kDayMs); }

long long instantMilliseconds(const LocalTime& time) {
  // Removing the offset maps local 09:00 at +09:00 (32400 s) to 00:00 of the same UTC instant.
  return localMilliseconds(time) - time.utcOffsetSeconds * 1000LL;
}

std::string isoLocalTime(const LocalTime& time) {
  const long long ms = localMilliseconds(time);
  const long long msOfDay = ms - floorDiv(ms, kDayMs) * kDayMs;
  const std::chrono::year_month_day date = localDate(time);
  // The sign is printed separately, so an offset of -5400 s gives "-01:30".
  const int offsetMinutes = std::abs(time.utcOffsetSeconds) / 60;
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lld%c%02d:%02d",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), msOfDay / 3600000, msOfDay / 60000 % 60,
                msOfDay / 1000 % 60, msOfDay % 1000, time.utcOffsetSeconds < 0 ? '-' : '+',
                offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

std::string playedLogFileName(const LocalTime& time) {
  const std::chrono::year_month_day date = localDate(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u.csv", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

bool isPlayedLogFileName(const std::string& name) {
  static const char kPattern[] = "dddd-dd-dd.csv";
  // The length must match the pattern exactly, each 'd' must be an ASCII digit and every other
  // character must be the same, so a name with a one-digit month fails.
  if (name.size() != sizeof kPattern - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : name[i] != kPattern[i]) return false;
  }
  return true;
}

std::string playedLogHeader() {
  return "start,end,played_seconds,scheduled,late_ms,started_by,ended_by,title,artist,album,"
         "duration_seconds,file\r\n";
}

std::string playedLogRecord(const PlayedRow& row) {
  std::string scheduled;
  if (row.scheduledMinute) {
    char text[8];
    // Minute values beyond 1439 wrap through the %24: minute 1500 prints as 01:00.
    std::snprintf(text, sizeof text, "%02d:%02d", *row.scheduledMinute / 60 % 24, *row.scheduledMinute % 60);
    scheduled = text;
  }
  // playedMs and lateMs are empty only when unset, so a set 0 still prints. For example, 1234 ms
  // rounds to 12 tenths and prints "1.2". A duration of 215.34 s prints "215.3", and a duration of
  // 0 is left empty.
  const std::string fields[] = {
      isoLocalTime(row.start),
      row.end ? isoLocalTime(*row.end) : "",
      row.playedMs ? oneDecimal(std::llround(*row.playedMs / 100.0)) : "",
      scheduled,
      row.lateMs ? std::to_string(*row.lateMs) : "",
      startedByText(row.startedBy),
      endedByText(row.endedBy),
      field(row.title),
      field(row.artist),
      field(row.album),
      row.durationSeconds > 0 ? oneDecimal(std::llround(row.durationSeconds * 10)) : "",
      field(row.file),
  };
  std::string record = fields[0];
  // Joins the twelve fields, in the order of playedLogHeader, with commas.
  for (size_t i = 1; i < std::size(fields); ++i) record += ',' + fields[i];
  return record + "\r\n";
}
