/*
 * Merges what the media framework's providers list into one entry per stable name, and looks a
 * saved name up among the devices there now.
 */
#include "platform/AudioOutputs.h"

#include <algorithm>
#include <map>
#include <tuple>

std::vector<AudioOutput> distinctOutputs(std::vector<ListedOutput> listed) {
  std::map<std::string, ListedOutput> byName;
  for (ListedOutput& entry : listed) {
    if (entry.output.name.empty()) continue;
    auto found = byName.find(entry.output.name);
    // An entry already kept stays unless the new one ranks lower: PulseAudio's (0) wins over
    // PipeWire's (1) in either order, and of two equal ranks the first listed wins.
    if (found != byName.end() && found->second.providerRank <= entry.providerRank) continue;
    byName.insert_or_assign(entry.output.name, std::move(entry));
  }
  std::vector<AudioOutput> outputs;
  for (auto& [name, entry] : byName) outputs.push_back(std::move(entry.output));
  std::sort(outputs.begin(), outputs.end(), [](const AudioOutput& a, const AudioOutput& b) {
    return std::tie(a.description, a.name) < std::tie(b.description, b.name);
  });
  return outputs;
}

AudioOutput findAudioOutput(const AudioOutputList& list, const std::string& name) {
  if (name.empty()) return {};
  for (AudioOutput& output : list.outputs()) {
    if (output.name == name) return output;
  }
  // A device not listed now still carries its name, shown as its description, with no device to
  // open.
  return {name, name, nullptr};
}
