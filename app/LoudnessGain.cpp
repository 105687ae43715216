/*
 * Computes levelling gains in dB from measured or ReplayGain-derived loudness, and formats them
 * for the status line.
 */
#include "app/LoudnessGain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

double levellingGain(double target, const Loudness& loudness) {
  // Silence measures -infinity, which the boost limit catches like any other quiet clip.
  return std::min({target - loudness.integrated, kTruePeakCeiling - loudness.truePeak, kMaxBoost});
}

Loudness loudnessFromReplayGain(double trackGain, std::optional<double> trackPeak) {
  // A linear peak of 1.0 gives 0 dBTP. A peak that is missing or not positive gives -infinity, so
  // the peak limit never lowers the gain.
  const double peak = trackPeak && *trackPeak > 0 ? 20 * std::log10(*trackPeak)
                                                  : -std::numeric_limits<double>::infinity();
  // A track gain of +3 dB means the clip measures -18 - 3 = -21 LUFS.
  return {kReplayGainReference - trackGain, peak};
}

std::string levellingText(double target, const Loudness& loudness, double gain) {
  char text[96];
  if (std::isfinite(loudness.integrated)) {
    std::snprintf(text, sizeof text, "%.1f LUFS → %.0f (%+.1f dB)", loudness.integrated, target, gain);
  } else {
    std::snprintf(text, sizeof text, "無音 → %.0f (%+.1f dB)", target, gain);
  }
  return text;
}
