/*
 * Drives the main window's schedule menus, file dialogs and restart recovery against the fakes of
 * the MainWindow fixture (dialogs, probe, shell, clock). Each helper queues dialog answers first
 * and then triggers a menu action, because the fake dialogs use up those answers while the handler
 * runs. The list is read back as row values, check states and tray balloon texts. The tests cover
 * a save and reopen round trip, the replace/add/cancel choice, foreign playlists, files that fail
 * to open, which file name a save proposes, menu and shortcut wiring, and restarts after a clean
 * exit, a signal, a broken copy, a second window and a SIGKILL. The kill test runs this same
 * binary again as a child process, with a disabled test selected and the state folder passed in an
 * environment variable.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/ScheduleFile.h"
#include "app/ScheduleList.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Folder.h"
#include "tests/MainWindowFixture.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

class ScheduleFiles : public MainWindow {
 protected:
  // Test files live in settingsDir, the fixture's settings folder, so each test's files stay apart
  // from the state folder that recovery uses.
  std::string file(const std::string& name) { return settingsDir.filePath(QString::fromStdString(name)).toStdString(); }
  void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // Reads through openFolder on the parent directory, the same way the code under test reads. A
  // missing file comes back as an empty string instead of failing the test.
  std::string readFile(const std::string& path) {
    const auto place = fs::path(path);
    return openFolder(place.parent_path().string())->read(place.filename().string()).value_or("");
  }
  std::vector<ScheduleRow> rows() {
    std::vector<ScheduleRow> result;
    // Each shared row is copied out of the snapshot, so two snapshots compare by their values and
    // not by pointer identity.
    for (const auto& row : scheduleSnapshot(*form->ListView1)) result.push_back(*row);
    return result;
  }
  std::vector<bool> armed() {
    std::vector<bool> result;
    // One flag per list entry in list order, taken from checked(). True means the entry is armed.
    for (int i = 0; i < form->ListView1->count(); ++i) result.push_back(entryAt(i)->checked());
    return result;
  }
  std::vector<std::string> balloons() {
    std::vector<std::string> texts;
    // Only shell calls that carry the kNifInfo flag and non-empty info text count as balloons. The
    // text is converted from the code page, so it can be compared with UTF-8 literals.
    for (const auto& call : shell.calls) {
      if ((call.data.flags & kNifInfo) && call.data.info[0]) texts.push_back(fromCodePage(call.data.info));
    }
    return texts;
  }
  // The optional answer is the button index for the replace/add/cancel question. That question is
  // only asked when the list already has rows, so an answer left unused stays queued.
  void openFromMenu(const std::string& path, std::optional<int> answer = std::nullopt) {
    dialogs.fileAnswers.push_back(path);
    if (answer) dialogs.choiceAnswers.push_back(*answer);
    form->OpenSchedule1->trigger();
  }
  void saveFromMenu(const std::string& path) {
    dialogs.fileAnswers.push_back(path);
    form->SaveSchedule1->trigger();
  }
  // A schedule with a bit of everything: armed and not, shifted, half made.
  void buildSchedule() {
    add("/m/朝の番組.ogg", 7, 5);
    add("relative, \"quoted\".ogg", 9, 30)->setChecked(false);
    // The refused URL makes BitBtn1Click throw after the row has been added, which leaves a third,
    // half-made entry. The errors are then cleared so later checks see only their own.
    probe->refusedUrls = {"/m/broken.ogg"};
    form->Edit1->setText("/m/broken.ogg");
    form->SpinEdit1->setValue(12);
    EXPECT_THROW(form->BitBtn1Click(), Exception);
    probe->refusedUrls.clear();
    dialogs.errors.clear();
  }
  /// Runs the posted snapshot, as the event loop does after each handler.
  void settle() { QTest::qWait(1); }
};

// The rows saved from one window must come back equal in a fresh window. The filter checks that
// the save dialog offers only the schedule type plus all files.
TEST_F(ScheduleFiles, SavedScheduleOpensAsItWas) {
  buildSchedule();
  const std::vector<ScheduleRow> before = rows();
  ASSERT_EQ(before.size(), 3u);
  saveFromMenu(file("day.m3u8"));
  EXPECT_EQ(dialogs.filters.back(), "スケジュール(*.m3u8)|*.m3u8|すべてのファイル(*.*)|*.*");
  EXPECT_TRUE(isScheduleFile(readFile(file("day.m3u8"))));

  // createForm replaces the window, so the list starts empty. Opening into an empty list must not
  // ask the question.
  createForm();
  ASSERT_EQ(form->ListView1->count(), 0);
  openFromMenu(file("day.m3u8"));
  EXPECT_EQ(rows(), before);
  EXPECT_TRUE(dialogs.choices.empty()) << "an empty schedule is filled without asking";
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ScheduleFiles, OpeningIntoARowsAsksToReplaceOrAdd) {
  add("/m/a.ogg", 8, 0);
  saveFromMenu(file("one.m3u8"));
  form->BitBtn2Click();  // nothing selected: Delete does nothing
  // Rows appear in air-time order. With add (1), the file's 8:00 row falls between 7:00 and 9:00.
  // With replace (0), only the file's row is left. Cancel (2) and a closed dialog (-1) leave the
  // list unchanged.
  const struct {
    int answer;
    Texts paths;
  } cases[] = {
      {0, {"/m/a.ogg"}},
      {1, {"/m/b.ogg", "/m/a.ogg", "/m/c.ogg"}},
      {2, {"/m/b.ogg", "/m/c.ogg"}},
      {-1, {"/m/b.ogg", "/m/c.ogg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    createForm();
    add("/m/c.ogg", 9, 0);
    add("/m/b.ogg", 7, 0);
    // A row is selected first so that the replace case can show that no tracked entry survives the
    // replacement.
    select(entryAt(0));
    dialogs.choices.clear();
    openFromMenu(file("one.m3u8"), c.answer);
    ASSERT_EQ(dialogs.choices.size(), 1u);
    EXPECT_EQ(dialogs.choices[0].buttons, (Texts{"置き換え", "追加", "キャンセル"}));
    EXPECT_EQ(paths(), c.paths);
    if (c.answer == 0) {
      EXPECT_EQ(form->trackedEntry(), nullptr);
    }
  }
}

TEST_F(ScheduleFiles, ForeignPlaylistArrivesUnarmedAtMidnightAndListsWhatCouldNotBeRead) {
  add("/m/noon.ogg", 12, 0);
  const std::string list = file("other.m3u");
  writeFile(list, "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:10,x - y\r\none.ogg\r\nfile:///m/missing.ogg\r\n"
                  "http://radio.example/live\r\n");
  const std::string one = settingsDir.filePath("one.ogg").toStdString();
  for (const std::string& path : {one, std::string("http://radio.example/live")}) {
    probe->tags[path] = {"T", "A", "", "0:05"};
  }
  // The probe refuses the missing file. That entry stays without a caption or sub-items and is
  // reported in one message box listing the count and the reason, not as an error.
  probe->refusedUrls = {"/m/missing.ogg"};
  openFromMenu(list, 1);
  // The three imported entries are unarmed at 00:00, so they sort ahead of the existing 12:00 row.
  EXPECT_EQ(paths(), (Texts{"/m/missing.ogg", one, "http://radio.example/live", "/m/noon.ogg"}));
  EXPECT_EQ(armed(), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(entryAt(1)->caption(), "00:00");
  EXPECT_EQ(entryAt(0)->caption(), "") << "the failed clip stays half made";
  EXPECT_EQ(entryAt(0)->subItemCount(), 0);
  EXPECT_TRUE(dialogs.errors.empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            "次のファイルを読み込めませんでした（1 件）\n/m/missing.ogg : Resource not found.");
  EXPECT_EQ(dialogs.filters[0],
            "プレイリスト(*.m3u8;*.m3u;*.xspf)|*.m3u8;*.m3u;*.xspf|すべてのファイル(*.*)|*.*");
}

// Two files cannot be opened: one that does not exist, and a schedule file that the reader
// rejects. Each must produce exactly one error and leave the list untouched, even though a replace
// answer is queued.
TEST_F(ScheduleFiles, FilesThatCannotBeOpenedChangeNothing) {
  add("/m/a.ogg", 8, 0);
  const std::string cut = file("cut.m3u8");
  writeFile(cut, "#EXTM3U\n#TOLLMERE-SCHEDULE:1\n#TOLLMERE-ENTRY:air=1,armed=1,file=/x,caption=\n");
  for (const std::string& path : {file("absent.m3u8"), cut}) {
    dialogs.errors.clear();
    openFromMenu(path, 0);
    EXPECT_EQ(paths(), Texts{"/m/a.ogg"});
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.choices.empty()) << "nothing is asked before the file is read";
  }
}

TEST_F(ScheduleFiles, SaveProposesTheLastFileOpenedOrSaved) {
  add("/m/a.ogg", 8, 0);
  saveFromMenu(file("first.m3u8"));
  saveFromMenu(file("second.m3u8"));
  dialogs.fileAnswers.push_back(std::nullopt);
  form->SaveSchedule1->trigger();
  openFromMenu(file("first.m3u8"), 2);  // cancelled: nothing opened
  dialogs.fileAnswers.push_back(std::nullopt);
  form->SaveSchedule1->trigger();
  openFromMenu(file("first.m3u8"), 1);
  form->OpenPreviousSchedule1->trigger();  // the state folder's copy is not proposed
  dialogs.fileAnswers.push_back(std::nullopt);
  form->SaveSchedule1->trigger();
  EXPECT_EQ(dialogs.proposals, (Texts{"", file("first.m3u8"), file("second.m3u8"),
                                      file("second.m3u8"), file("first.m3u8")}));
}

TEST_F(ScheduleFiles, MenuOnTheListAndKeysOnTheWindow) {
  Texts items;
  // The popup lists open, save, open previous schedule and open play history, in that order.
  for (QAction* action : form->PopupMenu3->actions()) items.push_back(action->text().toStdString());
  EXPECT_EQ(items, (Texts{"スケジュールを開く...", "スケジュールを保存...", "前回のスケジュールを開く",
                          "再生履歴を開く"}));
  showActive();
  // The context menu, asked for by the pointer over the rows and by the keyboard on the list.
  const struct {
    QWidget* target;
    QContextMenuEvent::Reason reason;
  } asks[] = {{form->ListView1->viewport(), QContextMenuEvent::Mouse},
              {form->ListView1, QContextMenuEvent::Keyboard}};
  for (const auto& ask : asks) {
    // The same point is given both in the target's own coordinates and in global coordinates, as a
    // real context menu request carries both.
    QContextMenuEvent event(ask.reason, QPoint(20, 20), ask.target->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(ask.target, &event);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->PopupMenu3->isVisible(); }, 10000)) << ask.reason;
    form->PopupMenu3->hide();
  }
  form->Edit1->setFocus();
  // Ctrl+O and Ctrl+S pressed in the edit box still reach the window. Each opens one dialog, and
  // the order of the filters shows that open ran before save.
  QTest::keyClick(form->Edit1, Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(form->Edit1, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs.filters.size(), 2u);
  // Each of these six kana takes 3 bytes in UTF-8, so 18 bytes is exactly the word that starts
  // each filter.
  EXPECT_EQ(dialogs.filters[0].substr(0, 18), "プレイリスト");
  EXPECT_EQ(dialogs.filters[1].substr(0, 18), "スケジュール");
}

// A normal close is followed by an empty start with no balloon. The previous-schedule menu item
// then brings back exactly the rows from before.
TEST_F(ScheduleFiles, CleanExitStartsEmptyAndThePreviousScheduleComesBack) {
  buildSchedule();
  const std::vector<ScheduleRow> before = rows();
  createForm();
  EXPECT_EQ(form->ListView1->count(), 0);
  EXPECT_TRUE(balloons().empty());
  form->OpenPreviousSchedule1->trigger();
  EXPECT_EQ(rows(), before);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ScheduleFiles, RunClosedBySignalIsRestoredBeforeTheFirstTick) {
  buildSchedule();
  dialogs.inputAnswers.push_back("7");
  form->Button3Click();  // a bulk shift: air times off the fixed date
  // The bulk shift posts a snapshot. Running it first makes sure the rows compared later include
  // the shifted times.
  settle();
  const std::vector<ScheduleRow> before = rows();
  // After a close by signal, the next window restores all three rows by itself and says so in a
  // single balloon.
  form->closeBySignal();
  EXPECT_TRUE(form->closedBySignal());
  createForm();
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(balloons(), Texts{"スケジュールを復元しました（3 件）"});
}

TEST_F(ScheduleFiles, BrokenRecoveryFileIsKeptAndTheStartIsEmpty) {
  add("/m/a.ogg", 8, 0);
  form->closeBySignal();
  // The window is destroyed before the copy is read and cut in half, so nothing writes the copy
  // again after it is damaged.
  form.reset();
  const std::string copy = stateFolder() + "/schedule.m3u8";
  const std::string bytes = readFile(copy);
  writeFile(copy, bytes.substr(0, bytes.size() / 2));
  createForm();
  EXPECT_EQ(form->ListView1->count(), 0);
  ASSERT_EQ(balloons().size(), 1u);
  // The single balloon names the file that the broken copy was kept as.
  EXPECT_NE(balloons()[0].find("schedule.unreadable-"), std::string::npos) << balloons()[0];
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(stateFolder())) {
    // Exactly one file starting with schedule.unreadable- must exist, and it must hold the
    // truncated bytes unchanged.
    if (entry.path().filename().string().rfind("schedule.unreadable-", 0) == 0) {
      ++kept;
      EXPECT_EQ(readFile(entry.path().string()), bytes.substr(0, bytes.size() / 2));
    }
  }
  EXPECT_EQ(kept, 1);
  createForm();
  // The shell keeps every call across windows, so a count still at one shows that the next restart
  // adds no second balloon.
  EXPECT_EQ(balloons().size(), 1u) << "said once: " << balloons().back();
}

TEST_F(ScheduleFiles, SecondWindowOnTheSameFolderKeepsNoCopy) {
  add("/m/first.ogg", 8, 0);
  settle();
  FakeNotifyShell otherShell;
  std::vector<std::unique_ptr<FakeMediaPlayer>> otherPlayers;
  // A second window shares everything with the first except the shell. Its warning balloon can
  // therefore be read on its own.
  auto second = std::make_unique<TForm1>(TForm1Platform{
      dialogs, clock,
      [&](const MediaPlayerSettings& settings, QWidget* parent) {
        otherPlayers.push_back(std::make_unique<FakeMediaPlayer>(settings));
        otherPlayers.back()->makeWidget(parent);
        return std::make_unique<BorrowedPlayer>(*otherPlayers.back());
      },
      http, protection, chime, otherShell, settingsDir.filePath("setting.ini").toStdString(),
      stateFolder(), files, outputs});
  ASSERT_FALSE(otherShell.calls.empty());
  EXPECT_EQ(fromCodePage(otherShell.calls.back().data.info),
            "Tollmere がもう一つ動いています。このウィンドウのスケジュールは復元用に保存されません");
  second.reset();
  // After the second window is gone, the first window's signal close and restart restore only the
  // first window's row. This shows the second window never wrote the copy.
  form->closeBySignal();
  createForm();
  EXPECT_EQ(paths(), Texts{"/m/first.ogg"});
}

// The child half of the kill test: makes changes, says "ready" once they are on disk, then waits
// to be killed.
TEST_F(ScheduleFiles, DISABLED_ChildMakesChangesAndWaits) {
  add("/m/armed.ogg", 10, 0);
  add("/m/disarmed.ogg", 11, 0)->setChecked(false);
  probe->tags["/m/dropped.ogg"] = {"D", "", "", "0:01"};
  // Dropping a file is the third change, on top of one armed and one disarmed row.
  form->KAddDrop1DropFiles(nullptr, nullptr, {"/m/dropped.ogg"});
  const std::string copy = stateFolder() + "/schedule.m3u8";
  // Polls for up to 3000 × 10 ms = 30 s until the copy holds three rows. Read errors caught while
  // the file is only partly written are ignored.
  for (int i = 0; i < 3000; ++i) {
    QTest::qWait(10);
    try {
      if (readScheduleFile(readFile(copy)).size() == 3) break;
    } catch (const std::exception&) {
    }
  }
  std::cout << "ready" << std::endl;
  while (true) QTest::qWait(100);
}

TEST_F(ScheduleFiles, KilledRunIsRestoredWithItsArmStatesAndTheArmedEntryStartsAtItsMinute) {
  form.reset();  // the child run owns the folder
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The environment variable passes this test's state folder to the child, so the child writes
  // where the parent will restore from.
  environment.insert("TOLLMERE_TEST_STATE", QString::fromStdString(stateFolder()));
  child.setProcessEnvironment(environment);
  // Runs this same binary with only the disabled child test selected.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests",
               "--gtest_filter=ScheduleFiles.DISABLED_ChildMakesChangesAndWaits"});
  ASSERT_TRUE(child.waitForStarted(60000));
  QByteArray output;
  while (!output.contains("ready") && child.waitForReadyRead(60000)) output += child.readAllStandardOutput();
  ASSERT_TRUE(output.contains("ready")) << output.toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  createForm();
  // The dropped file arrives unarmed and sorts first. The armed and disarmed states of the other
  // two survive the kill.
  EXPECT_EQ(paths(), (Texts{"/m/dropped.ogg", "/m/armed.ogg", "/m/disarmed.ogg"}));
  EXPECT_EQ(armed(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(balloons(), Texts{"スケジュールを復元しました（3 件）"});

  mainPlayer->state = MediaPlayer::kStopped;
  clock.set(10, 5, 0);  // its minute passed while the program was down
  // At 10:05, 10:00 has already passed, so nothing plays.
  form->Timer1Timer();
  EXPECT_EQ(mainPlayer->url(), "");
  // At the next 10:00, the armed entry plays and is disarmed, so no entry is left armed.
  clock.set(10, 0, 0, 0, 46001);  // the next day
  form->Timer1Timer();
  EXPECT_EQ(mainPlayer->url(), "/m/armed.ogg");
  EXPECT_EQ(armed(), (std::vector<bool>{false, false, false}));
}

}  // namespace
