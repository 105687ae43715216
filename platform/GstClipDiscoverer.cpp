/*
 * Reads a clip's tags and length synchronously through one GstDiscoverer, made in the constructor
 * and reused by every discover call. discover turns any result other than OK into an Exception
 * with readable text. It refuses a clip with neither audio nor video streams. Otherwise it fills a
 * GstMediaItem with the top stream's tags, then each audio stream's, then each video stream's, and
 * with the duration unless the clip is live or reports a zero length.
 */
#include "platform/GstClipDiscoverer.h"

#include "platform/Exception.h"

namespace {

// The discoverer gives up on a URI after this and reports GST_DISCOVERER_TIMEOUT.
constexpr GstClockTime kTimeout = 5 * GST_SECOND;

/// Installer details read "gstreamer|1.0|app|description|detail"; the description names the part
/// that is missing, for instance "MPEG-4 AAC decoder".
std::string missingPluginsText(GstDiscovererInfo* info) {
  std::string text = "The plugins needed to play this clip are missing";
  const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(info);
  std::string names;
  for (const gchar** detail = details; detail && *detail; ++detail) {
    // Splits into at most five fields; field 3 is the description. Two missing parts give "...are
    // missing: MPEG-4 AAC decoder, H.264 decoder.", and none readable gives the bare sentence
    // ending in ".".
    gchar** fields = g_strsplit(*detail, "|", 5);
    if (g_strv_length(fields) >= 4) names += (names.empty() ? "" : ", ") + std::string(fields[3]);
    g_strfreev(fields);
  }
  return names.empty() ? text + "." : text + ": " + names + ".";
}

std::string failureText(GstDiscovererInfo* info, GError* error) {
  // GStreamer's own error text takes precedence over the result code.
  if (error) return error->message;
  // A missing info object falls through to the generic text.
  switch (info ? gst_discoverer_info_get_result(info) : GST_DISCOVERER_ERROR) {
    case GST_DISCOVERER_URI_INVALID:
      return "Invalid URI.";
    case GST_DISCOVERER_TIMEOUT:
      return "The clip did not open in time.";
    case GST_DISCOVERER_BUSY:
      return "The media framework is busy.";
    case GST_DISCOVERER_MISSING_PLUGINS:
      return missingPluginsText(info);
    default:
      return "Could not read the clip.";
  }
}

void addStreamTags(GstMediaItem& item, GList* streams) {
  for (GList* stream = streams; stream; stream = stream->next) {
    const GstTagList* tags = gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(stream->data));
    if (tags) item.addTags(tags);
  }
}

}  // namespace

GstClipDiscoverer::GstClipDiscoverer() {
  GError* error = nullptr;
  discoverer_ = gst_discoverer_new(kTimeout, &error);
  if (!discoverer_) {
    std::string message = error ? error->message : "GstDiscoverer is not available.";
    if (error) g_error_free(error);
    throw Exception(message);
  }
}

GstClipDiscoverer::~GstClipDiscoverer() { g_object_unref(discoverer_); }

std::shared_ptr<GstMediaItem> GstClipDiscoverer::discover(const std::string& uri) {
  GError* error = nullptr;
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer_, uri.c_str(), &error);
  // info can be present with a failing result. Both it and the error are released before the
  // throw.
  bool ok = info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
  if (!ok) {
    std::string message = failureText(info, error);
    if (error) g_error_free(error);
    if (info) g_object_unref(info);
    throw Exception(message);
  }
  GList* audio = gst_discoverer_info_get_audio_streams(info);
  GList* video = gst_discoverer_info_get_video_streams(info);
  if (!audio && !video) {
    g_object_unref(info);
    throw Exception("The clip holds neither sound nor picture.");
  }
  auto item = std::make_shared<GstMediaItem>();
  // Container tags first, then the streams', as a playing pipeline would deliver them.
  GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
  if (top) {
    if (const GstTagList* tags = gst_discoverer_stream_info_get_tags(top)) item->addTags(tags);
    // The top stream info is a new reference and must be released here.
    gst_discoverer_stream_info_unref(top);
  }
  addStreamTags(*item, audio);
  addStreamTags(*item, video);
  gst_discoverer_stream_info_list_free(audio);
  gst_discoverer_stream_info_list_free(video);
  GstClockTime duration = gst_discoverer_info_get_duration(info);
  // Zero or live means the length is unknown, so GST_CLOCK_TIME_NONE is stored.
  item->setDuration(duration > 0 && !gst_discoverer_info_get_live(info) ? duration : GST_CLOCK_TIME_NONE);
  g_object_unref(info);
  return item;
}
