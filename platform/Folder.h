#pragma once

#include <memory>
#include <optional>
#include <string>

/// A folder of files the program keeps: whole-file reads, durable replacement and an exclusive
/// lock between processes. Abstract so that tests can make the disk fail. One object may be used
/// from one thread at a time; which thread does not matter.
class Folder {
 public:
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  virtual ~Folder() = default;

  /// The folder's path, as given to the factory.
  virtual const std::string& path() const = 0;

  /// The whole content of the file `name`; nothing when it does not exist. Throws Exception with
  /// the system's reason on any other failure.
  virtual std::optional<std::string> read(const std::string& name) = 0;

  /// Replaces the file `name` with `bytes`, so that after a crash or a power cut it holds either
  /// its old content or the new one, whole: a temporary file in the folder is written, synced and
  /// renamed over it, then the folder is synced. Makes the folder (and its parents) when missing.
  /// Throws Exception with the system's reason; the old file is then untouched.
  virtual void replace(const std::string& name, const std::string& bytes) = 0;

  /// Renames `from` to `to` within the folder, replacing `to`, and syncs the folder. Throws
  /// Exception when `from` does not exist or the system refuses.
  virtual void rename(const std::string& from, const std::string& to) = 0;

  /// Removes the file `name` and syncs the folder; nothing when it does not exist. Throws
  /// Exception on any other failure.
  virtual void remove(const std::string& name) = 0;

  /// Takes the exclusive lock `name` of the folder, held until this object is destroyed or the
  /// process ends in any way. Returns false when another holder (another process, or another
  /// Folder object) has it. Makes the folder when missing; throws Exception when it cannot.
  virtual bool tryLock(const std::string& name) = 0;
};

/// The real folder at `path` on the local file system.
std::unique_ptr<Folder> openFolder(const std::string& path);

/// Where the program keeps its state: $XDG_STATE_HOME/tollmere, or ~/.local/state/tollmere when
/// XDG_STATE_HOME is unset or not an absolute path.
std::string stateFolderPath();

/// Where the program keeps what it can make again (measured loudness): $XDG_CACHE_HOME/tollmere,
/// or ~/.cache/tollmere when XDG_CACHE_HOME is unset or not an absolute path.
std::string cacheFolderPath();
