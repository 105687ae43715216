#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/LoudnessMeter.h"
#include "platform/MediaPlayer.h"

class LoudnessCache;

/// Even loudness on air: clips are measured on a worker thread of their own (or found in the
/// cache), and each clip starts at the gain that brings it to the target. Lives on the
/// user-interface thread; nothing it does there waits for a measurement or the disk.
class Levelling {
 public:
  /// The targets offered, in LUFS; the first is the default.
  static constexpr double kTargets[] = {-23, -18, -16};

  Levelling(std::unique_ptr<LoudnessMeter> meter, std::unique_ptr<LoudnessCache> cache);
  /// Cancels the measurement under way and waits for the worker to end.
  ~Levelling();
  Levelling(const Levelling&) = delete;
  Levelling& operator=(const Levelling&) = delete;

  /// Off, clips are neither measured nor levelled: every clip plays as it is.
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  void setTarget(double target);
  double target() const { return target_; }

  /// Has the clip (a path or a file URL) measured, or found in the cache, unless it is known or
  /// waiting already. With `recheck`, for a clip put into a player, a known clip is looked at
  /// again (a changed file is measured anew) and goes ahead of the others. Nothing while
  /// levelling is off, and nothing for a stream from the network.
  void measure(const std::string& clip, bool recheck = false);

  /// The level of a clip that starts now: the target less its measured loudness within the
  /// limits; unmeasured, its ReplayGain moved to the target when tagged, or no change.
  ClipLevel levelFor(const std::string& clip, const std::optional<ReplayGainTags>& tags) const;

  /// Called on the user-interface thread when a clip's measurement has arrived (or failed).
  void setMeasuredHandler(std::function<void(const std::string& clip)> handler) { measured_ = std::move(handler); }
  /// What is known of the clip: its loudness, or nothing while unmeasured or unmeasurable.
  std::optional<Loudness> loudness(const std::string& clip) const;

 private:
  struct Outcome {
    std::optional<Loudness> loudness;  ///< nothing: the clip could not be measured
  };

  void run();
  Outcome work(const std::string& clip);
  void arrived(const std::string& clip, Outcome outcome);

  QObject events_;  ///< receives the worker's results on the user-interface thread
  bool enabled_ = false;
  double target_ = kTargets[0];
  // Hashed: the whole schedule is looked up here after each change of it.
  std::unordered_map<std::string, Outcome> outcomes_;
  std::unordered_set<std::string> waiting_;
  std::function<void(const std::string&)> measured_;

  // Shared with the worker, under the lock.
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;

  // The worker's own.
  std::unique_ptr<LoudnessMeter> meter_;
  std::unique_ptr<LoudnessCache> cache_;
  std::thread worker_;
};
