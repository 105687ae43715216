# Media files made at test time with GStreamer, for every test that needs a clip.
add_library(test_media_fixtures STATIC MediaFixtures.h MediaFixtures.cpp)
target_include_directories(test_media_fixtures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(test_media_fixtures PUBLIC PkgConfig::GST)
