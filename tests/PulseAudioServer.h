#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/// A PulseAudio daemon of the test's own, for tests that check where sound really goes. It runs in
/// a private runtime folder, never exits when idle, and loads no module that moves streams by
/// itself (no stream restore, no rescue of streams whose sink goes away), so a stream stays where
/// the program put it. While it lives, this process's PulseAudio clients (GStreamer's pulsesink
/// and device monitor included) and the pactl and parec it runs talk to it alone, and PipeWire's
/// clients find no server. Made and used on one thread; stopped when destroyed.
class PulseAudioServer {
 public:
  /// Starts the daemon and waits until it answers. Throws std::runtime_error when it does not.
  PulseAudioServer();
  ~PulseAudioServer();
  PulseAudioServer(const PulseAudioServer&) = delete;
  PulseAudioServer& operator=(const PulseAudioServer&) = delete;

  /// Loads a null sink named `name` (its monitor is `name`.monitor) shown as `description`;
  /// returns the module's index for unloadModule(). The first sink loaded is the default.
  int loadNullSink(const std::string& name, const std::string& description);
  void unloadModule(int index);

  /// One playing stream: the name of the sink it plays to and its media name.
  struct SinkInput {
    std::string sink;
    std::string mediaName;
  };
  std::vector<SinkInput> sinkInputs() const;
  /// The names of the sinks streams play to now, one per stream.
  std::vector<std::string> sinksInUse() const;

  /// The largest sample (0 to 32767) in `seconds` of what the sink plays, read from its monitor
  /// with parec.
  int peakOf(const std::string& sink, double seconds) const;

  /// Runs pactl with `arguments` (our own text, never outside input) and returns what it wrote.
  /// Throws std::runtime_error when it fails.
  std::string pactl(const std::string& arguments) const;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  pid_t daemon_ = -1;
  std::vector<std::pair<std::string, std::string>> savedEnvironment_;
};
