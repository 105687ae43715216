#include <gtest/gtest.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/LoudnessMeter.h"
#include "tests/MediaFixtures.h"
#include "tests/ToneSamples.h"

namespace {

namespace fs = std::filesystem;

class LoudnessMeterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    folder_ = fs::temp_directory_path() / ("loudness_meter_test." + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  Loudness measure(const fs::path& path) { return meter->measure(path.string(), [] { return false; }); }

  static inline fs::path folder_;
  std::unique_ptr<LoudnessMeter> meter = createLoudnessMeter();
};

// A 1 kHz sine at -23 dBFS on both channels of a stereo clip reads -23 LUFS; a mono clip is heard
// on both speakers and counts as such.
TEST_F(LoudnessMeterTest, SinesAtSetAmplitudesReadTheirKnownLoudness) {
  const struct {
    const char* name;
    int rate, channels;
    double peakDb, expected;
  } cases[] = {
      {"stereo-23.wav", 48000, 2, -23, -23},
      {"stereo-18.wav", 48000, 2, -18, -18},
      {"stereo-10-44k.wav", 44100, 2, -10, -10},
      {"mono-30.wav", 48000, 1, -30, -30},
  };
  for (const auto& c : cases) {
    const fs::path clip =
        makeFloatWav(folder_, c.name, c.rate, c.channels, sineSamples(c.rate, c.channels, 5, 1000, c.peakDb));
    const Loudness loudness = measure(clip);
    EXPECT_NEAR(loudness.integrated, c.expected, 0.1) << c.name;
    EXPECT_NEAR(loudness.truePeak, c.peakDb, 0.1) << c.name;
  }
}

TEST_F(LoudnessMeterTest, CompressedClipsAreDecodedBeforeMeasuring) {
  // The same steady tone, once as Vorbis and once as plain PCM.
  const Loudness vorbis = measure(makeTaggedClip(folder_, "tone.ogg", {"t", "", ""}, 3));
  const Loudness pcm = measure(makeUntaggedWav(folder_));
  EXPECT_NEAR(vorbis.integrated, pcm.integrated, 0.1);
  EXPECT_NEAR(vorbis.truePeak, pcm.truePeak, 0.5);
  EXPECT_NEAR(pcm.truePeak, 20 * std::log10(0.3), 0.1);
}

TEST_F(LoudnessMeterTest, SilenceHasNoLoudnessAndNoPeak) {
  const Loudness loudness =
      measure(makeFloatWav(folder_, "silence.wav", 48000, 2, std::vector<float>(48000 * 2 * 3, 0.0f)));
  EXPECT_TRUE(std::isinf(loudness.integrated) && loudness.integrated < 0) << loudness.integrated;
  EXPECT_TRUE(std::isinf(loudness.truePeak) && loudness.truePeak < 0) << loudness.truePeak;
}

// A sine at a quarter of the sample rate sampled 45 degrees off its crests: every sample is at
// 0.707 of the wave's peak, which lies between samples, 3 dB over the highest sample.
TEST_F(LoudnessMeterTest, TruePeakFindsThePeakBetweenSamples) {
  const fs::path clip = makeFloatWav(folder_, "intersample.wav", 48000, 2,
                                     sineSamples(48000, 2, 3, 12000, -3, M_PI / 4));
  const Loudness loudness = measure(clip);
  EXPECT_NEAR(loudness.truePeak, -3, 0.2) << "sample peak -6.02 dBFS";
}

TEST_F(LoudnessMeterTest, WhatCannotBeDecodedThrows) {
  for (const fs::path& clip : {makeNonMediaFile(folder_), folder_ / "missing.wav", makePictureOnlyClip(folder_)}) {
    EXPECT_THROW(measure(clip), Exception) << clip;
  }
}

TEST_F(LoudnessMeterTest, OnlyTheSoundOfAVideoIsMeasured) {
  const Loudness video = measure(makeVideoClip(folder_));
  const Loudness sound = measure(makeUntaggedWav(folder_));  // the same tone, without a picture
  EXPECT_NEAR(video.integrated, sound.integrated, 0.2);
}

TEST_F(LoudnessMeterTest, CancellingEndsTheMeasurementWithoutAResult) {
  const fs::path clip = makeFloatWav(folder_, "long.wav", 48000, 2, sineSamples(48000, 2, 5, 1000, -20));
  std::atomic<int> asked{0};
  EXPECT_THROW(meter->measure(clip.string(), [&] { return ++asked > 0; }), Exception);
  // The meter remains usable afterwards.
  EXPECT_NEAR(measure(makeFloatWav(folder_, "after.wav", 48000, 2, sineSamples(48000, 2, 2, 1000, -20))).integrated,
              -20, 0.1);
}

/// The niceness of each thread of this process now.
std::vector<int> threadNiceness() {
  std::vector<int> result;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    // Read with stdio: a thread that ends meanwhile makes the read fail, which a stream throws on.
    std::string stat(512, '\0');
    FILE* file = std::fopen((task.path() / "stat").c_str(), "r");
    if (!file) continue;
    stat.resize(std::fread(stat.data(), 1, stat.size(), file));
    std::fclose(file);
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) continue;
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19) result.push_back(std::atoi(field.c_str()));  // the niceness is the 19th field
    }
  }
  return result;
}

// Decoding runs as fast as it can; it must give way to the window and to the players' threads,
// and leave no lowered thread behind for them.
TEST_F(LoudnessMeterTest, DecodingRunsOnThreadsOfItsOwnAtALowPriority) {
  const fs::path clip = makeFloatWav(folder_, "priority.wav", 48000, 2, sineSamples(48000, 2, 30, 1000, -20));
  std::atomic<bool> done{false};
  std::jthread measuring([&] {
    measure(clip);
    done = true;
  });
  int lowest = 0;
  while (!done) {
    for (int niceness : threadNiceness()) lowest = std::max(lowest, niceness);
  }
  measuring.join();
  EXPECT_EQ(lowest, 10) << "no thread of the measurement ran at a low priority";
  // A streaming thread that was let go rather than joined may take a moment to end.
  const auto allNormal = [] {
    const std::vector<int> all = threadNiceness();
    return std::all_of(all.begin(), all.end(), [](int niceness) { return niceness == 0; });
  };
  for (int wait = 0; wait < 1000 && !allNormal(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(allNormal()) << "a lowered thread stayed behind";
}

}  // namespace
