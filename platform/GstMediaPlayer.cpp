#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>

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

/// Which clip and which run of it a bus message came from, taken when it was posted. A message
/// that arrives after the clip was replaced or stopped is stale and must not move the state.
struct Stamp {
  unsigned clip;
  unsigned session;
};

/// Anything from opening to playing; below kPaused and kReady mean idle.
bool isActive(int state) { return state >= MediaPlayer::kPaused && state != MediaPlayer::kReady; }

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
  QWidget* widget() override { return widget_; }

 private:
  void connectWidget();
  void runFromWidget(void (GstMediaPlayer::*action)());
  void start();
  void play();
  void pause();
  void seek(qint64 milliseconds);
  void buildPipeline();
  GstElement* buildAudioSink();
  void unloadClip();
  void releasePipeline();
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
  void postFrame(QImage frame);
  static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

  const MediaPlayerSettings settings_;
  QObject events_;  ///< receives what GStreamer's threads hand to the user-interface thread
  QPointer<PlayerWidget> widget_;
  QTimer positionTimer_;
  std::unique_ptr<GstClipProbe> probe_;
  std::function<void(int)> handler_;

  std::string uri_;
  std::shared_ptr<GstMediaItem> item_;
  GstElement* pipeline_ = nullptr;  ///< made when the first clip is played, then kept for every clip
  GstElement* volumeElement_ = nullptr;  ///< owned by the pipeline
  std::atomic<unsigned> clipId_{0};
  std::atomic<unsigned> session_{0};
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
  releasePipeline();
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
  unloadClip();
  uri_ = uri;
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
  if (!pipeline_) buildPipeline();
  g_object_set(pipeline_, "uri", uri_.c_str(), nullptr);
  completedPlays_ = 0;
  error_.clear();
  target_ = GST_STATE_PLAYING;
  live_ = gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_NO_PREROLL;
  positionTimer_.start();
  setState(kTransitioning);
}

void GstMediaPlayer::play() {
  if (uri_.empty() || state_ == kPlaying || state_ == kTransitioning) return;
  if (state_ == kPaused) {
    target_ = GST_STATE_PLAYING;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    return;
  }
  start();
}

void GstMediaPlayer::pause() {
  if (!pipeline_ || !isActive(state_) || state_ == kPaused) return;
  target_ = GST_STATE_PAUSED;
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  setState(kPaused);
}

void GstMediaPlayer::stop() {
  if (pipeline_) {
    target_ = GST_STATE_READY;
    gst_element_set_state(pipeline_, GST_STATE_READY);
    ++session_;
  }
  positionTimer_.stop();
  if (widget_) widget_->showFrame({});
  showPosition(0);
  if (isActive(state_)) setState(kStopped);
}

void GstMediaPlayer::close() {
  unloadClip();
  uri_.clear();
  item_.reset();
  error_.clear();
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
  if (!pipeline_ || !isActive(state_)) return;
  gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                          milliseconds * GST_MSECOND);
}

void GstMediaPlayer::buildPipeline() {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) throw Exception("GStreamer's playbin element is missing.");
  gst_object_ref_sink(playbin);
  try {
    g_object_set(playbin, "audio-sink", buildAudioSink(), nullptr);
  } catch (...) {
    gst_object_unref(playbin);
    throw;
  }
  if (settings_.visible) {
    g_object_set(playbin, "video-sink", makeGstFrameSink([this](QImage frame) { postFrame(std::move(frame)); }),
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(playbin), "flags", "video+audio+text+deinterlace+soft-colorbalance");
  } else {
    gst_util_set_object_arg(G_OBJECT(playbin), "flags", "audio");
  }
  GstBus* bus = gst_element_get_bus(playbin);
  gst_bus_set_sync_handler(bus, &GstMediaPlayer::onBusMessage, this, nullptr);
  gst_object_unref(bus);
  pipeline_ = playbin;
  live_ = false;
  applyVolume();
}

/// The sink with a volume element of our own ahead of it. Left to itself, playbin adds a volume
/// element whenever the sink has none, and GStreamer 1.22 never frees it: a few megabytes a day.
GstElement* GstMediaPlayer::buildAudioSink() {
  GstElement* sink = makeGstAudioSink();
  if (!sink) sink = gst_element_factory_make("autoaudiosink", nullptr);
  GstElement* volume = gst_element_factory_make("volume", nullptr);
  if (!sink || !volume) {
    if (sink) gst_object_unref(sink);
    if (volume) gst_object_unref(volume);
    throw Exception("GStreamer's audio sink or volume element is missing.");
  }
  GstElement* bin = gst_bin_new(nullptr);
  gst_bin_add_many(GST_BIN(bin), volume, sink, nullptr);
  gst_element_link(volume, sink);
  GstPad* pad = gst_element_get_static_pad(volume, "sink");
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
  gst_object_unref(pad);
  volumeElement_ = volume;
  return bin;
}

