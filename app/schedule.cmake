# The schedule's entries and air times, shared by both windows.
add_library(schedule STATIC AirTime.h AirTime.cpp ListItemEx.h ListItemEx.cpp ScheduleList.h
  ScheduleList.cpp)
target_link_libraries(schedule PUBLIC schedule_file rvlistview platform_core)
