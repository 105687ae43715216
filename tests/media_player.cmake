tollmere_test(media_player_test SOURCES media_player_test.cpp LIBS media_player test_media_fixtures loopback_http_server QT)
tollmere_test(sound_player_test SOURCES sound_player_test.cpp LIBS sound_player test_media_fixtures QT)
add_dependencies(sound_player_test chime)
target_compile_definitions(sound_player_test PRIVATE TOLLMERE_CHIME="${CMAKE_BINARY_DIR}/app/sound.wav")
