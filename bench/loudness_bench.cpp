// Two figures of loudness levelling, run by hand:
// 1. Measuring speed on 3-minute clips, in multiples of real time per processor core (processor
//    time of the whole process, so that other load on the machine does not count). Goal: 100x.
// 2. The user-interface thread's longest stall while 200 clips are measured in the background: a
//    1 ms timer on that thread notes the longest gap between its runs. Goal: under 20 ms.
#include <gst/gst.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Levelling.h"
#include "app/LoudnessCache.h"
#include "platform/Folder.h"
#include "platform/LoudnessMeter.h"
#include "platform/MediaPlayer.h"

namespace {

namespace fs = std::filesystem;

// The clip length doubles as the numerator of the real-time multiple; for example, 180 s measured
// in 1.8 s of processor time prints 100x.
constexpr double kClipSeconds = 180;
constexpr int kStallClips = 200;
constexpr double kStallClipSeconds = 20;

/// Encodes `seconds` of stereo pink noise at 44.1 kHz with `encoder` into `path`.
bool encode(const fs::path& path, const std::string& encoder, double seconds) {
  // Each buffer holds 4410 samples, a tenth of a second at 44100 Hz, so the buffer count is
  // seconds times ten; 180 s gives 1800 buffers.
  const std::string description =
      "audiotestsrc wave=pink-noise volume=0.3 samplesperbuffer=4410 num-buffers=" +
      std::to_string(static_cast<long>(seconds * 10)) + " ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! " +
      encoder + " ! filesink location=\"" + path.string() + "\"";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // A pipeline can come back alongside an error, so it is released here too before reporting
  // failure.
  if (error) {
    std::fprintf(stderr, "%s: %s\n", encoder.c_str(), error->message);
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return false;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // This blocks with no timeout until end of stream or an error. Only end of stream counts as
  // success, and on a failure the caller skips that format.
  GstMessage* message =
      gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool done = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return done;
}

// This is processor time of the whole process, so the meter's worker threads count toward it while
// other processes on the machine do not.
double processorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

void measureSpeed(const fs::path& folder) {
  const struct {
    const char* name;
    const char* encoder;
  } formats[] = {
      {"clip.wav", "wavenc"},
      {"clip.flac", "flacenc"},
      {"clip.ogg", "vorbisenc ! oggmux"},
      {"clip.mp3", "lamemp3enc ! id3v2mux"},
  };
  auto meter = createLoudnessMeter();
  for (const auto& format : formats) {
    const fs::path clip = folder / format.name;
    if (!encode(clip, format.encoder, kClipSeconds)) continue;
    for (int round = 1; round <= 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = processorSeconds();
      // The cancel check always answers false, so every measurement runs to the end of the clip.
      const Loudness loudness = meter->measure(clip.string(), [] { return false; });
      const double cpu = processorSeconds() - cpuStart;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Dividing clip length by processor seconds gives the per-core multiple; 1.2 s of processor
      // time prints 150x.
      std::printf("%-10s round %d: %.1f LUFS, %.1f dBTP; %.2f s processor = %.0fx real time per core, "
                  "%.2f s elapsed = %.0fx\n",
                  format.name, round, loudness.integrated, loudness.truePeak, cpu, kClipSeconds / cpu, wall,
                  kClipSeconds / wall);
    }
  }
}

void measureStall(const fs::path& folder) {
  const fs::path source = folder / "stall.ogg";
  if (!encode(source, "vorbisenc ! oggmux", kStallClipSeconds)) return;
  std::vector<std::string> clips;
  for (int i = 0; i < kStallClips; ++i) {
    // Each copy shares the content of one encoded file but has its own path, so every clip is a
    // separate measurement.
    const fs::path copy = folder / ("stall" + std::to_string(i) + ".ogg");
    fs::copy_file(source, copy);
    clips.push_back(copy.string());
  }
  // The cache lives under the scratch folder, so the final remove_all deletes it along with the
  // clips.
  Levelling levelling(createLoudnessMeter(), std::make_unique<LoudnessCache>(openFolder((folder / "cache").string())));
  levelling.setEnabled(true);
  int arrived = 0;
  levelling.setMeasuredHandler([&](const std::string&) {
    // The loop ends only when the handler has fired once per clip; if a clip never reports, the
    // second exec does not return.
    if (++arrived == kStallClips) QApplication::quit();
  });

  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  QTimer beat;
  beat.setInterval(1);
  beat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    // The gap since the previous tick includes any time the thread spent blocked, so the maximum
    // is the worst stall seen.
    longest = std::max(longest, now - last);
    last = now;
  });
  const auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

  // The same ticks with nothing measured: what the machine itself costs the thread.
  QTimer::singleShot(0, [&] {
    // Resetting the start point when the timer starts keeps setup time before the event loop out
    // of the first gap.
    last = Clock::now();
    beat.start();
  });
  QTimer::singleShot(3000, [] { QApplication::quit(); });
  QApplication::exec();
  beat.stop();
  std::printf("idle for 3 s: longest gap between 1 ms ticks of the user-interface thread: %.2f ms\n",
              milliseconds(longest));

  // Clearing the maximum keeps the idle figure out of the loaded one; the timer's last point is
  // reset again when it restarts.
  longest = {};
  const auto start = Clock::now();
  QTimer::singleShot(0, [&] {
    last = Clock::now();
    beat.start();
    // The clips are queued from inside the event loop after the timer has started, so any stall
    // caused by queuing 200 requests is counted as well.
    for (const std::string& clip : clips) levelling.measure(clip);
  });
  QApplication::exec();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%d clips of %.0f s measured in %.1f s; longest gap between 1 ms ticks of the user-interface "
              "thread: %.2f ms\n",
              kStallClips, kStallClipSeconds, seconds, milliseconds(longest));
}

}  // namespace

int main(int argc, char** argv) {
  // A platform the user sets is kept; otherwise offscreen lets the benchmark run without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  initMediaFramework();
  // The process id keeps concurrent runs in separate folders.
  const fs::path folder = fs::temp_directory_path() / ("loudness_bench." + std::to_string(getpid()));
  fs::create_directories(folder);
  measureSpeed(folder);
  measureStall(folder);
  fs::remove_all(folder);
  return 0;
}
