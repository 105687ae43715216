# The program: the windows' libraries plus main().
add_executable(tollmere main.cpp)
target_link_libraries(tollmere PRIVATE main_window media_player http_client data_protection platform_core)
