#pragma once

#include <cmath>
#include <vector>

/// Interleaved samples of a sine of `frequency` Hz whose peak is `peakDb` dBFS, the same on every
/// channel, starting at `phase` radians.
inline std::vector<float> sineSamples(int rate, int channels, double seconds, double frequency, double peakDb,
                                      double phase = 0) {
  const double amplitude = std::pow(10.0, peakDb / 20);
  const auto frames = static_cast<size_t>(rate * seconds);
  std::vector<float> samples;
  samples.reserve(frames * channels);
  for (size_t n = 0; n < frames; ++n) {
    const auto value = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * n / rate + phase));
    for (int c = 0; c < channels; ++c) samples.push_back(value);
  }
  return samples;
}
