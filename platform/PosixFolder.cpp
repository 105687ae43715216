/*
 * Implements Folder for one directory on POSIX. Files are read whole, replaced atomically through
 * a temporary file and rename, renamed, removed, and held under exclusive flock locks. Each change
 * that alters a directory entry ends with an fsync of the directory, so the change itself reaches
 * the disk. replace and tryLock create the directory chain on demand. Lock descriptors stay open
 * in locks_ until the object is destroyed, and that is what keeps each lock held. The xdg helpers
 * below give the state and cache locations.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <utility>

#include "platform/Descriptor.h"
#include "platform/Exception.h"
#include "platform/Folder.h"

namespace {

// Builds the message from the action, the path and the errno text, then throws it.
[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw Exception(what + " " + path + ": " + std::strerror(error));
}

void makeFolders(const std::string& path) {
  // The search starts at 1, so the root of "/a/b" is never made; the loop tries "/a" and then
  // "/a/b". An empty path creates nothing.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    // Folders that already exist are accepted, and new ones get mode 0700.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      fail("フォルダーを作れません", part, errno);
    }
    if (slash == std::string::npos) break;
  }
}

void writeAll(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may store only part of the buffer, so the loop resumes at `done`. Interrupted calls
    // are retried.
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("書き込めません", path, errno);
    }
    done += static_cast<size_t>(written);
  }
}

class PosixFolder : public Folder {
 public:
  explicit PosixFolder(std::string path) : path_(std::move(path)) {}
  ~PosixFolder() override {
    for (auto& [name, fd] : locks_) ::close(fd);
  }

  const std::string& path() const override { return path_; }

  // Only a missing file gives nullopt; any other open or read error throws.
  std::optional<std::string> read(const std::string& name) override {
    const std::string file = at(name);
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == ENOENT) return std::nullopt;
      fail("開けません", file, errno);
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        fail("読めません", file, errno);
      }
      if (got == 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }

  void replace(const std::string& name, const std::string& bytes) override {
    makeFolders(path_);
    const std::string file = at(name);
    // The temporary name starts with a dot and carries the pid and a random number. Together with
    // O_EXCL, this means two writers never share or overwrite one temporary file.
    const std::string temporary = at("." + name + "." + std::to_string(::getpid()) + "." +
                                     std::to_string(std::random_device()()) + ".tmp");
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail("書き込めません", temporary, errno);
    try {
      writeAll(fd.get(), bytes, temporary);
      // The data is synced before the rename, so the name never points at content that is not yet
      // on disk.
      if (::fsync(fd.get()) != 0) fail("書き込めません", temporary, errno);
      // The descriptor is released first so Descriptor does not close it a second time. A failing
      // close still counts as a failed write.
      if (::close(fd.release()) != 0) fail("書き込めません", temporary, errno);
      if (::rename(temporary.c_str(), file.c_str()) != 0) fail("置き換えられません", file, errno);
    } catch (...) {
      ::unlink(temporary.c_str());
      throw;
    }
    // Syncs the directory so the rename itself is durable. If this sync throws, the replacement
    // has already happened.
    syncFolder();
  }

  void rename(const std::string& from, const std::string& to) override {
    if (::rename(at(from).c_str(), at(to).c_str()) != 0) fail("名前を変えられません", at(from), errno);
    syncFolder();
  }

  void remove(const std::string& name) override {
    if (::unlink(at(name).c_str()) != 0) {
      // A file that is already gone counts as removed, and no sync is done.
      if (errno == ENOENT) return;
      fail("削除できません", at(name), errno);
    }
    syncFolder();
  }

  bool tryLock(const std::string& name) override {
    // A name this object already holds is reported as locked without opening it again.
    if (locks_.count(name)) return true;
    makeFolders(path_);
    const std::string file = at(name);
    // The lock file is created when missing and is never removed here.
    Descriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail("開けません", file, errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      // Another holder of the lock makes this return false; other flock errors throw.
      if (errno == EWOULDBLOCK) return false;
      fail("ロックできません", file, errno);
    }
    // The open descriptor is what holds the lock; the destructor closes it.
    locks_[name] = fd.release();
    return true;
  }

 private:
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  void syncFolder() {
    Descriptor fd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) fail("フォルダーを同期できません", path_, errno);
  }

  std::string path_;
  std::map<std::string, int> locks_;
};

}  // namespace

std::unique_ptr<Folder> openFolder(const std::string& path) {
  return std::make_unique<PosixFolder>(path);
}

namespace {

/// $`variable`/tollmere, or ~/`fallback`/tollmere when the variable is no absolute path.
std::string xdgFolderPath(const char* variable, const char* fallback) {
  // A relative value, such as "state", is ignored, and the fallback under HOME is used instead.
  const char* base = std::getenv(variable);
  if (base && base[0] == '/') return std::string(base) + "/tollmere";
  const char* home = std::getenv("HOME");
  // With HOME unset, the result starts at the root, for example "/.local/state/tollmere".
  return std::string(home ? home : "") + "/" + fallback + "/tollmere";
}

}  // namespace

std::string stateFolderPath() { return xdgFolderPath("XDG_STATE_HOME", ".local/state"); }

std::string cacheFolderPath() { return xdgFolderPath("XDG_CACHE_HOME", ".cache"); }
