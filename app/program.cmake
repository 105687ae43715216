# The program: the windows' libraries plus main().
add_executable(tollmere main.cpp)
target_link_libraries(tollmere PRIVATE
  main_window media_player sound_player notify_shell http_client data_protection termination_signals
  file_manager gst_audio_outputs platform_core)
# The default chime sits beside the executable, where the alerts look for it.
add_dependencies(tollmere chime)

# Installed into a private folder with the chime beside it; bin/tollmere links there, and the
# program finds the chime through its resolved location, so the link works.
set(TOLLMERE_PRIVATE_DIR lib/tollmere)
install(TARGETS tollmere RUNTIME DESTINATION ${TOLLMERE_PRIVATE_DIR})
install(FILES ${CMAKE_BINARY_DIR}/app/sound.wav DESTINATION ${TOLLMERE_PRIVATE_DIR})
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/tollmere\")
  message(STATUS \"Installing: \${link}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${TOLLMERE_PRIVATE_DIR}/tollmere \"\${link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
")
