# Dropping 1,000 tagged clips on the real window: files a second and the longest pause in event
# handling; run by hand with TOLLMERE_AUDIO_SINK="fakesink sync=true".
add_executable(drop_bench drop_bench.cpp)
target_include_directories(drop_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(drop_bench PRIVATE main_window media_player test_media_fixtures Qt6::Widgets)
