# The desktop's file manager, which shows a folder.
add_library(file_manager STATIC FileManager.h DesktopFileManager.cpp)
target_link_libraries(file_manager PUBLIC platform_core PRIVATE Qt6::Gui)
