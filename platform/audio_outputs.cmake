# The output devices a player can be sent to: the list's interface, and GStreamer's device monitor.
add_library(audio_outputs STATIC AudioOutputs.h AudioOutputs.cpp)
target_link_libraries(audio_outputs PUBLIC platform_core)
add_library(gst_audio_outputs STATIC GstAudioOutputs.cpp)
target_link_libraries(gst_audio_outputs PUBLIC audio_outputs PRIVATE gst_media_common PkgConfig::GST)
