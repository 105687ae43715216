#include <cctype>
#include <cstdio>
#include <string_view>

#include "platform/PlistMusicLibraryData.h"

namespace {

// Only `text` is lowered, so `prefix` must already be all lowercase for a match.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Plain percent-decoding: "+" is no space here. A broken escape stays as written, and so does
// "%00", which would cut the path short wherever it is handed to the system.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the '%'. "%41" at the very end still decodes, but "%4"
    // at the end is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      // The "(high | low) != 0" test is what keeps "%00" undecoded.
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool isDriveLetterPath(std::string_view path) {
  // Matches "/C:" alone or "/C:/..."; the leading slash comes from the URL's path part.
  return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
         path[2] == ':' && (path.size() == 3 || path[3] == '/');
}

}  // namespace

std::string plistTimeText(std::int64_t milliseconds) {
  // Sub-second remainders are cut off. For example, 3725000 ms is 3725 s and gives "1:02:05", and
  // 65000 ms gives "1:05".
  const std::int64_t seconds = milliseconds / 1000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  }
  return text;
}

std::string plistLocationPath(const std::string& location) {
  constexpr std::string_view kScheme = "file://";
  // Text without the scheme, in any letter case, is taken to be a path already and is returned
  // unchanged.
  if (!startsWithNoCase(location, kScheme)) return location;
  const std::string_view rest = std::string_view(location).substr(kScheme.size());
  const size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  std::string path = percentDecode(slash == std::string_view::npos ? "" : rest.substr(slash));
  const bool local = host.empty() || (host.size() == 9 && startsWithNoCase(host, "localhost"));
  if (!local) return "//" + std::string(host) + path;
  if (isDriveLetterPath(path)) path.erase(0, 1);
  return path;
}
