#include <ebur128.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "platform/Exception.h"
#include "platform/LoudnessMeter.h"

/// Streaming threads of their own for the meter's pipelines, at a low priority: decoding a whole
/// clip as fast as it goes must never take the processor from the window or from the players,
/// whose threads come from GStreamer's shared pool and so are never these.
struct MeterTaskPool {
  GstTaskPool parent;
};
struct MeterTaskPoolClass {
  GstTaskPoolClass parent_class;
};
G_DEFINE_TYPE(MeterTaskPool, meter_task_pool, GST_TYPE_TASK_POOL)

namespace {

constexpr GstClockTime kCancelCheck = 100 * GST_MSECOND;
constexpr int kMeterNiceness = 10;

gpointer pushMeterTask(GstTaskPool*, GstTaskPoolFunction function, gpointer data, GError**) {
  return new std::thread([function, data] {
    // Linux gives each thread its own niceness.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kMeterNiceness);
    function(data);
  });
}

void joinMeterTask(GstTaskPool*, gpointer id) {
  auto* thread = static_cast<std::thread*>(id);
  thread->join();
  delete thread;
}

void disposeMeterTask(GstTaskPool*, gpointer id) {
  auto* thread = static_cast<std::thread*>(id);
  thread->detach();
  delete thread;
}

void prepareMeterPool(GstTaskPool*, GError**) {}
void cleanUpMeterPool(GstTaskPool*) {}

/// Hands every streaming task of the pipeline to the meter's pool as it is made.
GstBusSyncReply onBusSync(GstBus*, GstMessage* message, gpointer pool) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS) return GST_BUS_PASS;
  GstStreamStatusType type;
  GstElement* owner = nullptr;
  gst_message_parse_stream_status(message, &type, &owner);
  const GValue* task = gst_message_get_stream_status_object(message);
  if (type == GST_STREAM_STATUS_TYPE_CREATE && task && G_VALUE_HOLDS(task, GST_TYPE_TASK))
    gst_task_set_pool(GST_TASK(g_value_get_object(task)), static_cast<GstTaskPool*>(pool));
  return GST_BUS_PASS;
}

/// ebur128's weighting of a GStreamer channel position. A mono clip is heard on both speakers, so
/// it counts as the same sound on two channels.
int channelWeighting(GstAudioChannelPosition position, unsigned channels) {
  if (channels == 1) return EBUR128_DUAL_MONO;
  switch (position) {
    case GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT: return EBUR128_LEFT;
    case GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT: return EBUR128_RIGHT;
    case GST_AUDIO_CHANNEL_POSITION_LFE1:
    case GST_AUDIO_CHANNEL_POSITION_LFE2: return EBUR128_UNUSED;
    case GST_AUDIO_CHANNEL_POSITION_REAR_LEFT:
    case GST_AUDIO_CHANNEL_POSITION_SIDE_LEFT: return EBUR128_LEFT_SURROUND;
    case GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT:
    case GST_AUDIO_CHANNEL_POSITION_SIDE_RIGHT: return EBUR128_RIGHT_SURROUND;
    default: return EBUR128_CENTER;  // any other full-range channel counts once
  }
}

/// One clip's measurement. Fed on GStreamer's streaming thread; read only after the pipeline
/// has been stopped, which joins that thread.
struct Measurement {
  ebur128_state* state = nullptr;
  unsigned channels = 0;
  std::string failure;
  std::atomic<bool> linked{false};  ///< a sound stream goes to the meter; set on streaming threads

  Measurement() = default;
  Measurement(const Measurement&) = delete;
  Measurement& operator=(const Measurement&) = delete;
  ~Measurement() {
    if (state) ebur128_destroy(&state);
  }

  /// Sets the meter up for the format of `caps`; a change of format midway (a chained Ogg
  /// stream) keeps what was measured so far.
  void configure(GstCaps* caps) {
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, caps)) {
      failure = "Unusable audio format.";
      return;
    }
    channels = static_cast<unsigned>(GST_AUDIO_INFO_CHANNELS(&info));
    const auto rate = static_cast<unsigned long>(GST_AUDIO_INFO_RATE(&info));
    if (!state) {
      state = ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    } else if (ebur128_change_parameters(state, channels, rate) == EBUR128_ERROR_NOMEM) {
      ebur128_destroy(&state);
    }
    if (!state) {
      failure = "Out of memory for the loudness meter.";
      return;
    }
    for (unsigned channel = 0; channel < channels; ++channel)
      ebur128_set_channel(state, channel, channelWeighting(GST_AUDIO_INFO_POSITION(&info, channel), channels));
  }

  void add(GstBuffer* buffer) {
    if (!state || !failure.empty()) return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const size_t frames = map.size / (sizeof(float) * channels);
    if (ebur128_add_frames_float(state, reinterpret_cast<const float*>(map.data), frames) != EBUR128_SUCCESS)
      failure = "The loudness meter refused the sound.";
    gst_buffer_unmap(buffer, &map);
  }

  Loudness result() {
    if (!failure.empty()) throw Exception(failure);
    if (!state) throw Exception("The clip holds no sound.");
    Loudness loudness{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double integrated = 0;
    if (ebur128_loudness_global(state, &integrated) == EBUR128_SUCCESS) loudness.integrated = integrated;
    double highest = 0;
    for (unsigned channel = 0; channel < channels; ++channel) {
      double peak = 0;
      if (ebur128_true_peak(state, channel, &peak) == EBUR128_SUCCESS) highest = std::max(highest, peak);
    }
    if (highest > 0) loudness.truePeak = 20 * std::log10(highest);
    return loudness;
  }
};

