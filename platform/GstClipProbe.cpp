/*
 * Probes a clip by building a source linked to parsebin and pausing the pipeline until it
 * prerolls, gathering tag messages along the way. The pad-added handler links each stream that
 * parsebin exposes to a fakesink and records the stream's caps. After the pipeline is stopped,
 * those caps are checked against the decoder list that the constructor took once. probe throws the
 * first failure it meets: a bad URI, a missing parsebin, preroll, or playability.
 */
#include "platform/GstClipProbe.h"

#include <vector>

#include "platform/Exception.h"

namespace {

constexpr GstClockTime kTimeout = 5 * GST_SECOND;

/// What the parser exposed: its streams' caps, gathered on a streaming thread.
struct Streams {
  // pad-added can run on several streaming threads at once, so pushes into caps are serialised.
  GMutex lock;
  std::vector<GstCaps*> caps;
};

void onPadAdded(GstElement* parser, GstPad* pad, gpointer data) {
  auto* streams = static_cast<Streams*>(data);
  // get_parent returns a new reference, released below.
  GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(parser));
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  // With sync off the sink never waits on the clock, yet it still prerolls on its first buffer.
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline), sink);
  // The new sink must reach the pipeline's PAUSED state, or preroll would never complete.
  gst_element_sync_state_with_parent(sink);
  GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
  gst_object_unref(pipeline);
  g_mutex_lock(&streams->lock);
  // The queried caps are a new reference owned by `streams` and released in probe.
  streams->caps.push_back(gst_pad_query_caps(pad, nullptr));
  g_mutex_unlock(&streams->lock);
}

std::string errorText(GstMessage* message) {
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  std::string text = error ? error->message : "";
  if (error) g_error_free(error);
  return text;
}

/// Runs the pipeline to its first frames, handing every tag list on the way to `item`. Returns
/// the failure's text, or empty on success.
std::string preroll(GstElement* pipeline, GstMediaItem& item) {
  // Live sources answer NO_PREROLL and never post ASYNC_DONE, so waiting would only time out.
  if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_NO_PREROLL)
    return {};  // a live stream: nothing to wait for
  GstBus* bus = gst_element_get_bus(pipeline);
  // The deadline is absolute, so tag messages do not extend the wait. If tags arrive after 2 s,
  // the next pop waits at most 3 s more.
  gint64 deadline = g_get_monotonic_time() + GST_TIME_AS_USECONDS(kTimeout);
  std::string failure;
  for (;;) {
    gint64 left = deadline - g_get_monotonic_time();
    // `left` is in microseconds; multiplying by GST_USECOND gives the nanoseconds that the bus
    // expects.
    GstMessage* message =
        left > 0 ? gst_bus_timed_pop_filtered(bus, left * GST_USECOND,
                                              GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR |
                                                             GST_MESSAGE_TAG))
                 : nullptr;
    if (!message) {
      failure = "The clip did not open in time.";
      break;
    }
    GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_TAG) {
      GstTagList* tags = nullptr;
      gst_message_parse_tag(message, &tags);
      item.addTags(tags);
      gst_tag_list_unref(tags);
    } else if (type == GST_MESSAGE_ERROR) {
      failure = errorText(message);
      if (failure.empty()) failure = "Could not read the clip.";
    }
    gst_message_unref(message);
    // ASYNC_DONE ends the loop with an empty failure, meaning success; an ERROR ends it with text;
    // tags keep the loop going.
    if (type != GST_MESSAGE_TAG) break;
  }
  gst_object_unref(bus);
  return failure;
}

bool isRaw(const gchar* mediaType) {
  return g_str_equal(mediaType, "audio/x-raw") || g_str_equal(mediaType, "video/x-raw");
}

bool isSoundOrPicture(const gchar* mediaType) {
  return g_str_has_prefix(mediaType, "audio/") || g_str_has_prefix(mediaType, "video/") ||
         g_str_has_prefix(mediaType, "image/");
}

/// Refuses what playing would refuse: no stream to hear or see, or a stream without a decoder.
std::string checkPlayable(const std::vector<GstCaps*>& streams, GList* decoders) {
  bool playable = false;
  for (GstCaps* caps : streams) {
    // Empty or ANY caps name no media type, so such a stream proves nothing either way.
    if (gst_caps_is_empty(caps) || gst_caps_is_any(caps)) continue;
    const gchar* mediaType = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    if (!isSoundOrPicture(mediaType)) continue;
    // Raw sound or picture needs no decoder.
    if (!isRaw(mediaType)) {
      // With subset-only false, a decoder qualifies when its sink caps merely intersect the
      // stream's.
      GList* usable = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
      bool found = usable != nullptr;
      gst_plugin_feature_list_free(usable);
      // For example, "No decoder available for type 'audio/mpeg'.". The first stream without a
      // decoder decides, even if others are playable.
      if (!found) return std::string("No decoder available for type '") + mediaType + "'.";
    }
    playable = true;
  }
  // A clip whose only usable streams are, say, subtitles ends here.
  return playable ? std::string() : "The clip holds neither sound nor picture.";
}

}  // namespace

GstClipProbe::GstClipProbe()
    : decoders_(gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL)) {}

GstClipProbe::~GstClipProbe() { gst_plugin_feature_list_free(decoders_); }

std::shared_ptr<GstMediaItem> GstClipProbe::probe(const std::string& uri) {
  GError* error = nullptr;
  // The source element is chosen by the URI's protocol.
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, &error);
  if (!source) {
    std::string message = error ? error->message : "Invalid URI.";
    if (error) g_error_free(error);
    throw Exception(message);
  }
  GstElement* parser = gst_element_factory_make("parsebin", nullptr);
  if (!parser) {
    gst_object_unref(source);
    throw Exception("GStreamer's parsebin element is missing.");
  }
  GstElement* pipeline = gst_pipeline_new(nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, parser, nullptr);
  gst_element_link(source, parser);
  Streams streams;
  g_mutex_init(&streams.lock);
  // `streams` lives on this stack frame. That holds because the pipeline reaches NULL, stopping
  // every streaming thread, before the frame ends.
  g_signal_connect(parser, "pad-added", G_CALLBACK(onPadAdded), &streams);

  auto item = std::make_shared<GstMediaItem>();
  std::string failure = preroll(pipeline, *item);
  gint64 duration = 0;
  // The length is asked for only after a successful preroll, and only a positive value is kept.
  if (failure.empty() && gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
    item->setDuration(duration);
  // Going to NULL joins the streaming threads, so streams.caps can then be read without the lock.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  // A preroll failure takes precedence over the playability check.
  if (failure.empty()) failure = checkPlayable(streams.caps, decoders_);
  for (GstCaps* caps : streams.caps) gst_caps_unref(caps);
  g_mutex_clear(&streams.lock);
  if (!failure.empty()) throw Exception(failure);
  return item;
}
