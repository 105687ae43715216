#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/PlayedLogFormat.h"

class Clock;
class MediaPlayer;
class PlayedLogWriter;

/// How the next clip handed to the main player starts.
struct PlayStart {
  StartedBy by = StartedBy::kOperator;
  std::optional<int> airMinute;  ///< the entry's air time as minutes of the day, for the schedule
  std::string file;              ///< the clip's FileName
};

/// The played log: a row for every play of the main player, in a CSV file per local day.
///
/// A play begins when the player reports kPlaying for a clip that is not already in play; a
/// pause and its resume stay within it, and each repetition by the play count is a play of its
/// own. Lives on the user-interface thread; the files are written by a PlayedLogWriter.
class PlayedLog {
 public:
  /// Marks the clip handed to the main player while it lives (see handOver).
  class Handover {
   public:
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
    ~Handover();

   private:
    friend class PlayedLog;
    explicit Handover(PlayedLog& log) : log_(log) {}
    PlayedLog& log_;
  };

  /// Logs into `folder`; `writeFailed` runs on the user-interface thread the first time in this
  /// run that the folder cannot be written, with the reason.
  PlayedLog(const Clock& clock, std::string folder, std::function<void(const std::string& reason)> writeFailed);
  /// Writes what still waits, then ends the writer.
  ~PlayedLog();

  /// Hold the result while stopping the main player and giving it a clip: a play that this
  /// stops ends as replaced, and the clip, once it plays, starts as `start` says. A clip that the
  /// player refuses, or that fails before it plays, leaves nothing behind.
  [[nodiscard]] Handover handOver(PlayStart start);

  /// The main player's play-state event; the clip's tags and length are read from `player`.
  void playStateChanged(int newState, MediaPlayer& player);
  /// The main player's clip failed; its play, if any, ends as failed.
  void clipFailed();
  /// The main player started its clip again by its play count.
  void clipRepeated(MediaPlayer& player);
  /// The program is closing: the play on air ends as such, and later events are not looked at.
  void programClosing();

  const std::string& folder() const { return folder_; }

 private:
  struct Play {
    PlayedRow row;
    long long playingSince = -1;  ///< instant of the latest (re)start, or -1 while not playing
    long long playedMs = 0;       ///< up to playingSince
  };

  void begin(MediaPlayer& player, PlayStart start);
  void end(EndedBy endedBy);
  void pause(long long instant);
  void readLength(MediaPlayer& player);

  const Clock& clock_;
  const std::string folder_;
  const std::function<void(const std::string&)> writeFailed_;
  QObject context_;  ///< hands the writer's failure to the user-interface thread
  std::optional<Play> play_;
  std::optional<PlayStart> pending_;  ///< the start of the clip being handed over or opened
  bool handing_ = false;              ///< inside a Handover
  bool opened_ = false;               ///< the handed clip was taken by the player
  bool closing_ = false;
  std::string file_;  ///< the clip the player holds, for plays from its own buttons
  std::unique_ptr<PlayedLogWriter> writer_;  ///< last: it goes first, while the rest still exists
};

/// $XDG_STATE_HOME/tollmere/played, or ~/.local/state/tollmere/played when XDG_STATE_HOME is not
/// set to an absolute path.
std::string playedLogFolder();
