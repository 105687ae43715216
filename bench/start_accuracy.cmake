# Delay from an entry's minute boundary to the real main player's playing event, driven by the
# window's own second timer; run by hand with TOLLMERE_AUDIO_SINK="fakesink sync=true".
add_executable(start_accuracy_bench start_accuracy_bench.cpp)
target_link_libraries(start_accuracy_bench PRIVATE main_window media_player test_media_fixtures Qt6::Widgets)
