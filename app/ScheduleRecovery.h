#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ScheduleFile.h"

class Folder;

/// The recovery copy of the schedule: the current schedule kept in the state folder as a
/// schedule file, rewritten by one writer thread after every change, and a record of whether the
/// program is running, so that a start after a crash, a kill or a power cut can go on with the
/// day. Only one run at a time keeps the copy: the folder's lock decides.
///
/// start(), changed(), end() and the destructor are called on the user-interface thread.
class ScheduleRecovery {
 public:
  static constexpr char kCurrent[] = "schedule.m3u8";
  static constexpr char kPrevious[] = "schedule.previous.m3u8";

  struct Start {
    enum class Kind {
      kEmpty,           ///< the previous run ended by the operator, or there was none
      kRestored,        ///< the previous run did not end by the operator; `rows` are its schedule
      kUnreadable,      ///< its schedule could not be read; it was kept as `detail`
      kSecondInstance,  ///< another run keeps the copy; this run keeps none
      kNoFolder,        ///< the state folder cannot be used (`detail`); this run keeps no copy
    };
    Kind kind = Kind::kEmpty;
    std::vector<ScheduleRow> rows;
    std::string detail;
  };

  /// `baseFolder` is what relative FileNames are resolved against for other players.
  /// `gather` is how long the writer waits after a change for more before it writes.
  ScheduleRecovery(std::unique_ptr<Folder> folder, std::string baseFolder,
                   std::chrono::milliseconds gather = std::chrono::milliseconds(500));
  /// Writes what is pending; a run that never called end() counts as not ended by the operator.
  ~ScheduleRecovery();

  /// Takes the folder's lock, sets the previous run's schedule aside as kPrevious, restores it
  /// when that run did not end by the operator, writes this run's first copy and records that
  /// the program runs. Never throws: a folder that cannot be used gives kNoFolder.
  Start start();

  /// Hands the writer the schedule as it now stands; returns at once. Changes that come while
  /// the writer gathers or writes are coalesced: only the latest is written.
  void changed(ScheduleRows rows);

  /// Writes what is pending and stops the writer. `byOperator`: the operator closed the window,
  /// so the next start begins empty; otherwise the next start restores this schedule.
  void end(bool byOperator);

  /// Where the previous run's schedule was set aside.
  std::string previousPath() const;

  /// Called on the writer thread with the reason when a write fails; the next change tries again.
  void setWriteFailed(std::function<void(const std::string& reason)> handler);

  /// Copies written so far (for benchmarks and tests).
  int writes() const;

 private:
  void run();
  void stopWriter();

  std::unique_ptr<Folder> folder_;
  const std::string baseFolder_;
  const std::chrono::milliseconds gather_;
  bool keeping_ = false;
  bool ended_ = false;
  std::function<void(const std::string&)> writeFailed_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  ScheduleRows pending_;
  bool hasPending_ = false;
  bool hurry_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point firstChange_;
  int writes_ = 0;
  std::thread writer_;
};
