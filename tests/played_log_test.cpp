/*
 * Checks the played log end to end: the fake player's state, error and repeat events are routed
 * into a PlayedLog, a fake clock fixes each event's time, and the rows the log writes into day
 * files in a temporary folder are read back and compared. Each test hands a clip over with
 * handOver the way the window does, then drives the player through its states. Rows reach the file
 * only after a delay, so tests poll for them, except after the log is destroyed. The cases cover
 * how plays start and end, lateness against the air time, day and offset stamping, unwritable
 * folders, and two logs on one folder.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/PlayedLog.h"
#include "app/PlayedLogWriter.h"
#include "tests/FakeClock.h"
#include "tests/FakeMediaPlayer.h"
#include "tests/PlayedLogFiles.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;
using State = MediaPlayer::PlayState;

/// A played log on the events of a fake main player, driven by a fake clock.
class PlayedLogTest : public testing::Test {
 protected:
  // Clip A has full tags and a 180-second duration; clip B has an empty album and a zero duration,
  // which the tests expect as empty columns. The handlers read `log` only when an event fires, so
  // a log rebuilt with makeLog gets later events without rebinding.
  PlayedLogTest() {
    player.tags["/music/a.ogg"] = {"Title A", "Artist A", "Album A", "03:00", 180.0};
    player.tags["/music/b.ogg"] = {"Title B", "Artist B", "", "", 0};
    player.setPlayStateHandler([this](int state) { log->playStateChanged(state, player); });
    player.setErrorHandler([this](const std::string&) { log->clipFailed(); });
    player.setRepeatHandler([this] { log->clipRepeated(player); });
    // 9 × 3600 = 32400 seconds, which every timestamp shows as +09:00.
    clock.utcOffsetSeconds = 9 * 3600;
    at(9, 0, 0);
    log = makeLog();
  }

  // Each log reports write failures through this callback into failures; one test checks that a
  // second failure in the same run is not reported.
  std::unique_ptr<PlayedLog> makeLog() {
    return std::make_unique<PlayedLog>(clock, folder.string(),
                                       [this](const std::string& reason) { failures.push_back(reason); });
  }

  // The day can only vary within the fixture's month, so crossing into another month sets
  // clock.value with dayCount directly.
  void at(int hour, int minute, int second, int ms = 0, unsigned day = 17) {
    clock.value = dayCount(2026, 12, day, hour, minute, second, ms);
  }
  /// Hands the player a clip as the window does.
  void give(const std::string& file, std::optional<int> airMinute = std::nullopt) {
    // An air minute makes the start the schedule's, no air minute the operator's; 600 minutes is
    // recorded as scheduled 10:00 and 540 as 09:00. The handover is held until the player is
    // stopped and given the new URL, and the tests expect a clip stopped this way to end as next,
    // not stop.
    const auto handover = log->handOver(
        {airMinute ? StartedBy::kSchedule : StartedBy::kOperator, airMinute, file});
    player.stop();
    player.setUrl(file);
  }
  /// Waits until the day's file holds `count` rows, and returns them.
  std::vector<Row> rows(size_t count, const std::string& day = "2026-12-17.csv") {
    const fs::path path = folder / day;
    // waitFor waits for at least count rows, so callers assert the exact size afterwards to catch
    // extra rows.
    waitFor([&] { return playedRows(path).size() >= count; });
    return playedRows(path);
  }

  // Declared before folder, which reads its path, and destroyed after log, so the log's writer is
  // gone before the temporary tree is removed.
  QTemporaryDir dir;
  fs::path folder = fs::path(dir.path().toStdString()) / "tollmere" / "played";
  FakeClock clock;
  FakeMediaPlayer player;
  std::vector<std::string> failures;
  std::unique_ptr<PlayedLog> log;
};

TEST_F(PlayedLogTest, ScheduledStartCarriesItsAirTimeAndLateness) {
  at(10, 0, 0, 250);
  give("/music/a.ogg", 600);
  // The play starts when the player reports playing, not at the handover: late_ms is the 480 ms
  // from the air time 10:00:00.000 to this state change, and the handover at 250 ms appears
  // nowhere.
  at(10, 0, 0, 480);
  player.changeState(State::kPlaying);
  at(10, 3, 0, 480);
  player.changeState(State::kMediaEnded);
  // The stop after the media's end adds no second row and leaves ended_by as end.
  player.changeState(State::kStopped);

  const std::vector<Row> played = rows(1);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0], (Row{{"start", "2026-12-17T10:00:00.480+09:00"},
                            {"end", "2026-12-17T10:03:00.480+09:00"},
                            {"played_seconds", "180.0"},
                            {"scheduled", "10:00"},
                            {"late_ms", "480"},
                            {"started_by", "schedule"},
                            {"ended_by", "end"},
                            {"title", "Title A"},
                            {"artist", "Artist A"},
                            {"album", "Album A"},
                            {"duration_seconds", "180.0"},
                            {"file", "/music/a.ogg"}}));
  EXPECT_TRUE(failures.empty());
}

TEST_F(PlayedLogTest, PauseAndResumeStayOnePlayAndTheOperatorsStopEndsIt) {
  give("/music/b.ogg");
  at(9, 0, 1);
  player.changeState(State::kPlaying);
  at(9, 0, 11);
  player.changeState(State::kPaused);
  at(9, 0, 41);
  player.changeState(State::kPlaying);
  at(9, 0, 45, 500);
  player.changeState(State::kBuffering);
  at(9, 0, 47, 500);
  player.changeState(State::kPlaying);
  at(9, 1, 1);
  player.changeState(State::kStopped);

  const std::vector<Row> played = rows(1);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].at("start"), "2026-12-17T09:00:01.000+09:00");
  EXPECT_EQ(played[0].at("end"), "2026-12-17T09:01:01.000+09:00");
  // Only time spent playing counts: 10 s from 00:01 to 00:11, 4.5 s from 00:41 to 00:45.5 and 13.5
  // s from 00:47.5 to 01:01 make 28.0. The pause and the 2 s of buffering are left out, while
  // start and end span the whole minute.
  EXPECT_EQ(played[0].at("played_seconds"), "28.0");
  EXPECT_EQ(played[0].at("started_by"), "operator");
  EXPECT_EQ(played[0].at("ended_by"), "stop");
  // Clip B has no air minute, no album and a zero duration, so these columns stay empty rather
  // than showing 0.
  EXPECT_EQ(played[0].at("scheduled"), "");
  EXPECT_EQ(played[0].at("late_ms"), "");
  EXPECT_EQ(played[0].at("duration_seconds"), "");
  EXPECT_EQ(played[0].at("album"), "");
}

TEST_F(PlayedLogTest, AClipHandedOverWhilePlayingReplacesIt) {
  give("/music/a.ogg", 540);
  player.changeState(State::kPlaying);
  at(9, 0, 30);
  give("/music/b.ogg");  // stops A, then opens B
  // A's 30.0 seconds run from 09:00:00 to the handover; B's play begins only when the player
  // reports playing 200 ms later.
  at(9, 0, 30, 200);
  player.changeState(State::kPlaying);
  at(9, 0, 40);
  player.changeState(State::kStopped);
  // Played again with the player's own button: the operator's, on the clip it holds.
  at(9, 0, 50);
  // Transitioning then playing on the clip the player already holds opens a third play without any
  // handover.
  player.changeState(State::kTransitioning);
  player.changeState(State::kPlaying);
  at(9, 0, 55);
  player.changeState(State::kStopped);

  const std::vector<Row> played = rows(3);
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].at("file"), "/music/a.ogg");
  EXPECT_EQ(played[0].at("ended_by"), "next");
  EXPECT_EQ(played[0].at("played_seconds"), "30.0");
  EXPECT_EQ(played[1].at("file"), "/music/b.ogg");
  EXPECT_EQ(played[1].at("started_by"), "operator");
  EXPECT_EQ(played[1].at("ended_by"), "stop");
  EXPECT_EQ(played[2].at("file"), "/music/b.ogg");
  EXPECT_EQ(played[2].at("started_by"), "operator");
  EXPECT_EQ(played[2].at("start"), "2026-12-17T09:00:50.000+09:00");
}

TEST_F(PlayedLogTest, EachRepetitionIsAPlayOfItsOwn) {
  give("/music/a.ogg", 540);
  player.changeState(State::kPlaying);
  at(9, 3, 0);
  // Each repeat ends the running play as end and opens the next at the same instant, so three runs
  // of 180 s become three rows.
  player.repeat();
  at(9, 6, 0);
  player.repeat();
  at(9, 9, 0);
  player.changeState(State::kMediaEnded);
  player.changeState(State::kStopped);

  const std::vector<Row> played = rows(3);
  ASSERT_EQ(played.size(), 3u);
  const char* starts[] = {"09:00:00", "09:03:00", "09:06:00"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(played[i].at("start"), std::string("2026-12-17T") + starts[i] + ".000+09:00");
    EXPECT_EQ(played[i].at("ended_by"), "end");
    EXPECT_EQ(played[i].at("played_seconds"), "180.0");
    EXPECT_EQ(played[i].at("title"), "Title A");
    // The playout clock started the first run; the repeat button the others.
    EXPECT_EQ(played[i].at("started_by"), i == 0 ? "schedule" : "operator");
    EXPECT_EQ(played[i].at("scheduled"), i == 0 ? "09:00" : "");
  }
}

TEST_F(PlayedLogTest, AClipThatFailsWhilePlayingEndsInError) {
  give("/music/a.ogg");
  player.changeState(State::kPlaying);
  at(9, 0, 12, 300);
  player.fail("Internal data stream error.");
  const std::vector<Row> played = rows(1);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].at("ended_by"), "error");
  // From playing at 09:00:00 to the error at 09:00:12.300.
  EXPECT_EQ(played[0].at("played_seconds"), "12.3");
}

TEST_F(PlayedLogTest, AClipThatNeverPlaysLeavesNoRowAndNoStartBehind) {
  // Fails while opening: no play, and the schedule's start is not handed to the next play.
  give("/music/a.ogg", 540);
  player.fail("Could not determine type of stream.");
  // Refused outright.
  player.refuseUrl = true;
  // The refusal is a player flag, so the throw comes after handOver has run and the handover is
  // released during unwinding. The row below shows that neither minute 540 nor 541 reached a later
  // play.
  EXPECT_THROW(give("/music/b.ogg", 541), Exception);
  player.refuseUrl = false;
  // The operator presses play on the clip the player holds.
  at(9, 2, 0);
  player.changeState(State::kTransitioning);
  player.changeState(State::kPlaying);
  at(9, 2, 10);
  player.changeState(State::kStopped);

  const std::vector<Row> played = rows(1);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].at("started_by"), "operator");
  EXPECT_EQ(played[0].at("scheduled"), "");
  // The player still holds A, since B was refused.
  EXPECT_EQ(played[0].at("file"), "/music/a.ogg");
}

TEST_F(PlayedLogTest, ClosingEndsThePlayOnAirAndIgnoresTheShutDownsEvents) {
  give("/music/a.ogg");
  player.changeState(State::kPlaying);
  at(9, 0, 5);
  // programClosing comes before the shutdown's stop and close, so the play ends as exit at
  // 09:00:05 and those later events add nothing.
  log->programClosing();
  player.stop();
  player.close();
  log.reset();  // the writer writes what waits before it ends
  const std::vector<Row> played = playedRows(folder / "2026-12-17.csv");
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].at("ended_by"), "exit");
  EXPECT_EQ(played[0].at("end"), "2026-12-17T09:00:05.000+09:00");
  EXPECT_EQ(played[0].at("played_seconds"), "5.0");
  // A clean end leaves no journal for the next start to find.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename(), "2026-12-17.csv");
}

TEST_F(PlayedLogTest, APlayBelongsToTheDayItStarted) {
  clock.utcOffsetSeconds = 3600;
  at(23, 59, 58, 0, 31);
  give("/music/a.ogg");
  player.changeState(State::kPlaying);
  clock.value = dayCount(2027, 1, 1, 0, 0, 3);
  player.changeState(State::kStopped);

  // The play started before midnight, so its row goes to that day's file although it ended after;
  // 23:59:58 to 00:00:03 is 5.0 s.
  const std::vector<Row> played = rows(1, "2026-12-31.csv");
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].at("start"), "2026-12-31T23:59:58.000+01:00");
  EXPECT_EQ(played[0].at("end"), "2027-01-01T00:00:03.000+01:00");
  EXPECT_EQ(played[0].at("played_seconds"), "5.0");
  EXPECT_FALSE(fs::exists(folder / "2027-01-01.csv"));
}

TEST_F(PlayedLogTest, OffsetsAreRightOnBothSidesOfASummerTimeChange) {
  // Spring forward at 02:00 winter time, fall back at 03:00 summer time (central Europe).
  clock.utcOffsetSeconds = 3600;
  clock.value = dayCount(2026, 3, 29, 1, 59, 50);
  give("/music/a.ogg");
  player.changeState(State::kPlaying);
  // The offset changes together with the wall clock. In UTC both plays run from 00:59:50 to
  // 01:00:10, so each is 20.0 s, although the local readings differ by 3620 s in spring and by
  // minus 3580 s in autumn.
  clock.utcOffsetSeconds = 7200;
  clock.value = dayCount(2026, 3, 29, 3, 0, 10);
  player.changeState(State::kStopped);

  clock.value = dayCount(2026, 10, 25, 2, 59, 50);
  give("/music/b.ogg");
  player.changeState(State::kPlaying);
  clock.utcOffsetSeconds = 3600;
  clock.value = dayCount(2026, 10, 25, 2, 0, 10);
  player.changeState(State::kStopped);

  std::vector<Row> spring = rows(1, "2026-03-29.csv");
  ASSERT_EQ(spring.size(), 1u);
  EXPECT_EQ(spring[0].at("start"), "2026-03-29T01:59:50.000+01:00");
  EXPECT_EQ(spring[0].at("end"), "2026-03-29T03:00:10.000+02:00");
  EXPECT_EQ(spring[0].at("played_seconds"), "20.0");
  std::vector<Row> autumn = rows(1, "2026-10-25.csv");
  ASSERT_EQ(autumn.size(), 1u);
  EXPECT_EQ(autumn[0].at("start"), "2026-10-25T02:59:50.000+02:00");
  EXPECT_EQ(autumn[0].at("end"), "2026-10-25T02:00:10.000+01:00");
  EXPECT_EQ(autumn[0].at("played_seconds"), "20.0");
}

TEST_F(PlayedLogTest, AFolderThatCannotBeWrittenKeepsRowsUntilItCan) {
  // No log is alive while the folder is swapped for a file.
  log.reset();
  // A file where the folder should be: no user, root included, can make the folder.
  fs::remove_all(folder);
  std::ofstream(folder) << "in the way";
  log = makeLog();
  for (const char* file : {"/music/a.ogg", "/music/b.ogg"}) {
    give(file);
    player.changeState(State::kPlaying);
    // clock.value is a day count, so 10/86400 of a day is ten seconds of play.
    clock.value += 10.0 / 86400;
    player.changeState(State::kStopped);
  }
  // The result of waitFor is asserted, so a failure report that never arrives fails the test here.
  ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
  EXPECT_NE(failures[0].find(folder.string()), std::string::npos) << failures[0];

  // Once the file is gone, the rows kept in the meantime reach the day file in the order they were
  // played.
  fs::remove(folder);
  const std::vector<Row> played = rows(2);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].at("file"), "/music/a.ogg");
  EXPECT_EQ(played[1].at("file"), "/music/b.ogg");

  // Failing again later in the run tells no one twice.
  fs::remove_all(folder);
  std::ofstream(folder) << "in the way again";
  give("/music/a.ogg");
  player.changeState(State::kPlaying);
  player.changeState(State::kStopped);
  // The condition never holds, so this just waits past two retry intervals before the count is
  // checked.
  waitFor([] { return false; }, 2 * PlayedLogWriter::kRetryInterval.count() + 1);
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(PlayedLogTest, TwoLogsOnOneFolderKeepEveryRowWholeAndLeaveEachOthersPlayAlone) {
  FakeMediaPlayer other;
  // Clip C's title holds a comma and quotes and its album a CR LF, so its rows must be quoted to
  // come back as one row each.
  other.tags["/music/c.ogg"] = {"Title, \"C\"", "Artist C", "Line\r\nbreak", "", 0};
  give("/music/a.ogg");
  player.changeState(State::kPlaying);  // on air in the first log while the second starts
  std::unique_ptr<PlayedLog> second = makeLog();
  other.setPlayStateHandler([&](int state) { second->playStateChanged(state, other); });
  constexpr int kPlays = 200;
  for (int i = 0; i < kPlays; ++i) {
    {
      const auto handover = second->handOver({StartedBy::kOperator, std::nullopt, "/music/c.ogg"});
      other.setUrl("/music/c.ogg");
    }
    other.changeState(State::kPlaying);
    other.changeState(State::kStopped);
    // Each repeat ends the first log's play of A and opens another. The first log therefore writes
    // one row per loop plus one at the final stop: 201 rows, against 200 from the second log, 401
    // in all.
    player.repeat();
  }
  second.reset();
  player.changeState(State::kStopped);
  log.reset();

  std::vector<std::string> header;
  const std::vector<Row> played = playedRows(folder / "2026-12-17.csv", &header);
  EXPECT_EQ(header.size(), 12u);
  ASSERT_EQ(played.size(), 2u * kPlays + 1);
  int fromFirst = 0, fromSecond = 0;
  for (const Row& row : played) {
    EXPECT_EQ(row.count("#fields"), 0u);
    // No row may end as unknown, although the first log had A open when the second log started.
    EXPECT_NE(row.at("ended_by"), "unknown");
    if (row.at("file") == "/music/a.ogg") ++fromFirst;
    if (row.at("file") == "/music/c.ogg" && row.at("title") == "Title, \"C\"" && row.at("album") == "Line\r\nbreak")
      ++fromSecond;
  }
  EXPECT_EQ(fromFirst, kPlays + 1);
  EXPECT_EQ(fromSecond, kPlays);
}

}  // namespace
