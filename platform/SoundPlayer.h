#pragma once

#include <memory>
#include <string>

#include "platform/AudioOutputs.h"
#include "platform/Exception.h"

/// The sound device could not open a file.
class EMCIDeviceError : public Exception {
 public:
  using Exception::Exception;
};

/// A player of short sound files (the chime). At most one file is open at a time; it stays open
/// after its sound has ended. Every call is made on the user-interface thread.
class SoundPlayer {
 public:
  SoundPlayer() = default;
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;
  virtual ~SoundPlayer() = default;

  /// Stops a sound still playing and frees the device; nothing when none is open. Never throws.
  virtual void close() = 0;
  /// The path that the next open() takes.
  virtual void setFileName(const std::string& path) = 0;
  /// Opens the file (closing one still open) and returns when it is ready to play, or after a
  /// quarter of a second at most, when it plays once ready. Throws EMCIDeviceError with the
  /// system's text, or "原因不明のエラー" when the system gives none, when the open failed by then.
  virtual void open() = 0;
  /// Starts the sound from the current position, from the start when it has played to its end,
  /// and returns at once while it plays on. A refusal is kept in lastError(), not raised.
  virtual void play() = 0;
  /// The text of the last refused play(); empty after one that started.
  virtual std::string lastError() const = 0;
  /// The output that the next open() plays to; the default output at first. A chosen device that
  /// is not there, or that fails by the time of play(), gives way to the default output without
  /// an error. TOLLMERE_AUDIO_SINK, when set, overrides it.
  virtual void setOutput(const AudioOutput& output) = 0;
};

/// A sound player on GStreamer.
std::unique_ptr<SoundPlayer> createSoundPlayer();
