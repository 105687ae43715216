# The chime's sound-file player on GStreamer, and the default chime made at build time.
add_library(sound_player STATIC SoundPlayer.h GstSoundPlayer.cpp)
target_link_libraries(sound_player PUBLIC platform_core PRIVATE gst_media_common PkgConfig::GST)

add_executable(make_chime make_chime.cpp)
set(TOLLMERE_CHIME "${CMAKE_BINARY_DIR}/app/sound.wav")
add_custom_command(OUTPUT ${TOLLMERE_CHIME}
  COMMAND make_chime ${TOLLMERE_CHIME}
  DEPENDS make_chime
  COMMENT "Synthesising the default chime sound.wav")
add_custom_target(chime DEPENDS ${TOLLMERE_CHIME})