/// Empties the pipeline but keeps it for the next clip, so that starting a clip at its air time
/// does not wait for a new pipeline to be built.
void GstMediaPlayer::unloadClip() {
  positionTimer_.stop();
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  target_ = GST_STATE_NULL;
  ++clipId_;
  ++session_;
  if (widget_) widget_->showFrame({});
}

void GstMediaPlayer::releasePipeline() {
  unloadClip();
  if (!pipeline_) return;
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  volumeElement_ = nullptr;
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
  } else if (state_ == kBuffering) {
    widget_->showStatus(stateText(state_) + QStringLiteral(" %1%").arg(bufferPercent_));
  } else {
    widget_->showStatus(stateText(state_));
  }
}

/// Runs on GStreamer's threads: only stamps the messages the player uses and queues them for the
/// user-interface thread, so every play-state event arrives there. A sync handler that answers
/// GST_BUS_DROP owns the message: each one must be released here or queued, or it keeps its
/// source, and with it the whole pipeline, alive.
GstBusSyncReply GstMediaPlayer::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<GstMediaPlayer*>(data);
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
  Stamp stamp{self->clipId_.load(), self->session_.load()};
  QMetaObject::invokeMethod(
      &self->events_, [self, held, stamp] { self->handleMessage(held.get(), stamp); }, Qt::QueuedConnection);
  return GST_BUS_DROP;
}

void GstMediaPlayer::handleMessage(GstMessage* message, Stamp stamp) {
  if (stamp.clip != clipId_ || !pipeline_) return;
  try {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_TAG: {
        GstTagList* tags = nullptr;
        gst_message_parse_tag(message, &tags);
        if (item_) item_->addTags(tags);
        gst_tag_list_unref(tags);
        return;
      }
      case GST_MESSAGE_ASYNC_DONE:
      case GST_MESSAGE_DURATION_CHANGED:
        updateDuration();
        return;
      default:
        break;
    }
    if (stamp.session != session_) return;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_STATE_CHANGED: {
        GstState newState;
        gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_) && newState == GST_STATE_PLAYING &&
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

void GstMediaPlayer::handleEndOfStream() {
  if (target_ != GST_STATE_PLAYING) return;
  if (++completedPlays_ < playCount_) {
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
    return;
  }
  unsigned session = session_;
  setState(kMediaEnded);
  if (session == session_) stop();  // unless the handler has already moved on to another clip
}

void GstMediaPlayer::handleError(GstMessage* message) {
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  error_ = error ? error->message : "";
  if (error) g_error_free(error);
  stop();
  showStatus();
}

void GstMediaPlayer::handleBuffering(GstMessage* message) {
  if (live_) return;
  gst_message_parse_buffering(message, &bufferPercent_);
  if (bufferPercent_ < 100 && target_ == GST_STATE_PLAYING && state_ != kBuffering) {
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    setState(kBuffering);
  } else if (bufferPercent_ >= 100 && state_ == kBuffering) {
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  showStatus();
}

void GstMediaPlayer::updateDuration() {
  gint64 duration = 0;
  if (item_ && !live_ && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) && duration > 0)
    item_->setDuration(duration);
}

void GstMediaPlayer::updatePosition() {
  if (!pipeline_) return;
  gint64 position = 0;
  if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) return;
  showPosition(position);
}

void GstMediaPlayer::showPosition(GstClockTime position) {
  if (!widget_) return;
  GstClockTime duration = item_ ? item_->duration() : GST_CLOCK_TIME_NONE;
  widget_->showPosition(position / GST_MSECOND, GST_CLOCK_TIME_IS_VALID(duration) ? duration / GST_MSECOND : -1);
}

void GstMediaPlayer::applyVolume() {
  if (!volumeElement_) return;
  double linear = gst_stream_volume_convert_volume(GST_STREAM_VOLUME_FORMAT_CUBIC, GST_STREAM_VOLUME_FORMAT_LINEAR,
                                                   volume_ / 100.0);
  g_object_set(volumeElement_, "volume", linear, "mute", muted_ ? TRUE : FALSE, nullptr);
}

/// Runs on a streaming thread. Only one frame waits for the user-interface thread at a time, so
/// a busy window drops frames instead of queueing them.
void GstMediaPlayer::postFrame(QImage frame) {
  if (framePending_.exchange(true)) return;
  unsigned clip = clipId_.load();
  QMetaObject::invokeMethod(
      &events_,
      [this, frame = std::move(frame), clip] {
        framePending_ = false;
        if (clip == clipId_ && target_ != GST_STATE_READY && widget_) widget_->showFrame(frame);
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
