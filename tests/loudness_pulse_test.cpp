#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Levelling.h"
#include "app/LoudnessCache.h"
#include "platform/Folder.h"
#include "platform/LoudnessMeter.h"
#include "platform/MediaPlayer.h"
#include "tests/MediaFixtures.h"
#include "tests/PulseAudioServer.h"
#include "tests/ToneSamples.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;

// Levelling as it sounds: a player on a private PulseAudio daemon, its clips measured for real,
// and what the sound server plays read back from the sink's monitor.
class LevelledOnAir : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("loudness_pulse_test." + std::to_string(getpid()));
    fs::create_directories(folder);
    server.loadNullSink("air", "OnAir");
    // 1 kHz on both channels, 24 dB apart.
    loud = makeFloatWav(folder, "loud.wav", 48000, 2, sineSamples(48000, 2, 6, 1000, -6)).string();
    quiet = makeFloatWav(folder, "quiet.wav", 48000, 2, sineSamples(48000, 2, 6, 1000, -30)).string();
    levelling = std::make_unique<Levelling>(
        createLoudnessMeter(), std::make_unique<LoudnessCache>(openFolder((folder / "cache").string())));
    levelling->setEnabled(true);
    player = createMediaPlayer({}, &window);
    player->setPlayStateHandler([this](int state) { this->state = state; });
  }
  void TearDown() override {
    player.reset();
    levelling.reset();
    fs::remove_all(folder);
  }

  /// The peak of what the sink plays while `clip` is on air, in dB below full scale.
  double peakOnAir(const std::string& clip) {
    player->stop();
    player->setUrl(clip);
    EXPECT_TRUE(waitFor([&] { return state == MediaPlayer::kPlaying; }, 20)) << clip;
    const int peak = server.peakOf("air", 1.5);
    player->stop();
    EXPECT_GT(peak, 0) << clip << " was not heard";
    return 20 * std::log10(std::max(peak, 1) / 32767.0);
  }

  PulseAudioServer server;
  fs::path folder;
  std::string loud, quiet;
  QWidget window;
  std::unique_ptr<Levelling> levelling;
  std::unique_ptr<MediaPlayer> player;
  int state = MediaPlayer::kUndefined;
};

TEST_F(LevelledOnAir, TwoClips24DecibelsApartComeOutWithin1Decibel) {
  const double loudAsItIs = peakOnAir(loud);
  const double quietAsItIs = peakOnAir(quiet);
  EXPECT_NEAR(loudAsItIs - quietAsItIs, 24, 1) << "without levelling";

  player->setLevelRule([this](const std::string& url, const std::optional<ReplayGainTags>& tags) {
    return levelling->levelFor(url, tags);
  });
  levelling->measure(loud);
  levelling->measure(quiet);
  ASSERT_TRUE(waitFor([&] { return levelling->loudness(loud) && levelling->loudness(quiet); }, 30));
  EXPECT_NEAR(peakOnAir(loud) - peakOnAir(quiet), 0, 1);
}

}  // namespace
