#pragma once

#include <gst/gst.h>

#include <map>
#include <string>

#include "platform/MediaPlayer.h"

/// The clip a GStreamer player has open: the tags seen so far, its length and the attributes
/// set on it. Lives on the user-interface thread.
class GstMediaItem final : public MediaItem {
 public:
  void setItemInfo(const std::string& name, const std::string& value) override;
  std::string getItemInfo(const std::string& name) override;
  std::string durationString() override;
  double durationSeconds() override;

  /// Takes the title, artist and album of `tags`; a later value replaces an earlier one.
  void addTags(const GstTagList* tags);
  /// The length in nanoseconds; GST_CLOCK_TIME_NONE when unknown (a live stream).
  void setDuration(GstClockTime duration);
  GstClockTime duration() const { return duration_; }

 private:
  std::map<std::string, std::string> attributes_;
  GstClockTime duration_ = GST_CLOCK_TIME_NONE;
};
