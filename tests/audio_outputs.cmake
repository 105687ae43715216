# Output devices on a real sound server: a private PulseAudio daemon that each test starts.
add_library(test_pulse_audio_server STATIC PulseAudioServer.h PulseAudioServer.cpp)
target_include_directories(test_pulse_audio_server PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(test_pulse_audio_server PUBLIC Qt6::Core)

# The players' sound goes where the choice says, so the silent sink of the other tests is off.
tollmere_test(audio_outputs_test QT SOURCES audio_outputs_test.cpp
  LIBS gst_audio_outputs media_player sound_player test_pulse_audio_server test_media_fixtures
  ENVIRONMENT "TOLLMERE_AUDIO_SINK=")
tollmere_test(audio_output_list_test SOURCES audio_output_list_test.cpp LIBS audio_outputs)
