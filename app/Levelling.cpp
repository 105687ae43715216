/*
 * Measures loudness on a worker thread and turns the results into gains for each clip on the
 * user-interface thread. measure queues a clip under lock_. run takes one clip at a time and calls
 * work, which tries the cache before the meter, then posts the outcome to events_. arrived then
 * updates outcomes_ and waiting_ on the user-interface thread. levelFor reads only those maps, so
 * it never waits for the worker.
 */
#include "app/Levelling.h"

#include <QUrl>
#include <cstdio>

#include "app/LoudnessCache.h"
#include "app/LoudnessGain.h"

namespace {

/// The local file a clip names, or nothing for a stream from the network.
std::optional<std::string> localPath(const std::string& clip) {
  // file: URLs are decoded through QUrl. Any other "://" is a stream, and a string without a
  // scheme is taken as a local path.
  if (clip.rfind("file:", 0) == 0) {
    const QUrl url(QString::fromStdString(clip));
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
    return std::nullopt;
  }
  if (clip.find("://") != std::string::npos) return std::nullopt;
  return clip;
}

std::string unchangedText(const char* what) {
  char text[64];
  std::snprintf(text, sizeof text, "%s (%+.1f dB)", what, 0.0);
  return text;
}

}  // namespace

Levelling::Levelling(std::unique_ptr<LoudnessMeter> meter, std::unique_ptr<LoudnessCache> cache)
    : meter_(std::move(meter)), cache_(std::move(cache)), worker_([this] { run(); }) {}

Levelling::~Levelling() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock so that the wait predicate in run() cannot miss it.
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void Levelling::setEnabled(bool enabled) { enabled_ = enabled; }

void Levelling::setTarget(double target) { target_ = target; }

void Levelling::measure(const std::string& clip, bool recheck) {
  // waiting_ keeps a clip from being queued twice. A clip that already has an outcome is skipped
  // only when it is not a recheck.
  if (!enabled_ || waiting_.count(clip) || (!recheck && outcomes_.count(clip)) || !localPath(clip)) return;
  waiting_.insert(clip);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (recheck) {
      // Rechecks go to the front so that a clip just put into a player is measured first.
      queue_.push_front(clip);
    } else {
      queue_.push_back(clip);
    }
  }
  wake_.notify_one();
}

ClipLevel Levelling::levelFor(const std::string& clip, const std::optional<ReplayGainTags>& tags) const {
  if (!enabled_) return {};
  const auto known = outcomes_.find(clip);
  // A measurement takes precedence over ReplayGain tags. A clip whose measurement failed falls
  // through to its tags.
  if (known != outcomes_.end() && known->second.loudness) {
    const double gain = levellingGain(target_, *known->second.loudness);
    return {gain, levellingText(target_, *known->second.loudness, gain)};
  }
  if (tags) {
    const double gain = levellingGain(target_, loudnessFromReplayGain(tags->trackGain, tags->trackPeak));
    char text[64];
    std::snprintf(text, sizeof text, "ReplayGain → %.0f (%+.1f dB)", target_, gain);
    return {gain, text};
  }
  // The text tells a clip that could not be measured from one not yet measured.
  return {0, unchangedText(known != outcomes_.end() ? "測定できません" : "未測定")};
}

std::optional<Loudness> Levelling::loudness(const std::string& clip) const {
  const auto known = outcomes_.find(clip);
  return known == outcomes_.end() ? std::nullopt : known->second.loudness;
}

void Levelling::run() {
  for (;;) {
    std::string clip;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      // Stopping takes precedence over any clips still queued.
      if (stopping_) return;
      clip = std::move(queue_.front());
      queue_.pop_front();
    }
    Outcome outcome = work(clip);
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Once stopping, no result is posted, so no queued call can reach the object while it is
      // being destroyed.
      if (stopping_) return;
    }
    QMetaObject::invokeMethod(
        &events_, [this, clip, outcome] { arrived(clip, outcome); }, Qt::QueuedConnection);
  }
}

/// On the worker: the cache when it knows this version of the file, else a measurement, kept.
Levelling::Outcome Levelling::work(const std::string& clip) {
  // measure only queues clips for which localPath has a value, so dereferencing it here finds a
  // path.
  const std::optional<LoudnessKey> key = LoudnessKey::of(*localPath(clip));
  if (!key) return {};
  if (std::optional<Loudness> kept = cache_->find(*key)) return {kept};
  Loudness loudness;
  try {
    // The callback lets the meter cancel a measurement under way once the destructor sets
    // stopping_.
    loudness = meter_->measure(key->path, [this] {
      std::lock_guard<std::mutex> hold(lock_);
      return stopping_;
    });
  } catch (const std::exception&) {
    return {};  // the clip plays unchanged; playing it shows what is wrong with it
  }
  try {
    cache_->store(*key, loudness);
  } catch (const std::exception&) {
    // A cache that cannot be written costs a measurement next time, nothing more.
  }
  return {loudness};
}

void Levelling::arrived(const std::string& clip, Outcome outcome) {
  waiting_.erase(clip);
  // A recheck overwrites the earlier outcome.
  outcomes_[clip] = outcome;
  if (measured_) measured_(clip);
}
