#pragma once

#include <string>
#include <vector>

#include "app/ScheduleFile.h"

/// What a playlist file holds: the rows of a schedule file of ours, or the clips of another
/// program's playlist.
struct PlaylistContents {
  bool isSchedule = false;
  std::vector<ScheduleRow> rows;   ///< a schedule file's rows
  std::vector<std::string> clips;  ///< another playlist's clips, as FileNames
};

/// Reads the playlist file at `path`. Throws Exception when it is missing, cannot be read, or is
/// a schedule file cut short or not readable.
PlaylistContents readPlaylistFile(const std::string& path);

/// Writes a schedule file durably at `path`, replacing what was there. Throws Exception.
void saveScheduleFile(const std::string& path, const ScheduleRows& rows,
                      const std::string& baseFolder);
