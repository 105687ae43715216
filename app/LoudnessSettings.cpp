/*
 * Reads and writes the Enabled and Target keys of the Loudness section. Each call loads the file
 * afresh, so reading and writing share nothing but the file.
 */
#include "app/LoudnessSettings.h"

#include <charconv>

#include "app/IniFile.h"
#include "app/Levelling.h"

namespace {

constexpr char kSection[] = "Loudness";
constexpr char kEnabledKey[] = "Enabled";
constexpr char kTargetKey[] = "Target";

}  // namespace

LoudnessSettings readLoudnessSettings(const std::string& path) {
  const IniFile file = IniFile::load(path);
  LoudnessSettings settings;
  settings.enabled = file.readString(kSection, kEnabledKey, "0") == "1";
  const std::string target = file.readString(kSection, kTargetKey, "");
  int value = 0;
  const auto parsed = std::from_chars(target.data(), target.data() + target.size(), value);
  // Only a whole integer string counts. "-23" parses, while "-23.5" stops early and " -23" fails
  // to parse; both keep the default, as does any value not in Levelling::kTargets.
  if (parsed.ec == std::errc() && parsed.ptr == target.data() + target.size()) {
    for (double offered : Levelling::kTargets)
      if (offered == value) settings.target = offered;
  }
  return settings;
}

void writeLoudnessSettings(const std::string& path, const LoudnessSettings& settings) {
  IniFile file = IniFile::load(path);
  // A file that never had levelling on keeps the form it had without it.
  constexpr char kAbsent[] = "\n";
  // A result equal to kAbsent marks a missing key. Default settings with both keys missing return
  // without saving.
  if (settings == LoudnessSettings{} && file.readString(kSection, kEnabledKey, kAbsent) == kAbsent &&
      file.readString(kSection, kTargetKey, kAbsent) == kAbsent)
    return;
  file.writeString(kSection, kEnabledKey, settings.enabled ? "1" : "0");
  // The cast truncates toward zero, so -23.0 is written as "-23", the integer form that reading
  // accepts.
  file.writeString(kSection, kTargetKey, std::to_string(static_cast<int>(settings.target)));
  file.save(path);
}
