# The recovery copy of the schedule in the state folder, with its writer thread.
add_library(schedule_recovery STATIC ScheduleRecovery.h ScheduleRecovery.cpp)
target_link_libraries(schedule_recovery PUBLIC schedule_file folder Qt6::Core)
