#pragma once

#include <memory>
#include <string>
#include <vector>

/// One schedule entry as plain values: what the list holds of a row, with nothing of the widget.
struct ScheduleRow {
  std::string fileName;               ///< path or URL exactly as supplied, any bytes
  double airTime = 0;                 ///< the entry's AirTime
  bool armed = false;                 ///< the check box
  std::string caption;                ///< the air-time text; empty on a half-made row
  std::vector<std::string> subItems;  ///< 0 to 3: clip name, artist, duration

  bool operator==(const ScheduleRow&) const = default;
};

/// A snapshot of the schedule: rows shared read-only between threads.
using ScheduleRows = std::vector<std::shared_ptr<const ScheduleRow>>;

/// A schedule file: an M3U8 playlist (UTF-8, LF) that other players open as a plain list, with
/// one comment line of ours per row that carries the row exactly, and an end line so that a file
/// cut short is known as cut. Rows whose FileName is a relative path get an absolute location
/// line against `baseFolder` (the folder the program resolves such paths against).
std::string writeScheduleFile(const ScheduleRows& rows, const std::string& baseFolder);

/// True when `bytes` start as a schedule file of ours (after an optional byte-order mark); other
/// playlists are read by readForeignPlaylist.
bool isScheduleFile(const std::string& bytes);

/// Gives back every row of a schedule file, in order. Throws Exception when the file is cut
/// short or has a line of ours that cannot be read.
std::vector<ScheduleRow> readScheduleFile(const std::string& bytes);
