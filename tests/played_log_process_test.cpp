/*
 * Runs the main window in separate played_log_child processes to check the played log across a
 * real kill and a normal close. A killed run leaves its .playing- journal, and the next run to
 * start turns it into a row with an unknown end. A run that closes normally writes its own
 * complete row and leaves no journal. ProgramRun drives one child through its standard input and
 * output, while the fixture reads the day files and counts journals in the state folder the
 * children share.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/PlayedLog.h"
#include "tests/FakeClock.h"
#include "tests/MediaFixtures.h"
#include "tests/PlayedLogFiles.h"

namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;

/// A run of the program's main window in a process of its own (played_log_child).
class ProgramRun {
 public:
  // XDG_STATE_HOME points the child at this test's state directory, where the fixture looks for
  // tollmere/played. The offscreen platform lets it run without a display.
  ProgramRun(const QString& stateHome, const fs::path& clip) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_STATE_HOME", stateHome);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TOLLMERE_AUDIO_SINK", "fakesink sync=true");
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(PLAYED_LOG_CHILD, {QString::fromStdString(clip.string())});
  }
  ~ProgramRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  /// Waits until the playout clock has started the clip and its start is on disk.
  bool playing() {
    // Polls in 100 ms steps for up to two minutes and accumulates the output, since the line may
    // arrive in pieces. It gives up early if the child exits.
    for (int waited = 0; waited < 120000 && process_.state() != QProcess::NotRunning; waited += 100) {
      process_.waitForReadyRead(100);
      output_ += process_.readAllStandardOutput().toStdString();
      if (output_.find("playing\n") != std::string::npos) return true;
    }
    return false;
  }
  void kill() {
    process_.kill();
    process_.waitForFinished();
  }
  /// Closes the window as the operator does; returns the exit status.
  int close() {
    process_.write("close\n");
    process_.closeWriteChannel();
    // Closing the channel also gives the child end of input, which it treats as close. A timeout
    // or abnormal exit returns -1, so only a normal exit yields the child's exit code.
    if (!process_.waitForFinished(60000)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }

 private:
  QProcess process_;
  std::string output_;
};

class PlayedLogProcessTest : public testing::Test {
 protected:
  // The tagged clip is made once and shared by the suite, while each test gets its own state
  // directory.
  static void SetUpTestSuite() {
    media_ = new QTemporaryDir;
    clip_ = makeTaggedClip(media_->path().toStdString(), "long.ogg", {"Long", "Runner", "Runs"}, 60);
  }
  static void TearDownTestSuite() { delete media_; }

  /// Every row of every day's file, in the order of the days.
  std::vector<Row> rows() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().extension() == ".csv") files.push_back(entry.path());
    // Day files are named by date, so sorting the paths orders them by day.
    std::sort(files.begin(), files.end());
    std::vector<Row> all;
    for (const fs::path& file : files) {
      for (Row& row : playedRows(file)) all.push_back(std::move(row));
    }
    return all;
  }
  int journals() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder_))
      count += entry.path().filename().string().rfind(".playing-", 0) == 0;
    return count;
  }

  static inline QTemporaryDir* media_;
  static inline fs::path clip_;
  QTemporaryDir state_;
  fs::path folder_ = fs::path(state_.path().toStdString()) / "tollmere" / "played";
};

TEST_F(PlayedLogProcessTest, AKilledRunsPlayIsWrittenAtTheNextStartAndAClosedRunWritesItsOwn) {
  ProgramRun first(state_.path(), clip_);
  ASSERT_TRUE(first.playing());

  // Another instance starting meanwhile takes nothing of the first, which is alive.
  {
    FakeClock clock;
    PlayedLog other(clock, folder_.string(), [](const std::string&) {});
  }
  EXPECT_TRUE(rows().empty());

  // A kill skips the child's shutdown, so the journal of the started play stays on disk.
  first.kill();
  EXPECT_EQ(journals(), 1);

  ProgramRun second(state_.path(), clip_);
  ASSERT_TRUE(second.playing());
  std::vector<Row> played = rows();
  ASSERT_EQ(played.size(), 1u);
  // The recovered row holds only what was known at the start: no end time, no played seconds.
  EXPECT_EQ(played[0].at("ended_by"), "unknown");
  EXPECT_EQ(played[0].at("end"), "");
  EXPECT_EQ(played[0].at("played_seconds"), "");
  EXPECT_EQ(played[0].at("started_by"), "schedule");
  EXPECT_NE(played[0].at("scheduled"), "");
  EXPECT_EQ(played[0].at("title"), "Long");
  EXPECT_EQ(played[0].at("file"), clip_.string());

  EXPECT_EQ(second.close(), 0);
  played = rows();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].at("ended_by"), "unknown");
  EXPECT_EQ(played[1].at("ended_by"), "exit");
  EXPECT_EQ(played[1].at("started_by"), "schedule");
  EXPECT_NE(played[1].at("end"), "");
  EXPECT_NE(played[1].at("played_seconds"), "");
  // Both starts use the same text form, so a greater string here means a later start.
  EXPECT_GT(played[1].at("start"), played[0].at("start"));
  EXPECT_EQ(journals(), 0);
}

}  // namespace
