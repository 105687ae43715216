add_library(secondtimer STATIC SecondTimer.h SecondTimer.cpp)
target_link_libraries(secondtimer PUBLIC platform_core Qt6::Core)
