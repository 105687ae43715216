#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/MediaPlayer.h"

/// Passes every call on to another player; tests and benchmarks override what they watch.
class ForwardingPlayer : public MediaPlayer {
 public:
  /// Forwards to `player`, which it does not own.
  explicit ForwardingPlayer(MediaPlayer& player) : player_(&player) {}
  /// Forwards to `player` and owns it.
  explicit ForwardingPlayer(std::unique_ptr<MediaPlayer> player)
      : owned_(std::move(player)), player_(owned_.get()) {}

  void setUrl(const std::string& url) override { player_->setUrl(url); }
  int playState() override { return player_->playState(); }
  void stop() override { player_->stop(); }
  void close() override { player_->close(); }
  std::shared_ptr<MediaItem> currentMedia() override { return player_->currentMedia(); }
  void setPlayCount(int count) override { player_->setPlayCount(count); }
  int playCount() const override { return player_->playCount(); }
  void setPlayStateHandler(std::function<void(int)> handler) override {
    player_->setPlayStateHandler(std::move(handler));
  }
  QWidget* widget() override { return player_->widget(); }

 private:
  std::unique_ptr<MediaPlayer> owned_;
  MediaPlayer* player_;
};
