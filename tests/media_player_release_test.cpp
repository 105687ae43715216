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
#include "tests/MediaFixtures.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the one reading the folder
}

// Every clip gets a pipeline of its own; the one it replaces must be freed with its bus, whose
// wake-up descriptors are the easiest trace of a pipeline left behind. Playout runs for weeks and
// starts hundreds of clips a day, so a pipeline kept per clip soon exhausts the descriptors.
TEST(MediaPlayerRelease, ClipsPlayedToTheirEndLeaveNoPipelineBehind) {
  QTemporaryDir dir;
  const fs::path clip = makeTaggedClip(dir.path().toStdString(), "short.ogg", {"Short", "Artist", "Album"}, 0.2);
  QWidget window;
  std::unique_ptr<MediaPlayer> player = createMediaPlayer({}, &window);
  std::vector<int> states;
  player->setPlayStateHandler([&](int state) { states.push_back(state); });
  auto playToEnd = [&] {
    states.clear();
    player->stop();
    player->setUrl(clip.string());
    return waitFor([&] {
      return !states.empty() && states.back() == MediaPlayer::kStopped &&
             std::count(states.begin(), states.end(), MediaPlayer::kMediaEnded) == 1;
    });
  };
  // The first clip also starts what the media framework keeps for the whole process.
  ASSERT_TRUE(playToEnd());
  const int before = openDescriptors();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(playToEnd()) << "clip " << i;
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
