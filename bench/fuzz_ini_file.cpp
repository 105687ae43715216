// libFuzzer target for the settings file reader. The input is the file's bytes, optionally
// followed by a NUL and a section name, a NUL and a key, a NUL and a value. Properties:
// the written text reads back to the same text and the same values, and a value written under a
// name that the file format can hold reads back unchanged, in memory and after a save's text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/IniFile.h"

namespace {

constexpr const char* kFallback = "\x01-none-";

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool trimmed(std::string_view text) {
  return text.empty() || (!isBlank(text.front()) && !isBlank(text.back()));
}

bool oneLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string_view nextPart(std::string_view& rest) {
  const size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view bytes = nextPart(rest);
  const std::string section(nextPart(rest));
  const std::string key(nextPart(rest));
  const std::string value(nextPart(rest));

  IniFile ini(bytes);
  const std::string text = ini.text();
  const IniFile reread(text);
  check(reread.text() == text);
  check(ini.readString(section, key, kFallback) == reread.readString(section, key, kFallback));

  // A key with "=" cannot be told from its value, so it is not one the program ever writes.
  if (key.find('=') != std::string::npos) return 0;
  ini.writeString(section, key, value);
  check(ini.readString(section, key, kFallback) == value);

  // Lines are trimmed and end at line breaks; a key may not make its line a comment or a section.
  const bool storable = oneLine(section) && oneLine(key) && oneLine(value) && trimmed(section) &&
                        trimmed(key) && trimmed(value) && !key.starts_with(';') &&
                        !key.starts_with('[');
  if (!storable) return 0;
  const IniFile saved(ini.text());
  check(saved.readString(section, key, kFallback) == value);
  check(saved.text() == ini.text());
  return 0;
}
