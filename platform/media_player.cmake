# The embedded media player on GStreamer's playbin, with its own Qt controls.
add_library(media_player STATIC
  MediaPlayer.h GstMediaPlayer.cpp GstMediaItem.h GstMediaItem.cpp GstClipProbe.h GstClipProbe.cpp
  GstMediaPlayerFrameSink.h GstMediaPlayerFrameSink.cpp PlayerWidget.h PlayerWidget.cpp
  PlayerVideoView.h PlayerVideoView.cpp PlayerTimeText.h PlayerTimeText.cpp)
target_link_libraries(media_player PUBLIC platform_core PRIVATE gst_media_common PkgConfig::GST)
