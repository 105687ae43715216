# Tests of the now-playing report, its HTTP client, the settings file and the password protection.
add_library(loopback_http_server STATIC LoopbackHttpServer.h LoopbackHttpServer.cpp)
target_include_directories(loopback_http_server PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

tollmere_test(http_client_test SOURCES http_client_test.cpp LIBS http_client loopback_http_server)

tollmere_test(data_protection_test SOURCES data_protection_test.cpp LIBS data_protection)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLLMERE_PRIVATE_BUS})
tollmere_test(data_protection_key_store_test SOURCES data_protection_key_store_test.cpp
  LIBS data_protection QT)
tollmere_uses_silent_service(data_protection_key_store_test)
unset(CMAKE_CROSSCOMPILING_EMULATOR)

# The Secret Service case needs a private keyring session, so CTest runs it through a wrapper.
add_executable(data_protection_secret_service_test data_protection_secret_service_test.cpp)
target_link_libraries(data_protection_secret_service_test PRIVATE
  GTest::gtest_main data_protection PkgConfig::SECRET)
add_test(NAME data_protection_secret_service
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/data_protection_secret_service.sh
          $<TARGET_FILE:data_protection_secret_service_test>)
set_tests_properties(data_protection_secret_service PROPERTIES TIMEOUT 120)

tollmere_test(report_encode_test SOURCES report_encode_test.cpp LIBS report)
tollmere_test(report_now_playing_test SOURCES report_now_playing_test.cpp
  LIBS report http_client loopback_http_server)

tollmere_test(ini_file_test SOURCES ini_file_test.cpp LIBS report_settings)
tollmere_test(report_settings_test SOURCES report_settings_test.cpp LIBS report_settings data_protection QT)
tollmere_test(report_real_player_test SOURCES report_real_player_test.cpp
  LIBS report http_client media_player loopback_http_server test_media_fixtures QT)
