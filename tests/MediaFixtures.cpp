/*
 * Generates media files for tests. Most fixtures describe a GStreamer pipeline as text and hand it
 * to runToFile, which points the sink named "out" at the target path, plays to end of stream or
 * error, and throws on failure or after a minute. makeNonMediaFile and makeFloatWav write their
 * bytes directly instead. Each fixture returns the path of its file inside the given folder. Audio
 * tones all come from toneSource, so their lengths fall in steps of 10 ms.
 */
#include "tests/MediaFixtures.h"

#include <gst/gst.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

/// Runs a pipeline whose sink is named "out" into `path` until it ends.
void runToFile(const std::string& description, const std::filesystem::path& path,
               const std::function<void(GstElement* pipeline)>& configure = {}) {
  // Starting GStreamer on first use lets fixtures run before anything else has initialised it.
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // gst_parse_launch can return a pipeline together with a recoverable error; any error counts as
  // failure, and the partial pipeline is released.
  if (error) {
    std::string message = error->message;
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    throw std::runtime_error("fixture pipeline: " + message);
  }
  // Every description must name its file sink "out"; the reference gst_bin_get_by_name returns is
  // released right after the location is set.
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(out, "location", path.c_str(), nullptr);
  gst_object_unref(out);
  // configure runs before PLAYING, so settings such as encoder tags are in place before any data
  // flows.
  if (configure) configure(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Blocks for the first end-of-stream or error message; a null message means the 60 seconds ran
  // out.
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  std::string failure;
  if (!message) {
    failure = "timed out";
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* messageError = nullptr;
    gst_message_parse_error(message, &messageError, nullptr);
    failure = messageError->message;
    g_error_free(messageError);
  }
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  // The pipeline is stopped and released before any throw, so a failure leaves no pipeline
  // running.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (!failure.empty()) throw std::runtime_error("fixture " + path.string() + ": " + failure);
}

/// Buffers of 10 ms, so that a length in seconds maps to a whole number of buffers.
std::string toneSource(double seconds) {
  // 441 samples at 44100 Hz is 10 ms per buffer, so the buffer count is seconds × 100 rounded half
  // up: 2.0 s gives 200 buffers and 1.234 s gives 123.
  return "audiotestsrc wave=sine freq=440 volume=0.3 samplesperbuffer=441 num-buffers=" +
         std::to_string(static_cast<long>(seconds * 100 + 0.5)) +
         " ! audio/x-raw,rate=44100,channels=1 ! audioconvert";
}

}  // namespace

// Writes an Ogg Vorbis tone. Empty tag strings and an unset gain add no tag, so a test can omit
// any one of them.
std::filesystem::path makeTaggedClip(const std::filesystem::path& folder, const std::string& fileName,
                                     const FixtureTags& tags, double seconds) {
  std::filesystem::path path = folder / fileName;
  // Tags go through the encoder's tag setter, so no value ever needs quoting.
  runToFile(toneSource(seconds) + " ! vorbisenc name=enc ! oggmux ! filesink name=out", path,
            [&tags](GstElement* pipeline) {
              GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
              // The encoder's tags are merged into the stream it writes, with REPLACE overriding
              // any earlier value for the same tag.
              GstTagSetter* setter = GST_TAG_SETTER(encoder);
              if (!tags.title.empty())
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, tags.title.c_str(), nullptr);
              if (!tags.artist.empty())
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_ARTIST, tags.artist.c_str(), nullptr);
              if (!tags.album.empty())
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_ALBUM, tags.album.c_str(), nullptr);
              if (tags.trackGain)
                gst_tag_setter_add_tags(setter, GST_TAG_MERGE_REPLACE, GST_TAG_TRACK_GAIN, *tags.trackGain, nullptr);
              gst_object_unref(encoder);
            });
  return path;
}

std::filesystem::path makeTaggedOgg(const std::filesystem::path& folder) {
  // A non-ASCII title and artist check that tag text survives as UTF-8 through writing and
  // reading.
  return makeTaggedClip(folder, "tagged.ogg", {"曲目", "アーティスト", "Album 1"}, 2.0);
}

std::filesystem::path makeUntaggedWav(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / "untagged.wav";
  // The WAV holds plain PCM with no tags, for the case where a reader must fall back to other
  // details.
  runToFile(toneSource(1.0) + " ! wavenc ! filesink name=out", path);
  return path;
}

std::filesystem::path makeNonMediaFile(const std::filesystem::path& folder) {
  // The .ogg name on content that is not media checks that handling goes by content, not
  // extension.
  std::filesystem::path path = folder / "not-media.ogg";
  std::ofstream out(path, std::ios::binary);
  // Bytes from a fixed linear congruential sequence: no container or codec recognises them.
  std::uint32_t state = 12345;
  for (int i = 0; i < 16384; ++i) {
    state = state * 1103515245u + 12345u;
    out.put(static_cast<char>(state >> 24));
  }
  // The stream state is checked once after all writes, since a failed put leaves it failed.
  if (!out) throw std::runtime_error("fixture " + path.string() + ": cannot write");
  return path;
}

std::filesystem::path makeVideoClip(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / "video.ogg";
  // 25 frames at 25 frames per second last one second, matching the one-second tone. The audio
  // branch joins the same Ogg stream through the "mux." pad reference.
  runToFile("videotestsrc num-buffers=25 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
            "videoconvert ! theoraenc ! oggmux name=mux ! filesink name=out " +
                toneSource(1.0) + " ! vorbisenc ! mux.",
            path);
  return path;
}

std::filesystem::path makePictureOnlyClip(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / "picture.ogg";
  // The same video with no audio stream.
  runToFile("videotestsrc num-buffers=25 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
            "videoconvert ! theoraenc ! oggmux ! filesink name=out",
            path);
  return path;
}

// Writes a 32-bit float WAV by hand with a 44-byte header. Samples are written in the order given,
// so multichannel data must already be interleaved, and every field is little-endian through put16
// and put32.
std::filesystem::path makeFloatWav(const std::filesystem::path& folder, const std::string& fileName, int rate,
                                   int channels, const std::vector<float>& samples) {
  std::filesystem::path path = folder / fileName;
  std::ofstream out(path, std::ios::binary);
  const auto put32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(value >> (8 * i)));
  };
  const auto put16 = [&out](std::uint16_t value) {
    out.put(static_cast<char>(value));
    out.put(static_cast<char>(value >> 8));
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
  out.write("RIFF", 4);
  // The RIFF size counts everything after its own 8 bytes: "WAVE" (4) plus the fmt chunk (8 + 16)
  // plus the data header (8) makes 36, plus the data. For example, 100 mono samples give 400 data
  // bytes, a size of 436 and a file of 444 bytes.
  put32(36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(3);  // IEEE float
  put16(static_cast<std::uint16_t>(channels));
  put32(static_cast<std::uint32_t>(rate));
  // Byte rate is rate × channels × 4, so 48000 Hz stereo gives 384000; the block align that
  // follows is 8.
  put32(static_cast<std::uint32_t>(rate * channels * sizeof(float)));
  put16(static_cast<std::uint16_t>(channels * sizeof(float)));
  put16(32);
  out.write("data", 4);
  put32(bytes);
  for (float sample : samples) {
    std::uint32_t bits;
    // memcpy takes the float's bit pattern without a type-punning cast; put32 then writes it low
    // byte first.
    std::memcpy(&bits, &sample, sizeof bits);
    put32(bits);
  }
  if (!out) throw std::runtime_error("fixture " + path.string() + ": cannot write");
  return path;
}
