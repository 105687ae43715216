# The wake-up at an instant of the wall clock that the once-a-second timer waits on.
add_library(wall_clock_alarm STATIC WallClockAlarm.h TimerFdWallClockAlarm.cpp)
target_link_libraries(wall_clock_alarm PUBLIC platform_core Qt6::Core)
