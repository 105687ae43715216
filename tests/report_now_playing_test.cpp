/*
 * Drives NowPlayingReport through a real HTTP client against a loopback server, with a fake player
 * supplying the song's tags. A Playing state sends a regist request carrying title, artist and
 * album. Every other state sends a finish request. The fixture builds the client first and the
 * report over it. event() forwards one play state with a URL on the server. targetsUpToSentinel()
 * ends a test with a last finish request: because requests go out one after another in call order,
 * seeing it arrive proves that nothing else was on its way. The report sends in the background, so
 * calls return before the server answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeMediaPlayer.h"
#include "LoopbackHttpServer.h"
#include "app/NowPlayingReport.h"
#include "platform/HttpClient.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Server = LoopbackHttpServer;

constexpr char kClip[] = "/clips/song.ogg";
// The target the sentinel arrives as: its empty password leaves "pass=" with nothing after it.
constexpr char kSentinel[] = "/sentinel?mode=finish&pass=";

// A real HTTP client talking to a real server on loopback, and a fake main player.
class NowPlayingReportTest : public testing::Test {
 protected:
  // The second limit is the bound on one request; the bound test below shortens it to 300 ms.
  explicit NowPlayingReportTest(HttpLimits limits = {seconds(5), seconds(20)})
      : client_(createHttpClient(limits)), report_(std::make_unique<NowPlayingReport>(*client_)) {
    // The first three tags become title, artist and album; the empty third gives "album=" with no
    // value.
    player_.tags[kClip] = {"Hello World", "a&b", "", "3:00"};
    player_.setUrl(kClip);
    // Clears the log so that the setUrl above does not appear in the call checks of the tests.
    player_.calls.clear();
  }

  void event(int state, const std::string& path = "/now.php", const std::string& password = "pw",
             bool enabled = true) {
    report_->playStateChanged(state, enabled, server_.url(path), password, player_);
  }

  // Sends a finish request to /sentinel and returns the targets received up to it, so that a
  // test can see that nothing else arrived before.
  std::vector<std::string> targetsUpToSentinel() {
    report_->playStateChanged(MediaPlayer::kStopped, true, server_.url("/sentinel"), "", player_);
    // Waits until the sentinel has arrived, so every earlier request has either arrived or was
    // never sent.
    EXPECT_TRUE(server_.waitForTarget(kSentinel));
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) targets.push_back(request.target);
    EXPECT_EQ(targets.back(), kSentinel);
    // Drops the sentinel so that only the targets sent before it are returned.
    targets.pop_back();
    return targets;
  }

  Server server_;
  FakeMediaPlayer player_;
  std::unique_ptr<HttpClient> client_;
  std::unique_ptr<NowPlayingReport> report_;
};

TEST_F(NowPlayingReportTest, RegistSendsTheSongAsShiftJisBytes) {
  player_.tags["/clips/jp.ogg"] = {"アニメ 曲目", "歌手", "Best", "4:00"};
  player_.setUrl("/clips/jp.ogg");
  player_.calls.clear();
  event(MediaPlayer::kPlaying);
  ASSERT_TRUE(server_.waitForRequests(1));
  // The space in "アニメ 曲目" becomes "+", and each Japanese character becomes its escaped CP932
  // bytes.
  EXPECT_EQ(server_.requests()[0].target,
            "/now.php?mode=regist&pass=pw&title=%83A%83j%83%81+%8B%C8%96%DA"
            "&artist=%89%CC%8E%E8&album=Best");
  // The report calls setItemInfo before it reads the three tags, and it reads them in this order.
  const std::vector<std::string> calls = {"setItemInfo a=b", "getItemInfo Title",
                                          "getItemInfo Author", "getItemInfo Album"};
  EXPECT_EQ(player_.calls, calls);
}

TEST_F(NowPlayingReportTest, ExactBytesCookiesAndOneConnection) {
  // Only the regist request on the first connection gets a cookie, so a Cookie line on the second
  // request can only come from that answer.
  server_.setResponder([](const Server::Request& request) {
    return request.connection == 1 && request.target.find("regist") != std::string::npos
               ? Server::ok("Set-Cookie: id=42\r\n")
               : Server::ok();
  });
  event(MediaPlayer::kPlaying);
  event(MediaPlayer::kMediaEnded);
  ASSERT_TRUE(server_.waitForRequests(2));
  const auto requests = server_.requests();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n";
  // Headers that every request carries after Host, ending with the blank line; neither request has
  // a body.
  const std::string fixed =
      "Content-Type: text/html\r\nAccept: text/html, */*\r\n"
      "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
  EXPECT_EQ(requests[0].raw,
            "GET /now.php?mode=regist&pass=pw&title=Hello+World&artist=a%26b&album= HTTP/1.1\r\n" +
                host + fixed);
  EXPECT_EQ(requests[1].raw,
            "GET /now.php?mode=finish&pass=pw HTTP/1.1\r\n" + host + "Cookie: id=42\r\n" + fixed);
  // The finish request reuses the connection that the regist request opened.
  EXPECT_EQ(requests[1].connection, requests[0].connection);
}

