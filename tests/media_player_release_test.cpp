#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/MediaPlayer.h"
#include "platform/SoundPlayer.h"
#include "tests/GstObjectTally.h"
#include "tests/MediaFixtures.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the one reading the folder
}

/// Plays one short clip after another to its end in a single player.
class MediaPlayerRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = makeTaggedClip(dir_.path().toStdString(), "short.ogg", {"Short", "Artist", "Album"}, 0.2);
    player_ = createMediaPlayer({}, &window_);
    player_->setPlayStateHandler([this](int state) { states_.push_back(state); });
  }

  bool playToEnd() {
    states_.clear();
    player_->stop();
    player_->setUrl(clip_.string());
    return waitFor([this] {
      return !states_.empty() && states_.back() == MediaPlayer::kStopped &&
             std::count(states_.begin(), states_.end(), MediaPlayer::kMediaEnded) == 1;
    });
  }

  QTemporaryDir dir_;
  fs::path clip_;
  QWidget window_;
  std::unique_ptr<MediaPlayer> player_;
  std::vector<int> states_;
};

// A pipeline left behind keeps its bus, whose wake-up descriptors are the easiest trace of it.
// Playout runs for weeks and starts hundreds of clips a day, so a pipeline kept per clip soon
// exhausts the descriptors.
TEST_F(MediaPlayerRelease, ClipsPlayedToTheirEndLeaveNoPipelineBehind) {
  // The first clip also starts what the media framework keeps for the whole process.
  ASSERT_TRUE(playToEnd());
  const int before = openDescriptors();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(playToEnd()) << "clip " << i;
  EXPECT_EQ(openDescriptors(), before);
}

// GStreamer 1.22 never frees a volume element that playbin adds by itself, nor its two pads; at
// hundreds of clips a day that grew the memory by megabytes a day.
TEST_F(MediaPlayerRelease, ClipsLeaveNoGStreamerObjectBehind) {
  ASSERT_TRUE(playToEnd());
  GstObjectTally tally;
  ASSERT_TRUE(tally.counting()) << "needs GST_TRACERS=leaks(filters=GstObject)";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(playToEnd()) << "clip " << i;
  EXPECT_THAT(tally.lasting(), IsEmpty());
}

TEST_F(MediaPlayerRelease, ProbesLeaveNoGStreamerObjectBehind) {
  std::unique_ptr<MediaPlayer> probe = createMediaPlayer({.visible = false, .autoStart = false, .mute = true}, &window_);
  probe->setUrl(clip_.string());
  GstObjectTally tally;
  ASSERT_TRUE(tally.counting()) << "needs GST_TRACERS=leaks(filters=GstObject)";
  for (int i = 0; i < 5; ++i) probe->setUrl(clip_.string());
  EXPECT_THAT(tally.lasting(), IsEmpty());
}

TEST(SoundPlayerRelease, ChimesLeaveNoGStreamerObjectBehind) {
  std::unique_ptr<SoundPlayer> chime = createSoundPlayer();
  auto ring = [&] {
    chime->setFileName(TOLLMERE_CHIME);
    chime->open();
    chime->play();
    chime->close();
  };
  ring();
  GstObjectTally tally;
  ASSERT_TRUE(tally.counting()) << "needs GST_TRACERS=leaks(filters=GstObject)";
  for (int i = 0; i < 5; ++i) ring();
  EXPECT_THAT(tally.lasting(), IsEmpty());
}

}  // namespace
