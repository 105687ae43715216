tollmere_test(loudness_meter_test SOURCES loudness_meter_test.cpp LIBS loudness_meter test_media_fixtures PkgConfig::GST)
tollmere_test(loudness_gain_test SOURCES loudness_gain_test.cpp LIBS loudness)
tollmere_test(loudness_cache_test SOURCES loudness_cache_test.cpp LIBS loudness)
tollmere_test(levelling_test QT SOURCES levelling_test.cpp LIBS loudness)
tollmere_test(loudness_window_test QT SOURCES loudness_window_test.cpp LIBS main_window Qt6::Test)
# On a real sound server: the player's sound goes to the daemon's default sink, not the silent one.
tollmere_test(loudness_pulse_test QT SOURCES loudness_pulse_test.cpp
  LIBS loudness loudness_meter media_player test_pulse_audio_server test_media_fixtures
  ENVIRONMENT "TOLLMERE_AUDIO_SINK=")
