# Time of one playout tick over 1,000, 10,000 and 100,000 armed entries, none due; run by hand.
add_executable(tick_cost_bench tick_cost_bench.cpp)
target_link_libraries(tick_cost_bench PRIVATE main_window Qt6::Widgets)
