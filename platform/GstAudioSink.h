#pragma once

#include <gst/gst.h>

/// The sink that every player's audio goes to: the element or bin that the environment variable
/// TOLLMERE_AUDIO_SINK describes (for example "fakesink sync=true"), or null when it is unset, in
/// which case playbin uses the desktop's automatic sink. The caller owns the floating element.
/// Throws Exception when the description cannot be built.
GstElement* makeGstAudioSink();
