# Tests of the tray icon component, its click detection and the notification shell.
tollmere_test(tray_icon_test SOURCES tray_icon_test.cpp LIBS trayicon QT)
tollmere_test(single_click_test SOURCES single_click_test.cpp LIBS trayicon QT)
# The real shell talks to a notification service that the test starts on a private session bus,
# where no notification service installed on the machine can start.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLLMERE_PRIVATE_BUS})
tollmere_test(notify_shell_test SOURCES notify_shell_test.cpp LIBS trayicon notify_shell Qt6::DBus QT)
tollmere_uses_silent_service(notify_shell_test)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
# The real shell in a real notification area: an X server with a tray host, and a private bus
# without a notification service.
set(CMAKE_CROSSCOMPILING_EMULATOR
  xvfb-run -a -s "-screen 0 640x480x24" env QT_QPA_PLATFORM=xcb ${TOLLMERE_PRIVATE_BUS})
tollmere_test(notify_shell_tray_test SOURCES notify_shell_tray_test.cpp LIBS trayicon notify_shell Qt6::DBus QT)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
