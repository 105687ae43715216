/*
 * Exercises a real MediaPlayer through PlayerFixture, which owns a window, the player drawn in it,
 * and every play-state event in order. The tests pin down the event sequences for auto-start,
 * opened-only and operator-started play, stopping, closing and repeats. They also check the tags
 * and duration a clip exposes, how unreadable paths and non-media files are refused, and playback
 * of video and of clips served by a loopback HTTP server. Main settings play as soon as a clip is
 * set, sub settings only open it, and probe opens it hidden and muted.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerTimeText.h"
#include "platform/PlayerVideoView.h"
#include "tests/LoopbackHttpServer.h"
#include "tests/MediaFixtures.h"
#include "tests/WaitFor.h"

namespace {

using State = MediaPlayer::PlayState;

/// A player in a window of its own, with every play-state event it raised.
class PlayerFixture {
 public:
  explicit PlayerFixture(const MediaPlayerSettings& settings) : player(createMediaPlayer(settings, &window)) {
    player->setPlayStateHandler([this](int state) {
      states.push_back(state);
      // Latches false once any event arrives off the application's main thread, so a single stray
      // event fails the check at the end of a test.
      onUiThread = onUiThread && QThread::currentThread() == QApplication::instance()->thread();
    });
  }
  bool waitForState(int state, double seconds = 10) {
    // Looks only at the latest event, so a state replaced between two polls is not seen; returns
    // false once the seconds run out.
    return waitFor([&] { return !states.empty() && states.back() == state; }, seconds);
  }
  std::string status() { return window.findChild<QLabel*>("status")->text().toStdString(); }
  QAbstractButton* button(const QString& name) {
    // Buttons are found by accessible name, not by text; nullptr when no button has that name.
    for (auto* button : window.findChildren<QAbstractButton*>())
      if (button->accessibleName() == name) return button;
    return nullptr;
  }

  QWidget window;
  std::unique_ptr<MediaPlayer> player;
  std::vector<int> states;
  bool onUiThread = true;
};

// Main auto-starts; probe opens without playing, hidden and muted; sub opens without playing and
// has no context menu.
MediaPlayerSettings mainSettings() { return {}; }
MediaPlayerSettings probeSettings() { return {.visible = false, .autoStart = false, .mute = true}; }
MediaPlayerSettings subSettings() { return {.autoStart = false, .enableContextMenu = false}; }

class MediaPlayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::filesystem::temp_directory_path() / ("media_player_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    tagged_ = makeTaggedOgg(folder_);
    wav_ = makeUntaggedWav(folder_);
    nonMedia_ = makeNonMediaFile(folder_);
    shortClip_ = makeTaggedClip(folder_, "short.ogg", {"Short", "", ""}, 1.0);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  static inline std::filesystem::path folder_, tagged_, wav_, nonMedia_, shortClip_;
};

TEST(PlayerTimeTextTest, FormatsMinutesAndHours) {
  const struct {
    std::int64_t milliseconds;
    const char* text;
  } kCases[] = {{0, "00:00"},        {499, "00:00"},        {500, "00:01"},      {2000, "00:02"},
                {59499, "00:59"},    {61000, "01:01"},      {3599499, "59:59"},  {3599500, "1:00:00"},
                {3723000, "1:02:03"}, {36000000, "10:00:00"}, {-5, "00:00"}};
  // Rounds to the nearest second, half up: 499 ms gives 00:00 and 500 ms gives 00:01. Hours
  // appear, unpadded, only from 3599500 ms, and negative times show 00:00.
  for (const auto& c : kCases) EXPECT_EQ(playerTimeText(c.milliseconds), c.text) << c.milliseconds;
}

TEST_F(MediaPlayerTest, AutoStartGoesTransitioningPlayingAndEndsStopped) {
  PlayerFixture f(mainSettings());
  f.player->setUrl(shortClip_.string());
  // setUrl returns with kTransitioning already reported; playing, end and stop arrive later
  // through the event loop.
  EXPECT_EQ(f.player->playState(), State::kTransitioning);
  ASSERT_EQ(f.states, std::vector<int>{State::kTransitioning});
  ASSERT_TRUE(f.waitForState(State::kStopped));
  EXPECT_EQ(f.states, (std::vector<int>{State::kTransitioning, State::kPlaying, State::kMediaEnded, State::kStopped}));
  EXPECT_EQ(f.player->playState(), State::kStopped);
  EXPECT_TRUE(f.onUiThread);
}

TEST_F(MediaPlayerTest, TagsAndDurationAreTheSameWithAndWithoutAutoStart) {
  const struct {
    std::filesystem::path* file;
    const char *title, *artist, *album, *duration;
  } kCases[] = {{&tagged_, "曲目", "アーティスト", "Album 1", "00:02"}, {&wav_, "", "", "", "00:01"}};
  for (const auto& c : kCases) {
    for (bool autoStart : {false, true}) {
      SCOPED_TRACE(c.file->filename().string() + (autoStart ? " auto-start" : " opened only"));
      PlayerFixture f(autoStart ? mainSettings() : probeSettings());
      f.player->setUrl(c.file->string());
      if (autoStart) {
        ASSERT_TRUE(f.waitForState(State::kPlaying));
      }
      auto item = f.player->currentMedia();
      EXPECT_EQ(item->getItemInfo("Title"), c.title);
      EXPECT_EQ(item->getItemInfo("Artist"), c.artist);
      // Author answers with the artist, and an untagged WAV gives empty strings rather than
      // failing.
      EXPECT_EQ(item->getItemInfo("Author"), c.artist);
      EXPECT_EQ(item->getItemInfo("Album"), c.album);
      EXPECT_EQ(item->durationString(), c.duration);
    }
  }
}

TEST_F(MediaPlayerTest, ItemInfoKeepsWhatWasSet) {
  PlayerFixture f(probeSettings());
  f.player->setUrl(tagged_.string());
  f.player->currentMedia()->setItemInfo("a", "b");
  EXPECT_EQ(f.player->currentMedia()->getItemInfo("a"), "b");
  // An attribute that was never set or read from the clip reads as an empty string.
  EXPECT_EQ(f.player->currentMedia()->getItemInfo("NoSuchAttribute"), "");
  EXPECT_EQ(f.player->currentMedia()->getItemInfo("Title"), "曲目");
}

TEST_F(MediaPlayerTest, WithoutAutoStartOpensAtOnceAndDoesNotPlay) {
  PlayerFixture f(subSettings());
  f.player->setUrl(tagged_.string());
  // Without auto-start the clip is opened before setUrl returns, so the state and duration are
  // known at once and no further event follows.
  EXPECT_EQ(f.player->playState(), State::kReady);
  EXPECT_EQ(f.player->currentMedia()->durationString(), "00:02");
  waitFor([] { return false; }, 0.5);
  EXPECT_EQ(f.states, std::vector<int>{State::kReady});
}

TEST_F(MediaPlayerTest, OperatorStartsAnOpenedClipWithThePlayButton) {
  PlayerFixture f(subSettings());
  f.player->setUrl(shortClip_.string());
  f.button("再生")->click();
  ASSERT_TRUE(f.waitForState(State::kPlaying));
  EXPECT_EQ(f.status(), "再生中");
  f.button("一時停止")->click();
  // The pause is reported before click returns; only starting play goes through the event loop.
  EXPECT_EQ(f.player->playState(), State::kPaused);
  f.button("再生")->click();
  ASSERT_TRUE(f.waitForState(State::kPlaying));
  ASSERT_TRUE(f.waitForState(State::kStopped));
  EXPECT_EQ(f.states, (std::vector<int>{State::kReady, State::kTransitioning, State::kPlaying, State::kPaused,
                                        State::kPlaying, State::kMediaEnded, State::kStopped}));
}

TEST_F(MediaPlayerTest, StopKeepsTheClipAndCloseReleasesIt) {
  PlayerFixture f(mainSettings());
  f.player->setUrl(tagged_.string());
  ASSERT_TRUE(f.waitForState(State::kPlaying));
  f.player->stop();
  EXPECT_EQ(f.player->playState(), State::kStopped);
  EXPECT_EQ(f.player->currentMedia()->getItemInfo("Title"), "曲目");
  waitFor([] { return false; }, 0.3);  // late news from the stopped run must not move the state
  EXPECT_EQ(f.player->playState(), State::kStopped);
  // A second stop on a stopped player raises no event, as the sequence below shows.
  f.player->stop();
  EXPECT_EQ(f.states, (std::vector<int>{State::kTransitioning, State::kPlaying, State::kStopped}));

  f.player->close();
  EXPECT_EQ(f.player->playState(), State::kUndefined);
  // After close no clip is open, so asking for it throws.
  EXPECT_THROW(f.player->currentMedia(), Exception);
  f.player->stop();  // nothing open: nothing happens
  f.player->close();
}

TEST_F(MediaPlayerTest, ANewClipReplacesTheOneOpen) {
  PlayerFixture f(mainSettings());
  f.player->setUrl(tagged_.string());
  ASSERT_TRUE(f.waitForState(State::kPlaying));
  f.player->stop();
  f.player->setUrl(shortClip_.string());
  ASSERT_TRUE(f.waitForState(State::kPlaying));
  EXPECT_EQ(f.player->currentMedia()->getItemInfo("Title"), "Short");
  EXPECT_EQ(f.player->currentMedia()->durationString(), "00:01");
}

TEST_F(MediaPlayerTest, PlayCountRepeatsTheClip) {
  PlayerFixture f(mainSettings());
  EXPECT_EQ(f.player->playCount(), 1);
  f.player->setPlayCount(2);
  EXPECT_EQ(f.player->playCount(), 2);
  // A count of 0 is refused, and the earlier count of 2 stays.
  EXPECT_THROW(f.player->setPlayCount(0), Exception);
  EXPECT_EQ(f.player->playCount(), 2);

  std::vector<size_t> repeatedAfter;  // how many state events had come
  f.player->setRepeatHandler([&] { repeatedAfter.push_back(f.states.size()); });
  f.player->setUrl(shortClip_.string());
  ASSERT_TRUE(f.waitForState(State::kPlaying));
  QElapsedTimer playing;
  playing.start();
  ASSERT_TRUE(f.waitForState(State::kStopped));
  // The sink plays in real time, so a 1 s clip played twice cannot end before 2 s.
  EXPECT_GE(playing.elapsed(), 1900);
  // Repeating adds no state events: the run still reads transitioning, playing, end, stopped.
  EXPECT_EQ(f.states, (std::vector<int>{State::kTransitioning, State::kPlaying, State::kMediaEnded, State::kStopped}));
  // The one repetition is told between playing and the end.
  EXPECT_EQ(repeatedAfter, (std::vector<size_t>{2}));
}

TEST_F(MediaPlayerTest, UnreadableLocalFilesAreRefusedAtOnce) {
  const struct {
    std::string path;
    int error;
  } kCases[] = {{(folder_ / "missing.ogg").string(), ENOENT}, {folder_.string(), EISDIR}, {"", ENOENT}};
  for (const auto& settings : {mainSettings(), probeSettings()}) {
    for (const auto& c : kCases) {
      PlayerFixture f(settings);
      try {
        f.player->setUrl(c.path);
        ADD_FAILURE() << "accepted " << c.path;
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), c.path + ": " + g_strerror(c.error));
      }
      // A refused path leaves the player as it was, undefined and silent, under main and probe
      // settings alike.
      EXPECT_EQ(f.player->playState(), State::kUndefined);
      EXPECT_TRUE(f.states.empty());
    }
  }
  PlayerFixture f(mainSettings());
  const std::string fileUrl = "file://" + (folder_ / "missing.ogg").string();
  // A file URL to a missing file is refused as well.
  EXPECT_THROW(f.player->setUrl(fileUrl), Exception);
}

TEST_F(MediaPlayerTest, ARefusedClipLeavesTheOpenOneInPlace) {
  PlayerFixture f(subSettings());
  f.player->setUrl(tagged_.string());
  EXPECT_THROW(f.player->setUrl(nonMedia_.string()), Exception);
  // The refused clip does not replace the one already open.
  EXPECT_EQ(f.player->currentMedia()->getItemInfo("Title"), "曲目");
  EXPECT_EQ(f.player->playState(), State::kReady);
}

TEST_F(MediaPlayerTest, NonMediaFileIsRefusedWithGStreamersText) {
  PlayerFixture opened(probeSettings());
  try {
    opened.player->setUrl(nonMedia_.string());
    ADD_FAILURE() << "a text file was opened";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), nonMedia_.string() + ": Could not determine type of stream.");
  }

  // An auto-start player finds out while starting: the status line says why and the state ends stopped.
  PlayerFixture started(mainSettings());
  std::vector<std::pair<std::string, size_t>> errors;  // the text, and how many state events had come
  started.player->setErrorHandler(
      [&](const std::string& message) { errors.emplace_back(message, started.states.size()); });
  started.player->setUrl(nonMedia_.string());
  ASSERT_TRUE(started.waitForState(State::kStopped));
  EXPECT_EQ(started.states, (std::vector<int>{State::kTransitioning, State::kStopped}));
  EXPECT_EQ(started.status(), "Could not determine type of stream.");
  // The error handler fires after one state event, between transitioning and stopped.
  EXPECT_EQ(errors, (std::vector<std::pair<std::string, size_t>>{{"Could not determine type of stream.", 1}}));
}

TEST_F(MediaPlayerTest, VideoPlaysWithItsPictureWhereThePlatformAllows) {
  std::filesystem::path video = makeVideoClip(folder_);
  PlayerFixture f(mainSettings());
  f.window.resize(360, 260);
  f.window.show();
  f.player->setUrl(video.string());
  ASSERT_TRUE(f.waitForState(State::kPlaying));
  auto* view = f.window.findChild<PlayerVideoView*>();
  // A frame may take a while to arrive after playing starts, so the check allows five seconds.
  EXPECT_TRUE(waitFor([view] { return view->hasFrame(); }, 5));
  ASSERT_TRUE(f.waitForState(State::kStopped));
}

TEST_F(MediaPlayerTest, PlayerGoneWhilePlayingLeavesNothingBehind) {
  auto f = std::make_unique<PlayerFixture>(mainSettings());
  f->player->setUrl(tagged_.string());
  ASSERT_TRUE(f->waitForState(State::kPlaying));
  // Destroying the player while it plays takes its buttons out of the window; the event loop then
  // runs briefly with the player gone.
  f->player.reset();
  EXPECT_TRUE(f->window.findChildren<QAbstractButton*>().isEmpty());
  waitFor([] { return false; }, 0.3);
}

/// Answers every request with `body`, honouring "Range: bytes=N-" as GStreamer's HTTP source asks.
LoopbackHttpServer::Responder serveFile(const std::string& body) {
  return [body](const LoopbackHttpServer::Request& request) -> std::optional<std::string> {
    std::smatch range;
    std::size_t from = 0;
    // Only an open-ended range is honoured, and a start beyond the body is clamped to the body's
    // size.
    if (std::regex_search(request.raw, range, std::regex("Range: bytes=([0-9]+)-", std::regex::icase)))
      from = std::min<std::size_t>(std::stoul(range[1]), body.size());
    // A start of 0, with or without a Range header, gets a plain 200. For a 1000-byte body and
    // bytes=400-, the answer is 206 with Content-Range bytes 400-999/1000 and Content-Length 600.
    std::string head = from ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                  std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n"
                            : "HTTP/1.1 200 OK\r\n";
    return head + "Content-Type: application/ogg\r\nAccept-Ranges: bytes\r\nContent-Length: " +
           std::to_string(body.size() - from) + "\r\nConnection: close\r\n\r\n" + body.substr(from);
  };
}

TEST_F(MediaPlayerTest, ClipsComeOverHttpToo) {
  std::ifstream in(tagged_, std::ios::binary);
  LoopbackHttpServer server;
  // The whole clip file is read into memory and served from the loopback server for every request.
  server.setResponder(serveFile(std::string(std::istreambuf_iterator<char>(in), {})));
  const std::string url = server.url("/clips/tagged.ogg");

  PlayerFixture opened(subSettings());
  opened.player->setUrl(url);
  // An opened-only player has the tags and duration before setUrl returns, even over HTTP.
  EXPECT_EQ(opened.player->currentMedia()->getItemInfo("Title"), "曲目");
  EXPECT_EQ(opened.player->currentMedia()->durationString(), "00:02");

  PlayerFixture started(mainSettings());
  started.player->setUrl(url);
  ASSERT_TRUE(started.waitForState(State::kPlaying));
  EXPECT_EQ(started.player->currentMedia()->getItemInfo("Artist"), "アーティスト");
  started.player->stop();
}

TEST_F(MediaPlayerTest, PlayerOutlivingItsWindowStillStopsAndCloses) {
  auto* window = new QWidget;
  auto player = createMediaPlayer(mainSettings(), window);
  player->setUrl(tagged_.string());
  ASSERT_TRUE(waitFor([&] { return player->playState() == State::kPlaying; }));
  delete window;
  // Deleting the window leaves the player with no widget, yet stop and close still work.
  EXPECT_EQ(player->widget(), nullptr);
  player->stop();
  player->close();
  EXPECT_EQ(player->playState(), State::kUndefined);
}

}  // namespace
