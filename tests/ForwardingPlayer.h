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
  void setErrorHandler(std::function<void(const std::string&)> handler) override {
    player_->setErrorHandler(std::move(handler));
  }
  void setRepeatHandler(std::function<void()> handler) override {
    player_->setRepeatHandler(std::move(handler));
  }
  QWidget* widget() override { return player_->widget(); }
  void preroll(const std::string& url) override { player_->preroll(url); }
  void setOutput(const AudioOutput& output) override { player_->setOutput(output); }
  void setLevelRule(ClipLevelRule rule) override { player_->setLevelRule(std::move(rule)); }

 private:
  std::unique_ptr<MediaPlayer> owned_;
  MediaPlayer* player_;
};

/// A player maker for the main window that makes real players and wraps the second one, the main
/// player (the probe comes first), in `Watched`; `main` then points to it.
template <class Watched>
std::function<std::unique_ptr<MediaPlayer>(const MediaPlayerSettings&, QWidget*)> watchMainPlayer(
    Watched*& main) {
  return [&main, made = 0](const MediaPlayerSettings& settings,
                           QWidget* parent) mutable -> std::unique_ptr<MediaPlayer> {
    auto player = createMediaPlayer(settings, parent);
    if (++made != 2) return player;
    auto watched = std::make_unique<Watched>(std::move(player));
    main = watched.get();
    return watched;
  };
}
