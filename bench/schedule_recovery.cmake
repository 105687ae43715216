# What the recovery copy of the schedule costs the user-interface thread and the disk; run by hand.
add_executable(schedule_recovery_bench schedule_recovery_bench.cpp)
target_link_libraries(schedule_recovery_bench PRIVATE main_window Qt6::Widgets)
