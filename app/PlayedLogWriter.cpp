#include "app/PlayedLogWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "app/PlayedLogFormat.h"
#include "platform/Descriptor.h"

namespace {

constexpr char kJournalPrefix[] = ".playing-";

[[noreturn]] void fail(const std::string& path, int error = errno) {
  throw std::system_error(error, std::generic_category(), path);
}

void syncFolder(const std::string& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) fail(folder);
}

/// Appends `data` at the end of the file and syncs it; on failure the file is cut back to what
/// it was, so that no part of a record stays to run into the next one.
void appendWhole(int fd, const std::string& data, const std::string& path) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) fail(path);
  try {
    for (size_t done = 0; done < data.size();) {
      const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
      if (written < 0 && errno != EINTR) fail(path);
      if (written > 0) done += static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0) fail(path);
  } catch (...) {
    if (::ftruncate(fd, size) == 0) ::fsync(fd);
    throw;
  }
}

std::string readWhole(int fd, const std::string& path) {
  std::string text;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(path);
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    at += got;
  }
}

/// Whether the file holds `record`; a file that is not there holds nothing.
bool holds(const std::string& path, const std::string& record) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    fail(path);
  }
  return readWhole(fd.get(), path).find(record) != std::string::npos;
}

struct JournalRecord {
  bool ended;
  std::string dayFile;
  std::string record;
};

/// The last whole record of a journal: "open" or "done", the day's file and the length of the
/// row on one line, then the row. A record cut short by a crash is not taken.
std::optional<JournalRecord> lastJournalRecord(const std::string& text) {
  std::optional<JournalRecord> last;
  for (size_t at = 0; at < text.size();) {
    const size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) break;
    std::istringstream head(text.substr(at, lineEnd - at));
    std::string kind, dayFile;
    size_t length = 0;
    if (!(head >> kind >> dayFile >> length) || (kind != "open" && kind != "done")) break;
    if (length > text.size() - lineEnd - 1) break;
    last = JournalRecord{kind == "done", dayFile, text.substr(lineEnd + 1, length)};
    at = lineEnd + 1 + length;
  }
  return last;
}

}  // namespace

PlayedLogWriter::PlayedLogWriter(std::string folder, std::function<void(const std::string&)> failed)
    : folder_(std::move(folder)), failed_(std::move(failed)), thread_([this] { run(); }) {}

PlayedLogWriter::~PlayedLogWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PlayedLogWriter::playStarted(std::string dayFile, std::string record) {
  push({false, std::move(dayFile), std::move(record)});
}

void PlayedLogWriter::playEnded(std::string dayFile, std::string record) {
  push({true, std::move(dayFile), std::move(record)});
}

void PlayedLogWriter::push(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void PlayedLogWriter::run() {
  std::deque<Task> pending;
  bool failing = false;
  for (;;) {
    bool stopping;
    {
      std::lock_guard lock(mutex_);
      for (Task& task : queue_) pending.push_back(std::move(task));
      queue_.clear();
      stopping = stopping_;
    }
    try {
      prepare();
      writeAll(pending);
      failing = false;
    } catch (const std::exception& e) {
      failing = true;
      if (!told_) {
        told_ = true;
        failed_(e.what());
      }
    }
    if (stopping) break;
    std::unique_lock lock(mutex_);
    if (failing) {
      wake_.wait_for(lock, kRetryInterval, [this] { return stopping_; });
    } else {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    }
  }
  closeJournal(pending.empty() && !failing);
}

void PlayedLogWriter::writeAll(std::deque<Task>& tasks) {
  while (!tasks.empty()) {
    write(tasks.front());
    tasks.pop_front();
  }
}

void PlayedLogWriter::prepare() {
  if (journalFd_ < 0) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) fail(folder_, error.value());
    openJournal();
  }
  if (!recovered_) {
    recoverOthers();
    recovered_ = true;
  }
}

void PlayedLogWriter::openJournal() {
  for (;;) {
    std::string path = folder_ + "/" + kJournalPrefix + "XXXXXX";
    Descriptor fd(::mkostemp(path.data(), O_CLOEXEC));
    if (fd.get() < 0) fail(folder_);
    // A run starting at this very moment may take the new journal, not locked yet, for a dead
    // one and remove it: a journal found gone once locked is made afresh.
    if (::flock(fd.get(), LOCK_EX) != 0) fail(path);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) fail(path);
    if (status.st_nlink == 0) continue;
    syncFolder(folder_);
    journalFd_ = fd.release();
    journalPath_ = path;
    return;
  }
}

void PlayedLogWriter::recoverOthers() {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder_, error);
  if (error) fail(folder_, error.value());
  for (const auto& entry : entries) {
    const std::string path = entry.path().string();
    if (entry.path().filename().string().rfind(kJournalPrefix, 0) == 0 && path != journalPath_) {
      recover(path);
    }
  }
}

void PlayedLogWriter::recover(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return;
    fail(path);
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return;  // its run is alive
    fail(path);
  }
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) fail(path);
  if (status.st_nlink == 0) return;  // another run has just taken care of it
  const std::optional<JournalRecord> last = lastJournalRecord(readWhole(fd.get(), path));
  // A run that died after its row was written, or while another run was recovering, must not
  // leave the row twice.
  if (last && isPlayedLogFileName(last->dayFile) && !holds(folder_ + "/" + last->dayFile, last->record)) {
    append(last->dayFile, last->record);
  }
  if (::unlink(path.c_str()) != 0) fail(path);
  syncFolder(folder_);
}

void PlayedLogWriter::write(const Task& task) {
  if (!task.ended) {
    journal("open", task);
    return;
  }
  journal("done", task);
  append(task.dayFile, task.record);
  // The row is on disk; a journal left as it is would only make the next run look for it.
  if (::ftruncate(journalFd_, 0) == 0) ::fsync(journalFd_);
}

void PlayedLogWriter::journal(const char* kind, const Task& task) {
  appendWhole(journalFd_,
              std::string(kind) + " " + task.dayFile + " " + std::to_string(task.record.size()) + "\n" +
                  task.record,
              journalPath_);
}

void PlayedLogWriter::append(const std::string& dayFile, const std::string& record) {
  const std::string path = folder_ + "/" + dayFile;
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) fail(path);
  // Another instance may append to the same day's file: one record at a time, the header once.
  if (::flock(fd.get(), LOCK_EX) != 0) fail(path);
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) fail(path);
  const bool made = status.st_size == 0;
  appendWhole(fd.get(), made ? playedLogHeader() + record : record, path);
  if (made) syncFolder(folder_);
}

void PlayedLogWriter::closeJournal(bool remove) {
  if (journalFd_ < 0) return;
  if (remove) ::unlink(journalPath_.c_str());
  ::close(journalFd_);
  journalFd_ = -1;
}
