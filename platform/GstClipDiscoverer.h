#pragma once

#include <gst/pbutils/pbutils.h>

#include <memory>
#include <string>

#include "platform/GstMediaItem.h"

/// Reads a clip's tags and length without playing it, much faster than prerolling a playbin.
class GstClipDiscoverer {
 public:
  GstClipDiscoverer();
  GstClipDiscoverer(const GstClipDiscoverer&) = delete;
  GstClipDiscoverer& operator=(const GstClipDiscoverer&) = delete;
  ~GstClipDiscoverer();

  /// The clip at `uri` with its tags and length. Blocks for at most a few seconds. Throws
  /// Exception with GStreamer's text when the clip cannot be read or holds no sound or picture.
  std::shared_ptr<GstMediaItem> discover(const std::string& uri);

 private:
  GstDiscoverer* discoverer_;
};
