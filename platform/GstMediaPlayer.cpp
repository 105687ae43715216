#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/GstAudioSink.h"
#include "platform/GstClipProbe.h"
#include "platform/GstMediaItem.h"
#include "platform/GstMediaPlayerFrameSink.h"
#include "platform/GstMediaUri.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerWidget.h"

namespace {

constexpr int kDefaultVolume = 50;
constexpr int kPositionIntervalMs = 250;
constexpr int kSpareRestMs = 1000;

class GstMediaPlayer;

/// One playbin with its sink. The player keeps at most two, the main one and a standby, and
/// swaps their roles when the standby's clip is put.
struct Pipeline {
  GstMediaPlayer* owner;
  GstElement* playbin = nullptr;
  GstElement* audioBin = nullptr;  ///< our own elements ahead of the output's sink, and the sink
  GstElement* volume = nullptr;    ///< owned by the audio bin
  GstElement* tail = nullptr;      ///< the last of our own elements; the output's sink follows it
  GstElement* sink = nullptr;      ///< the output's sink, owned by the audio bin
  std::string device;              ///< the device the sink plays to; empty for the default output
  bool onDevice = false;           ///< the sink is the device's own and may fail
  bool fallback = false;           ///< a device is chosen, but the sink is the default output's
  double gain = 1;                 ///< the clip's level as a factor, on top of the operator's volume
  std::atomic<unsigned> clip{0};  ///< the clip it holds; its bus messages carry it
  std::atomic<unsigned> session{0};
};

/// Which pipeline, clip and run of it a bus message came from, taken when it was posted. A
/// message that arrives after the clip was replaced or stopped is stale and must not move the
/// state.
struct Stamp {
  const Pipeline* pipeline;
  unsigned clip;
  unsigned session;
};

/// Anything from opening to playing; below kPaused and kReady mean idle.
bool isActive(int state) { return state >= MediaPlayer::kPaused && state != MediaPlayer::kReady; }

std::string unavailableNote(const AudioOutput& output) {
  return "出力先「" + output.description + "」が使えないため、既定の出力で再生しています";
}

QString stateText(int state) {
  switch (state) {
    case MediaPlayer::kStopped: return QStringLiteral("停止");
    case MediaPlayer::kPaused: return QStringLiteral("一時停止");
    case MediaPlayer::kPlaying: return QStringLiteral("再生中");
    case MediaPlayer::kBuffering: return QStringLiteral("バッファリング中");
    case MediaPlayer::kMediaEnded: return QStringLiteral("再生終了");
    case MediaPlayer::kTransitioning: return QStringLiteral("メディアを開いています");
    case MediaPlayer::kReady: return QStringLiteral("準備完了");
    default: return {};
  }
}

/// True when the pipeline plays to an ALSA hardware device directly, which only one stream at a
/// time can hold open.
bool holdsExclusiveOutput(GstElement* pipeline) {
  bool exclusive = false;
  GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  std::vector<GstElement*> pending;
  while (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
    pending.push_back(GST_ELEMENT(gst_object_ref(g_value_get_object(&item))));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(sinks);
  while (!pending.empty()) {
    GstElement* element = pending.back();
    pending.pop_back();
    if (GST_IS_BIN(element)) {
      GstIterator* inner = gst_bin_iterate_sinks(GST_BIN(element));
      GValue child = G_VALUE_INIT;
      while (gst_iterator_next(inner, &child) == GST_ITERATOR_OK) {
        pending.push_back(GST_ELEMENT(gst_object_ref(g_value_get_object(&child))));
        g_value_reset(&child);
      }
      g_value_unset(&child);
      gst_iterator_free(inner);
    } else if (GstElementFactory* factory = gst_element_get_factory(element);
               factory && std::string(GST_OBJECT_NAME(factory)) == "alsasink") {
      gchar* device = nullptr;
      g_object_get(element, "device", &device, nullptr);
      const std::string name = device ? device : "";
      g_free(device);
      exclusive = exclusive || name.rfind("hw:", 0) == 0 || name.rfind("plughw:", 0) == 0;
    }
    gst_object_unref(element);
  }
  return exclusive;
}

class GstMediaPlayer final : public MediaPlayer {
 public:
  GstMediaPlayer(const MediaPlayerSettings& settings, QWidget* parent);
  ~GstMediaPlayer() override;

  void setUrl(const std::string& url) override;
  int playState() override { return state_; }
  void stop() override;
  void close() override;
  std::shared_ptr<MediaItem> currentMedia() override;
  void setPlayCount(int count) override;
  int playCount() const override { return playCount_; }
  void setPlayStateHandler(std::function<void(int newState)> handler) override { handler_ = std::move(handler); }
  void setErrorHandler(std::function<void(const std::string&)> handler) override {
    errorHandler_ = std::move(handler);
  }
  void setRepeatHandler(std::function<void()> handler) override { repeatHandler_ = std::move(handler); }
  QWidget* widget() override { return widget_; }
  void preroll(const std::string& url) override;
  void setOutput(const AudioOutput& output) override;
  void setLevelRule(ClipLevelRule rule) override { levelRule_ = std::move(rule); }

 private:
  void connectWidget();
  void runFromWidget(void (GstMediaPlayer::*action)());
  void start();
  void play();
  void pause();
  void seek(qint64 milliseconds);
  std::unique_ptr<Pipeline> buildPipeline();
  GstElement* buildAudioSink(Pipeline& pipeline);
  bool routed(const Pipeline& pipeline) const;
  void routeAudio(Pipeline& pipeline, bool useDefault);
  void moveToOutput(bool useDefault);
  void resumeAfterMove();
  bool handleOutputFailure(GstMessage* message);
  void unloadClip();
  void releasePipeline(std::unique_ptr<Pipeline>& pipeline);
  bool startStandby(const std::string& uri, const std::string& url);
  std::string levelClip(Pipeline& pipeline, const std::string& url, const GstMediaItem* item);
  void dropStandby();
  void handleStandbyMessage(GstMessage* message);
  void setState(int state);
  void showStatus();
  void handleMessage(GstMessage* message, Stamp stamp);
  void handleEndOfStream();
  void handleError(GstMessage* message);
  void handleBuffering(GstMessage* message);
  void updateDuration();
  void updatePosition();
  void showPosition(GstClockTime position);
  void applyVolume();
  void applyVolume(Pipeline& pipeline);
  void postFrame(const Pipeline* pipeline, QImage frame);
  static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

  const MediaPlayerSettings settings_;
  QObject events_;  ///< receives what GStreamer's threads hand to the user-interface thread
  QPointer<PlayerWidget> widget_;
  QTimer positionTimer_;
  std::unique_ptr<GstClipProbe> probe_;
  std::function<void(int)> handler_;
  std::function<void(const std::string&)> errorHandler_;
  std::function<void()> repeatHandler_;
  ClipLevelRule levelRule_;

  std::string uri_;
  std::string url_;                 ///< the clip as it was given, which the level rule knows it by
  std::string levelText_;           ///< what the level rule said of the clip on the main pipeline
  std::shared_ptr<GstMediaItem> item_;
  std::unique_ptr<Pipeline> main_;     ///< made when the first clip is played, then kept for every clip
  std::unique_ptr<Pipeline> standby_;  ///< the next clip made ready, or a spare pipeline at rest
  std::string standbyUri_;             ///< empty while the standby holds no clip
  std::string standbyUrl_;             ///< the standby's clip as it was given
  std::shared_ptr<GstMediaItem> standbyItem_;
  std::string refusedUri_;         ///< the last clip whose preroll failed
  bool exclusiveOutput_ = false;  ///< the output cannot be opened twice: no standby
  unsigned lastClip_ = 0;
  std::atomic<bool> framePending_{false};
  GstState target_ = GST_STATE_NULL;
  bool live_ = false;
  int state_ = kUndefined;
  int playCount_ = 1;
  int completedPlays_ = 0;
  int volume_ = kDefaultVolume;
  bool muted_;
  int bufferPercent_ = 100;
  std::string error_;
  AudioOutput output_;
  bool deviceFailed_ = false;  ///< the chosen device failed; the default plays until it is given again
  std::string outputNote_;     ///< why the sound goes to the default output instead of the device
  std::optional<gint64> resumeAt_;  ///< where a clip moved to another output goes on, once ready
  gint64 lastPosition_ = 0;
};

GstMediaPlayer::GstMediaPlayer(const MediaPlayerSettings& settings, QWidget* parent)
    : settings_(settings),
      widget_(new PlayerWidget(settings.enableContextMenu, kDefaultVolume, settings.mute, parent)),
      muted_(settings.mute) {
  if (!settings_.visible) widget_->hide();
  positionTimer_.setInterval(kPositionIntervalMs);
  QObject::connect(&positionTimer_, &QTimer::timeout, &events_, [this] { updatePosition(); });
  connectWidget();
}

GstMediaPlayer::~GstMediaPlayer() {
  releasePipeline(standby_);
  releasePipeline(main_);
  delete widget_.data();
}

void GstMediaPlayer::connectWidget() {
  QObject::connect(widget_, &PlayerWidget::playRequested, &events_, [this] { runFromWidget(&GstMediaPlayer::play); });
  QObject::connect(widget_, &PlayerWidget::pauseRequested, &events_, [this] { runFromWidget(&GstMediaPlayer::pause); });
  QObject::connect(widget_, &PlayerWidget::stopRequested, &events_, [this] { runFromWidget(&GstMediaPlayer::stop); });
  QObject::connect(widget_, &PlayerWidget::seekRequested, &events_, [this](qint64 position) { seek(position); });
  QObject::connect(widget_, &PlayerWidget::volumeChanged, &events_, [this](int volume) {
    volume_ = volume;
    applyVolume();
  });
  QObject::connect(widget_, &PlayerWidget::muteChanged, &events_, [this](bool muted) {
    muted_ = muted;
    applyVolume();
  });
}

/// The control's own buttons have no error box: what goes wrong shows on the status line.
void GstMediaPlayer::runFromWidget(void (GstMediaPlayer::*action)()) {
  try {
    (this->*action)();
  } catch (const std::exception& e) {
    error_ = e.what();
    showStatus();
  }
}

void GstMediaPlayer::setUrl(const std::string& url) {
  std::string uri = gstMediaUri(url);
  std::shared_ptr<GstMediaItem> item;
  if (settings_.autoStart) {
    item = std::make_shared<GstMediaItem>();
  } else {
    if (!probe_) probe_ = std::make_unique<GstClipProbe>();
    try {
      item = probe_->probe(uri);
    } catch (const Exception& e) {
      throw Exception(url + ": " + e.what());
    }
  }
  if (settings_.autoStart && startStandby(uri, url)) return;
  unloadClip();
  uri_ = uri;
  url_ = url;
  item_ = item;
  error_.clear();
  if (settings_.autoStart) {
    start();
    return;
  }
  setState(kReady);
  showStatus();
  showPosition(0);
}

void GstMediaPlayer::start() {
  if (!main_) main_ = buildPipeline();
  if (!routed(*main_)) routeAudio(*main_, false);
  outputNote_ = main_->fallback ? unavailableNote(output_) : "";
  resumeAt_.reset();
  lastPosition_ = 0;
  levelText_ = levelClip(*main_, url_, item_.get());
  g_object_set(main_->playbin, "uri", uri_.c_str(), nullptr);
  completedPlays_ = 0;
  error_.clear();
  target_ = GST_STATE_PLAYING;
  live_ = gst_element_set_state(main_->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_NO_PREROLL;
  positionTimer_.start();
  setState(kTransitioning);
}

void GstMediaPlayer::play() {
  if (uri_.empty() || state_ == kPlaying || state_ == kTransitioning) return;
  if (state_ == kPaused) {
    target_ = GST_STATE_PLAYING;
    gst_element_set_state(main_->playbin, GST_STATE_PLAYING);
    return;
  }
  start();
}

void GstMediaPlayer::pause() {
  if (!main_ || !isActive(state_) || state_ == kPaused) return;
  target_ = GST_STATE_PAUSED;
  gst_element_set_state(main_->playbin, GST_STATE_PAUSED);
  setState(kPaused);
}

void GstMediaPlayer::stop() {
  if (main_) {
    target_ = GST_STATE_READY;
    gst_element_set_state(main_->playbin, GST_STATE_READY);
    ++main_->session;
  }
  positionTimer_.stop();
  if (widget_) widget_->showFrame({});
  showPosition(0);
  if (isActive(state_)) setState(kStopped);
}

void GstMediaPlayer::close() {
  dropStandby();
  unloadClip();
  uri_.clear();
  url_.clear();
  levelText_.clear();
  item_.reset();
  error_.clear();
  outputNote_.clear();
  showPosition(0);
  setState(kUndefined);
  showStatus();
}

std::shared_ptr<MediaItem> GstMediaPlayer::currentMedia() {
  if (!item_) throw Exception("メディアが開かれていません。");
  return item_;
}

void GstMediaPlayer::setPlayCount(int count) {
  if (count < 1) throw Exception("再生回数には 1 以上の値を指定してください。");
  playCount_ = count;
}

void GstMediaPlayer::seek(qint64 milliseconds) {
  if (!main_ || !isActive(state_)) return;
  gst_element_seek_simple(main_->playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                          milliseconds * GST_MSECOND);
}

std::unique_ptr<Pipeline> GstMediaPlayer::buildPipeline() {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) throw Exception("GStreamer's playbin element is missing.");
  gst_object_ref_sink(playbin);
  auto pipeline = std::make_unique<Pipeline>();
  pipeline->owner = this;
  pipeline->playbin = playbin;
  try {
    GstElement* audio = buildAudioSink(*pipeline);
    g_object_set(playbin, "audio-sink", audio, nullptr);
    gst_object_unref(audio);
  } catch (...) {
    gst_object_unref(playbin);
    throw;
  }
  if (settings_.visible) {
    const Pipeline* self = pipeline.get();
    g_object_set(playbin, "video-sink",
                 makeGstFrameSink([this, self](QImage frame) { postFrame(self, std::move(frame)); }), nullptr);
    gst_util_set_object_arg(G_OBJECT(playbin), "flags", "video+audio+text+deinterlace+soft-colorbalance");
  } else {
    gst_util_set_object_arg(G_OBJECT(playbin), "flags", "audio");
  }
  GstBus* bus = gst_element_get_bus(playbin);
  gst_bus_set_sync_handler(bus, &GstMediaPlayer::onBusMessage, pipeline.get(), nullptr);
  gst_object_unref(bus);
  applyVolume(*pipeline);
  return pipeline;
}

/// The output's sink with a volume element of our own ahead of it. Left to itself, playbin adds a
/// volume element whenever the sink has none, and GStreamer 1.22 never frees it: a few megabytes a
/// day.
GstElement* GstMediaPlayer::buildAudioSink(Pipeline& pipeline) {
  GstElement* volume = gst_element_factory_make("volume", nullptr);
  if (!volume) throw Exception("GStreamer's volume element is missing.");
  auto* bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
  gst_bin_add(GST_BIN(bin), volume);
  GstPad* pad = gst_element_get_static_pad(volume, "sink");
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
  gst_object_unref(pad);
  pipeline.audioBin = bin;
  pipeline.volume = volume;
  pipeline.tail = volume;
  try {
    routeAudio(pipeline, false);
  } catch (...) {
    gst_object_unref(bin);
    throw;
  }
  return bin;
}

/// Whether the pipeline's sink is the one that a clip starting now would get.
bool GstMediaPlayer::routed(const Pipeline& pipeline) const {
  if (output_.device && !deviceFailed_) return pipeline.onDevice && pipeline.device == output_.name;
  return pipeline.sink && !pipeline.onDevice && pipeline.fallback == !output_.name.empty();
}

/// Brings the pipeline to rest and ends its audio bin with the sink of the chosen output, or of
/// the default output when `useDefault`, when the device failed or when it is not there.
void GstMediaPlayer::routeAudio(Pipeline& pipeline, bool useDefault) {
  const GstAudioRoute route = makeGstAudioRoute(output_, useDefault || deviceFailed_);
  gst_element_set_state(pipeline.playbin, GST_STATE_NULL);
  if (pipeline.sink) {
    gst_element_set_state(pipeline.sink, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline.audioBin), pipeline.sink);
  }
  gst_bin_add(GST_BIN(pipeline.audioBin), route.sink);
  gst_element_link(pipeline.tail, route.sink);
  pipeline.sink = route.sink;
  pipeline.device = route.onDevice ? output_.name : "";
  pipeline.onDevice = route.onDevice;
  pipeline.fallback = route.fallback;
}

void GstMediaPlayer::setOutput(const AudioOutput& output) {
  const bool otherDevice = output.name != output_.name;
  const bool gone = !otherDevice && output_.device && !output.device;
  // A device that went away keeps the description it had, for the status line.
  const std::string description = gone ? output_.description : output.description;
  output_ = output;
  output_.description = description;
  if (output_.device || otherDevice) deviceFailed_ = false;
  if (!standbyUri_.empty() && !routed(*standby_)) dropStandby();
  if (!main_ || !isActive(state_)) return;
  if (otherDevice) {
    outputNote_.clear();
    moveToOutput(false);
  } else if (gone && main_->onDevice) {
    // A server may have moved the stream itself; either way it goes on at the default now.
    deviceFailed_ = true;
    outputNote_ = unavailableNote(output_);
    moveToOutput(true);
  }
  showStatus();
}

/// Takes the clip on the main pipeline to the chosen output's sink, or the default's, and has it
/// go on from where it was once the pipeline is ready again. No play-state event marks it.
void GstMediaPlayer::moveToOutput(bool useDefault) {
  gint64 position = 0;
  if (resumeAt_) {
    position = *resumeAt_;
  } else if (!gst_element_query_position(main_->playbin, GST_FORMAT_TIME, &position)) {
    position = lastPosition_;
  }
  ++main_->session;  // what the old sink still posts moves nothing
  routeAudio(*main_, useDefault);
  resumeAt_ = position;
  const GstStateChangeReturn paused = gst_element_set_state(main_->playbin, GST_STATE_PAUSED);
  if (paused == GST_STATE_CHANGE_NO_PREROLL) {
    // A live stream cannot be sought; it goes on from now.
    resumeAt_.reset();
    if (target_ == GST_STATE_PLAYING) gst_element_set_state(main_->playbin, GST_STATE_PLAYING);
  }
}

void GstMediaPlayer::resumeAfterMove() {
  const gint64 position = *resumeAt_;
  resumeAt_.reset();
  if (position > 0)
    gst_element_seek_simple(main_->playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            position);
  if (target_ == GST_STATE_PLAYING) gst_element_set_state(main_->playbin, GST_STATE_PLAYING);
}

/// A failure of the chosen device's sink while a clip plays (unplugged, or not there after all):
/// the clip goes on on the default output. A sink that cannot open its device fails its clip's
/// start as playbin's own error, so any failure while starting on a device counts; a clip that
/// cannot play fails again on the default. Returns whether `message` was taken as such a failure.
bool GstMediaPlayer::handleOutputFailure(GstMessage* message) {
  if (!main_->onDevice || !isActive(state_)) return false;
  if (state_ != kTransitioning && !isInside(GST_MESSAGE_SRC(message), main_->sink)) return false;
  deviceFailed_ = true;
  outputNote_ = unavailableNote(output_);
  moveToOutput(true);
  showStatus();
  return true;
}

/// Empties the pipeline but keeps it for the next clip, so that starting a clip at its air time
/// does not wait for a new pipeline to be built.
void GstMediaPlayer::unloadClip() {
  positionTimer_.stop();
  if (!main_) return;
  gst_element_set_state(main_->playbin, GST_STATE_NULL);
  target_ = GST_STATE_NULL;
  main_->clip = ++lastClip_;
  ++main_->session;
  if (widget_) widget_->showFrame({});
}

void GstMediaPlayer::releasePipeline(std::unique_ptr<Pipeline>& pipeline) {
  if (!pipeline) return;
  gst_element_set_state(pipeline->playbin, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(pipeline->playbin);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline->playbin);
  pipeline.reset();
}

/// Opens the clip in the standby pipeline, paused at its start, beside what the main pipeline
/// does. Everything that goes wrong only leaves no standby: the put then opens the clip as usual.
void GstMediaPlayer::preroll(const std::string& url) {
  if (!settings_.autoStart || exclusiveOutput_ || url.empty()) {
    dropStandby();
    return;
  }
  std::string uri;
  try {
    uri = gstMediaUri(url);
  } catch (const Exception&) {
    dropStandby();
    return;
  }
  if (uri == standbyUri_ || uri == refusedUri_) return;
  dropStandby();
  refusedUri_.clear();
  try {
    if (!standby_) {
      standby_ = buildPipeline();
    } else if (!routed(*standby_)) {
      routeAudio(*standby_, false);
    }
  } catch (const Exception&) {
    return;
  }
  standbyUri_ = uri;
  standbyUrl_ = url;
  standbyItem_ = std::make_shared<GstMediaItem>();
  levelClip(*standby_, url, standbyItem_.get());
  standby_->clip = ++lastClip_;
  ++standby_->session;
  g_object_set(standby_->playbin, "uri", uri.c_str(), nullptr);
  if (gst_element_set_state(standby_->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) dropStandby();
}

/// Empties the standby; its pipeline stays at rest for the next preroll.
void GstMediaPlayer::dropStandby() {
  if (standbyUri_.empty()) return;
  gst_element_set_state(standby_->playbin, GST_STATE_NULL);
  standby_->clip = ++lastClip_;
  standbyUri_.clear();
  standbyItem_.reset();
}

/// Plays the standby's clip when it is `uri` and ready or on its way there: the standby becomes
/// the main pipeline and the old main one the spare. The events are those of a start.
bool GstMediaPlayer::startStandby(const std::string& uri, const std::string& url) {
  if (standbyUri_.empty() || uri != standbyUri_) return false;
  GstState current, pending;
  if (gst_element_get_state(standby_->playbin, &current, &pending, 0) == GST_STATE_CHANGE_FAILURE) {
    dropStandby();
    return false;
  }
  positionTimer_.stop();
  if (widget_) widget_->showFrame({});
  const bool oldStopped = target_ == GST_STATE_READY || target_ == GST_STATE_NULL;
  std::swap(main_, standby_);
  outputNote_ = main_->fallback ? unavailableNote(output_) : "";
  resumeAt_.reset();
  lastPosition_ = 0;
  uri_ = uri;
  url_ = url;
  item_ = std::move(standbyItem_);
  // Asked again: a measurement may have come in while the clip waited.
  levelText_ = levelClip(*main_, url_, item_.get());
  standbyUri_.clear();
  completedPlays_ = 0;
  error_.clear();
  target_ = GST_STATE_PLAYING;
  ++main_->session;  // what the standby posted while it prerolled moves no state
  live_ = gst_element_set_state(main_->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_NO_PREROLL;
  positionTimer_.start();
  setState(kTransitioning);
  if (standby_) {
    standby_->clip = ++lastClip_;
    ++standby_->session;
    if (!oldStopped) gst_element_set_state(standby_->playbin, GST_STATE_NULL);
    // The old pipeline is emptied off the start's path, unless a preroll takes it up first.
    QTimer::singleShot(kSpareRestMs, &events_, [this, spare = standby_.get(), clip = standby_->clip.load()] {
      if (standby_.get() == spare && standby_->clip == clip) gst_element_set_state(spare->playbin, GST_STATE_NULL);
    });
  }
  return true;
}

void GstMediaPlayer::setState(int state) {
  if (state == state_) return;
  state_ = state;
  if (widget_) widget_->showPlaying(!uri_.empty(), state == kPlaying || state == kTransitioning || state == kBuffering);
  showStatus();
  if (handler_) handler_(state);
}

void GstMediaPlayer::showStatus() {
  if (!widget_) return;
  if (!error_.empty()) {
    widget_->showStatus(QString::fromStdString(error_));
    return;
  }
  if (!outputNote_.empty()) {
    widget_->showStatus(QString::fromStdString(outputNote_));
    return;
  }
  QString text = stateText(state_);
  if (state_ == kBuffering) text += QStringLiteral(" %1%").arg(bufferPercent_);
  if (isActive(state_) && !levelText_.empty()) text += QStringLiteral("  ") + QString::fromStdString(levelText_);
  widget_->showStatus(text);
}

/// Runs on GStreamer's threads: only stamps the messages the player uses and queues them for the
/// user-interface thread, so every play-state event arrives there. A sync handler that answers
/// GST_BUS_DROP owns the message: each one must be released here or queued, or it keeps its
/// source, and with it the whole pipeline, alive.
GstBusSyncReply GstMediaPlayer::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  const auto* pipeline = static_cast<const Pipeline*>(data);
  GstMediaPlayer* self = pipeline->owner;
  std::shared_ptr<GstMessage> held(message, gst_message_unref);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED:
      if (!GST_IS_PIPELINE(GST_MESSAGE_SRC(message))) return GST_BUS_DROP;
      break;
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_TAG:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
    case GST_MESSAGE_BUFFERING:
      break;
    default:
      // Warnings included: autoaudiosink's "Failed to connect" is not a failure of the clip.
      return GST_BUS_DROP;
  }
  Stamp stamp{pipeline, pipeline->clip.load(), pipeline->session.load()};
  QMetaObject::invokeMethod(
      &self->events_, [self, held, stamp] { self->handleMessage(held.get(), stamp); }, Qt::QueuedConnection);
  return GST_BUS_DROP;
}

void GstMediaPlayer::handleMessage(GstMessage* message, Stamp stamp) {
  if (standby_ && stamp.pipeline == standby_.get()) {
    if (stamp.clip == standby_->clip && !standbyUri_.empty()) handleStandbyMessage(message);
    return;
  }
  if (!main_ || stamp.pipeline != main_.get() || stamp.clip != main_->clip) return;
  try {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_TAG: {
        GstTagList* tags = nullptr;
        gst_message_parse_tag(message, &tags);
        const bool before = item_ && item_->replayGain();
        if (item_) item_->addTags(tags);
        gst_tag_list_unref(tags);
        // ReplayGain tags come with the clip's first data; a clip under way keeps its level.
        if (item_ && !before && item_->replayGain() && state_ == kTransitioning) {
          levelText_ = levelClip(*main_, url_, item_.get());
          showStatus();
        }
        return;
      }
      case GST_MESSAGE_ASYNC_DONE:
        if (resumeAt_ && stamp.session == main_->session) resumeAfterMove();
        updateDuration();
        return;
      case GST_MESSAGE_DURATION_CHANGED:
        updateDuration();
        return;
      default:
        break;
    }
    if (stamp.session != main_->session) return;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_STATE_CHANGED: {
        GstState newState;
        gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(main_->playbin) && newState == GST_STATE_PLAYING &&
            target_ == GST_STATE_PLAYING)
          setState(kPlaying);
        break;
      }
      case GST_MESSAGE_EOS: handleEndOfStream(); break;
      case GST_MESSAGE_ERROR: handleError(message); break;
      case GST_MESSAGE_BUFFERING: handleBuffering(message); break;
      default: break;
    }
  } catch (const std::exception& e) {
    // A failure inside the owner's play-state handler must not cross the event loop.
    error_ = e.what();
    showStatus();
  }
}

