#include "app/LoudnessCache.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/Folder.h"

namespace {

constexpr std::string_view kHeader = "tollmere-loudness 1\n";

/// The entry's file name: a hash of the path (FNV-1a, the same in every run). Two paths that
/// share it take turns in one entry, which costs a measurement, never a wrong value: the entry
/// holds its whole path.
std::string entryName(const std::string& path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.loudness", static_cast<unsigned long long>(hash));
  return name;
}

std::string number(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

template <class T>
bool parse(std::string_view text, T& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

/// The value of the line "name=value" at the front of `rest`, which moves past it.
std::optional<std::string_view> field(std::string_view& rest, std::string_view name) {
  if (rest.substr(0, name.size()) != name || rest.substr(name.size(), 1) != "=") return std::nullopt;
  rest.remove_prefix(name.size() + 1);
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view value = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return value;
}

}  // namespace

std::optional<LoudnessKey> LoudnessKey::of(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  struct stat info{};
  if (::stat(absolute.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return LoudnessKey{absolute.lexically_normal().string(), static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

LoudnessCache::LoudnessCache(std::unique_ptr<Folder> folder) : folder_(std::move(folder)) {}

LoudnessCache::~LoudnessCache() = default;

std::optional<Loudness> LoudnessCache::find(const LoudnessKey& key) {
  std::optional<std::string> bytes;
  try {
    bytes = folder_->read(entryName(key.path));
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable entry only costs a measurement
  }
  if (!bytes || std::string_view(*bytes).substr(0, kHeader.size()) != kHeader) return std::nullopt;
  std::string_view rest = std::string_view(*bytes).substr(kHeader.size());
  const auto size = field(rest, "size");
  const auto modified = field(rest, "modified");
  const auto integrated = field(rest, "integrated");
  const auto truePeak = field(rest, "truepeak");
  LoudnessKey kept;
  Loudness loudness{};
  if (!size || !modified || !integrated || !truePeak || rest.substr(0, 5) != "path=" || !rest.ends_with('\n') ||
      !parse(*size, kept.size) ||
      !parse(*modified, kept.modified) || !parse(*integrated, loudness.integrated) ||
      !parse(*truePeak, loudness.truePeak))
    return std::nullopt;
  kept.path = std::string(rest.substr(5, rest.size() - 6));
  if (!(kept == key)) return std::nullopt;
  return loudness;
}

void LoudnessCache::store(const LoudnessKey& key, const Loudness& loudness) {
  std::string bytes(kHeader);
  bytes += "size=" + std::to_string(key.size) + "\n";
  bytes += "modified=" + std::to_string(key.modified) + "\n";
  bytes += "integrated=" + number(loudness.integrated) + "\n";
  bytes += "truepeak=" + number(loudness.truePeak) + "\n";
  // Last, so that a path holding a line break still reads back whole.
  bytes += "path=" + key.path + "\n";
  folder_->replace(entryName(key.path), bytes);
}
