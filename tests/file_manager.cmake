# The desktop's file manager, reached through a stand-in opener. Qt's offscreen platform opens
# nothing, so the test runs on an X server.
set(CMAKE_CROSSCOMPILING_EMULATOR xvfb-run -a env QT_QPA_PLATFORM=xcb)
tollmere_test(file_manager_test QT SOURCES file_manager_test.cpp LIBS file_manager)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
