# What the media player and the sound player share: opening paths and URLs, the audio sink setting.
add_library(gst_media_common STATIC GstMediaUri.h GstMediaUri.cpp GstAudioSink.h GstAudioSink.cpp)
target_link_libraries(gst_media_common PUBLIC platform_core audio_outputs PkgConfig::GST)
