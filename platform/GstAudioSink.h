#pragma once

#include <gst/gst.h>

#include "platform/AudioOutputs.h"

/// An output device as GStreamer's device monitor lists it.
class GstOutputDevice final : public AudioOutputDevice {
 public:
  /// Takes a reference of its own on `device`.
  explicit GstOutputDevice(GstDevice* device) : device_(GST_DEVICE(gst_object_ref(device))) {}
  ~GstOutputDevice() override { gst_object_unref(device_); }
  GstOutputDevice(const GstOutputDevice&) = delete;
  GstOutputDevice& operator=(const GstOutputDevice&) = delete;

  GstDevice* device() const { return device_; }

 private:
  GstDevice* device_;
};

/// The sink that a player's sound goes to, and what it stands for.
struct GstAudioRoute {
  GstElement* sink;  ///< floating, owned by the caller; never null
  /// The sink is the chosen device's own, which can fail (now or later) and then gives way to
  /// the default output.
  bool onDevice;
  /// A device was chosen, but the sink is the default output's: the device is not there now, or
  /// the caller asked for the default.
  bool fallback;
};

/// The sink for `output`, or for the default output when `useDefault`: the one that the
/// environment variable TOLLMERE_AUDIO_SINK describes (for example "fakesink sync=true")
/// whenever it is set, whatever the choice; else the device's own sink; else the desktop's
/// automatic sink. Throws Exception when the variable's description or the sink cannot be built.
GstAudioRoute makeGstAudioRoute(const AudioOutput& output, bool useDefault);

/// Whether `source` of a bus message is `sink` or lies inside it.
bool isInside(GstObject* source, GstElement* sink);
