/*
 * Keeps a durable copy of the schedule in a state folder, so that a run ending without the
 * operator closing it brings its schedule back at the next start. start() takes the folder lock,
 * restores or sets aside the last copy, and writes this run's first copy and then the running
 * marker. Only after that does it start the writer thread. changed() hands snapshots to that
 * thread, which writes the newest one, and end() removes the marker only when the operator ended
 * the run.
 */
#include "app/ScheduleRecovery.h"

#include <unistd.h>

#include <QDateTime>

#include "platform/Exception.h"
#include "platform/Folder.h"

namespace {

constexpr char kRunning[] = "running";
constexpr char kLock[] = "lock";

}  // namespace

ScheduleRecovery::ScheduleRecovery(std::unique_ptr<Folder> folder, std::string baseFolder,
                                   std::chrono::milliseconds gather)
    : folder_(std::move(folder)), baseFolder_(std::move(baseFolder)), gather_(gather) {}

ScheduleRecovery::~ScheduleRecovery() { stopWriter(); }

ScheduleRecovery::Start ScheduleRecovery::start() {
  Start result;
  try {
    // Never a folder relative to wherever the program happens to run.
    if (folder_->path().empty() || folder_->path().front() != '/') {
      throw Exception("状態フォルダーが絶対パスではありません: " + folder_->path());
    }
    // A lock held elsewhere means another instance owns the folder, so nothing is written and no
    // writer starts.
    if (!folder_->tryLock(kLock)) {
      result.kind = Start::Kind::kSecondInstance;
      return result;
    }
    const std::optional<std::string> last = folder_->read(kCurrent);
    // Only end(true) removes the running marker, so its absence means the last run's schedule was
    // closed on purpose and is not restored.
    const bool endedByOperator = !folder_->read(kRunning);
    bool keepLast = true;
    if (last && !endedByOperator) {
      try {
        result.rows = readScheduleFile(*last);
        result.kind = Start::Kind::kRestored;
      } catch (const Exception& error) {
        // Kept beside the good files for a person to look at; never read again by the program.
        const std::string keptAs =
            "schedule.unreadable-" +
            QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString() + ".m3u8";
        folder_->rename(kCurrent, keptAs);
        result.kind = Start::Kind::kUnreadable;
        result.detail = keptAs + ": " + error.what();
        keepLast = false;
      }
    }
    // The last copy becomes the previous file whether or not it was restored, unless it was set
    // aside as unreadable.
    if (last && keepLast) folder_->replace(kPrevious, *last);
    // This run's first copy goes down before the run is recorded, so that a crash from here on
    // never brings back a schedule the operator had closed.
    if (result.kind != Start::Kind::kRestored) folder_->replace(kCurrent, writeScheduleFile({}, baseFolder_));
    folder_->replace(kRunning, std::to_string(::getpid()) + "\n");
  } catch (const Exception& error) {
    result.kind = Start::Kind::kNoFolder;
    result.rows.clear();
    result.detail = error.what();
    return result;
  }
  keeping_ = true;
  writer_ = std::thread([this] { run(); });
  return result;
}

void ScheduleRecovery::changed(ScheduleRows rows) {
  if (!keeping_) return;
  std::lock_guard lock(mutex_);
  // The gather window counts from the first change of a burst, so a steady stream of changes is
  // still written gather_ after it began.
  if (!hasPending_) firstChange_ = std::chrono::steady_clock::now();
  pending_ = std::move(rows);
  hasPending_ = true;
  wake_.notify_one();
}

void ScheduleRecovery::end(bool byOperator) {
  if (ended_) return;
  ended_ = true;
  stopWriter();
  if (!keeping_ || !byOperator) return;
  try {
    folder_->remove(kRunning);
  } catch (const Exception& error) {
    if (writeFailed_) writeFailed_(error.what());
  }
}

std::string ScheduleRecovery::previousPath() const { return folder_->path() + "/" + kPrevious; }

void ScheduleRecovery::setWriteFailed(std::function<void(const std::string&)> handler) {
  writeFailed_ = std::move(handler);
}

int ScheduleRecovery::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void ScheduleRecovery::stopWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    hurry_ = true;
    wake_.notify_one();
  }
  writer_.join();
}

void ScheduleRecovery::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return hasPending_ || stopping_; });
    if (!hasPending_) break;
    // A burst of changes (a long drop, an open) ends up in one write.
    wake_.wait_until(lock, firstChange_ + gather_, [this] { return hurry_; });
    ScheduleRows rows = std::move(pending_);
    pending_.clear();
    hasPending_ = false;
    // The file is written without the lock, so changed() never waits on the disk. A failure
    // reaches writeFailed_ on this thread and is not counted in writes_.
    lock.unlock();
    std::string failure;
    try {
      folder_->replace(kCurrent, writeScheduleFile(rows, baseFolder_));
    } catch (const Exception& error) {
      failure = error.what();
    }
    rows.clear();
    if (!failure.empty() && writeFailed_) writeFailed_(failure);
    lock.lock();
    if (failure.empty()) ++writes_;
  }
}
