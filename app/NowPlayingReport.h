#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HttpClient.h"

class MediaPlayer;

/// Bounds on one report request. A reachable server connects well within 5 s, which still
/// allows two lost SYNs; a server that has not answered within 10 s is taken as failed, so that a
/// hanging server delays the requests queued behind it by 10 s each at most, far less than a
/// clip lasts.
inline constexpr HttpLimits kReportHttpLimits{std::chrono::seconds(5), std::chrono::seconds(10)};

/// The CP932 bytes of UTF-8 `text` as a query value: letters, digits and ! $ ' ( ) * - . @ _
/// stay, a space becomes "+", every other byte becomes "%" and two upper-case hex digits. The
/// text ends at a zero byte.
std::string EncodeQueryValue(const std::string& text);

/// Tells the operator's web server what the main player is playing. The requests go out one at
/// a time, in the order of the events, on a sender thread of its own, so a slow server never
/// holds up the window or the playout clock; every failure is dropped silently.
class NowPlayingReport {
 public:
  /// `client` must outlive the report; only the sender thread calls its get().
  explicit NowPlayingReport(HttpClient& client);
  /// Gives queued requests a short while to go out, then aborts the client and ends the thread.
  ~NowPlayingReport();
  NowPlayingReport(const NowPlayingReport&) = delete;
  NowPlayingReport& operator=(const NowPlayingReport&) = delete;

  /// The main player's play-state event. With `enabled` set, state 3 (playing) queues the regist
  /// request with the title, author and album of the player's current item, read here on the
  /// calling thread; any other state queues the finish request. Never throws.
  void playStateChanged(int newState, bool enabled, const std::string& url,
                        const std::string& password, MediaPlayer& mainPlayer);

 private:
  void send(std::string url);
  void senderLoop();

  HttpClient& client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool sending_ = false;
  bool stopping_ = false;
  std::thread sender_;
};
