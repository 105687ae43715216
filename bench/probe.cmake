# Speed of opening clips without playing them (the song information probe); run by hand.
add_executable(probe_bench probe_bench.cpp)
target_link_libraries(probe_bench PRIVATE media_player test_media_fixtures Qt6::Widgets)
