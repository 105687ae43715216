# A simulated week of playout on the real players, report client and chime, against a loopback
# receiver; run by hand with TOLLMERE_AUDIO_SINK="fakesink sync=true" (about 25 minutes).
add_executable(long_run_bench long_run_bench.cpp)
target_link_libraries(long_run_bench PRIVATE main_window media_player sound_player http_client report
  loopback_http_server test_media_fixtures Qt6::Widgets)
# The chime is looked for next to the executable.
add_custom_command(TARGET long_run_bench POST_BUILD
  COMMAND make_chime $<TARGET_FILE_DIR:long_run_bench>/sound.wav)
add_dependencies(long_run_bench make_chime)
