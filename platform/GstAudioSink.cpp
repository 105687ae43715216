/*
 * Builds a player's sink in order of preference: the TOLLMERE_AUDIO_SINK description, then the
 * chosen device's own element, then autoaudiosink. The route's flags record which of them was
 * taken.
 */
#include "platform/GstAudioSink.h"

#include <cstdlib>
#include <string>

#include "platform/Exception.h"

namespace {

GstElement* makeOverride() {
  const char* description = std::getenv("TOLLMERE_AUDIO_SINK");
  if (!description || !*description) return nullptr;
  GError* error = nullptr;
  // TRUE ghosts the bin's unlinked pads so that the bin can stand as a sink. The element may come
  // back even when an error is reported, which is why it is released.
  GstElement* sink = gst_parse_bin_from_description(description, TRUE, &error);
  if (error) {
    std::string message = std::string("TOLLMERE_AUDIO_SINK \"") + description + "\": " + error->message;
    g_error_free(error);
    if (sink) gst_object_unref(sink);
    throw Exception(message);
  }
  return sink;
}

GstElement* makeDefault() {
  GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
  if (!sink) throw Exception("GStreamer's autoaudiosink element is missing.");
  return sink;
}

}  // namespace

GstAudioRoute makeGstAudioRoute(const AudioOutput& output, bool useDefault) {
  if (GstElement* sink = makeOverride()) return {sink, false, false};
  // An empty name means no device was chosen, so neither flag is set.
  if (output.name.empty()) return {makeDefault(), false, false};
  const auto* device = dynamic_cast<const GstOutputDevice*>(output.device.get());
  if (useDefault || !device) return {makeDefault(), false, true};
  GstElement* sink = gst_device_create_element(device->device(), nullptr);
  // The device may have gone since it was listed; the default then takes its place with fallback
  // set.
  if (!sink) return {makeDefault(), false, true};
  return {sink, true, false};
}

bool isInside(GstObject* source, GstElement* sink) {
  // A message from an element inside a bin sink has the sink as an ancestor.
  return source && (source == GST_OBJECT(sink) || gst_object_has_as_ancestor(source, GST_OBJECT(sink)));
}
