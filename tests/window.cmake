tollmere_test(unit1_test QT SOURCES unit1_test.cpp LIBS main_window Qt6::Test)
tollmere_test(playout_clock_test QT SOURCES playout_clock_test.cpp LIBS main_window Qt6::Test)
tollmere_test(bulk_shift_test QT SOURCES bulk_shift_test.cpp LIBS main_window Qt6::Test)
tollmere_test(dropped_files_test QT SOURCES dropped_files_test.cpp LIBS main_window Qt6::Test)
tollmere_test(main_window_report_test QT SOURCES main_window_report_test.cpp LIBS main_window Qt6::Test)
tollmere_test(main_window_real_player_test QT SOURCES main_window_real_player_test.cpp
              LIBS main_window media_player test_media_fixtures Qt6::Test)
tollmere_test(main_window_played_log_test QT SOURCES main_window_played_log_test.cpp
              LIBS main_window Qt6::Test)
tollmere_test(main_window_outputs_test QT SOURCES main_window_outputs_test.cpp LIBS main_window Qt6::Test)
# The outputs on a real sound server: the main window on a private PulseAudio daemon.
tollmere_test(main_window_real_outputs_test QT SOURCES main_window_real_outputs_test.cpp
  LIBS main_window media_player gst_audio_outputs test_pulse_audio_server test_media_fixtures Qt6::Test
  ENVIRONMENT "TOLLMERE_AUDIO_SINK=")
