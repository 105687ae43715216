#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/MediaPlayer.h"
#include "tests/MediaFixtures.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using State = MediaPlayer::PlayState;
using States = std::vector<int>;

/// How many descriptors of this process have `file` open: what a pipeline opened and holds.
int timesOpen(const fs::path& file) {
  int count = 0;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target == fs::canonical(file)) ++count;
  }
  return count;
}

class MediaPlayerPreroll : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("media_player_preroll_test." + std::to_string(getpid()));
    fs::create_directories(folder_);
    long_ = makeTaggedClip(folder_, "long.ogg", {"Long", "Band", "Disc"}, 2.0);
    short_ = makeTaggedClip(folder_, "short.ogg", {"Short", "Artist", "Album"}, 0.5);
    other_ = makeTaggedClip(folder_, "other.ogg", {"Other", "", ""}, 0.5);
    nonMedia_ = makeNonMediaFile(folder_);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  void SetUp() override {
    player = createMediaPlayer({}, &window);
    player->setPlayStateHandler([this](int state) {
      states.push_back(state);
      // What the now-playing report reads as the clip starts.
      if (state == State::kPlaying) title = player->currentMedia()->getItemInfo("Title");
    });
  }
  bool waitForState(int state) {
    return waitFor([&] { return !states.empty() && states.back() == state; });
  }

  static inline fs::path folder_, long_, short_, other_, nonMedia_;
  QWidget window;
  std::unique_ptr<MediaPlayer> player;
  States states;
  std::string title;
};

const States kOnePlay = {State::kTransitioning, State::kPlaying, State::kMediaEnded, State::kStopped};

}  // namespace

TEST_F(MediaPlayerPreroll, PreparedClipStartsFromTheStandbyWithTheUsualEventsAndTags) {
  player->preroll(short_.string());
  ASSERT_TRUE(waitFor([&] { return timesOpen(short_) == 1; }));
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(player->playState(), State::kUndefined);

  player->stop();
  player->setUrl(short_.string());
  EXPECT_EQ(player->playState(), State::kTransitioning);
  ASSERT_TRUE(waitForState(State::kPlaying));
  EXPECT_EQ(timesOpen(short_), 1) << "the put opened the clip again instead of using the standby";
  EXPECT_EQ(title, "Short");
  EXPECT_EQ(player->currentMedia()->getItemInfo("Artist"), "Artist");
  auto probe = createMediaPlayer({.visible = false, .autoStart = false, .mute = true}, &window);
  probe->setUrl(short_.string());
  EXPECT_EQ(player->currentMedia()->durationString(), probe->currentMedia()->durationString());
  ASSERT_TRUE(waitForState(State::kStopped));
  EXPECT_EQ(states, kOnePlay);
}

TEST_F(MediaPlayerPreroll, StandbyLeavesThePlayingClipAlone) {
  player->setUrl(long_.string());
  ASSERT_TRUE(waitForState(State::kPlaying));
  player->preroll(short_.string());
  ASSERT_TRUE(waitFor([&] { return timesOpen(short_) == 1; }));
  EXPECT_EQ(player->playState(), State::kPlaying);
  EXPECT_EQ(player->currentMedia()->getItemInfo("Title"), "Long");
  ASSERT_TRUE(waitForState(State::kStopped));
  EXPECT_EQ(states, kOnePlay);  // the long clip's own run, nothing from the standby

  states.clear();
  player->stop();
  player->setUrl(short_.string());
  ASSERT_TRUE(waitForState(State::kStopped));
  EXPECT_EQ(states, kOnePlay);
  EXPECT_EQ(title, "Short");

  // A put without a stop first: the standby takes over and the clip that played is let go.
  player->setUrl(long_.string());
  ASSERT_TRUE(waitForState(State::kPlaying));
  player->preroll(short_.string());
  ASSERT_TRUE(waitFor([&] { return timesOpen(short_) == 1; }));
  player->setUrl(short_.string());
  EXPECT_EQ(timesOpen(long_), 0);
  ASSERT_TRUE(waitForState(State::kStopped));
  EXPECT_EQ(title, "Short");
}

TEST_F(MediaPlayerPreroll, AtMostOneStandbyAndAnEmptyNameDropsIt) {
  player->preroll(short_.string());
  ASSERT_TRUE(waitFor([&] { return timesOpen(short_) == 1; }));
  player->preroll(other_.string());
  ASSERT_TRUE(waitFor([&] { return timesOpen(other_) == 1 && timesOpen(short_) == 0; }));
  player->preroll(other_.string());  // the same clip again keeps it
  EXPECT_EQ(timesOpen(other_), 1);
  player->preroll("");
  ASSERT_TRUE(waitFor([&] { return timesOpen(other_) == 0; }));

  // A put of another clip than the standby's opens it as usual.
  player->preroll(short_.string());
  player->setUrl(other_.string());
  ASSERT_TRUE(waitForState(State::kStopped));
  EXPECT_EQ(states, kOnePlay);
  EXPECT_EQ(title, "Other");
}

TEST_F(MediaPlayerPreroll, FailedPrerollIsSilentAndThePutBehavesAsWithoutOne) {
  // Not media: the preroll fails unseen; the put then fails on the status line as usual.
  player->preroll(nonMedia_.string());
  waitFor([] { return false; }, 1);  // time for the preroll to get wherever it gets
  EXPECT_TRUE(states.empty());
  player->setUrl(nonMedia_.string());
  ASSERT_TRUE(waitForState(State::kStopped));
  EXPECT_EQ(states, (States{State::kTransitioning, State::kStopped}));

  // Missing: no standby; a clip that goes missing after its preroll is refused at the put.
  states.clear();
  EXPECT_NO_THROW(player->preroll((folder_ / "missing.ogg").string()));
  const fs::path vanishing = folder_ / "vanishing.ogg";
  fs::copy_file(short_, vanishing);
  player->preroll(vanishing.string());
  ASSERT_TRUE(waitFor([&] { return timesOpen(vanishing) == 1; }));
  fs::remove(vanishing);
  EXPECT_THROW(player->setUrl(vanishing.string()), Exception);
  EXPECT_TRUE(states.empty());
}

TEST_F(MediaPlayerPreroll, PlayersWithoutAutoStartKeepNoStandby) {
  auto probe = createMediaPlayer({.visible = false, .autoStart = false, .mute = true}, &window);
  probe->preroll(short_.string());
  EXPECT_FALSE(waitFor([&] { return timesOpen(short_) > 0; }, 1));
}
