/*
 * Maps the three output names between the Output section of the settings file and memory,
 * converting with fromCodePage on read and toCodePage on write.
 */
#include "app/OutputSettings.h"

#include "app/IniFile.h"
#include "platform/CodePage.h"

namespace {

constexpr char kSection[] = "Output";
constexpr char kMainKey[] = "Main";
constexpr char kSubKey[] = "Sub";
constexpr char kChimeKey[] = "Chime";

}  // namespace

OutputSettings readOutputSettings(const std::string& path) {
  const IniFile file = IniFile::load(path);
  return {fromCodePage(file.readString(kSection, kMainKey, "")),
          fromCodePage(file.readString(kSection, kSubKey, "")),
          fromCodePage(file.readString(kSection, kChimeKey, ""))};
}

void writeOutputSettings(const std::string& path, const OutputSettings& settings) {
  // Loading the file before writing keeps every other section and key, so only these three are
  // replaced.
  IniFile file = IniFile::load(path);
  file.writeString(kSection, kMainKey, toCodePage(settings.main));
  file.writeString(kSection, kSubKey, toCodePage(settings.sub));
  file.writeString(kSection, kChimeKey, toCodePage(settings.chime));
  file.save(path);
}
