#include "app/ReportSettings.h"

#include "app/IniFile.h"
#include "platform/CodePage.h"
#include "platform/DataProtection.h"

namespace {

constexpr char kSection[] = "Report";
constexpr char kUrlKey[] = "URL";
constexpr char kPasswordKey[] = "Password";

}  // namespace

ReportSettings readReportSettings(const std::string& path, DataProtection& protection) {
  const IniFile file = IniFile::load(path);
  ReportSettings settings;
  settings.url = fromCodePage(file.readString(kSection, kUrlKey, ""));
  const std::string stored = file.readString(kSection, kPasswordKey, "");
  if (!protection.isProtected(stored)) {
    settings.password = fromCodePage(stored);
    return settings;
  }
  try {
    settings.password = protection.unprotect(stored);
  } catch (const DataProtectionError&) {
    // Another account's file or a lost key: the operator types the password again.
  }
  return settings;
}

void writeReportSettings(const std::string& path, const ReportSettings& settings,
                         DataProtection& protection) {
  // Protect first, so that a failing key store leaves the file untouched.
  const std::string password = settings.password.empty() ? "" : protection.protect(settings.password);
  IniFile file = IniFile::load(path);
  file.writeString(kSection, kUrlKey, toCodePage(settings.url));
  file.writeString(kSection, kPasswordKey, password);
  file.save(path);
}
