#pragma once

#include <functional>
#include <memory>
#include <string>

/// What the loudness of a clip was measured to be, over the whole clip.
struct Loudness {
  double integrated;  ///< integrated loudness in LUFS; -infinity for silence
  double truePeak;    ///< highest true peak of all channels in dBTP; -infinity for silence
  bool operator==(const Loudness&) const = default;
};

/// Measures a clip's loudness (EBU R128). Abstract so that tests can hand out set values. One
/// object may be used from one thread at a time; which thread does not matter, and a measurement
/// takes as long as decoding the whole clip, so it belongs on a worker thread.
class LoudnessMeter {
 public:
  LoudnessMeter() = default;
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;
  virtual ~LoudnessMeter() = default;

  /// Decodes the local file at `path` to its end and measures its first sound stream. Throws
  /// Exception with the media framework's text when the file cannot be decoded or holds no
  /// sound, and soon after `cancelled()` answers true (it is asked a few times a second).
  virtual Loudness measure(const std::string& path, const std::function<bool()>& cancelled) = 0;
};

/// The meter on GStreamer's decoders and libebur128.
std::unique_ptr<LoudnessMeter> createLoudnessMeter();
