#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

/// Writes the played log's files from a thread of its own, so that a slow or failing disk never
/// holds the user-interface thread or playout.
///
/// Each day's file gets whole records appended under an exclusive lock and synced; the file is
/// made with the header record. The play on air is kept, synced, in a journal of this run, a
/// hidden file in the folder that the run holds locked: a run that ends without writing the
/// play's row (a crash, a kill, a power cut) leaves the journal unlocked, and the next run to
/// start writes the row it holds. A journal that another running instance holds is left alone.
///
/// When the folder cannot be written, records wait in memory, in order, and are tried again every
/// few seconds; `failed` runs once per writer, on the writer's thread, with the reason.
class PlayedLogWriter {
 public:
  PlayedLogWriter(std::string folder, std::function<void(const std::string& reason)> failed);
  PlayedLogWriter(const PlayedLogWriter&) = delete;
  PlayedLogWriter& operator=(const PlayedLogWriter&) = delete;
  /// Tries once more to write what waits, then ends the thread. The journal goes when nothing
  /// is left unwritten; otherwise the next run finds the play it holds.
  ~PlayedLogWriter();

  /// Records the play that has just started: `record` is its row as the next run should write it
  /// when this one ends without writing it, into `dayFile` (a name as playedLogFileName makes).
  void playStarted(std::string dayFile, std::string record);
  /// Appends a finished play's `record` to `dayFile`.
  void playEnded(std::string dayFile, std::string record);

  /// How long a failed write waits before it is tried again.
  static constexpr std::chrono::seconds kRetryInterval{2};

 private:
  struct Task {
    bool ended;
    std::string dayFile;
    std::string record;
  };

  void push(Task task);
  void run();
  /// Writes the tasks in order, from the front; throws on the first that fails, leaving it there.
  void writeAll(std::deque<Task>& tasks);
  void prepare();
  void openJournal();
  void recoverOthers();
  void recover(const std::string& path);
  void write(const Task& task);
  void journal(const char* kind, const Task& task);
  void append(const std::string& dayFile, const std::string& record);
  void closeJournal(bool remove);

  const std::string folder_;
  const std::function<void(const std::string&)> failed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;  ///< guarded by mutex_
  bool stopping_ = false;   ///< guarded by mutex_
  // The writer thread's own state.
  int journalFd_ = -1;
  std::string journalPath_;
  bool recovered_ = false;
  bool told_ = false;
  std::thread thread_;  ///< last, so that it starts when the rest is ready
};
