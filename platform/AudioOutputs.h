#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// How the media framework opens one output device; only the framework's own players look
/// inside.
class AudioOutputDevice {
 public:
  virtual ~AudioOutputDevice() = default;
};

/// Where a player's sound goes: the desktop's default output (empty name) or one device.
struct AudioOutput {
  /// The device's stable name, which stays the same across restarts and replugging: a PulseAudio
  /// or PipeWire sink's name, or ALSA's device string where no sound server runs. Empty for the
  /// default output.
  std::string name;
  /// What the operator reads in menus and messages.
  std::string description;
  /// How to open it; null for the default output and for a device that is not there now.
  std::shared_ptr<const AudioOutputDevice> device;
};

/// The output devices the desktop has now, followed as they come and go. Watching them never
/// holds the user-interface thread: the list is gathered on a thread of its own and handed over.
/// Every call is made on the user-interface thread; the handler is called there too.
class AudioOutputList {
 public:
  AudioOutputList() = default;
  AudioOutputList(const AudioOutputList&) = delete;
  AudioOutputList& operator=(const AudioOutputList&) = delete;
  virtual ~AudioOutputList() = default;

  /// The devices as last handed over, each once, in a stable order; empty until the first look
  /// has ended. Never the default output, which every caller offers beside these.
  virtual std::vector<AudioOutput> outputs() const = 0;
  /// Whether the first look has ended, so that a device not in outputs() is really missing.
  virtual bool ready() const = 0;
  /// Called after every change of outputs() or ready(), the first look included.
  virtual void setChangedHandler(std::function<void()> handler) = 0;
};

/// A device as one provider of the media framework lists it.
struct ListedOutput {
  AudioOutput output;
  /// Of two providers listing one stable name, the lower rank's entry is kept: PulseAudio's (0)
  /// before PipeWire's own (1), which on a PipeWire desktop lists the same sinks again.
  int providerRank;
};

/// The devices for AudioOutputList::outputs(): each stable name once, by provider rank, ordered by
/// description and then by name; entries without a name are dropped.
std::vector<AudioOutput> distinctOutputs(std::vector<ListedOutput> listed);

/// The output device of that stable name in the list, or one with a null device and the name as
/// its description when the list does not have it (now).
AudioOutput findAudioOutput(const AudioOutputList& list, const std::string& name);

/// The audio sinks that GStreamer's device monitor lists. Where PipeWire's own provider lists a
/// sink that PulseAudio's (PipeWire's pulse server) lists too, the PulseAudio entry is kept.
std::unique_ptr<AudioOutputList> createAudioOutputList();
