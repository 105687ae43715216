# The notification-area icon: the component, its callback window and its click detection.
add_library(trayicon STATIC
  TrayIconTypes.h TrayImageList.h TrayIconRegistry.h TrayIconRegistry.cpp TrayIcon.h TrayIcon.cpp
  TrayCallbackWindow.h TrayCallbackWindow.cpp SingleClick.h SingleClick.cpp)
target_link_libraries(trayicon PUBLIC platform_core notify_shell Qt6::Widgets)
