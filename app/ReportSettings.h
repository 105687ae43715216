#pragma once

#include <string>

class DataProtection;

/// The settings file, looked up in the working directory at each access.
inline constexpr char kSettingsFileName[] = "setting.ini";

/// The two settings that outlive a run: the report URL and the report password (UTF-8).
struct ReportSettings {
  std::string url;
  std::string password;
};

/// Reads URL and Password from the section Report of the file at `path`; each is empty when
/// missing, and so is a protected password that this user cannot unprotect. A password without
/// the protected form's mark is taken as plain text. Throws Exception when the file exists but
/// cannot be read.
ReportSettings readReportSettings(const std::string& path, DataProtection& protection);

/// Loads the file at `path` afresh, sets URL and the protected form of Password in the section
/// Report and writes the file back whole; other sections and keys stay. An empty password is
/// stored empty. Throws Exception on failure, leaving the old file unchanged.
void writeReportSettings(const std::string& path, const ReportSettings& settings,
                         DataProtection& protection);
