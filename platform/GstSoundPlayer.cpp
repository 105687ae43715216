#include <gst/gst.h>

#include <future>
#include <initializer_list>

#include "platform/GstAudioSink.h"
#include "platform/GstMediaUri.h"
#include "platform/SoundPlayer.h"

namespace {

// open() holds the user-interface thread this long at most for the chime to get ready, and a
// moment more for the error text that the streaming thread posts just after a failure.
constexpr GstClockTime kOpenTimeout = 200 * GST_MSECOND;
constexpr GstClockTime kErrorWait = 40 * GST_MSECOND;
constexpr char kUnknownError[] = "原因不明のエラー";
constexpr char kNotOpen[] = "デバイスが開かれていません。";

// Loads what an open needs the first time, the type finders and the elements that play a sound
// file: done cold, that takes a good part of a second, far more than an open may hold the
// user-interface thread.
void loadPlugins() {
  GList* finders = gst_type_find_factory_get_list();
  for (GList* it = finders; it; it = it->next) {
    if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(it->data)))
      gst_object_unref(loaded);
  }
  gst_plugin_feature_list_free(finders);
  for (const char* name : {"playbin", "uridecodebin", "decodebin", "filesrc", "typefind",
                           "wavparse", "audioconvert", "audioresample", "autoaudiosink"}) {
    if (GstElement* element = gst_element_factory_make(name, nullptr)) {
      gst_object_ref_sink(element);
      gst_object_unref(element);
    }
  }
}

class GstSoundPlayer final : public SoundPlayer {
 public:
  GstSoundPlayer() : pluginsLoaded_(std::async(std::launch::async, loadPlugins)) {}
  ~GstSoundPlayer() override { close(); }

  void close() override {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }

  void setFileName(const std::string& path) override { fileName_ = path; }

  void open() override {
    // Only an alert in the first moments after start can find the plugins still loading.
    pluginsLoaded_.wait();
    close();
    std::string uri;
    GstElement* audioSink = nullptr;
    try {
      uri = gstMediaUri(fileName_);
      audioSink = makeGstAudioSink();
    } catch (const Exception& e) {
      throw EMCIDeviceError(e.what());
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
      if (audioSink) gst_object_unref(audioSink);
      throw EMCIDeviceError(kUnknownError);
    }
    gst_object_ref_sink(playbin);
    g_object_set(playbin, "uri", uri.c_str(), nullptr);
    if (audioSink) g_object_set(playbin, "audio-sink", audioSink, nullptr);
    // No soft volume: the chime plays at full volume, and GStreamer 1.22 never frees the volume
    // element that playbin would add for it.
    gst_util_set_object_arg(G_OBJECT(playbin), "flags", "audio");
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // A chime still getting ready when the wait ends counts as open and plays once it is ready:
    // a busy machine must not turn a good chime into an error. One that failed is an error; one
    // that fails later is a refused play.
    const GstStateChangeReturn ready =
        gst_element_get_state(playbin, nullptr, nullptr, kOpenTimeout);
    // The streaming thread may post its error just after the state change has failed.
    std::string message =
        takeError(playbin, ready == GST_STATE_CHANGE_FAILURE ? kErrorWait : 0);
    if (ready == GST_STATE_CHANGE_FAILURE || !message.empty()) {
      gst_element_set_state(playbin, GST_STATE_NULL);
      gst_object_unref(playbin);
      throw EMCIDeviceError(message.empty() ? kUnknownError : message);
    }
    pipeline_ = playbin;
  }

  void play() override {
    if (!pipeline_) {
      lastError_ = kNotOpen;
      return;
    }
    std::string error = takeError(pipeline_);
    if (!error.empty()) {
      lastError_ = error;
      return;
    }
    if (takeEndOfStream()) gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      error = takeError(pipeline_);
      lastError_ = error.empty() ? kUnknownError : error;
      return;
    }
    lastError_.clear();
  }

  std::string lastError() const override { return lastError_; }

 private:
  /// The text of the first error on the pipeline's bus, waiting up to `wait` for it, or empty.
  static std::string takeError(GstElement* pipeline, GstClockTime wait = 0) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, wait, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return {};
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error ? error->message : "";
    if (error) g_error_free(error);
    gst_message_unref(message);
    return text;
  }

  /// Whether the sound has played to its end since the last look; drops the bus's other news.
  bool takeEndOfStream() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    bool ended = false;
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_EOS)) {
      ended = true;
      gst_message_unref(message);
    }
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
    return ended;
  }

  std::future<void> pluginsLoaded_;
  std::string fileName_;
  GstElement* pipeline_ = nullptr;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<SoundPlayer> createSoundPlayer() { return std::make_unique<GstSoundPlayer>(); }
