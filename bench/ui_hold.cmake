# Longest hold of the user-interface thread and latest tick while the desktop's services never
# answer; run by hand on a private bus (see the source). The chime sits beside it, as beside the
# program.
add_executable(ui_hold_bench ui_hold_bench.cpp)
target_link_libraries(ui_hold_bench PRIVATE main_window media_player sound_player notify_shell
  data_protection test_media_fixtures Qt6::Widgets)
tollmere_uses_silent_service(ui_hold_bench)
add_custom_command(TARGET ui_hold_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/app/sound.wav $<TARGET_FILE_DIR:ui_hold_bench>)
add_dependencies(ui_hold_bench chime)