/// What the standby posts while it prerolls: its tags and length go to its item; a failure drops
/// it without a word, and so does an output that cannot be opened twice.
void GstMediaPlayer::handleStandbyMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_TAG: {
      GstTagList* tags = nullptr;
      gst_message_parse_tag(message, &tags);
      const bool before = standbyItem_->replayGain().has_value();
      standbyItem_->addTags(tags);
      gst_tag_list_unref(tags);
      if (!before && standbyItem_->replayGain()) levelClip(*standby_, standbyUrl_, standbyItem_.get());
      return;
    }
    case GST_MESSAGE_ASYNC_DONE: {
      if (holdsExclusiveOutput(standby_->playbin)) {
        exclusiveOutput_ = true;
        dropStandby();
        return;
      }
      gint64 duration = 0;
      if (gst_element_query_duration(standby_->playbin, GST_FORMAT_TIME, &duration) && duration > 0)
        standbyItem_->setDuration(duration);
      return;
    }
    case GST_MESSAGE_ERROR:
      refusedUri_ = standbyUri_;  // not tried again until another clip is asked for
      dropStandby();
      return;
    default:
      return;
  }
}

void GstMediaPlayer::handleEndOfStream() {
  if (target_ != GST_STATE_PLAYING) return;
  if (++completedPlays_ < playCount_) {
    // A repetition is a start of its own: a level found meanwhile applies from here.
    levelText_ = levelClip(*main_, url_, item_.get());
    showStatus();
    gst_element_seek_simple(main_->playbin, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
    if (repeatHandler_) repeatHandler_();
    return;
  }
  const Pipeline* pipeline = main_.get();
  unsigned session = main_->session;
  setState(kMediaEnded);
  if (main_.get() == pipeline && session == main_->session) stop();  // unless the handler has already moved on to another clip
}

void GstMediaPlayer::handleError(GstMessage* message) {
  if (handleOutputFailure(message)) return;
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  error_ = error ? error->message : "";
  if (error) g_error_free(error);
  if (errorHandler_) errorHandler_(error_);
  stop();
  showStatus();
}

void GstMediaPlayer::handleBuffering(GstMessage* message) {
  if (live_) return;
  gst_message_parse_buffering(message, &bufferPercent_);
  if (bufferPercent_ < 100 && target_ == GST_STATE_PLAYING && state_ != kBuffering) {
    gst_element_set_state(main_->playbin, GST_STATE_PAUSED);
    setState(kBuffering);
  } else if (bufferPercent_ >= 100 && state_ == kBuffering) {
    gst_element_set_state(main_->playbin, GST_STATE_PLAYING);
  }
  showStatus();
}

void GstMediaPlayer::updateDuration() {
  gint64 duration = 0;
  if (item_ && !live_ && gst_element_query_duration(main_->playbin, GST_FORMAT_TIME, &duration) && duration > 0)
    item_->setDuration(duration);
}

void GstMediaPlayer::updatePosition() {
  if (!main_) return;
  gint64 position = 0;
  if (!gst_element_query_position(main_->playbin, GST_FORMAT_TIME, &position)) return;
  lastPosition_ = position;
  showPosition(position);
}

void GstMediaPlayer::showPosition(GstClockTime position) {
  if (!widget_) return;
  GstClockTime duration = item_ ? item_->duration() : GST_CLOCK_TIME_NONE;
  widget_->showPosition(position / GST_MSECOND, GST_CLOCK_TIME_IS_VALID(duration) ? duration / GST_MSECOND : -1);
}

void GstMediaPlayer::applyVolume() {
  for (Pipeline* pipeline : {main_.get(), standby_.get()}) {
    if (pipeline) applyVolume(*pipeline);
  }
}

void GstMediaPlayer::applyVolume(Pipeline& pipeline) {
  if (!pipeline.volume) return;
  double linear = gst_stream_volume_convert_volume(GST_STREAM_VOLUME_FORMAT_CUBIC, GST_STREAM_VOLUME_FORMAT_LINEAR,
                                                   volume_ / 100.0);
  g_object_set(pipeline.volume, "volume", linear * pipeline.gain, "mute", muted_ ? TRUE : FALSE, nullptr);
}

/// Asks the level rule for the clip the pipeline holds and sets its gain; returns what the status
/// line says of it.
std::string GstMediaPlayer::levelClip(Pipeline& pipeline, const std::string& url, const GstMediaItem* item) {
  const ClipLevel level = levelRule_ ? levelRule_(url, item ? item->replayGain() : std::nullopt) : ClipLevel{};
  pipeline.gain = std::pow(10.0, level.gain / 20);
  applyVolume(pipeline);
  return level.text;
}

/// Runs on a streaming thread. Only one frame waits for the user-interface thread at a time, so
/// a busy window drops frames instead of queueing them.
void GstMediaPlayer::postFrame(const Pipeline* pipeline, QImage frame) {
  if (framePending_.exchange(true)) return;
  unsigned clip = pipeline->clip.load();
  QMetaObject::invokeMethod(
      &events_,
      [this, frame = std::move(frame), pipeline, clip] {
        framePending_ = false;
        if (main_.get() == pipeline && clip == main_->clip && target_ != GST_STATE_READY && widget_)
          widget_->showFrame(frame);
      },
      Qt::QueuedConnection);
}

}  // namespace

void initMediaFramework() {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

std::unique_ptr<MediaPlayer> createMediaPlayer(const MediaPlayerSettings& settings, QWidget* parent) {
  return std::make_unique<GstMediaPlayer>(settings, parent);
}
