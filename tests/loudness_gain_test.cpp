#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "app/LoudnessGain.h"

namespace {

constexpr double kSilence = -std::numeric_limits<double>::infinity();

TEST(LevellingGain, TargetLessLoudnessWithinThePeakCeilingAndTheBoostLimit) {
  const struct {
    double target, integrated, truePeak, gain;
  } cases[] = {
      {-23, -17.2, -3, -5.8},        // louder than the target: turned down
      {-23, -30, -10, 7},            // quieter: turned up
      {-16, -30, -6, 5},             // the true peak may reach -1 dBTP, no more
      {-23, -23, 2, -3},             // on target, but its peak over the ceiling comes down
      {-16, -40, -30, 12},           // the boost stops at +12 dB
      {-23, -69.5, -50, 12},         // near-silence gets no more
      {-23, kSilence, kSilence, 12}, // nor does silence
      {-18, -18, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(levellingGain(c.target, {c.integrated, c.truePeak}), c.gain, 1e-9)
        << c.target << " " << c.integrated << " " << c.truePeak;
  }
}

TEST(LevellingGain, ReplayGainIsMovedFromItsReferenceToTheTarget) {
  const struct {
    double target, trackGain;
    std::optional<double> trackPeak;
    double gain;
  } cases[] = {
      {-23, -5, 1.0, -10},           // a -13 LUFS clip; its peak at 0 dBFS needs no more than that
      {-18, -5, std::nullopt, -5},   // at ReplayGain's own reference the tag applies as it is
      {-16, 3, 0.5, 5},              // -21 LUFS to -16: +5 dB, its peak at -6 dBFS allows 5.02
      {-16, 8, 0.5, 5.0206},         // -26 LUFS would need +10: the peak stops it
      {-23, 20, std::nullopt, 12},   // a tag asking for more than the boost limit
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(levellingGain(c.target, loudnessFromReplayGain(c.trackGain, c.trackPeak)), c.gain, 1e-3)
        << c.target << " " << c.trackGain;
  }
}

TEST(LevellingText, ShowsLoudnessTargetAndGain) {
  EXPECT_EQ(levellingText(-23, {-17.2, -3}, -5.8), "-17.2 LUFS → -23 (-5.8 dB)");
  EXPECT_EQ(levellingText(-16, {-30.04, -6}, 5), "-30.0 LUFS → -16 (+5.0 dB)");
  EXPECT_EQ(levellingText(-23, {kSilence, kSilence}, 12), "無音 → -23 (+12.0 dB)");
}

}  // namespace
