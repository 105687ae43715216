/*
 * Turns the main player's state events into plays. begin fills a row from the clock and the
 * current item and sends a start record to the writer; end closes the row with the time played and
 * a reason. A Handover brackets a deliberate clip change: pending_ holds the start the next clip
 * gets, handing_ makes stops count as replaced, and opened_ records whether the player took the
 * clip. After programClosing, every event is ignored.
 */
#include "app/PlayedLog.h"

#include <QDir>
#include <QMetaObject>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "app/PlayedLogWriter.h"
#include "platform/Clock.h"
#include "platform/MediaPlayer.h"

namespace {

constexpr long long kDayMs = 86400000;

// Gives a remainder in [0, b) even for negative a: floorMod(-1000, 86400000) is 86399000.
long long floorMod(long long a, long long b) { return ((a % b) + b) % b; }

}  // namespace

PlayedLog::Handover::~Handover() {
  log_.handing_ = false;
  // A clip the player never opened during the handover is dropped here, so a refused clip leaves
  // no pending start behind.
  if (!log_.opened_) log_.pending_.reset();
}

PlayedLog::PlayedLog(const Clock& clock, std::string folder,
                     std::function<void(const std::string&)> writeFailed)
    : clock_(clock),
      folder_(std::move(folder)),
      writeFailed_(std::move(writeFailed)),
      writer_(std::make_unique<PlayedLogWriter>(folder_, [this](const std::string& reason) {
        // The writer reports from its own thread; queuing onto context_ runs writeFailed_ on the
        // user-interface thread instead.
        QMetaObject::invokeMethod(
            &context_, [this, reason] { writeFailed_(reason); }, Qt::QueuedConnection);
      })) {}

PlayedLog::~PlayedLog() = default;

PlayedLog::Handover PlayedLog::handOver(PlayStart start) {
  pending_ = std::move(start);
  handing_ = true;
  opened_ = false;
  return Handover(*this);
}

void PlayedLog::playStateChanged(int newState, MediaPlayer& player) {
  if (closing_) return;
  switch (newState) {
    case MediaPlayer::kPlaying:
      if (play_) {
        // A resume after a pause restarts the timing; a play that is already running is left as it
        // is.
        if (play_->playingSince < 0) play_->playingSince = instantMilliseconds(clock_.localTime());
      } else if (pending_) {
        // The first play consumes the pending start, so later plays from the player's buttons fall
        // back to operator starts of file_.
        begin(player, *std::exchange(pending_, std::nullopt));
      } else {
        begin(player, {StartedBy::kOperator, std::nullopt, file_});
      }
      return;
    case MediaPlayer::kTransitioning:
      // A clip is being opened: whatever was in play has been replaced.
      if (play_) end(EndedBy::kNext);
      // file_ follows the handed clip only once the player opens it.
      if (handing_ && pending_) {
        opened_ = true;
        file_ = pending_->file;
      }
      return;
    case MediaPlayer::kUndefined:
    case MediaPlayer::kStopped:
    case MediaPlayer::kMediaEnded:
    case MediaPlayer::kReady:
      if (play_) {
        readLength(player);
        // A stop inside a Handover is the old clip being replaced, so it counts as next.
        end(newState == MediaPlayer::kMediaEnded ? EndedBy::kEnd
            : handing_                           ? EndedBy::kNext
                                                 : EndedBy::kStop);
      } else if (!handing_) {
        pending_.reset();  // the handed clip stopped before it ever played
      }
      return;
    default:
      // Paused, buffering, waiting: not playing, but the play goes on.
      if (play_) {
        readLength(player);
        pause(instantMilliseconds(clock_.localTime()));
      }
      return;
  }
}

void PlayedLog::clipFailed() {
  if (closing_) return;
  if (play_) {
    end(EndedBy::kError);
  } else if (!handing_) {
    pending_.reset();
  }
}

void PlayedLog::clipRepeated(MediaPlayer& player) {
  if (closing_ || !play_) return;
  readLength(player);
  end(EndedBy::kEnd);
  // The playout clock started the first run only; the operator asked for the repetitions.
  begin(player, {StartedBy::kOperator, std::nullopt, file_});
}

void PlayedLog::programClosing() {
  if (play_) end(EndedBy::kExit);
  closing_ = true;
}

void PlayedLog::begin(MediaPlayer& player, PlayStart start) {
  const LocalTime now = clock_.localTime();
  file_ = start.file;
  Play play;
  play.row.start = now;
  play.row.startedBy = start.by;
  play.row.scheduledMinute = start.airMinute;
  if (start.airMinute) {
    const long long msOfDay = floorMod(localMilliseconds(now), kDayMs);
    // Lateness wraps within one day. With air minute 600, a start at 10:00:05 gives 5000, but a
    // start at 09:59:59 gives 86399000.
    play.row.lateMs = floorMod(msOfDay - *start.airMinute * 60000LL, kDayMs);
  }
  play.row.file = std::move(start.file);
  try {
    const std::shared_ptr<MediaItem> item = player.currentMedia();
    play.row.title = item->getItemInfo("Title");
    play.row.artist = item->getItemInfo("Author");
    play.row.album = item->getItemInfo("Album");
    play.row.durationSeconds = item->durationSeconds();
  } catch (const std::exception&) {
    // The play counts even when the player cannot tell what it is.
  }
  play.playingSince = instantMilliseconds(now);
  play_ = std::move(play);
  writer_->playStarted(playedLogFileName(now), playedLogRecord(play_->row));
}

void PlayedLog::end(EndedBy endedBy) {
  const LocalTime now = clock_.localTime();
  pause(instantMilliseconds(now));
  // Calling pause first folds the last running stretch into playedMs before the row is taken.
  PlayedRow row = std::move(play_->row);
  row.playedMs = play_->playedMs;
  play_.reset();
  row.end = now;
  row.endedBy = endedBy;
  // The file is named by the start's day, so a play that runs across midnight stays in the file
  // its start record went to.
  writer_->playEnded(playedLogFileName(row.start), playedLogRecord(row));
}

void PlayedLog::pause(long long instant) {
  if (play_->playingSince < 0) return;
  // A clock set back must not make the time played shrink.
  play_->playedMs += std::max(0LL, instant - play_->playingSince);
  play_->playingSince = -1;
}

void PlayedLog::readLength(MediaPlayer& player) {
  // The player is asked for the length again only while it is still unknown.
  if (play_->row.durationSeconds > 0) return;
  try {
    play_->row.durationSeconds = player.currentMedia()->durationSeconds();
  } catch (const std::exception&) {
  }
}

std::string playedLogFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An XDG_STATE_HOME that is relative or empty is ignored.
  const std::string base = state && state[0] == '/' ? std::string(state)
                                                    : QDir::homePath().toStdString() + "/.local/state";
  return base + "/tollmere/played";
}
