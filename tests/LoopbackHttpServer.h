#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// A small HTTP/1.1 server on 127.0.0.1 for tests. It records the exact bytes of every request
/// (requests without a body) and answers each with what the responder gives.
class LoopbackHttpServer {
 public:
  struct Request {
    int connection;      ///< 1 for the first accepted connection, 2 for the next, ...
    std::string raw;     ///< request line and headers, up to and including the empty line
    std::string target;  ///< the request target of the request line
  };
  /// Answer bytes for a request; nullopt leaves it unanswered while the server lives.
  using Responder = std::function<std::optional<std::string>(const Request&)>;

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  int port() const { return port_; }

  void setResponder(Responder responder);
  /// While held, requests are recorded but answered only once the hold is lifted.
  void holdAnswers(bool hold);

  std::vector<Request> requests() const;
  /// Waits until at least `count` requests have arrived; false when the limit passes first.
  bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  /// Waits until a request for `target` has arrived; false when the limit passes first.
  bool waitForTarget(const std::string& target,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  /// A 200 answer with a short body and the given extra header lines (each ending in CR LF).
  static std::string ok(const std::string& extraHeaders = "");
  static std::string status(int code, const std::string& reason, const std::string& extraHeaders = "");

 private:
  void acceptLoop();
  void serve(int fd, int connection);

  int listenFd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Responder responder_;
  bool held_ = false;
  bool stopping_ = false;
  std::vector<Request> requests_;
  std::vector<int> connectionFds_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};
