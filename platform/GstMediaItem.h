#pragma once

#include <gst/gst.h>

#include <map>
#include <optional>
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

  /// Takes the title, artist, album and ReplayGain track gain of `tags`; a later value replaces
  /// an earlier one.
  void addTags(const GstTagList* tags);
  /// The clip's ReplayGain track tags, once a tag list carried them.
  const std::optional<ReplayGainTags>& replayGain() const { return replayGain_; }
  /// The length in nanoseconds; GST_CLOCK_TIME_NONE when unknown (a live stream).
  void setDuration(GstClockTime duration);
  GstClockTime duration() const { return duration_; }

 private:
  std::map<std::string, std::string> attributes_;
  GstClockTime duration_ = GST_CLOCK_TIME_NONE;
  std::optional<ReplayGainTags> replayGain_;
};
