#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/AudioOutputs.h"

/// A device list that the test sets; each device gets a stand-in for the framework's handle.
class FakeAudioOutputList : public AudioOutputList {
 public:
  std::vector<AudioOutput> outputs() const override { return outputs_; }
  bool ready() const override { return ready_; }
  void setChangedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

  /// Hands over the devices, as (stable name, description) pairs, as a change would.
  void set(const std::vector<std::pair<std::string, std::string>>& devices) {
    outputs_.clear();
    for (const auto& [name, description] : devices)
      outputs_.push_back({name, description, std::make_shared<AudioOutputDevice>()});
    ready_ = true;
    if (handler_) handler_();
  }

 private:
  std::vector<AudioOutput> outputs_;
  bool ready_ = false;
  std::function<void()> handler_;
};
