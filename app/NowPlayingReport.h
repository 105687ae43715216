#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class HttpClient;
class MediaPlayer;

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
