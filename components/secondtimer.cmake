add_library(secondtimer STATIC SecondTimer.h SecondTimer.cpp)
target_link_libraries(secondtimer PUBLIC wall_clock_alarm Qt6::Core)
