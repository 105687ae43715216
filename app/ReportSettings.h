#pragma once

#include <string>

/// The settings file, looked up in the working directory at each access.
inline constexpr char kSettingsFileName[] = "setting.ini";

/// The two settings that outlive a run, as the file holds them (UTF-8): the report URL and the
/// report password, in its protected form or, in a file written without protection, plain.
struct ReportSettings {
  std::string url;
  std::string password;
};

/// Reads URL and Password from the section Report of the file at `path`; each is empty when
/// missing. Throws Exception when the file exists but cannot be read.
ReportSettings readReportSettings(const std::string& path);

/// Loads the file at `path` afresh, sets URL and Password in the section Report as given and
/// writes the file back whole; other sections and keys stay. Throws Exception on failure,
/// leaving the old file unchanged.
void writeReportSettings(const std::string& path, const ReportSettings& settings);
