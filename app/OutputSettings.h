#pragma once

#include <string>

/// The output chosen for each player and for the chime, by the device's stable name; empty for
/// the desktop's default output.
struct OutputSettings {
  std::string main;
  std::string sub;
  std::string chime;

  bool operator==(const OutputSettings&) const = default;
};

/// Reads Main, Sub and Chime from the section Output of the settings file at `path`; each is
/// empty when missing. Throws Exception when the file exists but cannot be read.
OutputSettings readOutputSettings(const std::string& path);

/// Loads the file at `path` afresh, sets Main, Sub and Chime in the section Output and writes the
/// file back whole; other sections and keys stay. Throws Exception on failure, leaving the old
/// file unchanged.
void writeOutputSettings(const std::string& path, const OutputSettings& settings);
