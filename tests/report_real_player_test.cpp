/*
 * Plays a tagged Ogg clip in the real media player and forwards every play state it reports to
 * NowPlayingReport. The server holds its answers meanwhile, so reporting cannot stall the player.
 * After stopping, it checks that each recorded state produced exactly one request in the same
 * order: a regist request for Playing and a finish request for any other state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <filesystem>

#include "LoopbackHttpServer.h"
#include "app/NowPlayingReport.h"
#include "platform/MediaPlayer.h"
#include "tests/MediaFixtures.h"

namespace {

namespace fs = std::filesystem;

// Polls done while handling pending Qt events; it returns false once more than 20000 ms have
// passed.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// A clip started in a real main player reaches a real server, while the server hangs and the
// player goes on playing.
TEST(NowPlayingReportWithRealPlayer, AStartedClipIsReportedInShiftJis) {
  std::string pattern = (fs::temp_directory_path() / "tollmere-report-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself, which is why pattern is a mutable string.
  const fs::path folder = mkdtemp(pattern.data());
  const fs::path clip = makeTaggedOgg(folder);

  LoopbackHttpServer server;
  // Held answers let the test check that playback and its state changes go on while requests wait.
  server.holdAnswers(true);
  auto client = createHttpClient(kReportHttpLimits);
  NowPlayingReport report(*client);
  QWidget window;
  auto player = createMediaPlayer(MediaPlayerSettings{}, &window);
  std::vector<int> states;
  player->setPlayStateHandler([&](int state) {
    states.push_back(state);
    report.playStateChanged(state, true, server.url("/now.php"), "pw", *player);
  });

  player->setUrl(clip.string());
  ASSERT_TRUE(waitFor([&] {
    return std::find(states.begin(), states.end(), MediaPlayer::kPlaying) != states.end();
  }));
  player->stop();
  ASSERT_TRUE(waitFor([&] { return player->playState() == MediaPlayer::kStopped; }));
  server.holdAnswers(false);

  const std::string regist =
      "/now.php?mode=regist&pass=pw&title=%8B%C8%96%DA&artist=%83A%81%5B%83e%83B%83X%83g"
      "&album=Album+1";
  // Waits for one request per recorded state, including any repeated states.
  ASSERT_TRUE(server.waitForRequests(states.size()));
  std::vector<std::string> expected;
  for (int state : states) {
    expected.push_back(state == MediaPlayer::kPlaying ? regist : "/now.php?mode=finish&pass=pw");
  }
  std::vector<std::string> targets;
  for (const auto& request : server.requests()) targets.push_back(request.target);
  EXPECT_EQ(targets, expected);
  // Destroys the player before the folder holding the clip is removed.
  player.reset();
  fs::remove_all(folder);
}

}  // namespace
