# The played log: its file format, its rules on the player's events, its writer, and the window
# around it; a helper process is killed and started again for the crash and exit cases.
tollmere_test(played_log_format_test SOURCES played_log_format_test.cpp LIBS played_log)
tollmere_test(played_log_test QT SOURCES played_log_test.cpp LIBS played_log)

add_executable(played_log_child played_log_child.cpp)
target_link_libraries(played_log_child PRIVATE main_window media_player Qt6::Widgets)
tollmere_test(played_log_process_test QT SOURCES played_log_process_test.cpp
  LIBS played_log test_media_fixtures Qt6::Test)
add_dependencies(played_log_process_test played_log_child)
target_compile_definitions(played_log_process_test PRIVATE
  PLAYED_LOG_CHILD="$<TARGET_FILE:played_log_child>")
