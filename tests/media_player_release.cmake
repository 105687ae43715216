# The players free what each clip or chime used once they are done with it; the leaks tracer
# counts the GStreamer objects made and freed.
tollmere_test(media_player_release_test QT SOURCES media_player_release_test.cpp
              LIBS media_player sound_player test_media_fixtures
              ENVIRONMENT "GST_TRACERS=leaks(filters=GstObject)")
add_dependencies(media_player_release_test chime)
target_compile_definitions(media_player_release_test PRIVATE TOLLMERE_CHIME="${CMAKE_BINARY_DIR}/app/sound.wav")
