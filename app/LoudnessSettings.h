#pragma once

#include <string>

/// Levelling as setting.ini keeps it, in the section Loudness: Enabled (0 or 1) and Target (LUFS).
struct LoudnessSettings {
  bool enabled = false;
  double target = -23;
  bool operator==(const LoudnessSettings&) const = default;
};

/// Reads the section Loudness of the file at `path`. A missing key, or a value that is not one
/// of those written (Enabled other than 0 or 1, a target not offered), gives the default. Throws
/// Exception when the file exists but cannot be read.
LoudnessSettings readLoudnessSettings(const std::string& path);

/// Loads the file at `path` afresh, sets Enabled and Target in the section Loudness and writes it
/// back whole; other sections and keys stay. Default settings are not added to a file without
/// them. Throws Exception on failure, leaving the old file.
void writeLoudnessSettings(const std::string& path, const LoudnessSettings& settings);
