# Tests of the now-playing report, its HTTP client, the settings file and the password protection.
add_library(loopback_http_server STATIC LoopbackHttpServer.h LoopbackHttpServer.cpp)
target_include_directories(loopback_http_server PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

tollmere_test(http_client_test SOURCES http_client_test.cpp LIBS http_client loopback_http_server)
