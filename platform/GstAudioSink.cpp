#include "platform/GstAudioSink.h"

#include <cstdlib>
#include <string>

#include "platform/Exception.h"

GstElement* makeGstAudioSink() {
  const char* description = std::getenv("TOLLMERE_AUDIO_SINK");
  if (!description || !*description) return nullptr;
  GError* error = nullptr;
  GstElement* sink = gst_parse_bin_from_description(description, TRUE, &error);
  if (error) {
    std::string message = std::string("TOLLMERE_AUDIO_SINK \"") + description + "\": " + error->message;
    g_error_free(error);
    if (sink) gst_object_unref(sink);
    throw Exception(message);
  }
  return sink;
}
