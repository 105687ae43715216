#pragma once

#include <string>
#include <string_view>
#include <vector>

/// An INI file held in memory: an ordered list of sections, each an ordered list of lines
/// ("name=value" or bare text). Texts are the file's own bytes (CP932); section and key names
/// match without regard to letter case, and the last of several equal names wins.
class IniFile {
 public:
  /// Parses file bytes: lines end in CR LF, LF or CR, and a zero byte ends the text; every line
  /// is trimmed, and blank lines, ";" comments and lines before the first section are dropped.
  explicit IniFile(std::string_view bytes = {});

  /// The file at `path`, or an empty IniFile when there is none. Throws Exception when the file
  /// exists but cannot be read.
  static IniFile load(const std::string& path);

  /// Everything after the first "=" of the key's line, or `fallback` when there is none.
  std::string readString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;

  /// Replaces the key's line by key "=" value, or appends it (and the section when missing).
  void writeString(const std::string& section, const std::string& key, const std::string& value);

  /// The file's bytes: each section as "[name]", its lines, then an empty line; CR LF endings.
  std::string text() const;

  /// Replaces the file at `path` with text() at once, through a temporary file in the same folder
  /// renamed over it, so that a failure leaves the old file whole. A new file gets mode 0600, an
  /// existing one keeps its mode. Throws Exception on failure, also when the file is read-only.
  void save(const std::string& path) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };

  static constexpr size_t kNone = static_cast<size_t>(-1);

  /// Index of the last section of that name, or kNone.
  size_t findSection(const std::string& name) const;
  /// Index of the section's last line with that key, or kNone.
  static size_t findLine(const Section& section, const std::string& key);

  std::vector<Section> sections_;
};
