/*
 * Tests ScheduleRecovery on its own, with a fresh temporary state folder for each test. start()
 * reports how the previous run left the folder, changed() hands rows to a background writer that
 * gathers bursts before writing schedule.m3u8, and end(bool) says whether the operator ended the
 * run. The tests check the files left behind: schedule.m3u8, schedule.previous.m3u8, running and
 * schedule.unreadable-*. Write failures come back on the writer's side through setWriteFailed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/ScheduleFile.h"
#include "app/ScheduleRecovery.h"
#include "platform/Folder.h"

namespace {

namespace fs = std::filesystem;
using Kind = ScheduleRecovery::Start::Kind;
using namespace std::chrono_literals;

// Every row gets the same time, armed flag, caption and tags, so only the paths differ and pathsOf
// can compare schedules by file name alone.
ScheduleRows rowsOf(const std::vector<std::string>& paths) {
  ScheduleRows rows;
  for (const std::string& path : paths) {
    rows.push_back(std::make_shared<const ScheduleRow>(
        ScheduleRow{path, 32192.5, true, "12:00", {"t", "a", "0:01"}}));
  }
  return rows;
}

std::vector<std::string> pathsOf(const std::vector<ScheduleRow>& rows) {
  std::vector<std::string> paths;
  for (const ScheduleRow& row : rows) paths.push_back(row.fileName);
  return paths;
}

class Recovery : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tollmere-recovery-XXXXXX").string();
    // mkdtemp fills in the XXXXXX and creates a unique root. The state folder two levels below it
    // is not created here; creating it is left to the code under test.
    root_ = mkdtemp(pattern.data());
    state_ = root_ / "state" / "tollmere";
  }
  void TearDown() override { fs::remove_all(root_); }

  // gather is the interval passed to the constructor. It is 50 ms by default to keep the tests
  // short; the burst test uses 1 s.
  std::unique_ptr<ScheduleRecovery> make(std::chrono::milliseconds gather = 50ms) {
    return std::make_unique<ScheduleRecovery>(openFolder(state_.string()), "/base", gather);
  }
  std::optional<std::string> file(const std::string& name) {
    return openFolder(state_.string())->read(name);
  }
  // Expects schedule.m3u8 to exist, because the read result is dereferenced without a check.
  std::vector<std::string> current() { return pathsOf(readScheduleFile(*file("schedule.m3u8"))); }
  // Waits, generously, until the copy on disk holds `paths`.
  bool waitForCopy(const std::vector<std::string>& paths) {
    // A generous 30 s deadline, polled every 10 ms, absorbs a slow background writer.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (current() == paths) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  fs::path root_, state_;
};

TEST_F(Recovery, RunEndedByTheOperatorIsSetAsideAndTheNextStartIsEmpty) {
  auto first = make();
  EXPECT_EQ(first->start().kind, Kind::kEmpty);
  EXPECT_TRUE(file("running"));
  EXPECT_EQ(current(), std::vector<std::string>{});
  first->changed(rowsOf({"/a.ogg", "/b.ogg"}));
  // end(true) writes the last rows at once, since the copy is checked without waiting, and then
  // removes the running marker.
  first->end(true);
  EXPECT_EQ(current(), (std::vector<std::string>{"/a.ogg", "/b.ogg"}));
  EXPECT_FALSE(file("running"));
  first.reset();

  auto second = make();
  // The next start moves the operator-ended schedule to schedule.previous.m3u8 and begins with an
  // empty current copy.
  const ScheduleRecovery::Start start = second->start();
  EXPECT_EQ(start.kind, Kind::kEmpty);
  EXPECT_TRUE(start.rows.empty());
  EXPECT_EQ(current(), std::vector<std::string>{});
  EXPECT_EQ(pathsOf(readScheduleFile(*file("schedule.previous.m3u8"))),
            (std::vector<std::string>{"/a.ogg", "/b.ogg"}));
  EXPECT_EQ(second->previousPath(), (state_ / "schedule.previous.m3u8").string());
}

TEST_F(Recovery, RunNotEndedByTheOperatorIsRestored) {
  // Ending by end(false) and never calling end at all must both lead to a restore.
  for (const bool callsEnd : {true, false}) {
    SCOPED_TRACE(callsEnd ? "ended by a signal" : "never ended");
    fs::remove_all(state_);
    auto first = make();
    first->start();
    first->changed(rowsOf({"/x.ogg"}));
    if (callsEnd) first->end(false);
    first.reset();

    auto second = make();
    const ScheduleRecovery::Start start = second->start();
    EXPECT_EQ(start.kind, Kind::kRestored);
    EXPECT_EQ(pathsOf(start.rows), std::vector<std::string>{"/x.ogg"});
    // The restored schedule stays the current copy and is also the previous one.
    EXPECT_EQ(current(), std::vector<std::string>{"/x.ogg"});
    EXPECT_EQ(pathsOf(readScheduleFile(*file("schedule.previous.m3u8"))),
              std::vector<std::string>{"/x.ogg"});
  }
}

TEST_F(Recovery, BurstIsCoalescedAndTheLastChangeReachesTheDisk) {
  auto recovery = make(1s);
  recovery->start();
  // 1000 quick changes of 0 to 6 rows (i % 7), then a final one, all within a 1 s gather. At most
  // two writes may reach the disk, and the last change must win.
  for (int i = 0; i < 1000; ++i) recovery->changed(rowsOf(std::vector<std::string>(i % 7, "/c.ogg")));
  recovery->changed(rowsOf({"/last.ogg"}));
  EXPECT_TRUE(waitForCopy({"/last.ogg"}));
  EXPECT_LE(recovery->writes(), 2);
}

TEST_F(Recovery, UnreadableCopyIsKeptAsideAndTheStartIsEmpty) {
  // A written schedule cut to 120 bytes and bytes that are not a schedule at all must both be
  // treated as unreadable.
  const std::string broken = writeScheduleFile(rowsOf({"/a.ogg", "/b.ogg"}), "/").substr(0, 120);
  for (const std::string& bytes : {broken, std::string("\x7f" "ELF garbage")}) {
    fs::remove_all(state_);
    openFolder(state_.string())->replace("schedule.m3u8", bytes);
    // The running marker makes start treat the folder as a run that did not finish.
    openFolder(state_.string())->replace("running", "1\n");
    auto recovery = make();
    const ScheduleRecovery::Start start = recovery->start();
    EXPECT_EQ(start.kind, Kind::kUnreadable);
    EXPECT_TRUE(start.rows.empty());
    EXPECT_EQ(current(), std::vector<std::string>{});
    // detail begins with the name the broken copy was kept as, before the first ':'. That file
    // must hold the original bytes.
    const std::string keptAs = start.detail.substr(0, start.detail.find(':'));
    EXPECT_EQ(keptAs.rfind("schedule.unreadable-", 0), 0u) << start.detail;
    EXPECT_EQ(file(keptAs), bytes);
  }
}

TEST_F(Recovery, SecondRunKeepsNoCopy) {
  auto first = make();
  first->start();
  first->changed(rowsOf({"/first.ogg"}));
  EXPECT_TRUE(waitForCopy({"/first.ogg"}));

  // While the first run is still alive, a second one gets kSecondInstance. It writes nothing, even
  // on end(true), and leaves the first run's running marker in place.
  auto second = make();
  EXPECT_EQ(second->start().kind, Kind::kSecondInstance);
  second->changed(rowsOf({"/second.ogg"}));
  second->end(true);
  EXPECT_TRUE(file("running"));
  EXPECT_EQ(current(), std::vector<std::string>{"/first.ogg"});
  EXPECT_EQ(second->writes(), 0);
}

TEST_F(Recovery, FolderThatCannotBeWrittenNeverStopsTheRun) {
  fs::create_directories(root_ / "state");
  // A plain file where the state folder should be makes the folder unusable. changed() and end()
  // must still return without failing the run.
  std::ofstream(state_) << "a file where the folder should be";
  auto recovery = make();
  const ScheduleRecovery::Start start = recovery->start();
  EXPECT_EQ(start.kind, Kind::kNoFolder);
  EXPECT_FALSE(start.detail.empty());
  recovery->changed(rowsOf({"/a.ogg"}));
  recovery->end(true);
  // An empty path and a relative path also give kNoFolder, and the relative one must create
  // nothing in the working directory.
  for (const char* path : {"", "relative/state"}) {
    ScheduleRecovery nowhere(openFolder(path), "/base");
    EXPECT_EQ(nowhere.start().kind, Kind::kNoFolder) << path;
  }
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(Recovery, FailedWriteIsReportedAndTheNextChangeTriesAgain) {
  auto recovery = make();
  recovery->start();
  std::string failure;
  std::mutex mutex;
  // The callback runs on the writer's side, so the reason is written and read under a mutex.
  recovery->setWriteFailed([&](const std::string& reason) {
    std::lock_guard lock(mutex);
    failure = reason;
  });
  // The folder is moved away and a file is put in its place, so the next background write fails.
  fs::rename(state_, root_ / "moved");
  std::ofstream(state_) << "in the way";
  recovery->changed(rowsOf({"/lost.ogg"}));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex);
      if (!failure.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(failure.empty());
  }
  // With the folder put back, the next change is enough to get a successful write; no restart is
  // needed.
  fs::remove(state_);
  fs::rename(root_ / "moved", state_);
  recovery->changed(rowsOf({"/again.ogg"}));
  EXPECT_TRUE(waitForCopy({"/again.ogg"}));
}

}  // namespace
