/*
 * Keeps a clip's named attributes in a map, where "Author" and "Artist" share one entry, folds
 * title, artist, album and ReplayGain tags into it, and turns a nanosecond length that stays
 * invalid until set into text or seconds.
 */
#include "platform/GstMediaItem.h"

#include "platform/PlayerTimeText.h"

namespace {

/// "Author" is the control's other name for the artist.
std::string attributeKey(const std::string& name) { return name == "Author" ? "Artist" : name; }

}  // namespace

void GstMediaItem::setItemInfo(const std::string& name, const std::string& value) {
  attributes_[attributeKey(name)] = value;
}

std::string GstMediaItem::getItemInfo(const std::string& name) {
  auto found = attributes_.find(attributeKey(name));
  // An unknown name gives an empty string, just like an empty value.
  return found == attributes_.end() ? std::string() : found->second;
}

std::string GstMediaItem::durationString() {
  if (!GST_CLOCK_TIME_IS_VALID(duration_)) return {};
  // Integer division truncates, so 1,999,999 ns shows as 1 ms.
  return playerTimeText(static_cast<std::int64_t>(duration_ / GST_MSECOND));
}

double GstMediaItem::durationSeconds() {
  return GST_CLOCK_TIME_IS_VALID(duration_) ? static_cast<double>(duration_) / GST_SECOND : 0;
}

void GstMediaItem::addTags(const GstTagList* tags) {
  static const struct {
    const char* tag;
    const char* attribute;
  } kTags[] = {{GST_TAG_TITLE, "Title"}, {GST_TAG_ARTIST, "Artist"}, {GST_TAG_ALBUM, "Album"}};
  for (const auto& entry : kTags) {
    gchar* value = nullptr;
    if (gst_tag_list_get_string(tags, entry.tag, &value) && value) attributes_[entry.attribute] = value;
    // The string was copied into the map first, and g_free accepts the null left by a missing tag.
    g_free(value);
  }
  gdouble gain = 0;
  if (gst_tag_list_get_double(tags, GST_TAG_TRACK_GAIN, &gain)) {
    // Each new gain clears the earlier peak, so a peak only survives if this same list carries
    // one.
    replayGain_ = ReplayGainTags{gain, std::nullopt};
    gdouble peak = 0;
    if (gst_tag_list_get_double(tags, GST_TAG_TRACK_PEAK, &peak) && peak > 0) replayGain_->trackPeak = peak;
  }
}

void GstMediaItem::setDuration(GstClockTime duration) { duration_ = duration; }
