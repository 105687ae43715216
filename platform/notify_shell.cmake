# The notification area: the shell interface, its record, and the Linux shell on Qt's tray icon
# and the desktop notification service.
add_library(notify_shell STATIC
  NotifyIconData.h NotifyIconData.cpp NotifyShell.h QtNotifyShell.cpp
  DesktopNotifications.h DesktopNotifications.cpp)
target_link_libraries(notify_shell PUBLIC platform_core PRIVATE Qt6::Widgets Qt6::DBus)
