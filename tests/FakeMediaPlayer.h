#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/MediaPlayer.h"
#include "tests/ForwardingPlayer.h"

/// A media player that records every call, serves tags from a table and fails on request.
class FakeMediaPlayer : public MediaPlayer {
 public:
  struct Tags {
    std::string title, artist, album, duration;
    double seconds = 0;
  };

  class Item : public MediaItem {
   public:
    Item(FakeMediaPlayer& player, Tags tags) : player_(player), tags_(std::move(tags)) {}
    void setItemInfo(const std::string& name, const std::string& value) override {
      player_.calls.push_back("setItemInfo " + name + "=" + value);
      extra_[name] = value;
    }
    std::string getItemInfo(const std::string& name) override {
      player_.calls.push_back("getItemInfo " + name);
      if (name == player_.failOnInfo) throw Exception("info refused");
      if (name == "Title") return tags_.title;
      if (name == "Artist" || name == "Author") return tags_.artist;
      if (name == "Album") return tags_.album;
      auto it = extra_.find(name);
      return it == extra_.end() ? std::string() : it->second;
    }
    std::string durationString() override {
      player_.calls.push_back("durationString");
      return tags_.duration;
    }
    double durationSeconds() override { return tags_.seconds; }

   private:
    FakeMediaPlayer& player_;
    Tags tags_;
    std::map<std::string, std::string> extra_;
  };

  explicit FakeMediaPlayer(MediaPlayerSettings settings = {}) : settings(settings) {}

  void setUrl(const std::string& url) override {
    calls.push_back("setUrl " + url);
    if (refuseUrl || refusedUrls.count(url)) throw Exception("Resource not found.");
    url_ = url;
    item_ = std::make_shared<Item>(*this, tags[url]);
    if (settings.autoStart) {
      if (levelRule) level = levelRule(url, std::nullopt);
      changeState(stateAfterStart);
    }
  }
  int playState() override { return state; }
  void stop() override {
    calls.push_back("stop");
    if (journal) journal->push_back(name + " stop");
    if (refuseStop) throw Exception("stop refused");
    if (state != kUndefined && state != kStopped) changeState(kStopped);
  }
  void close() override {
    calls.push_back("close");
    if (journal) journal->push_back(name + " close");
    if (refuseClose) throw Exception("close refused");
    item_.reset();
    url_.clear();
  }
  std::shared_ptr<MediaItem> currentMedia() override {
    if (!item_) throw Exception("no media");
    return item_;
  }
  void setPlayCount(int count) override {
    calls.push_back("setPlayCount " + std::to_string(count));
    playCount_ = count;
  }
  int playCount() const override { return playCount_; }
  void setPlayStateHandler(std::function<void(int)> handler) override {
    handler_ = std::move(handler);
  }
  void setErrorHandler(std::function<void(const std::string&)> handler) override {
    errorHandler_ = std::move(handler);
  }
  void setRepeatHandler(std::function<void()> handler) override { repeatHandler_ = std::move(handler); }
  QWidget* widget() override { return widget_; }
  void preroll(const std::string& url) override {
    if (url == standby_) return;
    standby_ = url;
    prerolled.push_back(url);
  }
  void setOutput(const AudioOutput& chosen) override { output = chosen; }
  void setLevelRule(ClipLevelRule rule) override { levelRule = std::move(rule); }
  /// Gives the player a plain widget owned by `parent`, as a real player has.
  void makeWidget(QWidget* parent) { widget_ = new QWidget(parent); }

  /// Moves to a new state and raises the play-state event.
  void changeState(int newState) {
    state = newState;
    if (handler_) handler_(newState);
  }
  /// Fails the clip as a broken stream does: the error, then kStopped.
  void fail(const std::string& message) {
    if (errorHandler_) errorHandler_(message);
    changeState(kStopped);
  }
  /// Starts the clip again from its beginning, as its play count does.
  void repeat() {
    if (repeatHandler_) repeatHandler_();
  }
  const std::string& url() const { return url_; }

  MediaPlayerSettings settings;
  std::map<std::string, Tags> tags;
  std::vector<std::string> calls;
  /// Each change of the standby's clip, "" when it was dropped.
  std::vector<std::string> prerolled;
  /// The output last set; the default at first.
  AudioOutput output;
  /// When set, stop() and close() are also written here, after `name`, so that the order of
  /// calls across several players shows.
  std::vector<std::string>* journal = nullptr;
  std::string name;
  int state = kUndefined;
  int stateAfterStart = kTransitioning;
  bool refuseUrl = false;
  bool refuseStop = false;
  bool refuseClose = false;
  std::set<std::string> refusedUrls;
  std::string failOnInfo;
  ClipLevelRule levelRule;
  ClipLevel level;  ///< what the rule gave the clip last started

 private:
  std::string url_;
  std::string standby_;
  std::shared_ptr<Item> item_;
  int playCount_ = 1;
  std::function<void(int)> handler_;
  std::function<void(const std::string&)> errorHandler_;
  std::function<void()> repeatHandler_;
  QPointer<QWidget> widget_;
};

/// Hands a window a player that the test keeps, so it can be inspected after the window is gone.
using BorrowedPlayer = ForwardingPlayer;
