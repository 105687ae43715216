#include "platform/AudioOutputs.h"

AudioOutput findAudioOutput(const AudioOutputList& list, const std::string& name) {
  if (name.empty()) return {};
  for (AudioOutput& output : list.outputs()) {
    if (output.name == name) return output;
  }
  return {name, name, nullptr};
}
