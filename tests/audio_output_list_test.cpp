/*
 * Feeds distinctOutputs hand-built candidate lists and compares the result, rendered as
 * "description (name)", with the expected order; each case's text is printed when it fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOutputs.h"

namespace {

// Every entry gets a new device of its own, so only the name, description and rank can decide what
// distinctOutputs keeps.
ListedOutput listed(const std::string& name, const std::string& description, int rank) {
  return {{name, description, std::make_shared<AudioOutputDevice>()}, rank};
}

// Traced from the cases: of two entries with one name, the rank-0 one stays ("USB", not "USB
// (PipeWire)"); a name listed only once stays whatever its rank; results sort by description, then
// by name ("Speakers (a)" before "Speakers (b)"); an entry with an empty name is dropped.
TEST(DistinctOutputs, EachSinkOnceThePulseAudioEntryPreferredInDescriptionOrder) {
  const struct {
    const char* what;
    std::vector<ListedOutput> listed;
    std::vector<std::string> texts;  // description (name)
  } kCases[] = {
      {"PipeWire's own provider lists the pulse server's sinks again",
       {listed("usb", "USB (PipeWire)", 1), listed("usb", "USB", 0), listed("pci", "Built-in", 0),
        listed("pci", "Built-in (PipeWire)", 1)},
       {"Built-in (pci)", "USB (usb)"}},
      {"a sink only PipeWire lists stays", {listed("bt", "Headset", 1), listed("pci", "Built-in", 0)},
       {"Built-in (pci)", "Headset (bt)"}},
      {"ALSA without a sound server", {listed("front:CARD=PCH,DEV=0", "HDA Intel PCH", 2)},
       {"HDA Intel PCH (front:CARD=PCH,DEV=0)"}},
      {"equal descriptions are told apart by name",
       {listed("b", "Speakers", 0), listed("a", "Speakers", 0), listed("", "Nameless", 0)},
       {"Speakers (a)", "Speakers (b)"}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> texts;
    for (const AudioOutput& output : distinctOutputs(c.listed))
      texts.push_back(output.description + " (" + output.name + ")");
    EXPECT_EQ(texts, c.texts) << c.what;
  }
}

}  // namespace
