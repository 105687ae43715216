#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/LoudnessMeter.h"

class Folder;

/// Which version of a file a measurement belongs to: its absolute path, size and time of last
/// change. A file written again gets a new key.
struct LoudnessKey {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  ///< nanoseconds since the epoch
  bool operator==(const LoudnessKey&) const = default;

  /// The key of the local file `path` as it is now; nothing when it cannot be looked at.
  static std::optional<LoudnessKey> of(const std::string& path);
};

/// Measured loudness kept between runs, so that a clip is measured once. Each clip has a small
/// file of its own in the folder, replaced whole, so that several instances of the program can
/// read and write the cache at once: a reader sees a whole entry or none, and two writers of one
/// clip write the same. Used from one thread at a time.
class LoudnessCache {
 public:
  explicit LoudnessCache(std::unique_ptr<Folder> folder);
  ~LoudnessCache();
  LoudnessCache(const LoudnessCache&) = delete;
  LoudnessCache& operator=(const LoudnessCache&) = delete;

  /// The loudness kept for exactly this version of the file; nothing when there is none, when
  /// the file has changed since, or when the entry cannot be read.
  std::optional<Loudness> find(const LoudnessKey& key);

  /// Keeps `loudness` for this version of the file, replacing what was kept for the path. Throws
  /// Exception when the folder cannot be written.
  void store(const LoudnessKey& key, const Loudness& loudness);

 private:
  std::unique_ptr<Folder> folder_;
};
