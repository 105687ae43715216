/*
 * Runs the main window with its played log redirected into a temporary XDG_STATE_HOME, and reads
 * back the rows the writer produces under tollmere/played. There is one file per local day, named
 * by playedLogFileName from the fake clock. The fake clock drives both the schedule and the row
 * times. Play states are pushed into the fake main player by hand, so each row's start, lateness
 * and end follow from set times. The tests cover how rows record their start and end, closing
 * during play, an unwritable folder, and the menu item that opens the folder.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/PlayedLogFormat.h"
#include "platform/CodePage.h"
#include "tests/MainWindowFixture.h"
#include "tests/PlayedLogFiles.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;
using State = MediaPlayer::PlayState;

/// The main window with its played log in a state folder of the test's own.
class MainWindowPlayedLog : public MainWindow {
 protected:
  // The variable is set before createForm, so the window built there finds its state folder inside
  // `state`; the previous value is kept for the destructor.
  MainWindowPlayedLog() : savedStateHome_(qgetenv("XDG_STATE_HOME")) {
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    // A +9 h offset, so that local time, and with it the log file's name, differs from UTC.
    clock.utcOffsetSeconds = 9 * 3600;
    createForm();
  }
  ~MainWindowPlayedLog() override {
    // The window is destroyed while the redirect still holds, since its end waits for the writer.
    form.reset();
    qputenv("XDG_STATE_HOME", savedStateHome_);
  }

  std::vector<Row> rows(size_t count) {
    const fs::path path = folder / playedLogFileName(clock.localTime());
    // Polls until at least `count` rows exist; on timeout it returns what is there, and the
    // callers check the size.
    waitFor([&] { return playedRows(path).size() >= count; });
    return playedRows(path);
  }
  // The tags' trailing 2 is what row b later reports as duration_seconds "2.0".
  void tags(const std::string& file) { mainPlayer->tags[file] = {"title " + file, "artist " + file, "album", "", 2}; }

  QTemporaryDir state;
  fs::path folder = fs::path(state.path().toStdString()) / "tollmere" / "played";

 private:
  QByteArray savedStateHome_;
};

TEST_F(MainWindowPlayedLog, TheClocksStartAndADoubleClickedReplacementAreTold) {
  add("a.ogg", 10, 0);
  TListItemEx* b = add("b.ogg", 11, 0);
  tags("a.ogg");
  tags("b.ogg");
  // Scheduled for 10:00 and fired at 10:00:00.120. Playing is reported at .350, giving late_ms 350
  // counted from the scheduled minute. Replaced at 10:00:30, a played for 29.65 s, shown as
  // "29.7".
  clock.set(10, 0, 0, 120);
  form->Timer1Timer();
  ASSERT_EQ(mainPlayer->url(), "a.ogg");
  clock.set(10, 0, 0, 350);
  mainPlayer->changeState(State::kPlaying);
  clock.set(10, 0, 30);
  select(b);
  form->ListView1DblClick();
  ASSERT_EQ(mainPlayer->url(), "b.ogg");
  clock.set(10, 0, 30, 100);
  mainPlayer->changeState(State::kPlaying);
  clock.set(10, 0, 32, 100);
  // Ending and then stopping makes b's row end as "end"; it played from 30.100 to 32.100, giving
  // 2.0 s.
  mainPlayer->changeState(State::kMediaEnded);
  mainPlayer->changeState(State::kStopped);

  const std::vector<Row> played = rows(2);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].at("file"), "a.ogg");
  EXPECT_EQ(played[0].at("title"), "title a.ogg");
  EXPECT_EQ(played[0].at("artist"), "artist a.ogg");
  EXPECT_EQ(played[0].at("started_by"), "schedule");
  EXPECT_EQ(played[0].at("scheduled"), "10:00");
  EXPECT_EQ(played[0].at("late_ms"), "350");
  EXPECT_EQ(played[0].at("ended_by"), "next");
  EXPECT_EQ(played[0].at("played_seconds"), "29.7");
  EXPECT_EQ(played[1].at("file"), "b.ogg");
  EXPECT_EQ(played[1].at("started_by"), "operator");
  EXPECT_EQ(played[1].at("scheduled"), "");
  EXPECT_EQ(played[1].at("ended_by"), "end");
  EXPECT_EQ(played[1].at("played_seconds"), "2.0");
  EXPECT_EQ(played[1].at("duration_seconds"), "2.0");
}

TEST_F(MainWindowPlayedLog, ClosingTheWindowWhileAClipPlaysEndsItAsExit) {
  select(add("a.ogg", 10, 0));
  clock.set(12, 0, 0);
  form->ListView1DblClick();
  mainPlayer->changeState(State::kPlaying);
  clock.set(12, 0, 7);
  form.reset();  // the window's end waits for the writer
  const std::vector<Row> played = playedRows(folder / playedLogFileName(clock.localTime()));
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].at("ended_by"), "exit");
  EXPECT_EQ(played[0].at("played_seconds"), "7.0");
  // The player is stopped only after its row was closed as "exit".
  EXPECT_EQ(mainPlayer->state, State::kStopped);  // stopped after its row was ended
}

TEST_F(MainWindowPlayedLog, AFolderThatCannotBeWrittenIsToldOnceInAWarningBalloon) {
  form.reset();
  fs::remove_all(folder);
  // A plain file where the folder should be, so the folder cannot be created.
  std::ofstream(folder) << "in the way";
  createForm();
  const auto warnings = [this] {
    int count = 0;
    for (const FakeNotifyShell::Call& call : shell.calls)
      count += fromCodePage(call.data.infoTitle) == "再生履歴を保存できません" && call.data.info[0] &&
               call.data.infoFlags == kNiifWarning;
    return count;
  };
  select(add("a.ogg", 10, 0));
  // Two plays give two failed writes, but only one warning is expected.
  for (int i = 0; i < 2; ++i) {
    form->ListView1DblClick();
    mainPlayer->changeState(State::kPlaying);
    mainPlayer->changeState(State::kStopped);
  }
  ASSERT_TRUE(waitFor([&] { return warnings() == 1; }));
  const FakeNotifyShell::Call& warning = shell.calls.back();
  EXPECT_NE(fromCodePage(warning.data.info).find("tollmere/played"), std::string::npos) << warning.data.info;
  EXPECT_TRUE(dialogs.errors.empty());

  // Playout is not held: the next scheduled entry starts as ever.
  add("b.ogg", 10, 1);
  clock.set(10, 1, 0);
  form->Timer1Timer();
  EXPECT_EQ(mainPlayer->url(), "b.ogg");

  // The alerts' balloons keep their own icon.
  form->ComboBox1->setCurrentIndex(1);
  form->Button2Click();
  EXPECT_EQ(shell.calls.back().data.infoFlags, kNiifInfo);

  // With the blocking file gone, the two rows of the earlier plays reach the log, and no further
  // warning appears.
  fs::remove(folder);
  EXPECT_EQ(rows(2).size(), 2u);
  EXPECT_EQ(warnings(), 1);
}

TEST_F(MainWindowPlayedLog, TheScheduleMenuOpensThePlayedLogsFolder) {
  EXPECT_TRUE(form->PopupMenu3->actions().contains(form->OpenPlayedLog1));
  EXPECT_EQ(form->OpenPlayedLog1->text().toStdString(), "再生履歴を開く");
  // The folder is removed first, to show that opening it also creates it.
  fs::remove_all(folder);
  form->OpenPlayedLog1->trigger();
  EXPECT_EQ(files.shown, (std::vector<std::string>{folder.string()}));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(dialogs.errors.empty());
  // When the file manager refuses, the failure goes to an error dialog.
  files.refuse = true;
  form->OpenPlayedLog1->trigger();
  EXPECT_EQ(dialogs.errors, (std::vector<std::string>{"no file manager"}));
}

}  // namespace
