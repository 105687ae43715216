/*
 * Measures the loudness that actually leaves a real player's pipeline when a level rule adds gain.
 * Each test redirects the audio sink through TOLLMERE_AUDIO_SINK into out.wav, plays a clip until
 * it stops, and hands the file to the loudness meter. levelBy installs a rule that answers from a
 * table of gains, falls back to a clip's ReplayGain track gain, and records every URL and tag set
 * it was asked about. Expected values add the clip's own loudness, kOperatorDb (20·log10 0.125,
 * about -18.06 dB) and the rule's gain.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/LoudnessMeter.h"
#include "platform/MediaPlayer.h"
#include "tests/MediaFixtures.h"
#include "tests/ToneSamples.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using State = MediaPlayer::PlayState;

/// The operator's volume as a player starts: 50 on the control's cubic scale.
const double kOperatorDb = 20 * std::log10(0.125);

// Every player here writes what it plays into one WAV file instead of a sound card, so that the
// level that leaves the pipeline is measured as it is.
class PlayerLevel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder name carries the process id, so concurrent runs do not share clips. Both clips
    // are made once per suite, at about -30 and -12 LUFS as the cases below expect.
    folder_ = fs::temp_directory_path() / ("media_player_level_test." + std::to_string(getpid()));
    fs::create_directories(folder_);
    quiet_ = makeFloatWav(folder_, "quiet.wav", 48000, 2, sineSamples(48000, 2, 1.5, 1000, -30));
    loud_ = makeFloatWav(folder_, "loud.wav", 48000, 2, sineSamples(48000, 2, 1.5, 1000, -12));
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  void SetUp() override {
    output = folder_ / "out.wav";
    setenv("TOLLMERE_AUDIO_SINK",
           ("audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location=\"" + output.string() + "\"").c_str(),
           1);
    player = createMediaPlayer({}, &window);
    player->setPlayStateHandler([this](int state) {
      states.push_back(state);
      // Captured the moment playing starts, because the checks read it only after the clip has
      // stopped.
      if (state == State::kPlaying) statusWhilePlaying = statusText();
    });
  }
  void TearDown() override {
    player.reset();
    // Puts back a sink that writes no file once the player is gone, so the redirection does not
    // outlast this test.
    setenv("TOLLMERE_AUDIO_SINK", "fakesink sync=true", 1);
  }

  /// Plays the clip to its end and gives the loudness of what came out.
  Loudness play(const fs::path& clip) {
    states.clear();
    player->setUrl(clip.string());
    EXPECT_TRUE(waitFor([&] { return !states.empty() && states.back() == State::kStopped; }, 30)) << clip;
    return meter->measure(output.string(), [] { return false; });
  }
  std::string played() {
    std::ifstream in(output, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string statusText() {
    std::string text;
    for (QLabel* label : player->widget()->findChildren<QLabel*>())
      if (label->text().contains(QStringLiteral("LUFS"))) text = label->text().toStdString();
    return text;
  }
  /// A rule that gives each clip the gain of the table, and notes what it was asked.
  void levelBy(std::map<std::string, double> gains) {
    player->setLevelRule([this, gains](const std::string& url, const std::optional<ReplayGainTags>& tags) {
      asked.push_back(url);
      if (tags) tagsSeen[url] = *tags;
      const auto gain = gains.find(url);
      // The table comes first, then the ReplayGain track gain, then 0: a URL missing from the
      // table with tags of -4.5 gets -4.5.
      const double value = gain != gains.end() ? gain->second : tags ? tags->trackGain : 0;
      return ClipLevel{value, "-20.0 LUFS → -23 (" + std::to_string(value) + " dB)"};
    });
  }

  static inline fs::path folder_, quiet_, loud_;
  fs::path output;
  QWidget window;
  std::unique_ptr<MediaPlayer> player;
  std::unique_ptr<LoudnessMeter> meter = createLoudnessMeter();
  std::vector<int> states;
  std::vector<std::string> asked;
  std::map<std::string, ReplayGainTags> tagsSeen;
  std::string statusWhilePlaying;
};

TEST_F(PlayerLevel, TheRulesGainActsOnTopOfTheOperatorsVolume) {
  levelBy({{quiet_.string(), 9.5}, {loud_.string(), -6}});
  const struct {
    fs::path clip;
    double loudness, gain;
  } cases[] = {{quiet_, -30, 9.5}, {loud_, -12, -6}};
  for (const auto& c : cases) {
    // For the quiet clip, -30 - 18.06 + 9.5 gives about -38.56 LUFS; for the loud one, -12 - 18.06
    // - 6 gives about -36.06.
    EXPECT_NEAR(play(c.clip).integrated, c.loudness + kOperatorDb + c.gain, 0.1) << c.clip;
    EXPECT_NE(statusWhilePlaying.find("LUFS → -23"), std::string::npos) << statusWhilePlaying;
  }
}

TEST_F(PlayerLevel, WithoutAGainTheOutputIsExactlyTheOperatorsVolume) {
  play(loud_);
  const std::string unlevelled = played();
  ASSERT_FALSE(unlevelled.empty());
  player->setLevelRule([](const std::string&, const std::optional<ReplayGainTags>&) { return ClipLevel{}; });
  play(loud_);
  // Compares whole files byte for byte, so a default ClipLevel must leave every sample exactly as
  // the operator's volume alone made it.
  EXPECT_TRUE(played() == unlevelled) << "levelling off changed the samples";
  EXPECT_EQ(statusWhilePlaying, "") << "nothing of levelling on the status line";
}

TEST_F(PlayerLevel, ThePreparedStandbyGetsItsOwnClipsGain) {
  levelBy({{quiet_.string(), 12}, {loud_.string(), -6}});
  EXPECT_NEAR(play(loud_).integrated, -12 + kOperatorDb - 6, 0.1);
  player->preroll(quiet_.string());
  // The first play asked once; the preroll's own request for the quiet clip makes it two.
  ASSERT_TRUE(waitFor([&] { return asked.size() == 2; })) << "the standby asks for its clip's level";
  waitFor([] { return false; }, 0.5);  // let it get ready
  EXPECT_NEAR(play(quiet_).integrated, -30 + kOperatorDb + 12, 0.1);
}

TEST_F(PlayerLevel, ReplayGainTagsReachTheRuleBeforeThePreparedClipStarts) {
  const fs::path tagged = makeTaggedClip(folder_, "tagged.ogg", {"T", "", "", -4.5}, 1.5);
  const double original = meter->measure(tagged.string(), [] { return false; }).integrated;
  levelBy({});
  player->preroll(tagged.string());
  ASSERT_TRUE(waitFor([&] { return tagsSeen.count(tagged.string()) > 0; }));
  EXPECT_DOUBLE_EQ(tagsSeen[tagged.string()].trackGain, -4.5);
  // The rule's table is empty, so the -4.5 dB can only come from the tags read at preroll.
  EXPECT_NEAR(play(tagged).integrated, original + kOperatorDb - 4.5, 0.1);
}

}  // namespace