TEST_F(NowPlayingReportTest, EveryOtherStateSendsOneFinishEachInOrder) {
  // Includes a repeated state and values outside the player's range; none is merged or dropped.
  // Each state gets its own path, so the order of arrival can be checked.
  const int states[] = {0, 1, 1, 2, 8, 9, 10, 11, -1, 99};
  for (int state : states) event(state, "/s" + std::to_string(state));
  std::vector<std::string> expected;
  for (int state : states) expected.push_back("/s" + std::to_string(state) + "?mode=finish&pass=pw");
  EXPECT_EQ(targetsUpToSentinel(), expected);
}

TEST_F(NowPlayingReportTest, PauseAndResumeSendFinishThenTheSameRegist) {
  event(MediaPlayer::kPlaying);
  event(MediaPlayer::kPaused);
  event(MediaPlayer::kPlaying);
  const std::string regist = "/now.php?mode=regist&pass=pw&title=Hello+World&artist=a%26b&album=";
  // Resuming sends the same regist request again, built from the same tags.
  const std::vector<std::string> expected = {regist, "/now.php?mode=finish&pass=pw", regist};
  EXPECT_EQ(targetsUpToSentinel(), expected);
}

TEST_F(NowPlayingReportTest, UrlStaysAsTypedAndThePasswordIsEncoded) {
  event(MediaPlayer::kStopped, "/now.php?x=1", "a&b#c d");
  event(MediaPlayer::kStopped, "", "パス");
  // The typed URL is used as it is, so "?x=1" gets a second "?" appended, and an empty path gives
  // "/". The password goes through EncodeQueryValue, so "a&b#c d" becomes "a%26b%23c+d".
  const std::vector<std::string> expected = {"/now.php?x=1?mode=finish&pass=a%26b%23c+d",
                                             "/?mode=finish&pass=%83p%83X"};
  EXPECT_EQ(targetsUpToSentinel(), expected);
}

TEST_F(NowPlayingReportTest, NothingIsSentWhenSwitchedOffOrWhenTheSongCannotBeRead) {
  event(MediaPlayer::kPlaying, "/off", "pw", false);
  event(MediaPlayer::kStopped, "/off", "pw", false);

  // Reading the artist fails, and the whole regist request is dropped rather than sent without an
  // artist.
  player_.failOnInfo = "Author";
  event(MediaPlayer::kPlaying, "/unreadable");
  player_.failOnInfo.clear();

  // With no media open, a Playing state sends nothing.
  player_.close();
  event(MediaPlayer::kPlaying, "/nothing-open");
  EXPECT_TRUE(targetsUpToSentinel().empty());
}

TEST_F(NowPlayingReportTest, AFailedSetItemInfoSendsNothing) {
  class RefusingItem : public MediaItem {
   public:
    // setItemInfo throws before any tag is read, so nothing is sent.
    void setItemInfo(const std::string&, const std::string&) override { throw Exception("refused"); }
    std::string getItemInfo(const std::string&) override { return "x"; }
    std::string durationString() override { return ""; }
    double durationSeconds() override { return 0; }
  };
  class RefusingPlayer : public FakeMediaPlayer {
   public:
    std::shared_ptr<MediaItem> currentMedia() override { return std::make_shared<RefusingItem>(); }
  };
  RefusingPlayer player;
  report_->playStateChanged(MediaPlayer::kPlaying, true, server_.url("/refused"), "", player);
  EXPECT_TRUE(targetsUpToSentinel().empty());
}