GstPadProbeReturn onData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* measurement = static_cast<Measurement*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    measurement->add(GST_PAD_PROBE_INFO_BUFFER(info));
  } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    measurement->configure(caps);
  }
  return GST_PAD_PROBE_OK;
}

/// The decoder's pads, all of them decoded sound: the first goes to the meter, any other to a sink
/// that drops it, so that no stream stops the clip for want of a link.
void onPadAdded(GstElement* decoder, GstPad* pad, gpointer data) {
  auto* measurement = static_cast<Measurement*>(data);
  GstBin* pipeline = GST_BIN(gst_element_get_parent(decoder));
  GstElement* entry = nullptr;
  if (!measurement->linked.exchange(true)) {
    entry = gst_bin_get_by_name(pipeline, "convert");
  } else {
    entry = gst_element_factory_make("fakesink", nullptr);
    g_object_set(entry, "sync", FALSE, nullptr);
    gst_bin_add(pipeline, GST_ELEMENT(gst_object_ref(entry)));
    gst_element_sync_state_with_parent(entry);
  }
  GstPad* sinkPad = gst_element_get_static_pad(entry, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
  gst_object_unref(entry);
  gst_object_unref(pipeline);
}

std::string errorText(GstMessage* message) {
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  std::string text = error && error->message ? error->message : "Could not decode the clip.";
  if (error) g_error_free(error);
  return text;
}

class GstLoudnessMeter final : public LoudnessMeter {
 public:
  GstLoudnessMeter() : pool_(GST_TASK_POOL(gst_object_ref_sink(g_object_new(meter_task_pool_get_type(), nullptr)))) {}
  ~GstLoudnessMeter() override { gst_object_unref(pool_); }
  GstLoudnessMeter(const GstLoudnessMeter&) = delete;
  GstLoudnessMeter& operator=(const GstLoudnessMeter&) = delete;

  Loudness measure(const std::string& path, const std::function<bool()>& cancelled) override {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", "convert");
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!source || !decoder || !convert || !filter || !sink) {
      for (GstElement* element : {source, decoder, convert, filter, sink})
        if (element) gst_object_unref(gst_object_ref_sink(element));
      gst_object_unref(pipeline);
      throw Exception("GStreamer's decoding elements are missing.");
    }
    g_object_set(source, "location", path.c_str(), nullptr);
    // Only sound is decoded: the picture of a video clip would cost far more than its sound.
    GstCaps* sound = gst_caps_from_string("audio/x-raw");
    g_object_set(decoder, "caps", sound, "expose-all-streams", FALSE, nullptr);
    gst_caps_unref(sound);
    GstCaps* format = gst_caps_from_string("audio/x-raw,format=" GST_AUDIO_NE(F32) ",layout=interleaved");
    g_object_set(filter, "caps", format, nullptr);
    gst_caps_unref(format);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, decoder, convert, filter, sink, nullptr);
    gst_element_link(source, decoder);
    gst_element_link_many(convert, filter, sink, nullptr);

    Measurement measurement;
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onPadAdded), &measurement);
    GstPad* metered = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(metered, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &onData, &measurement, nullptr);
    gst_object_unref(metered);

    std::string failure;
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &onBusSync, pool_, nullptr);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      failure = "Could not open the clip.";
    bool cancelledMidway = false;
    while (failure.empty()) {
      if (cancelled && cancelled()) {
        cancelledMidway = true;
        break;
      }
      GstMessage* message =
          gst_bus_timed_pop_filtered(bus, kCancelCheck, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      if (!message) continue;
      const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
      if (!ended) failure = errorText(message);
      gst_message_unref(message);
      if (ended) break;
    }
    // Any error message left over is drained with the bus.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    if (!failure.empty()) throw Exception(failure);
    if (cancelledMidway) throw Exception("The measurement was cancelled.");
    return measurement.result();
  }

 private:
  GstTaskPool* pool_;
};

}  // namespace

void meter_task_pool_init(MeterTaskPool*) {}

void meter_task_pool_class_init(MeterTaskPoolClass* type) {
  GstTaskPoolClass* pool = GST_TASK_POOL_CLASS(type);
  pool->prepare = prepareMeterPool;
  pool->cleanup = cleanUpMeterPool;
  pool->push = pushMeterTask;
  pool->join = joinMeterTask;
  pool->dispose_handle = disposeMeterTask;
}

std::unique_ptr<LoudnessMeter> createLoudnessMeter() { return std::make_unique<GstLoudnessMeter>(); }
