#pragma once

#include <string>
#include <vector>

#include "platform/SoundPlayer.h"

/// Records the chime player's calls; open() fails while `openError` is set.
class FakeSoundPlayer : public SoundPlayer {
 public:
  void close() override { calls.push_back("close"); }
  void setFileName(const std::string& path) override { calls.push_back("setFileName " + path); }
  void open() override {
    calls.push_back("open");
    if (!openError.empty()) throw EMCIDeviceError(openError);
  }
  void play() override { calls.push_back("play"); }
  std::string lastError() const override { return {}; }
  void setOutput(const AudioOutput& chosen) override { output = chosen; }

  std::vector<std::string> calls;
  std::string openError;
  /// The output last set; the default at first.
  AudioOutput output;
};
