#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOutputs.h"
#include "platform/MediaPlayer.h"
#include "platform/SoundPlayer.h"
#include "tests/MediaFixtures.h"
#include "tests/PulseAudioServer.h"
#include "tests/WaitFor.h"

namespace {

using Names = std::vector<std::string>;

// A sample above this is sound; the fixtures' tone peaks near 10,000, and a null sink's
// monitor with nothing playing gives 0.
constexpr int kSoundPeak = 1000;

// A private PulseAudio daemon with the null sinks A (the default) and B, the device list on it,
// and clips long enough to be caught while they play.
class AudioOutputsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::filesystem::temp_directory_path() / ("audio_outputs_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    long_ = makeTaggedClip(folder_, "long.ogg", {"Long", "", ""}, 30.0);
    second_ = makeTaggedClip(folder_, "second.ogg", {"Second", "", ""}, 30.0);
    chime_ = makeTaggedClip(folder_, "chime.ogg", {"Chime", "", ""}, 3.0);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  void SetUp() override {
    moduleA_ = server_.loadNullSink("A", "OutA");
    moduleB_ = server_.loadNullSink("B", "OutB");
    list_ = createAudioOutputList();
    list_->setChangedHandler([this] { ++changes_; });
    ASSERT_TRUE(waitForNames({"A", "B"}));
  }

  Names names() const {
    Names result;
    for (const AudioOutput& output : list_->outputs()) result.push_back(output.name);
    return result;
  }
  bool waitForNames(const Names& wanted) {
    return waitFor([&] { return list_->ready() && names() == wanted; }, 20);
  }
  bool waitForSinks(const Names& wanted) {
    return waitFor([&] { return server_.sinksInUse() == wanted; }, 20);
  }
  AudioOutput output(const std::string& name) const { return findAudioOutput(*list_, name); }
  /// Whether the sink plays sound within some seconds, a clip moved there being on its way.
  bool soundOn(const std::string& sink) {
    return waitFor([&] { return server_.peakOf(sink, 0.3) > kSoundPeak; }, 10);
  }

  struct Player {
    QWidget window;
    const MediaPlayerSettings settings;
    std::unique_ptr<MediaPlayer> player = createMediaPlayer(settings, &window);
    std::string status() { return window.findChild<QLabel*>("status")->text().toStdString(); }
  };

  static inline std::filesystem::path folder_, long_, second_, chime_;
  PulseAudioServer server_;
  int moduleA_ = -1, moduleB_ = -1;
  std::unique_ptr<AudioOutputList> list_;
  int changes_ = 0;
};

TEST_F(AudioOutputsTest, ListsEachSinkOnceByItsDescriptionAndFollowsThem) {
  const std::vector<AudioOutput> outputs = list_->outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].description, "OutA");
  EXPECT_EQ(outputs[1].description, "OutB");
  EXPECT_TRUE(outputs[0].device && outputs[1].device);

  const int before = changes_;
  server_.unloadModule(moduleB_);
  ASSERT_TRUE(waitForNames({"A"}));
  EXPECT_GT(changes_, before);
  EXPECT_EQ(output("B").device, nullptr);
  EXPECT_EQ(output("B").description, "B");
  server_.loadNullSink("B", "OutB");
  EXPECT_TRUE(waitForNames({"A", "B"}));
}

TEST_F(AudioOutputsTest, EachPlayerPlaysOnItsOwnDeviceAndSoundReachesIt) {
  Player main, sub;
  main.player->setOutput(output("B"));
  sub.player->setOutput(output("A"));
  main.player->setUrl(long_.string());
  sub.player->setUrl(second_.string());
  ASSERT_TRUE(waitForSinks({"A", "B"}));
  EXPECT_TRUE(soundOn("A"));
  EXPECT_TRUE(soundOn("B"));

  // The default output, chosen again, counts from the next clip.
  main.player->setOutput({});
  main.player->setUrl(second_.string());
  sub.player->close();
  EXPECT_TRUE(waitForSinks({"A"}));
}

TEST_F(AudioOutputsTest, ChoosingAnotherDeviceMovesThePlayingClipAtOnce) {
  Player main;
  main.player->setOutput(output("A"));
  main.player->setUrl(long_.string());
  ASSERT_TRUE(waitForSinks({"A"}));
  ASSERT_TRUE(waitFor([&] { return main.player->playState() == MediaPlayer::kPlaying; }, 20));
  main.player->setOutput(output("B"));
  EXPECT_TRUE(waitForSinks({"B"}));
  EXPECT_EQ(main.player->playState(), MediaPlayer::kPlaying);
  EXPECT_EQ(main.status(), "再生中");
}

