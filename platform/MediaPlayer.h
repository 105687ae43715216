#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AudioOutputs.h"

class QWidget;

/// The clip opened in a player: its tags and its length.
class MediaItem {
 public:
  MediaItem() = default;
  MediaItem(const MediaItem&) = delete;
  MediaItem& operator=(const MediaItem&) = delete;
  virtual ~MediaItem() = default;

  /// Stores an attribute on the item; later getItemInfo(name) returns it. Throws on failure.
  virtual void setItemInfo(const std::string& name, const std::string& value) = 0;
  /// The attribute's text: "Title", "Artist", "Author" (same as "Artist"), "Album", or one set
  /// by setItemInfo; empty when the clip has none. Throws on failure.
  virtual std::string getItemInfo(const std::string& name) = 0;
  /// The clip's length as "mm:ss", or "h:mm:ss" from one hour; empty when unknown.
  virtual std::string durationString() = 0;
  /// The clip's length in seconds; 0 when unknown.
  virtual double durationSeconds() = 0;
};

/// A clip's ReplayGain tags: its track gain in dB and, when tagged, its track peak (linear).
struct ReplayGainTags {
  double trackGain = 0;
  std::optional<double> trackPeak;
};

/// How loud a player makes a clip, on top of the operator's volume and mute: a gain in dB and
/// what the status line says of it (empty: nothing).
struct ClipLevel {
  double gain = 0;
  std::string text;
};

/// Gives the level of the clip `url` as it starts; `tags` are its ReplayGain tags once seen.
using ClipLevelRule = std::function<ClipLevel(const std::string& url, const std::optional<ReplayGainTags>& tags)>;

/// How a player behaves; fixed when it is made.
struct MediaPlayerSettings {
  bool visible = true;            ///< shows its own buttons, position bar and picture
  bool autoStart = true;          ///< starts playing a clip as soon as it is given one
  bool mute = false;
  bool enableContextMenu = true;  ///< its own right-click menu; off leaves the menu to the owner
};

/// An embedded media player: a clip by path or URL, its play state and its controls.
/// Every call is made on the user-interface thread; events arrive there too.
class MediaPlayer {
 public:
  /// Values of playState() and of the play-state event.
  enum PlayState {
    kUndefined = 0, kStopped = 1, kPaused = 2, kPlaying = 3, kScanForward = 4,
    kScanReverse = 5, kBuffering = 6, kWaiting = 7, kMediaEnded = 8, kTransitioning = 9,
    kReady = 10, kReconnecting = 11,
  };

  MediaPlayer() = default;
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;
  virtual ~MediaPlayer() = default;

  /// Opens a local path or an http, https or file URL at once, replacing what was open. With
  /// auto-start the clip starts: the state is kTransitioning when this returns, kPlaying once
  /// sound flows; a clip that fails while starting shows why on the status line and ends at
  /// kStopped. Without auto-start the clip is only opened (kReady) and currentMedia() holds its
  /// tags and length when this returns; a clip that cannot be played throws. A local file that is
  /// missing or unreadable throws in both cases. A refused clip leaves what was open in place.
  virtual void setUrl(const std::string& url) = 0;
  /// The state as a PlayState value; below kPaused means idle.
  virtual int playState() = 0;
  /// Stops playback (the clip stays open). Throws when refused.
  virtual void stop() = 0;
  /// Releases the clip; the state becomes kUndefined. Throws when refused.
  virtual void close() = 0;
  /// The opened clip. Throws when nothing is open.
  virtual std::shared_ptr<MediaItem> currentMedia() = 0;
  /// How many times a playback runs (1 plays once); a change also counts for the clip now playing.
  /// Throws when `count` is below 1.
  virtual void setPlayCount(int count) = 0;
  virtual int playCount() const = 0;
  /// Called once for every change of state, with the new state, on the user-interface thread. A
  /// clip played to its end passes kMediaEnded and ends at kStopped; repeats raise no events.
  virtual void setPlayStateHandler(std::function<void(int newState)> handler) = 0;
  /// Opens `url` in a standby beside what plays now and makes it ready to play, on the same
  /// output, so that a later setUrl() of the same text starts it without opening it then. Nothing
  /// of the current clip changes and the standby raises no events. Another `url` replaces the
  /// standby (there is at most one), the same one keeps it, an empty one drops it. A clip that
  /// fails to open leaves no standby, silently; setUrl() then behaves as without one. Only a
  /// player with auto-start keeps a standby, and none when its output cannot be opened twice.
  virtual void preroll(const std::string& url) = 0;
  /// Called on the user-interface thread when the open clip fails, while starting or while
  /// playing, with the media framework's text; the state then moves to kStopped.
  virtual void setErrorHandler(std::function<void(const std::string& message)> handler) = 0;
  /// Called on the user-interface thread each time the play count starts the clip again from its
  /// beginning, which no play-state event marks.
  virtual void setRepeatHandler(std::function<void()> handler) = 0;
  /// Sends the sound to `output` (the default output at first); the standby follows. A clip
  /// playing now moves there at once, going on from where it was, when `output` names another
  /// device than before; otherwise the change counts from the next clip. A chosen device that is
  /// not there when a clip starts, or that fails while it plays (unplugged), never stops it: the
  /// clip goes on at once on the default output from where it was, and the status line says
  /// "出力先「<description>」が使えないため、既定の出力で再生しています" until a clip starts on the
  /// device again, which the next one does once a call here gives the device back.
  /// TOLLMERE_AUDIO_SINK, when set, overrides every output.
  virtual void setOutput(const AudioOutput& output) = 0;
  /// Asked for the level of each clip as it starts (a put, the play button, each repetition)
  /// and as the standby prepares it; a level found meanwhile applies from the next start. The
  /// gain acts on top of the operator's volume and mute, and the status line shows its text.
  /// Without a rule, or at 0 dB, the volume is exactly the operator's.
  virtual void setLevelRule(ClipLevelRule rule) = 0;
  /// The control's own user interface, owned by the player's parent widget.
  virtual QWidget* widget() = 0;
};

/// Sets up the media framework once per process, before any player exists. It is never torn
/// down: GStreamer's gst_deinit() can wait forever for its thread pool (GLib 2.74), and the
/// process ends right after the last player anyway.
void initMediaFramework();

/// A player on the desktop's media framework, its widget a child of `parent`. Its audio goes to
/// the sink that TOLLMERE_AUDIO_SINK describes, or to its output (setOutput()).
std::unique_ptr<MediaPlayer> createMediaPlayer(const MediaPlayerSettings& settings, QWidget* parent);
