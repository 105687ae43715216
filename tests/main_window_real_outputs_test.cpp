/*
 * Runs the real window, players, chime player and device list against a private PulseAudio daemon.
 * It checks which device sounds by the sinks in use and by the peak read from each sink. start
 * rebuilds the list and then the window from the fakes and setting.ini in `dir`. pick calls a
 * popup handler and triggers an item of its submenu. Sink A is unplugged by unloading its module.
 * The cases are: each player on its own sink; a playing clip moving to the default when its device
 * goes, without being interrupted; and the choice surviving a restart even when its device is
 * missing.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/AudioOutputs.h"
#include "platform/MediaPlayer.h"
#include "platform/SoundPlayer.h"
#include "tests/FakeClock.h"
#include "tests/FakeDataProtection.h"
#include "tests/FakeDialogs.h"
#include "tests/FakeFileManager.h"
#include "tests/FakeHttpClient.h"
#include "tests/FakeNotifyShell.h"
#include "tests/MediaFixtures.h"
#include "tests/PulseAudioServer.h"
#include "tests/WaitFor.h"

namespace {

using Names = std::vector<std::string>;

// On a 32767 full scale, 1000 is about -30 dBFS: 20·log10(1000/32767) ≈ -30.3.
constexpr int kSoundPeak = 1000;
// The message names the device by its description "Studio". When A is absent from the start, the
// message names it "A", as no description is known then.
constexpr char kUnavailableA[] = "出力先「Studio」が使えないため、既定の出力で再生しています";

// The main window on a private PulseAudio daemon with the sinks Desk (the default), A ("Studio")
// and B ("Cue"): real players, the real chime player and the real device list.
class RealOutputs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps concurrent runs from sharing the folder.
    folder_ = std::filesystem::temp_directory_path() / ("main_window_real_outputs_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    // 30-second clips, so they are still playing through each check.
    first_ = makeTaggedClip(folder_, "first.ogg", {"First", "", ""}, 30.0);
    second_ = makeTaggedClip(folder_, "second.ogg", {"Second", "", ""}, 30.0);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  RealOutputs() {
    server.loadNullSink("Desk", "Desk");
    // The module index is kept so that sink A alone can be unloaded and later reloaded.
    moduleA = server.loadNullSink("A", "Studio");
    server.loadNullSink("B", "Cue");
  }
  ~RealOutputs() override {
    // The window is destroyed before the list, since it was given a reference to *outputs.
    form.reset();
    outputs.reset();
  }

  /// Starts the program afresh: the device list, then the window, which reads setting.ini; waits
  /// for the list to show `devices` devices.
  void start(size_t devices = 3) {
    // The old window is destroyed first, so its setting.ini is written before the new window reads
    // it.
    form.reset();
    outputs = createAudioOutputList();
    form = std::make_unique<TForm1>(TForm1Platform{dialogs, clock, createMediaPlayer, http, protection, *chime,
                                                   shell, dir.filePath("setting.ini").toStdString(),
                                                   dir.filePath("state").toStdString(), files, *outputs});
    // The window is only usable once the list reports ready with the expected count, 3 or 2 after
    // an unplug.
    ASSERT_TRUE(waitFor([&] { return outputs->ready() && outputs->outputs().size() == devices; }, 20));
  }
  /// Picks an item of a "出力先" submenu as the operator does, through the menu it hangs in.
  void pick(void (TForm1::*popup)(const QPoint&), QMenu* menu, QMenu* submenu, const std::string& text) {
    (form.get()->*popup)(QPoint(0, 0));
    for (QAction* action : submenu->actions()) {
      // Every item with a matching text is triggered, not just the first.
      if (action->text().toStdString() == text) action->trigger();
    }
    menu->hide();
  }
  bool waitForSinks(const Names& wanted) {
    // Compares the exact list of sink names in use, so {} waits until nothing plays.
    return waitFor([&] { return server.sinksInUse() == wanted; }, 20);
  }
  bool soundOn(const std::string& sink) {
    // Each poll reads the sink's peak over 0.3 s and counts it as sound above kSoundPeak.
    return waitFor([&] { return server.peakOf(sink, 0.3) > kSoundPeak; }, 10);
  }
  std::string mainStatus() { return form->Panel1->findChild<QLabel*>("status")->text().toStdString(); }
  void playOnSub(const std::filesystem::path& clip) {
    form->WindowsMediaPlayer3->setUrl(clip.string());
    for (auto* button : form->Panel3->findChildren<QAbstractButton*>()) {
      // The sub player is started through its own play button, found by its accessible name.
      if (button->accessibleName() == "再生") button->click();
    }
  }

  static inline std::filesystem::path folder_, first_, second_;
  PulseAudioServer server;
  int moduleA = -1;
  QTemporaryDir dir;
  FakeClock clock;
  FakeDialogs dialogs;
  FakeHttpClient http;
  FakeDataProtection protection;
  FakeNotifyShell shell;
  FakeFileManager files;
  std::unique_ptr<SoundPlayer> chime = createSoundPlayer();
  // Declared before `form`, so it is destroyed after the window.
  std::vector<int> states;  // outlives the window, whose main player reports to it until the end
  std::unique_ptr<AudioOutputList> outputs;
  std::unique_ptr<TForm1> form;
};

TEST_F(RealOutputs, MainSubAndChimeEachSoundOnTheirChosenDevice) {
  start();
  pick(&TForm1::Panel2ContextPopup, form->PopupMenu4, form->MainOutput1, "Studio");
  pick(&TForm1::Panel4ContextPopup, form->PopupMenu5, form->SubOutput1, "Cue");
  form->WindowsMediaPlayer1->setUrl(first_.string());
  playOnSub(second_);
  // Both sinks must be in use at once, each player on its own choice.
  ASSERT_TRUE(waitForSinks({"A", "B"}));
  EXPECT_TRUE(soundOn("A"));
  EXPECT_TRUE(soundOn("B"));
  form->WindowsMediaPlayer1->stop();
  form->WindowsMediaPlayer3->stop();
  ASSERT_TRUE(waitForSinks({}));

  // The chime on its own choice, as an alert plays it.
  pick(&TForm1::Button2ContextPopup, form->PopupMenu6, form->ChimeOutput1, "Cue");
  chime->setFileName(first_.string());
  chime->open();
  chime->play();
  EXPECT_TRUE(waitForSinks({"B"}));
  EXPECT_TRUE(soundOn("B"));
}

TEST_F(RealOutputs, UnpluggedWhilePlayingTheClipGoesOnOnTheDefaultAndTheNextReturns) {
  start();
  pick(&TForm1::Panel2ContextPopup, form->PopupMenu4, form->MainOutput1, "Studio");
  form->WindowsMediaPlayer1->setPlayStateHandler([&](int state) { states.push_back(state); });
  form->WindowsMediaPlayer1->setUrl(first_.string());
  ASSERT_TRUE(waitForSinks({"A"}));
  ASSERT_TRUE(waitFor([&] { return form->WindowsMediaPlayer1->playState() == MediaPlayer::kPlaying; }, 20));
  // Cleared once playing, so that only state changes caused by the unplug are recorded.
  states.clear();

  server.unloadModule(moduleA);
  EXPECT_TRUE(waitFor([&] { return mainStatus() == kUnavailableA; }, 20)) << mainStatus();
  EXPECT_TRUE(waitForSinks({"Desk"}));
  EXPECT_TRUE(soundOn("Desk"));
  EXPECT_EQ(form->WindowsMediaPlayer1->playState(), MediaPlayer::kPlaying);
  // No state change at all: the move to Desk did not stop or restart the clip.
  EXPECT_EQ(states, std::vector<int>{});

  server.loadNullSink("A", "Studio");
  // Waits until the list has seen A again, so the next clip can be routed there.
  ASSERT_TRUE(waitFor([&] { return findAudioOutput(*outputs, "A").device != nullptr; }, 20));
  form->WindowsMediaPlayer1->stop();
  form->WindowsMediaPlayer1->setUrl(second_.string());
  EXPECT_TRUE(waitForSinks({"A"}));
  // Back on its own device, the status returns to plain playing.
  EXPECT_TRUE(waitFor([&] { return mainStatus() == "再生中"; }, 20)) << mainStatus();
}

TEST_F(RealOutputs, ChoiceSurvivesARestartAndAMissingOneFallsBackToTheDefault) {
  start();
  pick(&TForm1::Panel2ContextPopup, form->PopupMenu4, form->MainOutput1, "Studio");
  form.reset();  // the program ends; setting.ini is written

  start();
  EXPECT_EQ(form->chosenOutputs().main, "A");
  form->WindowsMediaPlayer1->setUrl(first_.string());
  EXPECT_TRUE(waitForSinks({"A"}));
  form.reset();

  // Started with the device unplugged: the default plays, and the choice is kept.
  server.unloadModule(moduleA);
  start(2);
  form->WindowsMediaPlayer1->setUrl(first_.string());
  EXPECT_TRUE(waitForSinks({"Desk"}));
  // Here the message uses the bare name "A", since the device was never seen in this run.
  EXPECT_TRUE(waitFor([&] { return mainStatus() == "出力先「A」が使えないため、既定の出力で再生しています"; }, 20))
      << mainStatus();
  form.reset();
  std::ifstream in(dir.filePath("setting.ini").toStdString(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The choice is written back unchanged although its device was missing.
  EXPECT_NE(text.find("[Output]\r\nMain=A\r\n"), std::string::npos) << text;
}

}  // namespace