TEST_F(AudioOutputsTest, DeviceGoneWhilePlayingMovesTheClipToTheDefaultAndTheNextClipBack) {
  Player main;
  std::vector<int> states;
  main.player->setPlayStateHandler([&](int state) { states.push_back(state); });
  main.player->setOutput(output("B"));
  main.player->setUrl(long_.string());
  ASSERT_TRUE(waitForSinks({"B"}));
  ASSERT_TRUE(waitFor([&] { return main.player->playState() == MediaPlayer::kPlaying; }, 20));
  // Some seconds in, so that going on from where it was can be told from starting again.
  waitFor([] { return false; }, 2.5);
  states.clear();

  // Unplugged: the list tells the player, as the main window does. The server may already have
  // moved the stream, or killed it, whereupon the sink fails.
  list_->setChangedHandler([&] { main.player->setOutput(output("B")); });
  server_.unloadModule(moduleB_);
  ASSERT_TRUE(waitForNames({"A"}));
  ASSERT_TRUE(waitForSinks({"A"}));
  EXPECT_EQ(main.status(), "出力先「OutB」が使えないため、既定の出力で再生しています");
  EXPECT_TRUE(soundOn("A"));
  EXPECT_EQ(main.player->playState(), MediaPlayer::kPlaying);
  EXPECT_EQ(states, std::vector<int>{}) << "the clip went on without a stop";
  EXPECT_EQ(main.player->currentMedia()->getItemInfo("Title"), "Long");

  server_.loadNullSink("B", "OutB");
  ASSERT_TRUE(waitForNames({"A", "B"}));
  // The clip on air stays where it is; the next one goes to B again.
  EXPECT_EQ(server_.sinksInUse(), Names{"A"});
  main.player->setUrl(second_.string());
  EXPECT_TRUE(waitForSinks({"B"}));
  EXPECT_TRUE(waitFor([&] { return main.status() == "再生中"; }, 20));
}

TEST_F(AudioOutputsTest, DeviceMissingAtStartPlaysOnTheDefault) {
  Player never, gone;
  // Not in the list at all, as a device unplugged while the program was closed.
  never.player->setOutput({"C", "OutC", nullptr});
  never.player->setUrl(long_.string());
  ASSERT_TRUE(waitForSinks({"A"}));
  EXPECT_TRUE(waitFor([&] { return never.player->playState() == MediaPlayer::kPlaying; }, 20));
  EXPECT_EQ(never.status(), "出力先「OutC」が使えないため、既定の出力で再生しています");

  // Still listed when the clip starts, but gone: its sink fails at once.
  const AudioOutput stale = output("B");
  server_.unloadModule(moduleB_);
  gone.player->setOutput(stale);
  gone.player->setUrl(second_.string());
  EXPECT_TRUE(waitForSinks({"A", "A"}));
  EXPECT_TRUE(waitFor([&] { return gone.player->playState() == MediaPlayer::kPlaying; }, 20));
  EXPECT_EQ(gone.status(), "出力先「OutB」が使えないため、既定の出力で再生しています");
}

TEST_F(AudioOutputsTest, StandbyPlaysOnTheMainPlayersOutput) {
  Player main;
  main.player->setOutput(output("B"));
  main.player->preroll(long_.string());
  // Prerolled and paused: its stream exists on B already, corked.
  ASSERT_TRUE(waitForSinks({"B"}));
  main.player->setUrl(long_.string());
  EXPECT_TRUE(waitFor([&] { return main.player->playState() == MediaPlayer::kPlaying; }, 20));
  EXPECT_EQ(server_.sinksInUse(), Names{"B"});
  EXPECT_TRUE(soundOn("B"));
}

TEST_F(AudioOutputsTest, ChimePlaysOnItsOwnDeviceAndOnTheDefaultWhenItIsMissing) {
  std::unique_ptr<SoundPlayer> chime = createSoundPlayer();
  chime->setFileName(chime_.string());
  chime->setOutput(output("B"));
  chime->open();
  chime->play();
  EXPECT_EQ(chime->lastError(), "");
  EXPECT_TRUE(waitForSinks({"B"}));
  EXPECT_TRUE(soundOn("B"));
  chime->close();
  ASSERT_TRUE(waitForSinks({}));

  for (const AudioOutput& missing : {AudioOutput{"C", "OutC", nullptr}, output("B")}) {
    if (missing.name == "B") server_.unloadModule(moduleB_);
    chime->setOutput(missing);
    EXPECT_NO_THROW(chime->open()) << missing.name;
    chime->play();
    EXPECT_EQ(chime->lastError(), "") << missing.name;
    EXPECT_TRUE(waitForSinks({"A"})) << missing.name;
    chime->close();
    ASSERT_TRUE(waitForSinks({}));
  }
}

TEST(AudioOutputListTest, ASoundServerThatNeverAnswersHoldsNothingUp) {
  // A socket that takes the connection and never answers, where the sound server should be.
  const std::string path = std::filesystem::temp_directory_path() / ("silent-pulse." + std::to_string(getpid()));
  const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
  setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);

  QElapsedTimer held;
  held.start();
  auto list = createAudioOutputList();
  waitFor([] { return false; }, 0.5);  // the event loop runs meanwhile
  EXPECT_FALSE(list->ready());
  list.reset();
  EXPECT_LT(held.elapsed(), 10000);
  close(silent);
  unlink(path.c_str());
}

}  // namespace
