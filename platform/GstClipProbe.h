#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

#include "platform/GstMediaItem.h"

/// Reads a clip's tags and length without playing it. It parses the clip up to its first frames
/// but decodes nothing, which is several times faster than prerolling a playbin or GstDiscoverer,
/// and yields the same tags and length as playing it.
class GstClipProbe {
 public:
  GstClipProbe();
  GstClipProbe(const GstClipProbe&) = delete;
  GstClipProbe& operator=(const GstClipProbe&) = delete;
  ~GstClipProbe();

  /// The clip at `uri` with its tags and length. Blocks for at most a few seconds. Throws
  /// Exception with GStreamer's text when the clip cannot be read, holds neither sound nor
  /// picture, or needs a decoder that is not installed.
  std::shared_ptr<GstMediaItem> probe(const std::string& uri);

 private:
  GList* decoders_;  ///< every installed decoder, to refuse a clip that could not be played
};
