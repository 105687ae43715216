// Writes the default chime: two soft bell tones falling a major third ("ding-dong"), as a
// 16-bit mono WAV. Run at build time so that no binary sound file sits in the repository.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kLength = 1.8;     // seconds
constexpr double kPeak = 0.5;       // about -6 dBFS, loud enough without startling anyone

struct Tone {
  double start;      // seconds
  double frequency;  // Hz
};

/// A bell: the fundamental with a few softer partials, each fading faster than the one below.
double bell(double t, double frequency) {
  if (t < 0) return 0;
  static const struct {
    double ratio, gain, decay;
  } kPartials[] = {{1.0, 1.0, 2.2}, {2.0, 0.35, 3.5}, {3.0, 0.12, 5.0}, {4.2, 0.05, 7.0}};
  double attack = std::min(1.0, t / 0.004);
  double value = 0;
  for (const auto& partial : kPartials)
    value += partial.gain * std::exp(-partial.decay * t) * std::sin(2 * std::numbers::pi * frequency * partial.ratio * t);
  return attack * value;
}

void put16(std::ofstream& out, std::uint16_t v) { out.put(char(v & 0xff)).put(char(v >> 8)); }
void put32(std::ofstream& out, std::uint32_t v) { put16(out, std::uint16_t(v & 0xffff)), put16(out, std::uint16_t(v >> 16)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_chime OUTPUT.wav\n");
    return 2;
  }
  const Tone tones[] = {{0.0, 659.26}, {0.45, 523.25}};  // E5, then C5
  const int count = int(kRate * kLength);
  std::vector<double> samples(count);
  double loudest = 0;
  for (int i = 0; i < count; ++i) {
    double t = double(i) / kRate;
    for (const Tone& tone : tones) samples[i] += bell(t - tone.start, tone.frequency);
    // Fade out over the last 50 ms so the file never ends on a click.
    samples[i] *= std::min(1.0, (kLength - t) / 0.05);
    loudest = std::max(loudest, std::abs(samples[i]));
  }

  std::ofstream out(argv[1], std::ios::binary);
  const std::uint32_t dataBytes = std::uint32_t(count) * 2;
  out.write("RIFF", 4);
  put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  for (double sample : samples) put16(out, std::uint16_t(std::int16_t(std::lround(sample / loudest * kPeak * 32767))));
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
