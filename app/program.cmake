# The program: the windows' libraries plus main().
add_executable(tollmere main.cpp)
target_link_libraries(tollmere PRIVATE
  main_window media_player sound_player notify_shell http_client data_protection platform_core)
# The default chime sits beside the executable, where the alerts look for it.
add_dependencies(tollmere chime)
