# The main window.
add_library(main_window STATIC Unit1.h Unit1.cpp)
target_link_libraries(main_window PUBLIC schedule spinedit secondtimer rvlistview kdrop calculator
  report report_settings platform_core Qt6::Widgets)
