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
    sink_ = nullptr;
  }

  void setFileName(const std::string& path) override { fileName_ = path; }

  void open() override {
    // Only an alert in the first moments after start can find the plugins still loading.
    pluginsLoaded_.wait();
    close();
    try {
      uri_ = gstMediaUri(fileName_);
    } catch (const Exception& e) {
      throw EMCIDeviceError(e.what());
    }
    try {
      openOn(false);
    } catch (const OutputFailed&) {
      // The chosen device is not there after all: the chime goes to the default output.
      deviceFailed_ = true;
      openOn(true);
    }
  }

  void play() override {
    if (!pipeline_) {
      lastError_ = kNotOpen;
      return;
    }
    Failure failure = takeError();
    if (failure.fromOutput && onDevice_) {
      // The device went away since the open.
      deviceFailed_ = true;
      close();
      try {
        openOn(true);
      } catch (const std::exception& e) {
        lastError_ = e.what();
        return;
      }
      failure = takeError();
    }
    if (!failure.text.empty()) {
      lastError_ = failure.text;
      return;
    }
    if (takeEndOfStream()) gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      const std::string error = takeError().text;
      lastError_ = error.empty() ? kUnknownError : error;
      return;
    }
    lastError_.clear();
  }

  std::string lastError() const override { return lastError_; }

  void setOutput(const AudioOutput& output) override {
    if (output.device || output.name != output_.name) deviceFailed_ = false;
    output_ = output;
  }

 private:
  /// The chosen device's sink failed to open.
  struct OutputFailed {};

  struct Failure {
    std::string text;  ///< empty when nothing failed
    bool fromOutput = false;
  };

  /// Opens the file with the output's sink, or the default's when `useDefault`. Throws
  /// OutputFailed when the open on a device failed, EMCIDeviceError when the one on the default
  /// output failed.
  void openOn(bool useDefault) {
    GstAudioRoute route{};
    try {
      route = makeGstAudioRoute(output_, useDefault || deviceFailed_);
    } catch (const Exception& e) {
      throw EMCIDeviceError(e.what());
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
      gst_object_unref(gst_object_ref_sink(route.sink));
      throw EMCIDeviceError(kUnknownError);
    }
    gst_object_ref_sink(playbin);
    g_object_set(playbin, "uri", uri_.c_str(), "audio-sink", route.sink, nullptr);
    // No soft volume: the chime plays at full volume, and GStreamer 1.22 never frees the volume
    // element that playbin would add for it.
    gst_util_set_object_arg(G_OBJECT(playbin), "flags", "audio");
    pipeline_ = playbin;
    sink_ = route.sink;
    onDevice_ = route.onDevice;
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // A chime still getting ready when the wait ends counts as open and plays once it is ready:
    // a busy machine must not turn a good chime into an error. One that failed is an error; one
    // that fails later is a refused play.
    const GstStateChangeReturn ready = gst_element_get_state(playbin, nullptr, nullptr, kOpenTimeout);
    // The streaming thread may post its error just after the state change has failed.
    const Failure failure = takeError(ready == GST_STATE_CHANGE_FAILURE ? kErrorWait : 0);
    if (ready != GST_STATE_CHANGE_FAILURE && failure.text.empty()) return;
    close();
    // A sink that cannot open its device fails the open as playbin's own error; a file that
    // cannot be played fails again on the default output.
    if (route.onDevice) throw OutputFailed{};
    throw EMCIDeviceError(failure.text.empty() ? kUnknownError : failure.text);
  }

  /// The first error on the pipeline's bus, waiting up to `wait` for it.
  Failure takeError(GstClockTime wait = 0) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, wait, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return {};
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    Failure failure{error && *error->message ? error->message : kUnknownError,
                    isInside(GST_MESSAGE_SRC(message), sink_)};
    if (error) g_error_free(error);
    gst_message_unref(message);
    return failure;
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
  std::string uri_;  ///< of the file last opened
  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;  ///< the output's sink, owned by the pipeline
  bool onDevice_ = false;       ///< the sink is the chosen device's own
  AudioOutput output_;
  bool deviceFailed_ = false;  ///< the chosen device failed; the default plays until it is given again
  std::string lastError_;
};

}  // namespace

std::unique_ptr<SoundPlayer> createSoundPlayer() { return std::make_unique<GstSoundPlayer>(); }
