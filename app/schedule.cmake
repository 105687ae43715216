# The schedule's entries and air times, shared by both windows.
add_library(schedule STATIC AirTime.h AirTime.cpp ListItemEx.h)
target_link_libraries(schedule PUBLIC rvlistview platform_core)
