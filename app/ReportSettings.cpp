/*
 * Reads and writes the report URL and password in the settings file's Report section, converting
 * through the file's code page both ways. Writing loads the whole file first, so other keys
 * survive.
 */
#include "app/ReportSettings.h"

#include "app/IniFile.h"
#include "platform/CodePage.h"

namespace {

constexpr char kSection[] = "Report";
constexpr char kUrlKey[] = "URL";
constexpr char kPasswordKey[] = "Password";

}  // namespace

ReportSettings readReportSettings(const std::string& path) {
  const IniFile file = IniFile::load(path);
  return {fromCodePage(file.readString(kSection, kUrlKey, "")),
          fromCodePage(file.readString(kSection, kPasswordKey, ""))};
}

void writeReportSettings(const std::string& path, const ReportSettings& settings) {
  IniFile file = IniFile::load(path);
  file.writeString(kSection, kUrlKey, toCodePage(settings.url));
  file.writeString(kSection, kPasswordKey, toCodePage(settings.password));
  file.save(path);
}
