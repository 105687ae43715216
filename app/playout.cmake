# The playout clock's rule: the alerts and starts of one tick, as a function of the rows.
add_library(playout_rule STATIC PlayoutRule.h PlayoutRule.cpp)
target_include_directories(playout_rule PUBLIC ${PROJECT_SOURCE_DIR})
