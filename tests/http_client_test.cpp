#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "LoopbackHttpServer.h"
#include "platform/HttpClient.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr HttpLimits kLimits{seconds(5), seconds(20)};

std::string expectedRequest(const LoopbackHttpServer& server, const std::string& target,
                            const std::string& cookieLine = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
         "\r\n" + cookieLine +
         "Content-Type: text/html\r\nAccept: text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

TEST(HttpClient, SendsTheRequestLineAndHeadersDirectlyAndReturnsTheBody) {
  LoopbackHttpServer server;
  // A proxy named by the environment must not be used.
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  auto client = createHttpClient(kLimits);
  EXPECT_EQ(client->get(server.url("/now.php?x=1?mode=finish&pass=a%26b")), "ok");
  unsetenv("http_proxy");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].raw, expectedRequest(server, "/now.php?x=1?mode=finish&pass=a%26b"));
}

TEST(HttpClient, UrlWithoutPathAndWithFragment) {
  LoopbackHttpServer server;
  auto client = createHttpClient(kLimits);
  client->get(server.url("?mode=finish&pass=a#b"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/?mode=finish&pass=a");
}

TEST(HttpClient, CredentialsInTheUrlSendNoAuthorization) {
  LoopbackHttpServer server;
  auto client = createHttpClient(kLimits);
  client->get("http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/r");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].raw, expectedRequest(server, "/r"));
}

TEST(HttpClient, KeepsCookiesInMemoryAndReusesTheConnection) {
  LoopbackHttpServer server;
  server.setResponder([](const LoopbackHttpServer::Request& request) {
    return request.target == "/first" ? LoopbackHttpServer::ok("Set-Cookie: session=abc; Path=/\r\n")
                                      : LoopbackHttpServer::ok();
  });
  auto client = createHttpClient(kLimits);
  client->get(server.url("/first"));
  client->get(server.url("/second"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw, expectedRequest(server, "/first"));
  EXPECT_EQ(requests[1].raw, expectedRequest(server, "/second", "Cookie: session=abc\r\n"));
  EXPECT_EQ(requests[1].connection, requests[0].connection);
}

TEST(HttpClient, OpensANewConnectionWhenTheServerSaysClose) {
  LoopbackHttpServer server;
  server.setResponder([](const LoopbackHttpServer::Request&) {
    return LoopbackHttpServer::ok("Connection: close\r\n");
  });
  auto client = createHttpClient(kLimits);
  client->get(server.url("/a"));
  client->get(server.url("/b"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST(HttpClient, AnswersOtherThanSuccessFailAndRedirectsAreNotFollowed) {
  struct Case {
    int code;
    const char* reason;
    const char* headers;
  };
  const Case cases[] = {
      {302, "Found", "Location: /elsewhere\r\n"},
      {301, "Moved Permanently", "Location: /elsewhere\r\n"},
      {404, "Not Found", ""},
      {500, "Internal Server Error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    LoopbackHttpServer server;
    server.setResponder([&](const LoopbackHttpServer::Request&) {
      return LoopbackHttpServer::status(c.code, c.reason, c.headers);
    });
    auto client = createHttpClient(kLimits);
    EXPECT_THROW(client->get(server.url("/r")), HttpError);
    ASSERT_EQ(server.requests().size(), 1u);
    // The client stays usable after a failure.
    server.setResponder([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::ok(); });
    EXPECT_EQ(client->get(server.url("/next")), "ok");
    EXPECT_EQ(server.requests().back().target, "/next");
  }
}

TEST(HttpClient, RefusesEveryUrlThatIsNotHttpBeforeSending) {
  LoopbackHttpServer server;
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  const std::string urls[] = {
      "https://" + hostPort + "/r", "file:///etc/hostname", "ftp://" + hostPort + "/r",
      "gopher://" + hostPort + "/r", hostPort + "/r", "", "http:/" + hostPort,
  };
  auto client = createHttpClient(kLimits);
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_THROW(client->get(url), HttpError);
  }
  // A request that is allowed goes out as the first one the server sees.
  client->get("HTTP://" + hostPort + "/after");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/after");
}

TEST(HttpClient, FailsWhenNothingListens) {
  int port;
  {
    LoopbackHttpServer server;
    port = server.port();
  }
  auto client = createHttpClient(kLimits);
  EXPECT_THROW(client->get("http://127.0.0.1:" + std::to_string(port) + "/r"), HttpError);
}

TEST(HttpClient, ASilentServerFailsWhenTheLimitExpiresAndTheNextRequestGoesOut) {
  LoopbackHttpServer server;
  server.setResponder([](const LoopbackHttpServer::Request& request) -> std::optional<std::string> {
    if (request.target == "/silent") return std::nullopt;
    return LoopbackHttpServer::ok();
  });
  auto client = createHttpClient({seconds(5), milliseconds(300)});
  EXPECT_THROW(client->get(server.url("/silent")), HttpError);
  EXPECT_EQ(client->get(server.url("/next")), "ok");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST(HttpClient, AbortEndsAWaitingRequestAndEveryLaterOne) {
  LoopbackHttpServer server;
  server.setResponder([](const LoopbackHttpServer::Request&) { return std::nullopt; });
  auto client = createHttpClient({seconds(60), seconds(600)});
  std::thread aborter([&] {
    server.waitForRequests(1);
    client->abort();
  });
  EXPECT_THROW(client->get(server.url("/r")), HttpError);
  aborter.join();
  EXPECT_THROW(client->get(server.url("/later")), HttpError);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