TEST_F(NowPlayingReportTest, OtherSchemesNeverReachAServer) {
  const std::string hostPort = "127.0.0.1:" + std::to_string(server_.port());
  // Only plain http is sent. An https URL at the same port, file, ftp and an empty URL never
  // produce a request.
  const std::vector<std::string> urls = {"https://" + hostPort + "/now.php",
                                         "file:///etc/hostname", "ftp://" + hostPort + "/now.php",
                                         ""};
  for (const std::string& url : urls) {
    report_->playStateChanged(MediaPlayer::kStopped, true, url, "pw", player_);
  }
  EXPECT_TRUE(targetsUpToSentinel().empty());
}

TEST_F(NowPlayingReportTest, RedirectsAndErrorAnswersAreSilent) {
  server_.setResponder([](const Server::Request& request) {
    // The 302 is not followed: /else is never requested.
    if (request.target.starts_with("/moved")) return Server::status(302, "Found", "Location: /else\r\n");
    // The 500 answer does not stop the requests that follow it.
    if (request.target.starts_with("/broken")) return Server::status(500, "Internal Server Error");
    return Server::ok();
  });
  event(MediaPlayer::kStopped, "/moved");
  event(MediaPlayer::kStopped, "/broken");
  event(MediaPlayer::kPlaying, "/after");
  const std::vector<std::string> expected = {
      "/moved?mode=finish&pass=pw", "/broken?mode=finish&pass=pw",
      "/after?mode=regist&pass=pw&title=Hello+World&artist=a%26b&album="};
  EXPECT_EQ(targetsUpToSentinel(), expected);
}

TEST_F(NowPlayingReportTest, AHangingServerHoldsNothingUpAndTheRequestsFollowInOrder) {
  server_.holdAnswers(true);
  // With a synchronous report the first call would wait for the server, which only answers
  // after all three calls have returned.
  event(MediaPlayer::kTransitioning, "/1");
  event(MediaPlayer::kPlaying, "/2");
  event(MediaPlayer::kStopped, "/3");
  ASSERT_TRUE(server_.waitForRequests(1));
  // While the first request waits for its answer, the others stay queued and are not sent.
  EXPECT_EQ(server_.requests().size(), 1u);
  server_.holdAnswers(false);
  ASSERT_TRUE(server_.waitForRequests(3));
  const auto requests = server_.requests();
  EXPECT_TRUE(requests[0].target.starts_with("/1?mode=finish"));
  EXPECT_TRUE(requests[1].target.starts_with("/2?mode=regist"));
  EXPECT_TRUE(requests[2].target.starts_with("/3?mode=finish"));
}

class NowPlayingReportBoundTest : public NowPlayingReportTest {
 protected:
  // Keeps the 5-second first limit and cuts the request bound to 300 ms.
  NowPlayingReportBoundTest() : NowPlayingReportTest({seconds(5), milliseconds(300)}) {}
};

TEST_F(NowPlayingReportBoundTest, ASilentServerDelaysLaterRequestsOnlyUntilTheBoundExpires) {
  server_.setResponder([](const Server::Request& request) -> std::optional<std::string> {
    // No answer at all for /silent. The later requests are sent only after its 300 ms bound has
    // run out, and they keep their order.
    if (request.target.starts_with("/silent")) return std::nullopt;
    return Server::ok();
  });
  event(MediaPlayer::kStopped, "/silent");
  event(MediaPlayer::kPlaying, "/2");
  event(MediaPlayer::kStopped, "/3");
  ASSERT_TRUE(server_.waitForRequests(3));
  const auto requests = server_.requests();
  EXPECT_TRUE(requests[0].target.starts_with("/silent"));
  EXPECT_TRUE(requests[1].target.starts_with("/2?mode=regist"));
  EXPECT_TRUE(requests[2].target.starts_with("/3?mode=finish"));
}

TEST_F(NowPlayingReportTest, EndingTheReportSendsWhatIsQueued) {
  event(MediaPlayer::kStopped, "/at-exit");
  report_.reset();
  // Checked right after reset without waiting, so destroying the report sends its queue before it
  // returns.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target, "/at-exit?mode=finish&pass=pw");
}

TEST_F(NowPlayingReportTest, EndingTheReportDoesNotWaitForASilentServer) {
  server_.setResponder([](const Server::Request&) { return std::nullopt; });
  event(MediaPlayer::kStopped, "/1");
  event(MediaPlayer::kStopped, "/2");
  ASSERT_TRUE(server_.waitForRequests(1));
  const auto start = std::chrono::steady_clock::now();
  report_.reset();
  // The short grace, not the 20-second bound of the request, nor that of the one queued.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(15));
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
